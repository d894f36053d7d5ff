/*
 * Adapts an executed QSqlQuery to a row cursor that steps either the live query or, after readAll,
 * a buffer holding the current row and those after it. The first call to first() takes the row the
 * query is already on, and later calls re-execute or seek the query and drop the buffer. ended()
 * marks the reading as cut short whenever a step stops with an error pending.
 */
#include "platform/report/SqlRowSource.h"

#include <QSqlError>
#include <QSqlRecord>

namespace report {

SqlRowSource::SqlRowSource(QSqlQuery query) : m_query(std::move(query))
{
    const QSqlRecord rec = m_query.record();
    for (int i = 0; i < rec.count(); ++i) m_fields << rec.fieldName(i);
}

bool SqlRowSource::ended(bool more)
{
    if (!more && m_query.lastError().type() != QSqlError::NoError) m_cutShort = true;
    return more;
}

bool SqlRowSource::first()
{
    // The buffer already starts where this call must go: it holds every row when nothing had been
    // read before readAll.
    if (m_buffered && !m_started) {
        m_started = true;
        m_at = 0;
        return !m_rest.isEmpty();
    }
    // A rewind after the rows were read runs the statement again.
    m_buffered = false;
    m_rest.clear();
    if (!m_started) {
        m_started = true;
        return ended(m_query.next());
    }
    m_cutShort = false;
    if (!m_query.isForwardOnly()) return ended(m_query.first());
    if (!m_query.exec()) {
        m_cutShort = true;
        return false;
    }
    return ended(m_query.next());
}

bool SqlRowSource::next()
{
    if (m_buffered) {
        // The index stops at the end of the buffer, so value() then gives an invalid QVariant.
        if (m_at < m_rest.size()) ++m_at;
        return m_at < m_rest.size();
    }
    return ended(m_query.next());
}

QVariant SqlRowSource::value(int field) const
{
    if (m_buffered) return m_at < m_rest.size() ? m_rest.at(m_at).value(field) : QVariant();
    return m_query.value(field);
}

void SqlRowSource::readAll()
{
    if (m_buffered) return;
    auto current = [this] {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i) row << m_query.value(i);
        return row;
    };
    // Started: the row the layout is on comes first; past the end, none.
    if (m_started && m_query.isValid()) m_rest << current();
    // Not yet started reads from the first row; started but already past the end adds nothing
    // more.
    const bool more = !m_started || m_query.isValid();
    while (more && ended(m_query.next())) m_rest << current();
    m_query.finish();
    m_buffered = true;
    m_at = 0;
}

} // namespace report
