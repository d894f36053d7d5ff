/*
 * Runs the desk's reservation work on the main database through the Sql helpers, with every value
 * bound as a parameter. The list statements are plain text that callers join, baseSql first and
 * then a tail such as bookTail. lookUpBook and currentIsbnKey only read Book; add, remove, adjust,
 * removeOrphans and storeMemo write the queue yoyaku and the yoyakuF flag of Book. add and remove
 * each run in one Sql::Transaction, so the queue and the flags change together. remove and
 * storeMemo match on the values a list row showed, so a row changed elsewhere matches nothing and
 * they return false.
 */
#include "circulation/DeskReservations.h"

#include "circulation/Desk.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QSqlQuery>

namespace DeskReservations {

QString baseSql()
{
    return QStringLiteral(
        "SELECT  yoyaku.book_ID, yoyaku.yoyaku_No, yoyaku.yoyakubi, yoyaku.yoyakuDtime, yoyaku.memo,  name.name_ID, "
        "name.seito_No, name.name, Book.Book_ID, Book.ISBN, Book.syomei2,kashibo.*, "
        // The borrower as the reservation keeps it, also when he has left the
        // register: the row's actions find their reservation by it.
        "yoyaku.Name_ID AS yoyaku_Name_ID FROM yoyaku LEFT Join Book    ON "
        "yoyaku.Book_ID=Book.Book_ID LEFT Join kashibo ON yoyaku.Book_ID=kashibo.Book_ID AND kashibo.kashiFlg=1 LEFT "
        "Join name    ON yoyaku.name_ID=name.name_ID ");
}

QString bookTail()
{
    // The guard on an empty ISBN_ID stops a copy without an ISBN key from matching every
    // reservation stored with an empty key.
    return QStringLiteral(" where yoyaku.Book_ID = :PM1 or (yoyaku.ISBN_ID <> '' and yoyaku.ISBN_ID=:PM2) ") +
           QStringLiteral(" Order By yoyakuDTime");
}

BookLookup lookUpBook(TDM& dm, qint64 number, int embargoDays, const QDate& today)
{
    BookLookup r;
    QSqlQuery q = Sql::exec(dm.mainDb(), QStringLiteral("SELECT * FROM Book WHERE book_ID=?"), {number});
    // An unknown number keeps the defaults: NotFound, with an empty key and title.
    if (!q.next()) return r;
    r.isbnKey = Desk::isbnKey(q.value(QStringLiteral("ISBN")).toString(), dm.IsbnLength);
    r.title = q.value(QStringLiteral("syomei2")).toString();
    const QDateTime registered = Sql::toDateTime(q.value(QStringLiteral("tourokubi")));
    const bool barred = Sql::toInt(q.value(QStringLiteral("haikiF"))) || Sql::toInt(q.value(QStringLiteral("kintaiF")));
    q.finish();
    // The embargo is tested first, so a book that is both new and discarded is reported as
    // NewBook, not Barred.
    if (Desk::insideEmbargo(registered, embargoDays, today)) r.outcome = BookOutcome::NewBook;
    else if (barred) r.outcome = BookOutcome::Barred;
    else r.outcome = BookOutcome::Found;
    return r;
}

QString bookMessage(BookOutcome outcome)
{
    switch (outcome) {
    case BookOutcome::NotFound: return QStringLiteral("該当図書がありません。");
    case BookOutcome::NewBook: return QStringLiteral("この図書はまだ貸出が出来ません。");
    case BookOutcome::Barred: return QStringLiteral("この図書は貸出が禁止または廃棄されている図書です。");
    case BookOutcome::Found: break;
    }
    // Reached only for Found, which has no message.
    return {};
}

QString currentIsbnKey(TDM& dm, qint64 number)
{
    QSqlQuery q = Sql::exec(dm.mainDb(), QStringLiteral("SELECT ISBN FROM Book WHERE book_ID=?"), {number});
    return q.next() ? Desk::isbnKey(q.value(0).toString(), dm.IsbnLength) : QString();
}

void add(TDM& dm, qint64 bookId, const Borrower& who, const QString& isbnKey, const QDateTime& now)
{
    QSqlDatabase db = dm.mainDb();
    // The running number is taken inside the write lock, so two workstations
    // reserving the same copy at once get consecutive numbers.
    Sql::Transaction t(db);
    // The copy's highest running number plus one: with reservations numbered 1 to 3, the new one
    // gets 4.
    const int last = Sql::toInt(
        Sql::scalar(db, QStringLiteral("Select MAX(yoyaku_No) From yoyaku where Book_ID=?"), {bookId}));
    Sql::exec(db,
              QStringLiteral("INSERT INTO yoyaku (yoyaku_No, Book_ID, Name_ID, Seito_No, Name, yoyakubi, yoyakuDTime, "
                             "ISBN_ID) VALUES (?,?,?,?,?,?,?,?)"),
              {last + 1, bookId, who.nameId, who.seitoNo, who.name, Sql::dateValue(now.date()),
               Sql::dateTimeValue(now), isbnKey});
    // The copy is flagged first, then every copy whose ISBN equals the key, so each copy of the
    // title shows as reserved.
    Sql::exec(db, QStringLiteral("update Book Set yoyakuF = 1 where Book_ID = :PM1"), {bookId});
    if (!isbnKey.isEmpty()) Sql::exec(db, QStringLiteral("UPDATE book SET yoyakuF=1 WHERE ISBN=?"), {isbnKey});
    t.commit();
}

bool remove(TDM& dm, const Shown& row, const QString& isbn)
{
    QSqlDatabase db = dm.mainDb();
    Sql::Transaction t(db);
    // By the copy and the borrower the row showed (a row lacking either
    // matches by its empty value).
    const int removed = Sql::exec(db, QStringLiteral("Delete From yoyaku Where Book_ID IS ? and Name_ID IS ?"),
                                  {row.bookId, row.nameId})
                            .numRowsAffected();
    // The early return skips commit, so none of the clean-up below runs.
    if (removed <= 0) return false;   // rolled back: nothing else is cleaned up unasked
    // Rows that lack a book or a borrower are swept in the same transaction as the deletion.
    Sql::exec(db, QStringLiteral("Delete From yoyaku Where Book_ID is null"));
    Sql::exec(db, QStringLiteral("Delete From yoyaku Where name_ID is null"));
    const qint64 bookId = row.bookId.toLongLong();
    // The flags are cleared only when dm.YoyakuFind returns no row at all.
    QSqlQuery left = dm.YoyakuFind(bookId, isbn);
    const bool any = left.next();
    left.finish();
    if (!any) {
        // Without an ISBN, only this copy's flag is cleared.
        if (isbn.isEmpty()) {
            Sql::exec(db, QStringLiteral("Update Book Set yoyakuF=0 where Book_ID=:PM1"), {bookId});
        } else {
            // Another copy of the title may hold reservations of its own
            // (made under a shorter ISBN key); it stays reserved.
            Sql::exec(db,
                      QStringLiteral("Update Book Set yoyakuF=0 where isbn=:PM1 AND Book_ID NOT IN "
                                     "(SELECT Book_ID FROM yoyaku WHERE Book_ID IS NOT NULL)"),
                      {isbn});
        }
    }
    t.commit();
    return true;
}

QString goneMessage()
{
    return QStringLiteral("この予約は他の場所で既に解消されたか、変更されています。\r\n"
                          "予約の一覧を表示し直しましたので、確認してください。");
}

// Runs outside a transaction, so each row's update stands on its own.
void adjust(TDM& dm)
{
    QSqlDatabase db = dm.mainDb();
    struct Row {
        QVariant bookId, number, nameId;
    };
    QVector<Row> rows;
    {
        // All keys are read and the query is closed before any update, so the updates never run
        // while this result set is still open.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT Book_ID, yoyaku_No, Name_ID FROM yoyaku "
                                                   "ORDER BY Book_ID, yoyaku_No"));
        while (q.next()) rows.push_back({q.value(0), q.value(1), q.value(2)});
    }
    for (const Row& r : rows) {
        QSqlQuery who = Sql::exec(db, QStringLiteral("SELECT Seito_No, Name FROM Name WHERE Name_ID=?"), {r.nameId});
        // A borrower who is no longer in Name keeps the number and name the reservation stored.
        if (who.next()) {
            Sql::exec(db, QStringLiteral("UPDATE yoyaku SET Seito_No=?, Name=? WHERE Book_ID=? AND yoyaku_No=?"),
                      {who.value(0), who.value(1), r.bookId, r.number});
        }
        who.finish();
        QSqlQuery book = Sql::exec(db, QStringLiteral("SELECT ISBN FROM Book WHERE Book_ID=?"), {r.bookId});
        if (book.next()) {
            // The raw ISBN is stored, not the key cut to the ISBN length; a missing book leaves
            // ISBN_ID as it was.
            Sql::exec(db, QStringLiteral("UPDATE yoyaku SET ISBN_ID=? WHERE Book_ID=? AND yoyaku_No=?"),
                      {book.value(0), r.bookId, r.number});
        }
    }
}

