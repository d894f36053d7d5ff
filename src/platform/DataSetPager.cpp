#include "platform/DataSetPager.h"

#include "platform/Sql.h"
#include "platform/SqlStatement.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <limits>
#include <sqlite3.h>

namespace {

constexpr qint64 kChunkMs = 250;   // the longest a streamed read holds the file, unless it must sort first

// A statement as the inner part of another: without its closing semicolons.
QString bareSelect(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(u';')) sql = sql.chopped(1).trimmed();
    return sql;
}

// The column that is the table's rowid under another name, "" when none.
QString rowidAliasOf(QSqlDatabase db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(Sql::quoteIdentifier(table)))) return {};
    QString alias;
    int keys = 0;
    while (q.next()) {
        if (q.value(5).toInt() == 0) continue;
        ++keys;
        if (q.value(2).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) alias = q.value(1).toString();
    }
    return keys == 1 ? alias : QString();
}

} // namespace

QSqlDatabase DataSetPager::database() const { return QSqlDatabase::database(m_source.connection, false); }

QString DataSetPager::selectText(const QString& andWhere) const
{
    const Source& s = m_source;
    // A query dataset takes its order around the statement, so a grid can
    // re-sort any result by a column of it.
    if (s.table.isEmpty()) {
        if (s.orderBy.isEmpty()) return s.sql;
        if (s.orderedSelect) return s.orderedSelect(s.sql, s.orderBy);
        return QStringLiteral("SELECT * FROM (") + s.sql + QStringLiteral(") ORDER BY ") + s.orderBy;
    }
    QStringList columns;
    for (const QString& c : s.columns) columns << Sql::quoteIdentifier(c);
    const QString list = columns.isEmpty() ? QStringLiteral("*") : columns.join(u',');
    QString sql = QStringLiteral("SELECT rowid AS __rowid, ") + list + QStringLiteral(" FROM ") + s.table;
    QStringList where;
    if (!s.where.isEmpty()) where << (andWhere.isEmpty() ? s.where : u'(' + s.where + u')');
    if (!andWhere.isEmpty()) where << andWhere;
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // Without an order of its own a table is read in rowid order, the order
    // its pages are keyed on and rows are counted in.
    sql += QStringLiteral(" ORDER BY ") + (s.orderBy.isEmpty() ? QStringLiteral("rowid") : s.orderBy);
    return sql;
}

void DataSetPager::bindValues(QSqlQuery& q) const
{
    if (!m_source.table.isEmpty()) {
        for (int i = 0; i < m_source.whereValues.size(); ++i) q.bindValue(i, m_source.whereValues[i]);
        return;
    }
    for (int i = 0; i < m_source.positional.size(); ++i) q.bindValue(i, m_source.positional[i]);
    for (auto it = m_source.named.begin(); it != m_source.named.end(); ++it) q.bindValue(it.key(), it.value());
}

bool DataSetPager::keyedOrder() const
{
    if (!m_hasRowid) return false;
    QString order = m_source.orderBy.trimmed();
    if (order.endsWith(QLatin1String(" ASC"), Qt::CaseInsensitive)) order = order.chopped(4).trimmed();
    return order.isEmpty() || order.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0
        || (!m_rowidAlias.isEmpty() && order.compare(m_rowidAlias, Qt::CaseInsensitive) == 0);
}

QVector<DataSetPager::Row> DataSetPager::readRows(QSqlQuery& q, int count) const
{
    // The rowid comes first where there is one, then the stored columns.
    const int offset = m_hasRowid ? 1 : 0;
    const int columns = q.record().count();
    QVector<Row> rows;
    while (rows.size() < count && q.next()) {
        Row r;
        if (m_hasRowid) r.rowid = q.value(0).toLongLong();
        r.values.reserve(columns - offset);
        for (int c = offset; c < columns; ++c) r.values.push_back(q.value(c));
        rows.push_back(std::move(r));
    }
    return rows;
}

