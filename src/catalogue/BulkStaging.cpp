/*
 * Keeps the staging table Book2 behind the entry sub-page. Numbers are checked and inserted as
 * read rows, then ISBN keys are stored on them. makeProvisional marks the staged rows provisional
 * in one transaction and pulls out those whose number Book already holds. The message helpers turn
 * those numbers into the text shown afterwards.
 */
#include "catalogue/BulkStaging.h"

#include "catalogue/BookKeys.h"
#include "data/Isbn.h"
#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace BulkStaging {

QString readRowsSql()
{
    return QStringLiteral("SELECT BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi2 FROM Book2"
                          " WHERE yobi2 is null ORDER BY BOOK2_ID");
}

bool isNumber(const QString& text)
{
    // Eighteen digits at most always fit a qint64, so a matching text converts without overflow;
    // an empty text or one with a sign or space fails.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

bool numberRegistered(QSqlDatabase db, qint64 number)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=?"), {number}).toInt() > 0;
}

bool numberStaged(QSqlDatabase db, qint64 number)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Book2 WHERE BOOK2_ID=?"), {number}).toInt() > 0;
}

bool stageNumber(QSqlDatabase db, qint64 number, const QVariant& date, const QVariantList& masters)
{
    // A number already in Book or Book2 is refused with false, so a repeated scan or CSV line
    // stages nothing twice.
    if (numberRegistered(db, number) || numberStaged(db, number)) return false;
    try {
        Sql::exec(db,
                  QStringLiteral("INSERT INTO Book2 (BOOK2_ID, tourokubi2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  QVariantList{number, date} + masters);
        return true;
    } catch (const Sql::Error&) {
        return false;
    }
}

QString scannedIsbnKey(const QString& t)
{
    // Only 13 characters starting with 978, or any 10 characters, are passed on; "9791234567890"
    // yields an empty key.
    const bool accepted = (t.startsWith(QStringLiteral("978")) && t.size() == 13) || t.size() == 10;
    const QString key = accepted ? BookKeys::isbnLookupKey(t) : QString();
    return key.size() == 13 ? key : QString();
}

void storeIsbn(TDM& dm, qint64 number, const QString& key)
{
    Sql::exec(dm.mainDb(), QStringLiteral("UPDATE Book2 SET ISBN2=? WHERE BOOK2_ID=?"),
              {Isbn::stored(key, dm.IsbnLength), number});
}

void removeRow(QSqlDatabase db, qint64 number)
{
    Sql::execNamed(db, QStringLiteral("Delete From Book2 where Book2_ID = :PM1;"), {{QStringLiteral(":PM1"), number}});
}

void removeReadRows(QSqlDatabase db) { Sql::exec(db, QStringLiteral("Delete From Book2\r\nwhere yobi2 is Null;")); }

QStringList makeProvisional(QSqlDatabase db)
{
    QStringList numbers;
    Sql::Transaction tx(db);
    // Every staged row becomes provisional, those already provisional included, before the
    // registered numbers are collected and removed.
    Sql::exec(db, QStringLiteral("UPDATE book2 SET yobi2=1"));
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT book2_ID From book2 WHERE book2_ID IN (SELECT book_ID FROM book)"));
    while (q.next()) numbers << q.value(0).toString();
    Sql::exec(db, QStringLiteral("DELETE FROM book2 WHERE book2_ID IN (SELECT book_ID FROM book)"));
    tx.commit();
    return numbers;
}

QString numberList(const QStringList& numbers)
{
    Text::ShortList list(kListedNumbers);
    // Two spaces separate the numbers; beyond kListedNumbers the list is shortened by
    // Text::ShortList.
    for (const QString& n : numbers) list.add(n + QStringLiteral("  "));
    return list.text(QString());
}

QString provisionalMessage(const QStringList& registered)
{
    // With no registered number there is no message, and the caller gets an empty string.
    if (registered.isEmpty()) return {};
    return QStringLiteral("次の図書番号のレコードは既に登録済みの図書です。") + kLineBreak + numberList(registered);
}

} // namespace BulkStaging
