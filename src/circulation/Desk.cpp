/*
 * Holds the lending-desk logic apart from any window. Scanned codes are reduced to digits and
 * mapped to borrower and book numbers. Each candidate book passes checkBook and is then listed in
 * the work table WK01 on the hm database. lend turns the whole list into loans on the main
 * database in one transaction. Returns and cancellations go through closeLoan, which reads and
 * closes the open loan inside one transaction. Book, borrower and location lookups read the data
 * module's find queries bookFQry, nameFQry and hknFQry.
 */
#include "circulation/Desk.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <QSqlError>
#include <QSqlQuery>

namespace Desk {
namespace {

// Gives the row count of a statement run through Sql::exec, used to tell whether a close touched
// any loan.
int affected(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    return Sql::exec(db, sql, values).numRowsAffected();
}

// A flag column counts as set when its integer value is non-zero.
bool flagSet(const QVariant& v) { return Sql::toInt(v) != 0; }

// The book columns that the checks, the lending and the returns need, copied out of bookFQry into
// plain values.
struct BookRow {
    qint64 bookId = 0;
    QString isbn;
    QString title;
    QString callCode, locationId;
    QDateTime registered;
    bool notForLoan = false, discarded = false, onLoan = false;
};

// Returns nothing when BookFind fails; otherwise reads the row that bookFQry holds after a
// successful BookFind.
std::optional<BookRow> findBook(TDM& dm, const QString& number)
{
    if (!dm.BookFind(number)) return std::nullopt;
    const QSqlQuery& q = dm.bookFQry;
    BookRow b;
    b.bookId = q.value(QStringLiteral("BOOK_ID")).toLongLong();
    b.isbn = q.value(QStringLiteral("ISBN")).toString();
    b.title = q.value(QStringLiteral("syomei2")).toString();
    b.callCode = q.value(QStringLiteral("seikyu")).toString();
    b.locationId = q.value(QStringLiteral("HKN_ID")).toString();
    b.registered = Sql::toDateTime(q.value(QStringLiteral("tourokubi")));
    b.notForLoan = flagSet(q.value(QStringLiteral("kintaiF")));
    b.discarded = flagSet(q.value(QStringLiteral("haikiF")));
    b.onLoan = flagSet(q.value(QStringLiteral("kashidashiF")));
    return b;
}

// Only the first reservation that YoyakuFind yields is looked at. The book is refused only when
// that first one belongs to someone else, so the head of the queue is admitted and anyone further
// down is refused.
bool reservedFirstByOther(TDM& dm, qint64 bookId, const QString& key, const QString& borrowerId)
{
    QSqlQuery q = dm.YoyakuFind(bookId, key);
    if (!q.next()) return false;
    return q.value(QStringLiteral("Name_ID")).toString() != borrowerId;
}

// The statements of one lending, prepared once and run for every listed
// book: preparing them again for each book cost more than running them.
class LendStatements {
public:
    // All nine statements are prepared up front. A prepare failure throws Sql::Error, which lend
    // turns into Failed.
    explicit LendStatements(QSqlDatabase db)
        : onLoan(prepare(db, "UPDATE Book SET kashidashiF=1 WHERE Book_ID=? AND COALESCE(kashidashiF,0)<>1")),
          loan(prepare(db, "INSERT INTO kashibo(Book_ID, name_ID, seitoNo, henkyakuyotei, kashidashibi, kashiFlg, "
                           "ISBN_ID) Values(:Book_ID,:name_ID,:seitoNo,:henkyakuyotei,:kashidashibi,:kashiFlg,"
                           ":ISBN_ID)")),
          // An empty count is a count of none, so the limit keeps holding.
          count(prepare(db, "Update Name Set mihenkyakuSU = COALESCE(mihenkyakuSU,0) +1 Where Name_ID=?")),
          ownReservations(prepare(db, "Delete From yoyaku Where (Book_ID=:PM1 or (ISBN_ID is Not Null and "
                                      "ISBN_ID<>'' and ISBN_ID=:PM2)) and Name_ID=:PM3")),
          titleReserved(prepare(db, "SELECT COUNT(*) FROM book WHERE ISBN=? AND yoyakuF=1")),
          titleFree(prepare(db, "UPDATE book SET yoyakuF=0 WHERE ISBN=?")),
          copyFree(prepare(db, "UPDATE book SET yoyakuF=0 WHERE book_ID=?")),
          // The copy stays reserved exactly while a reservation names it.
          copyReserved(prepare(db, "UPDATE Book SET yoyakuF = 1 WHERE Book_ID = :Book_ID AND (SELECT COUNT(*) FROM "
                                   "yoyaku WHERE Book_ID = :Book_ID) > 0")),
          copyUnreserved(prepare(db, "UPDATE Book SET yoyakuF = 0 WHERE Book_ID = :Book_ID AND (SELECT COUNT(*) "
                                     "FROM yoyaku WHERE Book_ID = :Book_ID) <= 0"))
    {
    }

