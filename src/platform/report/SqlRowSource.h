#pragma once
// Rows of an executed QSqlQuery. A forward-only query is read once, row by
// row, so a ledger of every book never sits in memory whole.
#include "platform/report/RowSource.h"

#include <QSqlQuery>

namespace report {

class SqlRowSource : public RowSource {
public:
    // The query must be active (executed); a rewind re-executes a forward-only one.
    explicit SqlRowSource(QSqlQuery query);

    QStringList fieldNames() const override { return m_fields; }
    bool first() override;
    bool next() override;
    QVariant value(int field) const override;
    void readAll() override;
    bool cutShort() const override { return m_cutShort; }

private:
    // A step that fails reads as the end of the rows to QSqlQuery.
    bool ended(bool more);

    QSqlQuery m_query;
    QStringList m_fields;
    bool m_started = false;
    // After readAll: the current row and those after it.
    bool m_buffered = false;
    QList<QVariantList> m_rest;
    qsizetype m_at = 0;
    bool m_cutShort = false;
};

} // namespace report
