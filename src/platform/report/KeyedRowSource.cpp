#include "platform/report/KeyedRowSource.h"

#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <sqlite3.h>

namespace report {

namespace {
constexpr int kFirstRows = 256;       // the first page or two, at once
constexpr int kSliceRows = 4096;
constexpr int kMostSliceRows = 65536;
constexpr qint64 kSliceMs = 150;      // the longest one slice reads, after its sort if any
QString keyName(int i) { return QStringLiteral(":K%1").arg(i + 1); }
} // namespace

void KeyedRowSource::setSliceRows(int rows) { SliceReading::setSliceRows(rows); }

KeyedRowSource::KeyedRowSource(Query query)
    : m_query(std::move(query)), m_reading(m_query.db), m_sliceRows(kSliceRows)
{
    Sql::Statement& st = statement(false);
    // Named as the QtSql driver names them: no quotes, no table.
    for (int i = 0; i < st.columnCount(); ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(st.get(), i)).remove(u'"');
        m_fields << name.mid(name.lastIndexOf(u'.') + 1);
    }
    for (const QString& field : m_query.keyFields) {
        const int at = fieldIndex(field);
        if (at < 0) throw Sql::Error(QStringLiteral("並べ替えの項目 %1 がありません。").arg(field));
        m_keyColumns << at;
    }
    readSlice(false);
}

KeyedRowSource::~KeyedRowSource() = default;

QString KeyedRowSource::sliceSql(const Query& query, bool resumed)
{
    // After the last row: every row whose key comes later. A bound of the
    // first key lets its index start there rather than at the range's start;
    // two lower bounds of one column would leave the planner to pick one.
    QString sql = query.select;
    if (resumed) {
        QStringList names;
        for (int i = 0; i < query.keys.size(); ++i) names << keyName(i);
        if (query.startParam.isEmpty()) sql += QStringLiteral(" and %1>=:K1").arg(query.keys.first());
        sql += QStringLiteral(" and (%1) > (%2)").arg(query.keys.join(u','), names.join(u','));
    }
    return sql + QStringLiteral(" Order By ") + query.keys.join(u',') + QStringLiteral(" Limit :LIMIT");
}

Sql::Statement& KeyedRowSource::statement(bool resume)
{
    std::unique_ptr<Sql::Statement>& st = resume ? m_after : m_first;
    if (!st) st = std::make_unique<Sql::Statement>(m_query.db, sliceSql(m_query, resume));
    return *st;
}

void KeyedRowSource::readSlice(bool resume)
{
    const int test = SliceReading::sliceRows();
    const int limit = m_slices == 0 ? kFirstRows : (test > 0 ? test : m_sliceRows);
    ++m_slices;
    if (!resume) m_reading.begin();
    Sql::Statement& st = statement(resume);
    for (auto it = m_query.params.begin(); it != m_query.params.end(); ++it) st.bindNamed(it.key(), it.value());
    if (resume) {
        for (int i = 0; i < m_lastKey.size(); ++i) st.bindNamed(keyName(i), m_lastKey[i]);
        if (!m_query.startParam.isEmpty()) st.bindNamed(m_query.startParam, m_lastKey.value(0));
    }
    st.bindNamed(QStringLiteral(":LIMIT"), limit);
    m_rows.clear();
    m_at = 0;
    QElapsedTimer clock;
    clock.start();
    bool stopped = false;
    qint64 firstRowMs = -1;
    try {
        while (st.step()) {
            if (firstRowMs < 0) firstRowMs = clock.elapsed();
            QVector<QVariant> row;
            row.reserve(m_fields.size());
            for (int i = 0; i < m_fields.size(); ++i) row << st.value(i);
            m_rows << std::move(row);
            // Rows for kSliceMs after the first: an order no index serves
            // has had to sort before it.
            if (clock.elapsed() - firstRowMs >= kSliceMs && m_rows.size() < limit) {
                stopped = true;
                break;
            }
        }
    } catch (...) {
        st.reset();
        throw;
    }
    // Finished before the rows are used: nothing stays open on the file.
    st.reset();
    m_reading.check();
    // An order no index serves sorts the rest anew for every slice before
    // its first row: then fewer, larger slices, so that the sorts stay a fair
    // part of the reading.
    if (firstRowMs > kSliceMs / 3) m_sliceRows = kMostSliceRows;
    m_more = stopped || m_rows.size() == limit;
    if (!m_rows.isEmpty()) {
        m_lastKey.clear();
        for (int c : std::as_const(m_keyColumns)) m_lastKey << m_rows.last().at(c);
    }
}

bool KeyedRowSource::first()
{
    // Read at construction; a rewind after that starts again.
    if (m_slices > 1 || m_at > 0 || m_failed || m_reading.changed()) {
        m_slices = 0;
        m_failed = false;
        readSlice(false);
    }
    m_at = 0;
    return !m_rows.isEmpty();
}

bool KeyedRowSource::next()
{
    if (m_at < m_rows.size()) ++m_at;
    if (m_at < m_rows.size()) return true;
    if (!m_more || m_failed) return false;
    SliceReading::betweenSlices();
    try {
        readSlice(true);
    } catch (const Sql::Error& e) {
        // Laid out between the preview's events, where no window that ran
        // the report is there to catch it: the document ends with the rows
        // read, and the failure is shown once the slice has returned.
        m_failed = true;
        m_rows.clear();
        const QString message = e.message();
        QTimer::singleShot(0, qApp, [message] { Dialogs::error(message); });
        return false;
    }
    return !m_rows.isEmpty();
}

QVariant KeyedRowSource::value(int field) const
{
    if (m_at >= m_rows.size() || field < 0) return {};
    return m_rows.at(m_at).value(field);
}

} // namespace report
