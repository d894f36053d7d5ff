#pragma once
// What the lending desk does to the data, apart from its window: reading the
// numbers a scanner types, looking up a borrower, admitting a book to the
// work list, lending the list and taking books back, and the texts it shows
// for them. The window calls these in the order the librarian works; tests
// can call them without a window.
//
// Every value typed or scanned at the desk is bound as a parameter. Finder
// results are released as soon as they are read, so that a workstation
// resting at the desk never holds a read lock on the shared database.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

class TDataSet;
class TDM;

namespace Desk {

// --- Numbers as the scanner types them ---------------------------------------

// Only the decimal digits "0" to "9" of a text.
QString keepDigits(const QString& text);
// Borrower fields: a 13-digit card keeps its last 6 digits.
QString borrowerNumber(const QString& digits);
// Book fields: 13 digits drop the first 4; exactly 12 give "1" and the digits
// at positions 6 to 11; 10 or more give the last 7; shorter stay unchanged.
QString bookNumber(const QString& digits);
// The ISBN key of a copy: a 13-character ISBN cut to 12 when the database
// keeps 12-digit ISBNs; otherwise unchanged.
QString isbnKey(const QString& isbn, int isbnLength);

// --- What the desk shows --------------------------------------------------------

// The message when another workstation holds the shared data.
QString busyMessage();
// The desk's dates, "yyyy/MM/dd".
QString dateFormat();
// A stored date as the desk shows it; empty when it is none.
QString dateText(const QVariant& stored);
// A stored due date that is a date before `today`.
bool isOverdue(const QVariant& storedDue, const QDate& today);

// --- Borrower ------------------------------------------------------------------

struct Borrower {
    QString nameId;      // fixed number (NAME_ID)
    QString seitoNo;     // user number
    QString name;
    int openLoans = 0;   // mihenkyakuSU, empty read as 0
};

// The desk's look-up: 5 digits are a user number (compared as a number, as
// the scanner sends it), 6 digits a fixed number; other lengths find nobody.
// Throws Sql::Error when the database cannot be read.
std::optional<Borrower> lookUpBorrower(TDM& dm, const QString& digits);

// The borrower's open loans, earliest due date first (the desk's grids).
QString openLoansSql();
// The desk's data set of them, its columns captioned, not yet open.
std::unique_ptr<TDataSet> openLoansSet(TDM& dm);
// Opens `loans` (a query of openLoansSql) on the borrower with fixed number
// `nameId` and reads it to the end, so that no statement stays open on the
// shared file. Throws Sql::Error.
void openLoansOf(TDataSet& loans, const QString& nameId);

// --- Work list (WK01 of the work database) -------------------------------------

void createWorkList(TDM& dm);
// The desk's data set of the work list, its columns captioned, not yet open.
std::unique_ptr<TDataSet> workListSet(TDM& dm);
void clearWorkList(TDM& dm);
bool isListed(TDM& dm, qint64 bookId);
void addToWorkList(TDM& dm, qint64 bookId, const QString& title);
QVector<qint64> listedBooks(TDM& dm);
// Takes off the work list the copies that are on loan now (lent by another
// workstation since they were listed); returns each as "0001234「書名」".
QStringList dropLentCopies(TDM& dm);

// --- Admitting a book ------------------------------------------------------------

// A book registered less than `embargoDays` days before the start of `today`
// (time of day counted) is still new.
bool insideEmbargo(const QDateTime& registered, int embargoDays, const QDate& today);

enum class BookOutcome {
    NotRegistered,   // no such book
    NewBook,         // still inside the embargo after registration
    NotForLoan,
    Discarded,
    OnLoan,
    AlreadyListed,
    ReservedByOther, // the earliest reservation belongs to someone else
    Admitted,
};

struct BookCheck {
    BookOutcome outcome = BookOutcome::NotRegistered;
    qint64 bookId = 0;
    QString isbnKey;   // cut to the ISBN length
    QString title;
};

// The fixed sequence of checks for a book number already normalised, for the
// borrower with fixed number `borrowerId`. `today` is the desk's day; a book
// registered less than `embargoDays` days before it (time of day counted) is
// new. Writes nothing. Throws Sql::Error when the database cannot be read.
BookCheck checkBook(TDM& dm, const QString& number, const QString& borrowerId, int embargoDays,
                    const QDate& today);
// The message a refusal shows; empty for the outcomes that are no refusal.
QString refusalMessage(BookOutcome outcome);

// --- Lending ---------------------------------------------------------------------

enum class LendOutcome {
    Lent,
    NoBorrower,      // the borrower field does not name a borrower
    EmptyList,
    BookMissing,     // a listed book is gone from the catalogue
    AlreadyOnLoan,   // another workstation lent a listed copy meanwhile
    Failed,          // a database error (e.g. another workstation writing)
};

// Lends every listed book to the borrower named by `borrowerText` (a user
// number of 5 or a fixed number of 6 characters): one loan row per book, the
// book marked on loan, the borrower's count raised, his own reservations of
// the book or its title removed and the reserved flags recomputed, all in
// one transaction of the main database. On any outcome but Lent nothing of
// the loans is stored.
LendOutcome lend(TDM& dm, const QString& borrowerText, const QDate& lendDate, const QDate& dueDate);
QString lendMessage(LendOutcome outcome);
// The confirmation of a lending, naming the due date.
QString lendConfirmation(const QDate& dueDate);
// The message naming the copies dropLentCopies took off the list.
QString droppedMessage(const QStringList& dropped);

// --- Returns -----------------------------------------------------------------------

struct OpenLoan {
    QString nameId;
    QVariant lendDate;   // as stored
    QVariant dueDate;
};

// The open loan of a copy (the first one, when a copy has several).
std::optional<OpenLoan> openLoan(TDM& dm, const QString& number);

// Closes the open loans of a copy (return: marked returned on `today`;
// cancel: deleted), clears the book's on-loan flag and lowers the count of
// the borrower of the first open loan once (never below 0). One transaction,
// which also reads that loan; returns it, or nullopt when no open loan was
// left to close. Throws Sql::Error on a database error, after rolling back.
std::optional<OpenLoan> closeLoan(TDM& dm, const QString& number, bool cancel, const QDate& today);

// A returned copy as the return tab shows it. The marker names a discarded
// book ("廃棄図書") before one not for loan ("襟帯図書").
struct ReturnedBook {
    QString title, callCode, locationId, isbnKey, marker;
};
// Reads the copy; nullopt when it is not registered. Throws Sql::Error.
std::optional<ReturnedBook> returnedBook(TDM& dm, const QString& number);
// The name of a storage place; nullopt for an empty or unknown id. Throws Sql::Error.
std::optional<QString> locationName(TDM& dm, const QString& locationId);
// Whether anyone waits for copy `bookId` or its title `isbnKey`. Throws Sql::Error.
bool isAwaited(TDM& dm, qint64 bookId, const QString& isbnKey);
// The confirmation of a return or of a cancelled lending.
QString returnConfirmation(bool cancel);
// The reads after a committed return or cancel: the first read that meets
// another workstation's lock calls `tell` (once); the rest still run.
class ReadsAfterCommit {
public:
    explicit ReadsAfterCommit(std::function<void()> tell) : m_tell(std::move(tell)) {}
    // Runs `read`; false when it threw Sql::Error.
    bool run(const std::function<void()>& read);

private:
    std::function<void()> m_tell;
    bool m_told = false;
};
// What `tell` says after a return (or a cancel) when some reads failed.
QString partlyShownMessage(bool cancel);

// The text of the on-loan check for the digits typed ("" reads as -1).
QString onLoanReport(TDM& dm, const QString& digits);

} // namespace Desk
