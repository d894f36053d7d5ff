/*
 * Adapts a TDataSet to RowSource by forwarding each call to the referenced data set, which must
 * outlive this source.
 */
#include "platform/report/DataSetRowSource.h"

#include "platform/DataSet.h"

namespace report {

DataSetRowSource::DataSetRowSource(TDataSet& ds) : m_ds(ds) {}

QStringList DataSetRowSource::fieldNames() const
{
    QStringList names;
    for (const auto& f : m_ds.fields()) names << f.name;
    return names;
}

bool DataSetRowSource::first()
{
    m_ds.First();
    // Returns false for an empty data set, where First leaves it at Eof, and also for a negative
    // record number.
    return !m_ds.Eof() && m_ds.RecNo() >= 0;
}

bool DataSetRowSource::next()
{
    m_ds.Next();
    return !m_ds.Eof();
}

QVariant DataSetRowSource::value(int field) const { return m_ds.value(field); }

// Returns -1 while the data set can still fetch more rows and the total is unknown, and otherwise
// the number of rows fetched.
int DataSetRowSource::rowCount() const { return m_ds.canFetchMore() ? -1 : m_ds.fetchedCount(); }

} // namespace report
