#include "data/StoredTable.h"

#include "platform/Sql.h"

#include <QSqlQuery>

namespace StoredTable {

QString flaw(QSqlDatabase db, const QString& schema, const QString& table)
{
    const QString master = Sql::quoteIdentifier(schema) + QStringLiteral(".sqlite_master");
    QSqlQuery found = Sql::exec(db, QStringLiteral("SELECT type, sql FROM %1 WHERE name = ? COLLATE NOCASE "
                                                   "AND type IN ('table', 'view')").arg(master),
                                {table});
    if (!found.next()) return QStringLiteral("表 %1 がありません").arg(table);
    // simplified() collapses runs of whitespace, so "CREATE\n  VIRTUAL TABLE" still matches the
    // prefix.
    const bool plain = found.value(0).toString() == u"table" &&
                       !found.value(1).toString().simplified().startsWith(QStringLiteral("CREATE VIRTUAL"), Qt::CaseInsensitive);
    found.finish();
    if (!plain) return QStringLiteral("%1 が通常の表ではありません").arg(table);
    // A nonzero hidden value marks a computed column; the first one found is reported.
    QSqlQuery columns = Sql::exec(db, QStringLiteral("SELECT name, hidden FROM pragma_table_xinfo(?, ?)"), {table, schema});
    while (columns.next())
        if (columns.value(1).toInt() != 0)
            return QStringLiteral("%1 の列 %2 は計算で作られる列です").arg(table, columns.value(0).toString());
    return {};
}

} // namespace StoredTable
