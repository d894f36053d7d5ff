/*
 * Every test starts with a fresh main database folder, a clock fixed at 2025-03-10 09:00 and the
 * school name set. The seed rows go in under one transaction. m_dm points into m_db, so it is
 * valid only between SetUp and TearDown. expectPreview arms m_dialogs before the action that opens
 * a report preview. The returned Shown is filled only once that dialog is executed.
 */
#pragma once
// Real main database with borrowers, books, loans and reservations for the
// overdue, rebuild and school-year windows' tests.
#include "platform/Clock.h"
#include "platform/Sql.h"
#include "platform/report/Document.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/QueryRows.h"
#include "support/ScriptedDialogs.h"

#include <QDialog>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// gtest uses this overload to print QString values in failure messages, as quoted UTF-8.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class YearEndDb : public ::testing::Test {
protected:
    // What a captured preview held: its page count, the text items of each page in page order, and
    // its page size.
    struct Shown {
        int pages = 0;
        QList<QStringList> texts;   // per page
        QSizeF size;
    };

    void SetUp() override
    {
        // With today fixed at 03-10, the February due dates and 01-24/01-25 have passed, while
        // borrower 3's 03-20 has not.
        Clock::setFixed(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
        // Each test gets its own folder; m_dm borrows the data module owned by it and must not
        // outlive m_db.
        m_db = std::make_unique<MainDbFolder>();
        m_dm = m_db->dm.get();
        m_dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("市立第一中学校"));
        // The whole seed script is inside one transaction, committed at the end of SetUp.
        Sql::Transaction tx(db());
        Sql::runScript(db(), QStringLiteral(
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000001', '10101', '青木 一', 9);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000002', '10102', '井上 二', 0);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000003', '10201', '上田 三', 0);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000004', '30101', '江藤 四', 1);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000005', '30102', '小川 五', 0);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000006', '30103', '加藤 六', NULL);"
            "INSERT INTO Book (BOOK_ID, syomei2, seikyu, kashidashiF, yoyakuF) VALUES (1, '坊っちゃん', '913ナ', 0, 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, seikyu, kashidashiF, yoyakuF) VALUES (2, '羅生門', '913ア', 1, 0);"
            "INSERT INTO Book (BOOK_ID, syomei2, seikyu, kashidashiF, yoyakuF) VALUES (3, '雪国', '913カ', 1, 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, seikyu, kashidashiF, yoyakuF) VALUES (4, '銀河鉄道の夜', '913ミ', 0, 0);"
            "INSERT INTO Book (BOOK_ID, syomei2, seikyu, kashidashiF, yoyakuF) VALUES (5, '山椒魚', '913イ', 0, 0);"
            // Open loans: borrower 1 has three overdue books, borrower 3 one due later,
            // borrower 4 (grade 3) one overdue; 999999 is a borrower no longer registered.
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (1, '000001', '10101', '1', '2025-02-01', '2025-02-15');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (2, '000001', '10101', '1', '2025-02-02', '2025-02-16');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (3, '000001', '10101', '1', '2025-02-03', '2025-02-17');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (4, '000003', '10201', '1', '2025-03-05', '2025-03-20');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (5, '000004', '30101', '1', '2025-01-10', '2025-01-24');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (4, '999999', '20505', '1', '2025-01-11', '2025-01-25');"
            // Returned loans.
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (2, '000004', '30101', '0', '2024-06-01', '2024-06-15');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (3, '000005', '30102', '0', '2024-06-01', '2024-06-15');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (1, '000002', '09999', '0', '2023-06-01', '2023-06-15');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg, kashidashibi, henkyakuyotei) VALUES (5, '000006', '30103', NULL, '2024-06-01', '2024-06-15');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name) VALUES (1, 1, '000005', '30102', '小川 五');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name) VALUES (3, 1, '000002', '10102', '井上 二');"));
        tx.commit();
    }

    void TearDown() override
    {
        // The database folder is released before the fixed clock is reset.
        m_db.reset();
        Clock::setFixed({});
    }

    // Returns the folder's connection on each call, so it is valid only while m_db is set.
    QSqlDatabase db() const { return m_db->db(); }

    // Every column of a query's rows, joined by "|".
    QStringList rows(const QString& sql) { return queryRows(db(), sql); }

    // Captures the next preview instead of showing it.
    std::shared_ptr<Shown> expectPreview()
    {
        // Shared between the test and the dialog callback, so the test can read what the callback
        // stored after the print call returns.
        auto shown = std::make_shared<Shown>();
        m_dialogs.onExec([shown](QDialog* d) {
            auto* preview = qobject_cast<report::ReportPreview*>(d);
            // A dialog other than a ReportPreview fails the test and is closed with 0 without
            // capturing anything.
            EXPECT_TRUE(preview);
            if (!preview) return 0;
            const report::Document& doc = preview->document();
            shown->pages = doc.pageCount();
            shown->size = doc.pageSize();
            // Stores the text items of every page, indexed by page number.
            for (int i = 0; i < doc.pageCount(); ++i) shown->texts << doc.texts(i);
            // Returns 0 as the dialog's result, so the preview is never actually shown.
            return 0;
        });
        return shown;
    }

    std::unique_ptr<MainDbFolder> m_db;
    TDM* m_dm = nullptr;
    ScriptedDialogs m_dialogs;
};
