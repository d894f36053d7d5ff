#pragma once
// A real main database in a temporary folder for the bulk registration's
// rules, tested without their window; rows read back as "a|b|c" texts.
#include "platform/Sql.h"
#include "support/MainDbFolder.h"
#include "support/QueryRows.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <gtest/gtest.h>

namespace bulktest {

// Every row of a query as "a|b|c", NULL read as empty.
inline QStringList rows(QSqlDatabase db, const QString& sql) { return queryRows(db, sql, QString()); }

} // namespace bulktest

class BulkDb : public ::testing::Test {
protected:
    TDM& dm() { return *m_folder.dm; }
    QSqlDatabase db() { return m_folder.db(); }
    QString root() const { return m_folder.root(); }

    QStringList rows(const QString& sql) { return bulktest::rows(db(), sql); }

private:
    MainDbFolder m_folder;
};
