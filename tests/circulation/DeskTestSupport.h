/*
 * Builds the fixtures the desk tests share. A Workstation owns a temporary program folder with its
 * work database, and a TDM whose head points at the shared data folder. DeskTest owns that data
 * folder, fixes the clock, installs scripted dialogs and builds one workstation, whose main
 * database becomes db. The other helpers write Book, Name, kashibo and yoyaku rows straight into
 * that database and read rows or single values back, so a test can seed a state and compare the
 * tables before and after the desk works.
 */
#pragma once
// A workstation for the desk's tests: a program folder with its own work
// database, pointing at a shared data folder whose main database is made by
// the real schema step; and a scanner.
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "support/FileLock.h"
#include "support/ProgramFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/LibraryNote.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace desktest {

// One workstation: its program folder and data module.
class Workstation {
public:
    explicit Workstation(const QString& dataFolder)
    {
        EXPECT_TRUE(m_program.isValid());
        // QDir::setCurrent is process-wide, so building a second Workstation leaves the current
        // directory in that one's program folder.
        QDir::setCurrent(m_program.path());
        installWorkDatabase(m_program.path());
        dm = std::make_unique<TDM>();
        // The order is kept: MakeHead first, then the head values with PathName1 naming the shared
        // folder, then SetDatabase, and only after that MakeTBL.
        TMakeTable(*dm).MakeHead();
        dm->setHeadValue(QStringLiteral("PathName1"), dataFolder);
        noteEarlierLibrary(*dm);
        dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("テスト小学校"));
        dm->setHeadValue(QStringLiteral("PM1"), 14);
        dm->setHeadValue(QStringLiteral("kashisuu"), 3);
        dm->SetDatabase();
        TMakeTable(*dm).MakeTBL();
    }
    QString programFolder() const { return m_program.path(); }

    std::unique_ptr<TDM> dm;

private:
    QTemporaryDir m_program;
};

// Types a reading into a field as a scanner does: the characters, then Enter.
inline void scan(QLineEdit* field, const QString& reading)
{
    // Each character goes as its own key event, and Return is sent only after the whole reading.
    QTest::keyClicks(field, reading);
    QTest::keyClick(field, Qt::Key_Return);
}

// The values are bound to the placeholders of sql in order, and Sql::scalar hands back a single
// value.
inline QVariant one(QSqlDatabase db, const QString& sql, const QVariantList& values = {})
{
    return Sql::scalar(db, sql, values);
}

// The shared data folder, one workstation with the desk open, fixed today.
class DeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_data.isValid());
        // Every date check runs against 2024-06-10 09:00, so a loan due 2024-05-15 is overdue and
        // one due 2024-06-19 is not. The clock is fixed before the workstation is built.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        dialogs = std::make_unique<ScriptedDialogs>();
        ws = std::make_unique<Workstation>(dataFolder());
        db = ws->dm->mainDb();
    }
    void TearDown() override
    {
        dialogs.reset();
        Clock::setFixed(QDateTime());
    }
    // The trailing '/' is part of what the head's PathName1 receives, so a file name can be
    // appended directly, as in dataFolder() + "QuiraData.db3".
    QString dataFolder() const { return m_data.path() + QLatin1Char('/'); }

    // Every book goes into HKN_ID 1 with seikyu 913/ア and all four flags at 0. registered defaults
    // to a date before the fixed today.
    void addBook(qint64 id, const QString& title, const QString& isbn = {},
                 const QVariant& registered = QStringLiteral("2024-01-15 00:00:00"))
    {
        Sql::exec(db,
                  QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN, tourokubi, seikyu, HKN_ID, kashidashiF, "
                                 "yoyakuF, kintaiF, haikiF) VALUES (?,?,?,?,?,1,0,0,0,0)"),
                  {id, title, isbn, registered, QStringLiteral("913/ア")});
    }
    void setFlag(qint64 id, const QString& flag, int value = 1)
    {
        // The column name is spliced in with arg because a placeholder can bind only values; value
        // and id are bound.
        Sql::exec(db, QStringLiteral("UPDATE Book SET %1=? WHERE BOOK_ID=?").arg(flag), {value, id});
    }
    void addBorrower(const QString& nameId, const QString& seitoNo, const QString& name, const QVariant& count = 0)
    {
        Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (?,?,?,?)"),
                  {nameId, seitoNo, name, count});
    }
    void addReservation(qint64 bookId, int no, const QString& nameId, const QString& isbnKey, const QString& at)
    {
        Sql::exec(db,
                  QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, ISBN_ID, yoyakuDTime) "
                                 "VALUES (?,?,?,?,?)"),
                  {bookId, no, nameId, isbnKey, at});
        // The book's yoyakuF is raised as well, so the Book row agrees with the queue just
        // written.
        Sql::exec(db, QStringLiteral("UPDATE Book SET yoyakuF=1 WHERE BOOK_ID=?"), {bookId});
    }
    // An open loan as the desk writes it.
    void addLoan(qint64 bookId, const QString& nameId, const QString& seitoNo, const QString& lent,
                 const QString& due)
    {
        // kashiFlg '1' marks the loan open and kashidashiF is raised on the book. The borrower's
        // mihenkyakuSU stays as addBorrower set it.
        Sql::exec(db,
                  QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                 "kashiFlg) VALUES (?,?,?,?,?,'1')"),
                  {bookId, nameId, seitoNo, lent, due});
        setFlag(bookId, QStringLiteral("kashidashiF"));
    }
    QVariant value(const QString& sql, const QVariantList& values = {}) { return one(db, sql, values); }
    // A NULL or absent value converts to 0.
    int count(const QString& sql, const QVariantList& values = {}) { return one(db, sql, values).toInt(); }

    // Every row of a table, for comparing a state before and after.
    QStringList rows(const QString& table)
    {
        QStringList out;
        // ORDER BY rowid keeps insertion order, so two snapshots of an unchanged table compare
        // equal. Each row becomes its cells as text, joined by '|'.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList everything()
    {
        QStringList all;
        for (const char* t : {"Book", "Name", "kashibo", "yoyaku"}) all << rows(QString::fromLatin1(t));
        return all;
    }
    QList<qint64> workList(TDM& dm)
    {
        QList<qint64> ids;
        // Reads WK01 from the given data module's hmDb rather than from the main database, so each
        // workstation's list is read separately.
        QSqlQuery q = Sql::exec(dm.hmDb(), QStringLiteral("SELECT BOOK_ID FROM WK01 ORDER BY BOOK_ID"));
        while (q.next()) ids << q.value(0).toLongLong();
        return ids;
    }

    // Every message shown, and the handlers of the modal windows to come.
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<Workstation> ws;
    QSqlDatabase db;

private:
    QTemporaryDir m_data;
};

} // namespace desktest