    // onLoan claims the copy, loan writes the kashibo row and count raises the borrower's
    // open-loan count. ownReservations removes this borrower's reservations, and the remaining
    // five keep book.yoyakuF in step.
    QSqlQuery onLoan, loan, count, ownReservations, titleReserved, titleFree, copyFree, copyReserved, copyUnreserved;

    // Runs a prepared statement with positional or named values; throws on failure.
    static QSqlQuery& run(QSqlQuery& q, const QVariantList& values)
    {
        // Positional binding: values bind in order to the ? marks, starting at index 0.
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        return exec(q);
    }
    static QSqlQuery& run(QSqlQuery& q, const QVariantMap& values)
    {
        // Named binding: each key carries the leading colon, exactly as the placeholder is written
        // in the SQL.
        for (auto it = values.begin(); it != values.end(); ++it) q.bindValue(it.key(), it.value());
        return exec(q);
    }

private:
    static QSqlQuery prepare(QSqlDatabase db, const char* sql)
    {
        QSqlQuery q(db);
        // The failing SQL text is appended to the driver message, so the error names the
        // statement.
        if (!q.prepare(QString::fromUtf8(sql))) throw Sql::Error(q.lastError().text() + u'\n' + QString::fromUtf8(sql));
        return q;
    }
    static QSqlQuery& exec(QSqlQuery& q)
    {
        // lastQuery gives the prepared text, so a run failure also names its statement.
        if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + q.lastQuery());
        return q;
    }
};

// The loan of one listed book, inside the lending transaction.
LendOutcome lendOne(TDM& dm, LendStatements& st, qint64 bookId, const Borrower& who, const QDate& lendDate,
                    const QDate& dueDate)
{
    // The id goes back through BookFind as text. A listed id whose book row has gone gives
    // BookMissing, and the whole lending rolls back.
    const std::optional<BookRow> book = findBook(dm, QString::number(bookId));
    if (!book) return LendOutcome::BookMissing;
    // The key, not the full ISBN, is what the loan row and the reservation statements compare
    // against.
    const QString key = isbnKey(book->isbn, dm.IsbnLength);
    using S = LendStatements;

    // Two workstations may have listed the same copy: only one of them can
    // turn its flag on.
    if (S::run(st.onLoan, QVariantList{bookId}).numRowsAffected() == 0) return LendOutcome::AlreadyOnLoan;
    // The loan row stores the due and lending dates through Sql::dateValue, with kashiFlg set to
    // the text "1".
    S::run(st.loan, QVariantMap{{QStringLiteral(":Book_ID"), bookId},
                                {QStringLiteral(":name_ID"), who.nameId},
                                {QStringLiteral(":seitoNo"), who.seitoNo},
                                {QStringLiteral(":henkyakuyotei"), Sql::dateValue(dueDate)},
                                {QStringLiteral(":kashidashibi"), Sql::dateValue(lendDate)},
                                {QStringLiteral(":kashiFlg"), QStringLiteral("1")},
                                {QStringLiteral(":ISBN_ID"), key}});
    // The count is raised once per book, so lending three books raises it by 3.
    S::run(st.count, QVariantList{who.nameId});
    // Removes the borrower's reservations that name this copy or any copy with the same ISBN key.
    // The ISBN_ID<>'' test keeps an empty key from matching blank rows.
    S::run(st.ownReservations, QVariantMap{{QStringLiteral(":PM1"), bookId},
                                           {QStringLiteral(":PM2"), key},
                                           {QStringLiteral(":PM3"), who.nameId}});
    // With a key, the title-wide flag is cleared only when exactly one book with that ISBN is
    // marked reserved. With two or more marked, the flags stay as they are.
    if (!key.isEmpty()) {
        QSqlQuery& reserved = S::run(st.titleReserved, QVariantList{key});
        const int copies = reserved.next() ? reserved.value(0).toInt() : 0;
        // Releases the read result before the next statement runs on the same connection.
        reserved.finish();
        if (copies == 1) S::run(st.titleFree, QVariantList{key});
    } else {
        S::run(st.copyFree, QVariantList{bookId});
    }
    // These two statements then set this copy's flag from the reservations table alone: 1 while
    // any reservation names its Book_ID, else 0, whatever the lines above did. One :Book_ID value
    // fills both places the name appears.
    S::run(st.copyReserved, QVariantMap{{QStringLiteral(":Book_ID"), bookId}});
    S::run(st.copyUnreserved, QVariantMap{{QStringLiteral(":Book_ID"), bookId}});
    return LendOutcome::Lent;
}

// Finds the borrower from the desk's text through nameFind and copies the row out; nothing is
// returned when no row is found.
std::optional<Borrower> borrowerOf(TDM& dm, const QString& text)
{
    const bool found = dm.nameFind(text);
    std::optional<Borrower> b;
    if (found) {
        b = Borrower{dm.nameFQry.value(QStringLiteral("NAME_ID")).toString(),
                     dm.nameFQry.value(QStringLiteral("seito_No")).toString(),
                     dm.nameFQry.value(QStringLiteral("NAME")).toString(),
                     Sql::toInt(dm.nameFQry.value(QStringLiteral("mihenkyakuSU")))};
    }
    return b;
}

} // namespace

