#pragma once
// Prints the rows of a TDataSet: the grids' data sets feed their reports
// without a second query.
#include "platform/report/RowSource.h"

class TDataSet;

namespace report {

class DataSetRowSource : public RowSource {
public:
    explicit DataSetRowSource(TDataSet& ds);
    QStringList fieldNames() const override;
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    int rowCount() const override;

private:
    TDataSet& m_ds;
};

} // namespace report
