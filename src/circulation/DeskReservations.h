#pragma once
// What the desk's reservation tabs do to the queue yoyaku, apart from the
// window: checking a book for reservation, adding, deleting and refreshing
// reservations, and the clean-up of rows whose book is gone. Every number
// typed or scanned is bound as a parameter.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

class TDM;

namespace DeskReservations {

// The statement every reservation list starts with; each use appends a
// condition and an order.
QString baseSql();
// The reservations of a copy and of every copy with the same non-empty ISBN
// key (:PM1 the book number, :PM2 the key), in reservation-time order.
QString bookTail();

// --- A book on "予約" ----------------------------------------------------------

enum class BookOutcome { NotFound, NewBook, Barred, Found };

struct BookLookup {
    BookOutcome outcome = BookOutcome::NotFound;
    QString isbnKey;   // cut to the ISBN length; empty when the book is not found
    QString title;
};

// Reads the book of `number` and tells whether it may be reserved: a new book
// inside the embargo and a book not for loan or discarded may not; one on
// loan may. Throws Sql::Error when the database cannot be read.
BookLookup lookUpBook(TDM& dm, qint64 number, int embargoDays, const QDate& today);
// The message of a refusal; empty for Found.
QString bookMessage(BookOutcome outcome);
// The ISBN key of a book for the lists: its ISBN cut to the ISBN length, or
// empty when there is no such book.
QString currentIsbnKey(TDM& dm, qint64 number);

// --- Adding ------------------------------------------------------------------------

struct Borrower {
    QString nameId, seitoNo, name;
};

// Appends a reservation of copy `bookId` for `who` with the next running
// number of the copy, marks the copy reserved and, when `isbnKey` is not
// empty, every copy whose ISBN is the key. One transaction: either all of it
// is stored or nothing. Throws Sql::Error on a database error.
void add(TDM& dm, qint64 bookId, const Borrower& who, const QString& isbnKey, const QDateTime& now);

// --- The list's actions ----------------------------------------------------------

// A reservation as a row of the list showed it: its copy, running number,
// borrower (as the reservation keeps it) and time. The running number alone
// may since have gone to another borrower's reservation of the copy.
struct Shown {
    QVariant bookId, number, nameId, at;
};

// Removes every reservation of the shown row's borrower for its copy, and
// every row lacking a book or a borrower number; when no reservation of the
// copy or of its title `isbn` is left, the reserved flags are cleared (a copy
// that still has a reservation of its own keeps its flag). False, with
// nothing changed, when that borrower no longer holds a reservation of the
// copy. Throws Sql::Error on a database error.
bool remove(TDM& dm, const Shown& row, const QString& isbn);
// What the list says when the reservation a row showed is no longer there.
QString goneMessage();
// Copies the present user number and name of each borrower and the present
// ISBN of each book into their reservations, row by row.
void adjust(TDM& dm);
// Deletes the loans and the reservations of books no longer registered, in
// one transaction; false (and nothing deleted) on a database error.
bool removeOrphans(TDM& dm);
// Stores an edited memo (at most 40 characters) into the reservation the row
// showed; false, with nothing stored, when it is no longer there.
bool storeMemo(TDM& dm, const Shown& row, const QString& memo);

// The next sort of the list after a click on the title of `field`:
// ascending, descending, then back to reservation time.
QString nextSort(const QString& present, const QString& field);

// --- Numbers ---------------------------------------------------------------------

// The book field of "予約状況": exactly 12 digits give "1" and the digits at
// positions 6 to 11; otherwise 10 or more give the last 7.
QString listBookNumber(const QString& digits);

} // namespace DeskReservations