bool removeOrphans(TDM& dm)
{
    QSqlDatabase db = dm.mainDb();
    try {
        Sql::Transaction t(db);
        // Loans are deleted before reservations; any Sql::Error leaves the transaction
        // uncommitted, and the catch turns it into false.
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo  WHERE kashibo.Book_ID not IN (Select Book_ID From Book)"));
        Sql::exec(db, QStringLiteral("DELETE FROM yoyaku  WHERE yoyaku.Book_ID not In (Select Book_ID From Book)"));
        t.commit();
        return true;
    } catch (const Sql::Error&) {
        return false;
    }
}

bool storeMemo(TDM& dm, const Shown& row, const QString& memo)
{
    // Each of the four values is matched with IS, so a null that the row showed matches a null
    // that is stored.
    return Sql::exec(dm.mainDb(),
                     QStringLiteral("UPDATE yoyaku SET Memo=? WHERE Book_ID IS ? AND yoyaku_No IS ? AND Name_ID IS ? "
                                    "AND yoyakuDTime IS ?"),
                     {memo.left(40), row.bookId, row.number, row.nameId, row.at})
               .numRowsAffected() > 0;
}

// Example: present "yoyakuDTime ASC" and field "name" gives "name ASC"; a second click gives "name
// DESC"; a third gives back "yoyakuDTime ASC".
QString nextSort(const QString& present, const QString& field)
{
    QString sort = present;
    // The test is a substring match with case ignored, so the present sort is kept only when it
    // already mentions the field.
    if (!sort.contains(field, Qt::CaseInsensitive)) sort = field;
    if (sort.endsWith(QStringLiteral(" DESC"))) return QStringLiteral("yoyakuDTime ASC");
    if (sort.endsWith(QStringLiteral(" ASC"))) return field + QStringLiteral(" DESC");
    return field + QStringLiteral(" ASC");
}

QString listBookNumber(const QString& digits)
{
    // Example: "123456789012" gives "1" plus "678901", which is "1678901"; "1234567890" gives
    // "4567890"; fewer than 10 digits come back unchanged.
    if (digits.size() == 12) return QStringLiteral("1") + digits.mid(5, 6);
    if (digits.size() >= 10) return digits.right(7);
    return digits;
}

} // namespace DeskReservations
