#include "reports/LedgerQuery.h"

#include "platform/BusyProgress.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/KeyedRowSource.h"

#include <QSqlError>

namespace Ledger {

QString baseSql()
{
    return QStringLiteral(
        "Select  * From Book Left Join NDC On Book.NDC_ID=NDC.NDC_ID Left Join HKN On Book.HKN_ID=HKN.HKN_ID "
        "Left Join ZAIGEN On Book.zaigen_ID=zaigen.zaigen_ID Left Join UKEIRE On Book.ukeire_ID=ukeire.ukeire_ID");
}

qint64 wholeNumber(const QString& text, bool* ok)
{
    bool good = false;
    const qint64 n = text.toLongLong(&good);
    if (ok) *ok = good;
    return good ? n : 0;
}

Statement rangeCondition(Range range, const QString& fromNumber, const QString& toNumber, const QDate& from,
                         const QDate& to)
{
    if (range == Range::BookNumbers)
        return {QStringLiteral("where Book_ID>=:PM1 and Book_ID<=:PM2"),
                {{QStringLiteral(":PM1"), wholeNumber(fromNumber)}, {QStringLiteral(":PM2"), wholeNumber(toNumber)}}};
    return {QStringLiteral("where DATE(tourokubi)>=:PM1 and DATE(tourokubi)<=:PM2"),
            {{QStringLiteral(":PM1"), Sql::dateValue(from)}, {QStringLiteral(":PM2"), Sql::dateValue(to)}}};
}

QSqlQuery open(QSqlDatabase db, int dbKind, const Statement& statement)
{
    const QString sql =
        statement.sql.contains(QLatin1String("DATE(")) ? AdaptSQLToDB(statement.sql, dbKind) : statement.sql;
    QSqlQuery q(db);
    // Read once, row by row: a ledger of every book never sits in memory whole.
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    for (auto it = statement.params.begin(); it != statement.params.end(); ++it) q.bindValue(it.key(), it.value());
    BusyProgress busy(db, QStringLiteral("集計しています…"));
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    return q;
}

std::shared_ptr<report::RowSource> rows(QSqlDatabase db, int dbKind, const Statement& statement)
{
    QString sql =
        statement.sql.contains(QLatin1String("DATE(")) ? AdaptSQLToDB(statement.sql, dbKind) : statement.sql;
    // The statement's own order, then the book: a key for every row that
    // keeps books of one date (one code) in the order they are stored.
    QStringList keys;
    const qsizetype order = sql.lastIndexOf(QLatin1String(" Order By "), -1, Qt::CaseInsensitive);
    if (order >= 0) {
        for (const QString& term : sql.mid(order + 10).split(u','))
            if (!term.trimmed().isEmpty()) keys << term.trimmed();
        sql.truncate(order);
    }
    if (keys.isEmpty() || !keys.last().endsWith(QLatin1String("Book_ID"), Qt::CaseInsensitive))
        keys << QStringLiteral("Book.BOOK_ID");
    // A master's code is the book's own under the join's condition.
    QStringList fields;
    for (const QString& key : std::as_const(keys)) fields << key.section(u'.', -1);
    // Books by number from :PM1 on: a slice starts the range at the last book read.
    const bool byNumber = keys.size() == 1 && sql.contains(QLatin1String("where Book_ID>=:PM1"));
    return std::make_shared<report::KeyedRowSource>(report::KeyedRowSource::Query{
        db, sql, statement.params, keys, fields, byNumber ? QStringLiteral(":PM1") : QString()});
}

QString periodText(const QDate& from, const QDate& to)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    return QStringLiteral("期間 %1 ～　%2 ").arg(from.toString(format), to.toString(format));
}

} // namespace Ledger
