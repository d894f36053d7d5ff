#include "platform/report/SqlRowSource.h"

#include <QSqlRecord>

namespace report {

SqlRowSource::SqlRowSource(QSqlQuery query) : m_query(std::move(query))
{
    const QSqlRecord rec = m_query.record();
    for (int i = 0; i < rec.count(); ++i) m_fields << rec.fieldName(i);
}

bool SqlRowSource::first()
{
    if (!m_started) {
        m_started = true;
        return m_query.next();
    }
    if (!m_query.isForwardOnly()) return m_query.first();
    return m_query.exec() && m_query.next();
}

bool SqlRowSource::next()
{
    return m_query.next();
}

QVariant SqlRowSource::value(int field) const
{
    return m_query.value(field);
}

} // namespace report
