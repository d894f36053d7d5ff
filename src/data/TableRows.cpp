// Finding a table's row by its key and writing rows through statements
// prepared once: the import, the merge and the sheet import store through them.
#include "data/TableValues.h"

#include "platform/Sql.h"
#include "platform/SqlStatement.h"

namespace MySQLite::detail {
namespace {

// The key of a row as bound for a look-up: converted to the key column's
// type where it can be, so that the column's index serves.
QVariant keyValue(const QString& text, const Column* col)
{
    if (!col) return text;
    const Converted c = fromText(text, col->kind, col->name);
    return c.error.isEmpty() && !c.value.isNull() ? c.value : QVariant(text);
}

// Whether a column of this declared type keeps values as they come (SQLite's
// rules of affinity: no INT, CHAR, CLOB, TEXT, REAL, FLOA or DOUB; BLOB or
// nothing).
bool withoutAffinity(const QString& declared)
{
    const QString d = declared.toUpper();
    for (const char* word : {"INT", "CHAR", "CLOB", "TEXT"})
        if (d.contains(QLatin1String(word))) return false;
    return d.contains(QLatin1String("BLOB")) || d.trimmed().isEmpty();
}

// Whether the table has triggers, whose work an update left out would miss.
bool hasTriggers(QSqlDatabase db, const QString& table)
{
    return Sql::scalar(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND tbl_name=? "
                                          "COLLATE NOCASE) + (SELECT COUNT(*) FROM sqlite_temp_master WHERE type='trigger' "
                                          "AND tbl_name=? COLLATE NOCASE)"),
                       {table, table})
               .toLongLong() > 0;
}

} // namespace

KeyFinder::KeyFinder(const TDataSet& ds, const QVector<Column>& cols, const QStringList& keys)
    : m_filterValues(ds.filterValues())
{
    QStringList terms;
    for (const QString& k : keys) {
        terms << Sql::quoteIdentifier(k) + QStringLiteral("=?");
        m_keyCols << columnNamed(cols, k);
    }
    if (!ds.filter().isEmpty()) terms << u'(' + ds.filter() + u')';
    m_query = std::make_unique<Sql::Statement>(
        ds.database(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1")
                           .arg(Sql::quoteIdentifier(ds.tableName()), terms.join(QStringLiteral(" AND "))));
}

qint64 KeyFinder::find(const QStringList& keyTexts)
{
    int i = 0;
    for (; i < m_keyCols.size(); ++i) m_query->bind(i, keyValue(keyTexts.value(i), m_keyCols[i]));
    for (const QVariant& v : m_filterValues) m_query->bind(i++, v);
    const qint64 rowid = m_query->step() ? m_query->int64(0) : -1;
    m_query->reset();
    return rowid;
}

RowWriter::RowWriter(QSqlDatabase db, const QString& table, const QStringList& columns, bool skipSame) : m_db(db)
{
    const QString t = Sql::quoteIdentifier(table);
    QStringList quotedCols, marks, sets, differs;
    for (int i = 0; i < columns.size(); ++i) {
        const QString c = Sql::quoteIdentifier(columns[i]);
        quotedCols << c;
        marks << QStringLiteral("?");
        sets << c + QStringLiteral("=?%1").arg(i + 1);
        QString differ = QStringLiteral("%1 IS NOT ?%2 COLLATE BINARY").arg(c).arg(i + 1);
        // A column without affinity stores a value as it comes: 5 and 5.0 compare equal there
        // but are stored apart.
        if (skipSame && withoutAffinity(Sql::declaredType(db, table, columns[i])))
            differ += QStringLiteral(" OR typeof(%1) <> typeof(?%2)").arg(c).arg(i + 1);
        differs << differ;
    }
    m_insert = std::make_unique<Sql::Statement>(
        db, columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
                              : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(t, quotedCols.join(u','), marks.join(u',')));
    QString where = QStringLiteral("rowid=?%1").arg(columns.size() + 1);
    if (skipSame && !hasTriggers(db, table)) where += QStringLiteral(" AND (%1)").arg(differs.join(QStringLiteral(" OR ")));
    if (!columns.isEmpty())
        m_update = std::make_unique<Sql::Statement>(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(t, sets.join(u','), where));
    m_count = int(columns.size());
}

QString RowWriter::runBound(qint64 rowid)
{
    Sql::Statement* q = statementFor(rowid);
    if (!q) return {};
    if (rowid >= 0) q->bindInt64(m_count, rowid);
    return execute(*q);
}

QString RowWriter::run(Sql::Statement& q, const QVariantList& values, qint64 rowid)
{
    for (int i = 0; i < m_count; ++i) q.bind(i, values.value(i));
    if (rowid >= 0) q.bind(m_count, rowid);
    return execute(q);
}

QString RowWriter::execute(Sql::Statement& q)
{
    QString refused;
    const bool stored = Sql::storeRow(m_db, [&] {
        try {
            q.step();
        } catch (const Sql::Error& e) {
            refused = e.message();
            throw;
        }
    });
    q.reset();
    return stored ? QString() : refused;
}

} // namespace MySQLite::detail
