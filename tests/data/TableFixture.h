/*
 * Gives each table-file test a fresh SQLite file in a temporary folder, opened under one fixed
 * connection name and watched by the dialog layer. The file starts with four tables: Sample (a
 * column per kind of value, plus a checked column), Texts, Loans (with an autoincrement key) and
 * Pairs (with a two-column key). Tests fill Sample with three known rows through fillSample and
 * open it through sample(), which labels its fields. They compare results through rows(), which
 * turns a whole table into one text per row. Scripted dialogs record every message the code under
 * test shows.
 */
#pragma once
// The fixture of the table file tests (CSV, merges, sheets): a temporary
// database with sample tables, their rows as text for comparisons, a CSV
// written and imported in one step, and scripted dialogs.
#include "support/Bytes.h"
#include "support/QueryRows.h"
#include "data/MySQLite.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace tabletest {

// SetUp adds a connection under this name and TearDown removes it, so the code under test and
// every test can find the same file by name.
inline constexpr const char* kConnection = "mysqlite_test";

// Reads a file from the fixtures' csv folder as raw bytes, with no decoding.
inline QByteArray fixture(const QString& name) { return readBytes(QStringLiteral(QUIRA_FIXTURES "/csv/") + name); }

class MySQLiteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new fixture object, so this connection is added again for each test and
        // must be removed in TearDown.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        // The file lives in this fixture's temporary folder, so each test starts with only the
        // tables created below.
        db.setDatabaseName(m_tmp.file(QStringLiteral("t.db3")));
        ASSERT_TRUE(db.open());
        // Checked as the main connection is: no box over an open transaction or read.
        Dialogs::watchConnection(QString::fromLatin1(kConnection));
        // Sample's sex column takes only NULL, 1 or 2, so any other value makes the insert fail.
        // The merge tests use this to get rows the target refuses. Pairs has a key of two columns.
        Sql::runScript(db, QStringLiteral(
            "CREATE TABLE Sample (ID INTEGER NOT NULL PRIMARY KEY, NDC_ID real, kakaku real, syomei VARChar(40),"
            " kashidashiF BOOLEAN, tourokubi DateTime, sex SMALLINT CHECK (sex IS NULL OR sex IN (1, 2)));"
            "CREATE TABLE Texts (ID INTEGER PRIMARY KEY, body VARChar(40));"
            "CREATE TABLE Loans (AutoID Integer PRIMARY KEY AUTOINCREMENT, BOOK_ID INTEGER, NAME_ID VARChar(6));"
            "CREATE TABLE Pairs (Book_ID INTEGER, yoyaku_No INTEGER, Memo VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No));"));
    }
    // Stops the dialog watch before closing, in the reverse order of SetUp.
    void TearDown() override
    {
        Dialogs::unwatchConnection(QString::fromLatin1(kConnection));
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
    }

    // Looks the connection up by name on each call rather than keeping a handle of its own.
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection); }
    QString file(const QString& name) const { return m_tmp.file(name); }

    // Row 2 has a title with quotes and a comma and a date with a time, and row 3 is mostly NULL,
    // which covers the cases the CSV and sheet tests check.
    void fillSample()
    {
        Sql::runScript(db(), QStringLiteral(
            "INSERT INTO Sample VALUES (1, 913, 1500, 'こんにちは～', 1, '2024-05-01', 1);"
            "INSERT INTO Sample VALUES (2, 913.6, NULL, 'say \"hi\", ok', 0, '2024-05-01 09:30:00', NULL);"
            "INSERT INTO Sample VALUES (3, NULL, 0.5, NULL, NULL, NULL, 2);"));
    }

    // The labels set here are the header texts the sheet tests write and expect, so a header must
    // match them to reach its field.
    std::unique_ptr<TDataSet> sample(const QString& order = QStringLiteral("ID"))
    {
        auto ds = TDataSet::table(kConnection, QStringLiteral("Sample"), order);
        labelSample(*ds);
        return ds;
    }
    static void labelSample(TDataSet& ds)
    {
        ds.defineField(QStringLiteral("ID"), QStringLiteral("番号"));
        ds.defineField(QStringLiteral("NDC_ID"), QStringLiteral("分類"));
        ds.defineField(QStringLiteral("kakaku"), QStringLiteral("価格"));
        ds.defineField(QStringLiteral("syomei"), QStringLiteral("書名"));
        ds.defineField(QStringLiteral("kashidashiF"), QStringLiteral("貸出"));
        ds.defineField(QStringLiteral("tourokubi"), QStringLiteral("登録日"));
        ds.defineField(QStringLiteral("sex"), QStringLiteral("性別"));
    }

    // Every row of a table as text, in key order, for comparisons.
    QStringList rows(const QString& table, const QString& order = QStringLiteral("1"))
    {
        // The default order "1" sorts by the first column, which for these tables is the key.
        return queryRows(db(), QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
    }

    // Writes the prefix bytes followed by the text as UTF-8, then imports the result. A test can
    // pass another prefix, or an empty one, to see how the import handles it.
    void importText(const QString& text, TDataSet& ds, int mode, const QByteArray& bom = "\xEF\xBB\xBF")
    {
        writeBytes(file(QStringLiteral("in.csv")), bom + text.toUtf8());
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), ds, mode);
    }

    TempFolder m_tmp;
    ScriptedDialogs m_dialogs;
};

} // namespace tabletest
