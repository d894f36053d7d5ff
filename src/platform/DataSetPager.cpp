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
qint64 keyedStatementMs = kChunkMs;   // the same for a keyed read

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

void DataSetPager::setStatementMs(qint64 ms) { keyedStatementMs = ms; }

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
    m_marks.clear();
    m_names.clear();
    m_keyed = !m_hasRowid && m_source.keyedSelect
        && !m_source.keyedSelect(m_source.sql, m_source.orderBy, {}, false).isEmpty();
    if (m_keyed)
        for (int c = 0; c < page.record.count(); ++c) m_names << page.record.fieldName(c).toLower();
    return page;
}

QString DataSetPager::reversedText() const
{
    const Source& s = m_source;
    return s.table.isEmpty() && s.reversedSelect ? s.reversedSelect(s.sql, s.orderBy) : QString();
}

QVector<DataSetPager::Row> DataSetPager::readPage(int first, int count, std::optional<qint64> after, qint64 total,
                                                  const QVariantMap& rowBefore) const
{
    if (m_keyed) {
        try {
            return readKeyed(first, count, total, rowBefore);
        } catch (const Sql::Error&) {
            return {};
        }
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

QVariantMap DataSetPager::rowValues(const Sql::Statement& st) const
{
    QVariantMap row;
    for (int c = 0; c < m_names.size() && c < st.columnCount(); ++c) row.insert(m_names[c], st.value(c));
    return row;
}

QVariantMap DataSetPager::rowValues(const Row& r) const
{
    QVariantMap row;
    for (int c = 0; c < m_names.size() && c < r.values.size(); ++c) row.insert(m_names[c], r.values[c]);
    return row;
}

bool DataSetPager::walk(QVariantMap from, bool backwards, const std::function<bool(const Sql::Statement&)>& fn,
                        const std::function<void(const QVariantMap& row)>& stopped) const
{
    // Each statement is finished within about a quarter of a second and the
    // next starts after the last row read, by its values: a writer
    // elsewhere waits for one statement, never for the walk.
    for (;;) {
        const QVector<KeyedStatement> parts = m_source.keyedSelect(m_source.sql, m_source.orderBy, from, backwards);
        if (parts.isEmpty()) return false;
        bool more = false;
        for (const KeyedStatement& part : parts) {
            Sql::Statement st(database(), part.sql);
            for (int i = 0; i < m_source.positional.size(); ++i) st.bind(i, m_source.positional[i]);
            for (auto it = m_source.named.begin(); it != m_source.named.end(); ++it) st.bindNamed(it.key(), it.value());
            for (int i = 0; i < part.values.size(); ++i) st.bind(int(m_source.positional.size()) + i, part.values[i]);
            QElapsedTimer chunk;
            chunk.start();
            while (st.step()) {
                if (!fn(st)) return true;
                if (chunk.elapsed() >= keyedStatementMs) {
                    from = rowValues(st);
                    more = true;
                    break;
                }
            }
            st.reset();
            if (more) break;
        }
        if (!more) return true;
        if (stopped) stopped(from);
    }
}

QVector<DataSetPager::Row> DataSetPager::readKeyed(int first, int count, qint64 total, const QVariantMap& rowBefore) const
{
    // The nearest row known before the page: the one given, or one read earlier.
    qint64 fromPos = -1;
    QVariantMap from;
    if (!rowBefore.isEmpty()) {
        fromPos = first - 1;
        from = rowBefore;
    } else if (auto it = m_marks.lowerBound(first); it != m_marks.begin()) {
        --it;
        fromPos = it.key();
        from = it.value();
    }
    const qint64 ahead = first - fromPos - 1;
    // ... or after it, up to the end where the rows are counted.
    const qint64 end = total >= 0 ? qMin<qint64>(first + count, total) : -1;
    qint64 toPos = total;
    QVariantMap to;
    if (total >= 0)
        if (auto it = m_marks.lowerBound(end); it != m_marks.end() && it.key() < total) {
            toPos = it.key();
            to = it.value();
        }
    const bool backwards = total >= 0 && toPos - end < ahead;
    const qint64 skip = backwards ? toPos - end : ahead;
    const qint64 take = backwards ? end - first : count;
    if (take <= 0) return {};
    QVector<Row> rows;
    qint64 stepped = 0;
    // Rows read on the way are marked by place, for the pages read after.
    auto place = [&](qint64 k) { return backwards ? toPos - 1 - k : fromPos + 1 + k; };
    const bool ok = walk(backwards ? to : from, backwards, [&](const Sql::Statement& st) {
        if (stepped++ < skip) return true;
        Row r;
        r.values.reserve(st.columnCount());
        for (int c = 0; c < st.columnCount(); ++c) r.values.push_back(st.value(c));
        rows.push_back(std::move(r));
        return rows.size() < take;
    }, [&](const QVariantMap& row) { m_marks.insert(place(stepped - 1), row); });
    if (!ok) return {};
    if (!rows.isEmpty()) {
        m_marks.insert(place(skip), rowValues(rows.front()));
        m_marks.insert(place(skip + rows.size() - 1), rowValues(rows.back()));
    }
    if (backwards) std::reverse(rows.begin(), rows.end());
    return rows;
}

int DataSetPager::find(const QString& column, const QVariant& value) const
{
    if (!m_keyed) return -2;
    const int c = int(m_names.indexOf(column.toLower()));
    if (c < 0) return -2;
    const QString want = value.toString();
    qint64 at = -1;
    qint64 stepped = 0;
    try {
        const bool ok = walk({}, false, [&](const Sql::Statement& st) {
            if (st.value(c).toString() == want) {
                at = stepped;
                return false;
            }
            ++stepped;
            return true;
        }, [&](const QVariantMap& row) { m_marks.insert(stepped - 1, row); });
        if (!ok) return -2;
    } catch (const Sql::Error&) {
        return -2;
    }
    return int(at);
}

QVector<DataSetPager::Row> DataSetPager::readStatement(const QString& sql, int count, std::optional<qint64> after) const
{
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return {};
    bindValues(q);
    if (after) q.bindValue(int(m_source.whereValues.size()), *after);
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
    if (m_keyed) {
        // Resumed after the last row read, by its values.
        if (!walk({}, false, fn)) throw Sql::Error(QStringLiteral("一覧を読めません。"));
        return;
    }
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
