/*
 * Fixture for the book search and reservation tests. SetUp pins the clock, installs scripted
 * dialogs, opens a main database in a temporary folder and sets the ISBN length to 13, and
 * TearDown undoes these steps in reverse order. addBooks and addBorrower write rows, while one and
 * flag read single values back for the assertions.
 */
#pragma once
// A real main database with a few books, borrowers and loans for the book
// search and the reservation window.
#include "platform/Clock.h"
#include "platform/Sql.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace searchtest {

// One Book row for addBooks. The QVariant title and author fields let a test store NULL, and
// members with defaults may be left out of brace initialisers.
struct BookRow {
    qint64 id;
    QVariant syomei1, syomei2, syomei3;
    QVariant cyosya1, cyosya2;
    QString syuppansya;
    QString isbn;
    QString key1 = {}, key2 = {};
    QString kenmei1 = {};
    // These two values are written to haikiF and kintaiF.
    int haiki = 0, kintai = 0;
    QString url = {};
};

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a fixed clock, date-dependent code gives the same result in every run.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 30)));
        dialogs = std::make_unique<ScriptedDialogs>();
        folder = std::make_unique<MainDbFolder>();
        db = folder->db();
        dm().IsbnLength = 13;
    }
    void TearDown() override
    {
        // The handle is dropped before the folder that owns the database is destroyed.
        db = QSqlDatabase();
        folder.reset();
        dialogs.reset();
        Clock::setFixed(QDateTime());
    }
    TDM& dm() { return *folder->dm; }

    void addBooks(std::initializer_list<BookRow> rows)
    {
        // All rows go in under one transaction, committed after the last insert. Every inserted
        // book starts with kashidashiF and yoyakuF at 0 and HKN_ID at 1.
        Sql::Transaction t(db);
        for (const BookRow& b : rows)
            Sql::exec(db,
                      QStringLiteral("INSERT INTO Book (BOOK_ID, syomei1, syomei2, syomei3, cyosya1, cyosya2, syuppansya,"
                                     " ISBN, key1, key2, kenmei1, haikiF, kintaiF, URL, kashidashiF, yoyakuF, HKN_ID)"
                                     " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,0,0,1)"),
                      {b.id, b.syomei1, b.syomei2, b.syomei3, b.cyosya1, b.cyosya2, b.syuppansya, b.isbn, b.key1,
                       b.key2, b.kenmei1, b.haiki, b.kintai, b.url});
        t.commit();
    }
    void addBorrower(const QString& nameId, const QString& seitoNo, const QString& name)
    {
        Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (?,?,?,0)"),
                  {nameId, seitoNo, name});
    }
    QVariant one(const QString& sql, const QVariantList& values = {}) { return Sql::scalar(db, sql, values); }
    // Reads yoyakuF. A book that is not there gives a null QVariant, which toInt turns into 0.
    int flag(qint64 bookId) { return one(QStringLiteral("SELECT yoyakuF FROM Book WHERE BOOK_ID=?"), {bookId}).toInt(); }

    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<MainDbFolder> folder;
    QSqlDatabase db;
};

} // namespace searchtest