DataSetPager::FirstPage DataSetPager::readFirstPage(int count)
{
    m_hasRowid = !m_source.table.isEmpty();
    m_rowidAlias = m_hasRowid ? rowidAliasOf(database(), m_source.table) : QString();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    // The first page through a LIMIT where the statement is the dataset's
    // own (a table, or a query re-sorted by a column title), which the
    // database serves without sorting every row. A plain query is read for
    // one page and finished all the same.
    const bool limited = m_hasRowid || !m_source.orderBy.isEmpty();
    const QString sql = selectText() + (limited ? QStringLiteral(" LIMIT %1").arg(count) : QString());
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    bindValues(q);
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    FirstPage page;
    page.record = q.record();
    page.rows = readRows(q, count);
    q.finish();
    return page;
}

QString DataSetPager::reversedText() const
{
    const Source& s = m_source;
    return s.table.isEmpty() && s.reversedSelect ? s.reversedSelect(s.sql, s.orderBy) : QString();
}

int DataSetPager::keyColumn(const QSqlRecord& record) const
{
    if (!m_source.table.isEmpty() || !m_source.keyedSelect || m_source.keyField.isEmpty()) return -1;
    return record.indexOf(m_source.keyField);
}

QVector<DataSetPager::Row> DataSetPager::readPage(int first, int count, std::optional<qint64> after, qint64 total,
                                                  const QVariant& keyAfter) const
{
    // A query in the order of its key, the row before the page read: the
    // page starts at that key.
    if (first > 0 && keyAfter.isValid() && !keyAfter.isNull() && m_source.table.isEmpty() && m_source.keyedSelect
        && m_source.orderBy.isEmpty()) {
        const QString keyed = m_source.keyedSelect(m_source.sql, m_source.orderBy);
        if (!keyed.isEmpty())
            return readStatement(QStringLiteral("SELECT * FROM (\n") + bareSelect(keyed) + QStringLiteral("\n) LIMIT %1").arg(count),
                                 count, std::nullopt, keyAfter);
    }
    // Keyed on the rowid of the row before the page where the order is the
    // rowid's: the index finds the page at once, where an OFFSET steps over
    // every row before it.
    if (keyedOrder() && first > 0 && after)
        return readStatement(selectText(QStringLiteral("rowid>?")) + QStringLiteral(" LIMIT %1").arg(count), count, after);
    // Nearer the end: the rows after the page are stepped over in the
    // reverse order, and the page read backwards.
    const qint64 behind = total - first - count;
    const QString reversed = total >= 0 && behind < first ? reversedText() : QString();
    if (!reversed.isEmpty()) {
        const qint64 skip = qMax<qint64>(0, behind);
        const qint64 take = count + qMin<qint64>(0, behind);
        if (take <= 0) return {};
        QVector<Row> rows = readStatement(QStringLiteral("SELECT * FROM (\n") + bareSelect(reversed)
                                         + QStringLiteral("\n) LIMIT %1 OFFSET %2").arg(take).arg(skip),
                                     int(take), std::nullopt);
        std::reverse(rows.begin(), rows.end());
        return rows;
    }
    return readStatement(QStringLiteral("SELECT * FROM (\n") + bareSelect(selectText())
                        + QStringLiteral("\n) LIMIT %1 OFFSET %2").arg(count).arg(first),
                    count, std::nullopt);
}

QVector<DataSetPager::Row> DataSetPager::readStatement(const QString& sql, int count, std::optional<qint64> after,
                                                       const QVariant& key) const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return {};
    bindValues(q);
    if (after) q.bindValue(int(m_source.whereValues.size()), *after);
    if (key.isValid()) q.bindValue(int(m_source.positional.size()), key);
    QVector<Row> rows;
    if (q.exec()) rows = readRows(q, count);
    // Finished at once: an open statement holds the file's read lock against
    // the other workstations' writes.
    q.finish();
    return rows;
}