// Counts the days from registration to today's midnight as a fraction. Registered 10 days and 6
// hours before midnight gives 10.25, so an embargo of 11 refuses and one of 10 admits. A
// registration later than that midnight gives a negative count, which any positive embargo
// refuses. An invalid registration time never refuses.
bool insideEmbargo(const QDateTime& registered, int embargoDays, const QDate& today)
{
    if (!registered.isValid()) return false;
    const double days = registered.secsTo(QDateTime(today, QTime(0, 0))) / 86400.0;
    return embargoDays > days;
}

// Drops everything except the ASCII digits 0 to 9, so "A-0123" gives "0123"; full-width digits are
// dropped too.
QString keepDigits(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

// A 13-digit code keeps its last 6 digits; any other length passes unchanged, so 5 digits reach
// lookUpBorrower as they are.
QString borrowerNumber(const QString& digits)
{
    return digits.size() == 13 ? digits.right(6) : digits;
}

// 13 digits drop the first 4, so "1234567890123" gives "567890123". 12 digits give "1" plus the 6
// digits from position 5, so "123456789012" gives "1678901". 10 or 11 digits keep their last 7,
// and shorter input is kept whole.
QString bookNumber(const QString& digits)
{
    if (digits.size() == 13) return digits.mid(4);
    if (digits.size() == 12) return QStringLiteral("1") + digits.mid(5, 6);
    if (digits.size() >= 10) return digits.right(7);
    return digits;
}

// Only when IsbnLength is 12 does a 13-digit ISBN lose its last character; every other case keeps
// the ISBN as stored.
QString isbnKey(const QString& isbn, int isbnLength)
{
    return isbn.size() == 13 && isbnLength == 12 ? isbn.left(12) : isbn;
}

QString busyMessage() { return QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。"); }

QString dateFormat() { return QStringLiteral("yyyy/MM/dd"); }

// Gives a blank when Sql::toDate cannot read the stored value.
QString dateText(const QVariant& stored)
{
    const QDate d = Sql::toDate(stored);
    return d.isValid() ? d.toString(dateFormat()) : QString();
}

// A book is overdue only from the day after its due date, and an unreadable due date is never
// overdue.
bool isOverdue(const QVariant& storedDue, const QDate& today)
{
    const QDate due = Sql::toDate(storedDue);
    return due.isValid() && due < today;
}

// Five digits are a student number, six are a Name_ID compared as text, and any other length finds
// no one.
std::optional<Borrower> lookUpBorrower(TDM& dm, const QString& digits)
{
    QSqlQuery q;
    if (digits.size() == 5) {
        // The scanner's user number is compared as a number: "01234" reads 1234.
        q = Sql::exec(dm.mainDb(), QStringLiteral("SELECT * FROM name WHERE seito_No=?"), {digits.toLongLong()});
    } else if (digits.size() == 6) {
        q = Sql::exec(dm.mainDb(), QStringLiteral("SELECT * FROM name WHERE Name_ID=?"), {digits});
    } else {
        return std::nullopt;
    }
    // Only the first matching row is used, even if several borrowers share the number.
    if (!q.next()) return std::nullopt;
    return Borrower{q.value(QStringLiteral("NAME_ID")).toString(), q.value(QStringLiteral("seito_No")).toString(),
                    q.value(QStringLiteral("NAME")).toString(), Sql::toInt(q.value(QStringLiteral("mihenkyakuSU")))};
}

// Lists a borrower's open loans, earliest due date first. The left join keeps a loan whose book
// row has gone, with a null title.
QString openLoansSql()
{
    return QStringLiteral("Select Book.book_ID,book.syomei2,henkyakuyotei From kashibo\n"
                          "Left Join Book On  kashibo.Book_ID=book.book_ID\n"
                          "where  kashibo.kashiFlg=1 and kashibo.NAME_ID= :PM1\n"
                          "ORDER BY henkyakuyotei ASC");
}

std::unique_ptr<TDataSet> openLoansSet(TDM& dm)
{
    auto loans = TDataSet::query(dm.mainConnection(), openLoansSql());
    loans->defineField(QStringLiteral("book_ID"), QStringLiteral("登録番号"), 9);
    loans->defineField(QStringLiteral("syomei2"), QStringLiteral("書名"), 40);
    loans->defineField(QStringLiteral("henkyakuyotei"), QStringLiteral("返却予定日"), 10);
    // The due-date column is typed as a date rather than left as the stored value.
    loans->field(QStringLiteral("henkyakuyotei"))->type = QMetaType::QDate;
    return loans;
}

// Switches the set to another borrower: close, reset the SQL, bind :PM1, then reopen.
void openLoansOf(TDataSet& loans, const QString& nameId)
{
    loans.Close();
    loans.setSQL(openLoansSql());
    loans.setParam(QStringLiteral(":PM1"), nameId);
    loans.Open();
    loans.RecordCount();
}

std::unique_ptr<TDataSet> workListSet(TDM& dm)
{
    auto list = TDataSet::table(dm.hmConnection(), QStringLiteral("WK01"), QStringLiteral("BOOK_ID"));
    list->defineField(QStringLiteral("BOOK_ID"), QStringLiteral("図書番号"), 9);
    list->defineField(QStringLiteral("syomei"), QStringLiteral("書名"), 30);
    return list;
}

// WK01 is dropped and recreated empty. Its primary key rejects a second row for the same book,
// which is why checkBook asks isListed first.
void createWorkList(TDM& dm)
{
    dm.DropTable(QStringLiteral("WK01"));
    Sql::exec(dm.hmDb(), QStringLiteral("CREATE TABLE WK01 (BOOK_ID INTEGER NOT NULL PRIMARY KEY, syomei VARChar(30))"));
}

void clearWorkList(TDM& dm) { Sql::exec(dm.hmDb(), QStringLiteral("Delete From WK01")); }

bool isListed(TDM& dm, qint64 bookId)
{
    return Sql::scalar(dm.hmDb(), QStringLiteral("SELECT COUNT(*) FROM WK01 WHERE BOOK_ID=?"), {bookId}).toInt() > 0;
}

void addToWorkList(TDM& dm, qint64 bookId, const QString& title)
{
    Sql::exec(dm.hmDb(), QStringLiteral("INSERT INTO WK01 (BOOK_ID, syomei) VALUES (?, ?)"), {bookId, title});
}

QVector<qint64> listedBooks(TDM& dm)
{
    QVector<qint64> ids;
    QSqlQuery q = Sql::exec(dm.hmDb(), QStringLiteral("SELECT BOOK_ID FROM WK01 ORDER BY BOOK_ID"));
    while (q.next()) ids << q.value(0).toLongLong();
    return ids;
}

// The whole list is read into memory first, and then each book is checked against the main
// database. This way the deletes never run while the WK01 read is still open.
QStringList dropLentCopies(TDM& dm)
{
    QVector<std::pair<qint64, QString>> listed;
    {
        QSqlQuery q = Sql::exec(dm.hmDb(), QStringLiteral("SELECT BOOK_ID, syomei FROM WK01 ORDER BY BOOK_ID"));
        while (q.next()) listed.push_back({q.value(0).toLongLong(), q.value(1).toString()});
    }
    QStringList dropped;
    for (const auto& [bookId, title] : listed) {
        if (Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=? AND kashidashiF=1"),
                        {bookId})
                .toInt() == 0)
            continue;
        Sql::exec(dm.hmDb(), QStringLiteral("DELETE FROM WK01 WHERE BOOK_ID=?"), {bookId});
        // Each entry pads the id to 7 digits: book 42 titled X gives "0000042「X」".
        dropped << QStringLiteral("%1「%2」").arg(bookId, 7, 10, QLatin1Char('0')).arg(title);
    }
    return dropped;
}

// Runs the checks in a fixed order and reports the first refusal. An unknown number returns the
// BookCheck unfilled, without id or title.
BookCheck checkBook(TDM& dm, const QString& number, const QString& borrowerId, int embargoDays, const QDate& today)
{
    BookCheck r;
    const std::optional<BookRow> book = findBook(dm, number);
    if (!book) return r;
    r.bookId = book->bookId;
    r.title = book->title;
    r.isbnKey = isbnKey(book->isbn, dm.IsbnLength);
    // refuse sets the outcome and returns the filled result, so admission also goes through it.
    auto refuse = [&r](BookOutcome o) {
        r.outcome = o;
        return r;
    };
    // The embargo is checked before the loan flags, so a new book that is also on loan reports
    // NewBook.
    if (insideEmbargo(book->registered, embargoDays, today)) return refuse(BookOutcome::NewBook);
    if (book->notForLoan) return refuse(BookOutcome::NotForLoan);
    if (book->discarded) return refuse(BookOutcome::Discarded);
    if (book->onLoan) return refuse(BookOutcome::OnLoan);
    if (isListed(dm, r.bookId)) return refuse(BookOutcome::AlreadyListed);
    if (reservedFirstByOther(dm, r.bookId, r.isbnKey, borrowerId)) return refuse(BookOutcome::ReservedByOther);
    return refuse(BookOutcome::Admitted);
}

QString refusalMessage(BookOutcome outcome)
{
    switch (outcome) {
    case BookOutcome::NotRegistered:
        return QStringLiteral("この図書はまだ図書登録が出来ていませんので、貸出が出来ません。");
    case BookOutcome::NewBook: return QStringLiteral("この本は新刊図書ですので、まだ貸出が出来ません。");
    case BookOutcome::NotForLoan: return QStringLiteral("この本は「貸出禁止図書」です。");
    case BookOutcome::Discarded: return QStringLiteral("この本は「廃棄図書」です。");
    case BookOutcome::OnLoan: return QStringLiteral("この本は現在、貸出中です。");
    case BookOutcome::AlreadyListed: return QStringLiteral("既に選択しています。");
    // ReservedByOther and Admitted both get an empty text.
    case BookOutcome::ReservedByOther:
    case BookOutcome::Admitted: break;
    }
    return {};
}

// Fails early when there is no borrower or the list is empty. Otherwise it lends every listed book
// in ascending ID order inside one transaction. The first book that is not Lent ends the loop with
// its own outcome, and nothing is committed.
LendOutcome lend(TDM& dm, const QString& borrowerText, const QDate& lendDate, const QDate& dueDate)
{
    try {
        const std::optional<Borrower> who = borrowerOf(dm, borrowerText);
        if (!who) return LendOutcome::NoBorrower;
        const QVector<qint64> books = listedBooks(dm);
        if (books.isEmpty()) return LendOutcome::EmptyList;

        QSqlDatabase db = dm.mainDb();
        // The reg row is written on its own, before the transaction begins.
        Sql::exec(db, QStringLiteral("UPDATE reg SET A1='A' WHERE ID=1"));
        Sql::Transaction t(db);
        LendStatements statements(db);
        for (qint64 id : books) {
            const LendOutcome o = lendOne(dm, statements, id, *who, lendDate, dueDate);
            if (o != LendOutcome::Lent) return o;   // the transaction rolls back
        }
        t.commit();
        return LendOutcome::Lent;
    } catch (const Sql::Error&) {
        return LendOutcome::Failed;
    }
}

QString lendMessage(LendOutcome outcome)
{
    switch (outcome) {
    case LendOutcome::NoBorrower: return QStringLiteral("利用者番号を入れてエンターキーを押して下さい。");
    case LendOutcome::EmptyList: return QStringLiteral("貸出図書のリストがありません。");
    case LendOutcome::BookMissing: return QStringLiteral("図書データが見つからないので貸出処理が出来ません。");
    case LendOutcome::AlreadyOnLoan: return QStringLiteral("この本は現在、貸出中です。");
    case LendOutcome::Failed: return QStringLiteral("貸出処理が正常に出来なかったので、もう一度実行してください。");
    case LendOutcome::Lent: break;
    }
    return {};
}

// Returns the oldest open loan of the copy by AutoID, comparing kashiFlg with the text '1'.
std::optional<OpenLoan> openLoan(TDM& dm, const QString& number)
{
    QSqlQuery q = Sql::exec(dm.mainDb(),
                            QStringLiteral("Select * From kashibo where kashiFlg='1'  and BOOK_ID=? ORDER BY AutoID"),
                            {number});
    if (!q.next()) return std::nullopt;
    return OpenLoan{q.value(QStringLiteral("NAME_ID")).toString(), q.value(QStringLiteral("kashidashibi")),
                    q.value(QStringLiteral("henkyakuyotei"))};
}

std::optional<OpenLoan> closeLoan(TDM& dm, const QString& number, bool cancel, const QDate& today)
{
    QSqlDatabase db = dm.mainDb();
    Sql::Transaction t(db);
    // Read under the write lock: the loan shown and the count lowered are
    // those of the loan closed, even when another workstation returned the
    // copy and lent it again since the desk last looked.
    const std::optional<OpenLoan> loan = openLoan(dm, number);
    if (!loan) return std::nullopt;
    // Cancel deletes the loan row outright; a return clears kashiFlg and stamps today as
    // henkyakubi.
    const int closed =
        cancel ? affected(db, QStringLiteral("Delete From kashibo Where BOOK_ID=? and kashiFlg=1"), {number})
               : affected(db,
                          QStringLiteral("UPDATE kashibo SET kashiFLG='', henkyakubi=? WHERE kashiFlg='1' AND book_ID=?"),
                          {Sql::dateValue(today), number});
    // When no row changed, the book and borrower are left untouched and nothing is committed.
    if (closed == 0) return std::nullopt;
    Sql::exec(db, QStringLiteral("UPDATE book SET kashidashiF=0 WHERE book_ID=?"), {number});
    // At zero the update matches no row, so the borrower's count never goes negative.
    Sql::exec(db, QStringLiteral("UPDATE name SET mihenkyakusu=mihenkyakusu-1 WHERE name_ID=? AND mihenkyakusu>0"),
              {loan->nameId});
    t.commit();
    return loan;
}

QString lendConfirmation(const QDate& dueDate)
{
    return QStringLiteral("貸出確認　\n返却日は") + dueDate.toString(dateFormat()) +
           QStringLiteral("です。");
}

QString droppedMessage(const QStringList& dropped)
{
    return QStringLiteral("次の図書は他の場所で貸出されましたので、リストから外しました。\r\n") +
           dropped.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n残りの図書は、もう一度貸出実行をしてください。");
}

std::optional<ReturnedBook> returnedBook(TDM& dm, const QString& number)
{
    const std::optional<BookRow> b = findBook(dm, number);
    if (!b) return std::nullopt;
    ReturnedBook r{b->title, b->callCode, b->locationId, isbnKey(b->isbn, dm.IsbnLength), QString()};
    if (b->notForLoan) r.marker = QStringLiteral("襟帯図書");
    // When both flags are set, the discarded marker replaces the not-for-loan one.
    if (b->discarded) r.marker = QStringLiteral("廃棄図書");
    return r;
}

// An empty id or an unknown location gives nothing rather than a blank name.
std::optional<QString> locationName(TDM& dm, const QString& locationId)
{
    if (locationId.isEmpty() || !dm.hknFind(locationId)) return std::nullopt;
    return dm.hknFQry.value(QStringLiteral("HKN")).toString();
}

// True when YoyakuFind yields at least one reservation for the copy or its ISBN key.
bool isAwaited(TDM& dm, qint64 bookId, const QString& isbnKey)
{
    QSqlQuery waiting = dm.YoyakuFind(bookId, isbnKey);
    const bool anyone = waiting.next();
    waiting.finish();
    return anyone;
}

QString returnConfirmation(bool cancel)
{
    return cancel ? QStringLiteral("貸出取消をしました。") : QStringLiteral("返却が正常に出来ました。");
}

// Runs one read and reports whether it succeeded. On an SQL error, m_tell fires at most once per
// object, however many reads fail.
bool ReadsAfterCommit::run(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const Sql::Error&) {
        if (!m_told && m_tell) m_tell();
        m_told = true;
        return false;
    }
}

