/*
 * Serves appended rows through a cursor that first() sets to row 0 and next() moves forward;
 * value() reads a field of the current row.
 */
#include "platform/report/MemoryTable.h"

namespace report {

MemoryTable& MemoryTable::append(const QVariantList& row)
{
    m_rows.push_back(row);
    return *this;
}

bool MemoryTable::first()
{
    m_current = 0;
    return !m_rows.isEmpty();
}

bool MemoryTable::next()
{
    // Stops one past the last row, so further calls stay false and value() gives null.
    if (m_current < m_rows.size()) ++m_current;
    return m_current < m_rows.size();
}

QVariant MemoryTable::value(int field) const
{
    if (m_current < 0 || m_current >= m_rows.size()) return {};
    const QVariantList& row = m_rows.at(m_current);
    return field >= 0 && field < row.size() ? row.at(field) : QVariant();
}

} // namespace report