qint64 DataSetPager::count() const
{
    // The order does not change the count. -1 when the statement cannot be
    // counted from outside.
    const QString own = m_source.table.isEmpty() && m_source.countSelect ? m_source.countSelect(m_source.sql) : QString();
    const QString sql = !own.isEmpty() ? own
                                       : QStringLiteral("SELECT COUNT(*) FROM (\n")
                                             + bareSelect(m_source.table.isEmpty() ? m_source.sql : selectText())
                                             + QStringLiteral("\n)");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return -1;
    bindValues(q);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toLongLong();
}

int DataSetPager::positionOf(qint64 rowid) const
{
    if (!m_hasRowid) return -1;
    // The row's place in the dataset's order, counted by the database.
    QString sql = QStringLiteral("SELECT n FROM (SELECT rowid AS __r, ROW_NUMBER() OVER (ORDER BY %1) - 1 AS n FROM %2")
                      .arg(m_source.orderBy.isEmpty() ? QStringLiteral("rowid") : m_source.orderBy, m_source.table);
    if (!m_source.where.isEmpty()) sql += QStringLiteral(" WHERE ") + m_source.where;
    sql += QStringLiteral(") WHERE __r = ?");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return -1;
    bindValues(q);
    q.bindValue(int(m_source.whereValues.size()), rowid);
    if (!q.exec() || !q.next()) return -1;
    return q.value(0).toInt();
}

std::optional<qint64> DataSetPager::firstAtLeast(const QString& column, const QVariant& value) const
{
    QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE %2>=?").arg(m_source.table, Sql::quoteIdentifier(column));
    if (!m_source.where.isEmpty()) sql += QStringLiteral(" AND (") + m_source.where + u')';
    if (!m_source.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + m_source.orderBy;
    sql += QStringLiteral(" LIMIT 1");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    q.bindValue(0, value);
    for (int i = 0; i < m_source.whereValues.size(); ++i) q.bindValue(i + 1, m_source.whereValues[i]);
    if (!q.exec()) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    if (!q.next()) return std::nullopt;
    return q.value(0).toLongLong();
}

void DataSetPager::readAll(const std::function<bool(const Sql::Statement&)>& fn) const
{
    // Stepped on the connection's own handle: the driver's cached row of
    // QVariants and their copies cost more than reading a large table.
    // Read in chunks of about a quarter of a second, each statement finished
    // before the next: a writer elsewhere waits for one chunk, never for the
    // whole table. A rowid order resumes after the last rowid read, any
    // other after the rows read so far.
    const bool keyed = keyedOrder();
    const QString sql = keyed ? selectText(QStringLiteral("rowid>?"))
                              : QStringLiteral("SELECT * FROM (\n") + bareSelect(selectText())
                                    + QStringLiteral("\n) LIMIT -1 OFFSET ?");
    Sql::Statement st(database(), sql);
    // The parameter after the dataset's own.
    const int next = m_source.table.isEmpty() ? sqlite3_bind_parameter_count(st.get()) - 1
                                              : int(m_source.whereValues.size());
    qint64 after = std::numeric_limits<qint64>::min();
    qint64 done = 0;
    for (;;) {
        // Every chunk binds all its values: a reset clears them.
        if (!m_source.table.isEmpty()) {
            for (int i = 0; i < m_source.whereValues.size(); ++i) st.bind(i, m_source.whereValues[i]);
        } else {
            for (int i = 0; i < m_source.positional.size(); ++i) st.bind(i, m_source.positional[i]);
            for (auto it = m_source.named.begin(); it != m_source.named.end(); ++it) st.bindNamed(it.key(), it.value());
        }
        if (keyed) st.bindInt64(next, after);
        else st.bindInt64(next, done);
        QElapsedTimer chunk;
        chunk.start();
        qint64 firstRowMs = -1;
        bool more = false;
        while (st.step()) {
            if (firstRowMs < 0) firstRowMs = chunk.elapsed();
            if (keyed) after = st.int64(0);
            ++done;
            if (!fn(st)) return;
            // A statement that had to sort before its first row reads on
            // long enough for the sort to stay a small part of the work.
            if (chunk.elapsed() >= qMax<qint64>(kChunkMs, 3 * firstRowMs)) {
                more = true;
                break;
            }
        }
        st.reset();
        if (!more) return;
    }
}