QString partlyShownMessage(bool cancel)
{
    return (cancel ? QStringLiteral("貸出取消は出来ましたが、") : QStringLiteral("返却は出来ましたが、")) +
           QStringLiteral("他の場所でデータを使用中のため、表示できない項目があります。");
}

QString onLoanReport(TDM& dm, const QString& digits)
{
    // An empty number searches for -1 instead of converting the empty text.
    const qint64 number = digits.isEmpty() ? -1 : digits.toLongLong();
    QSqlDatabase db = dm.mainDb();
    QSqlQuery loan = Sql::exec(db, QStringLiteral("Select * From kashibo  where kashiFlg=1 and BOOK_ID=? "), {number});
    // An open loan takes precedence: its title and the borrower's name come from two separate
    // lookups keyed by the loan row.
    if (loan.next()) {
        const QString title =
            Sql::scalar(db, QStringLiteral("SELECT syomei2 FROM Book WHERE Book_ID=?"), {loan.value(QStringLiteral("BOOK_ID"))})
                .toString();
        const QString name =
            Sql::scalar(db, QStringLiteral("SELECT NAME FROM Name WHERE NAME_ID=?"), {loan.value(QStringLiteral("NAME_ID"))})
                .toString();
        return QStringLiteral("この本の書名は  ") + title + QStringLiteral("  で、 ") +
               loan.value(QStringLiteral("seitoNo")).toString() + name + QStringLiteral(" さんに貸出中です。");
    }
    // With no open loan, the book row alone decides between "not registered" and "not on loan".
    QSqlQuery book = Sql::exec(db, QStringLiteral("Select * From Book Where Book_ID=?"), {number});
    if (!book.next()) return QStringLiteral("この本は登録されていません。");
    return QStringLiteral("この本の書名は  ") + book.value(QStringLiteral("syomei2")).toString() +
           QStringLiteral("  で貸出中ではありません。");
}

} // namespace Desk
