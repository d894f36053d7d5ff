/*
 * A gtest fixture that builds program and data folders under a temporary folder, creates the head
 * and data tables through TMakeTable and seeds borrowers, loans and reservations with one script.
 * SetUp depends on its order: the working database is installed in the program folder, which
 * becomes the current directory before TDM is made, and the data path is written into the head
 * before SetDatabase opens the main database. TearDown drops the data module before restoring the
 * current directory, and the query helpers read back through the main database connection.
 */
#pragma once
// Real work and main databases in a temporary program folder, with a few
// borrowers, loans and reservations, for the borrower windows' tests.
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/ProgramFolder.h"
#include "support/QueryRows.h"
#include "support/TempFolder.h"
#include "support/LibraryNote.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class BorrowerDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldCurrent = QDir::currentPath();
        const QString program = m_tmp.path() + QStringLiteral("program/");
        m_data = m_tmp.path() + QStringLiteral("data/");
        ASSERT_TRUE(QDir().mkpath(program));
        ASSERT_TRUE(QDir().mkpath(m_data));
        installWorkDatabase(program);
        // TDM is made only after the current directory moves to the program folder holding the
        // working database.
        QDir::setCurrent(program);
        m_dm = std::make_unique<TDM>();
        TMakeTable(*m_dm).MakeHead();
        // Written in native separators into the head's PathName1 before SetDatabase, which then
        // opens the main database.
        m_dm->setHeadValue(QStringLiteral("PathName1"), QDir::toNativeSeparators(m_data));
        noteEarlierLibrary(*m_dm);
        ASSERT_TRUE(m_dm->SetDatabase());
        TMakeTable(*m_dm).MakeTBL();
        // Three borrowers, one with a null sex; four loans, one of them returned; and two
        // reservations, one by a borrower whose stored user number differs from his current one.
        Sql::runScript(db(), QStringLiteral(
            "INSERT INTO Name (NAME_ID, seito_No, sex, NAME) VALUES ('240002', '10101', 2, '佐藤 花子');"
            "INSERT INTO Name (NAME_ID, seito_No, sex, NAME) VALUES ('240001', '10102', 1, '山田 太郎');"
            "INSERT INTO Name (NAME_ID, seito_No, sex, NAME) VALUES ('012345', '20101', NULL, '鈴木 一郎');"
            // Loans: on loan and returned; the third was lent when 012345 had a grade-1 number.
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi) VALUES (1, '240001', '10102', '1', '2024-05-01');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi) VALUES (2, '240001', '10102', '', '2024-04-01');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi) VALUES (3, '012345', '10150', '1', '2023-05-01');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi) VALUES (4, '240002', '10101', '1', '2024-05-01');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name) VALUES (5, 1, '240001', '10102', '山田 太郎');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name) VALUES (6, 1, '012345', '10150', '鈴木 一郎');"));
    }

    void TearDown() override
    {
        // The data module is released before the current directory is restored.
        m_dm.reset();
        QDir::setCurrent(m_oldCurrent);
    }

    QSqlDatabase db() const { return m_dm->mainDb(); }

    // One column of a query's rows.
    QStringList column(const QString& sql)
    {
        QStringList out;
        // NULL values become "<null>" so they differ from empty strings when lists are compared.
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << (q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString());
        return out;
    }
    // Every column of a query's rows, joined by "|".
    QStringList rows(const QString& sql) { return queryRows(db(), sql); }

    TempFolder m_tmp;
    QString m_oldCurrent;
    QString m_data;
    ScriptedDialogs m_dialogs;
    // Declared last, so it is destroyed before the dialogs and the temporary folder.
    std::unique_ptr<TDM> m_dm;
};
