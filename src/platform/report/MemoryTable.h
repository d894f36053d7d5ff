#pragma once
// Rows held in memory, for reports whose rows are computed in code.
#include "platform/report/RowSource.h"

#include <QVector>

namespace report {

class MemoryTable : public RowSource {
public:
    explicit MemoryTable(QStringList fields) : m_fields(std::move(fields)) {}
    // Appends a row; missing trailing values read as null.
    MemoryTable& append(const QVariantList& row);

    QStringList fieldNames() const override { return m_fields; }
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    int rowCount() const override { return int(m_rows.size()); }

private:
    QStringList m_fields;
    QVector<QVariantList> m_rows;
    int m_current = -1;
};

} // namespace report
