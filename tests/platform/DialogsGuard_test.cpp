// The dialogs layer refuses to wait for a person while the watched
// connection holds the file: the test that shows such a box fails.
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// Each test gets a SQLite file with a three-row table t, opened under kName and watched by
// Dialogs, plus a ScriptedDialogs that supplies the answers to the boxes.
class DialogsGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            // The handle lives only in this block, so no copy of it outlives SetUp; removeDatabase
            // in TearDown expects no copies still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
            db.setDatabaseName(m_folder.file(QStringLiteral("guard.db3")));
            ASSERT_TRUE(db.open());
            Sql::exec(db, QStringLiteral("CREATE TABLE t (n INTEGER)"));
            for (int i = 0; i < 3; ++i) Sql::exec(db, QStringLiteral("INSERT INTO t VALUES (?)"), {i});
        }
        Dialogs::watchConnection(kName);
    }
    void TearDown() override
    {
        Dialogs::unwatchConnection(kName);
        // Passing false fetches the connection without reopening it; it is then closed before
        // being removed.
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(kName, false); }

    static inline const QString kName = QStringLiteral("guard-test-main");
    TempFolder m_folder;
    ScriptedDialogs m_dialogs;
};

TEST_F(DialogsGuard, AnOpenTransactionFailsTheTestWithTheBoxText)
{
    QSqlDatabase d = db();
    ASSERT_TRUE(d.transaction());
    // EXPECT_NONFATAL_FAILURE needs exactly one nonfatal failure whose message contains the given
    // text, so the same box is shown twice: once to check the reason and once to check the box's
    // own text.
    EXPECT_NONFATAL_FAILURE(Dialogs::information(QStringLiteral("途中のお知らせ")), "open transaction");
    EXPECT_NONFATAL_FAILURE(Dialogs::information(QStringLiteral("途中のお知らせ")), "途中のお知らせ");
    d.rollback();
    Dialogs::information(QStringLiteral("終わってから"));   // nothing held: no failure
}

TEST_F(DialogsGuard, AnUnfinishedReadFailsTheTestWithItsSql)
{
    // Each kind of box below has a reply ready: Yes for questions, a file path for file boxes and
    // a folder for folder boxes.
    m_dialogs.byDefault(Dialogs::Answer::Yes, QStringLiteral("/tmp/x.csv"), QStringLiteral("/tmp"));
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT n FROM t ORDER BY n")));
    // After one next() the read sits on the first of three rows, so the statement is still
    // running.
    ASSERT_TRUE(q.next());
    QDialog window;
    window.setWindowTitle(QStringLiteral("小窓"));
    EXPECT_NONFATAL_FAILURE(Dialogs::ask(QStringLiteral("続けますか？")), "SELECT n FROM t ORDER BY n");
    EXPECT_NONFATAL_FAILURE(Dialogs::askDefaultNo(QStringLiteral("消しますか？")), "消しますか？");
    // For a window, the failure names its title.
    EXPECT_NONFATAL_FAILURE(Dialogs::exec(&window), "小窓");
    EXPECT_NONFATAL_FAILURE(Dialogs::openFileName(QStringLiteral("開く")), "開く");
    EXPECT_NONFATAL_FAILURE(Dialogs::saveFileName(QStringLiteral("保存")), "保存");
    EXPECT_NONFATAL_FAILURE(Dialogs::folder(QStringLiteral("フォルダ")), "フォルダ");
    q.finish();
    // Once finish() ends the read, nothing is held and ask returns the default Yes.
    EXPECT_TRUE(Dialogs::ask(QStringLiteral("読み終えてから")));
}

TEST_F(DialogsGuard, ATransactionHeldOnPurposeStillMayNotHideARunningRead)
{
    QSqlDatabase d = db();
    ASSERT_TRUE(d.transaction());
    {
        // While this guard lives, an open transaction alone is allowed, but a running read still
        // fails.
        const Dialogs::TransactionHeldOnPurpose onPurpose;
        Dialogs::warning(QStringLiteral("取引中の窓"));   // the transaction alone is allowed
        QSqlQuery q(d);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT n FROM t")));
        ASSERT_TRUE(q.next());
        EXPECT_NONFATAL_FAILURE(Dialogs::warning(QStringLiteral("読み途中")), "SELECT n FROM t");
    }
    // With the guard gone, the same transaction fails again.
    EXPECT_NONFATAL_FAILURE(Dialogs::warning(QStringLiteral("もう許されない")), "open transaction");
    d.rollback();
    // All three warnings, the allowed one and the two that failed the test, were still shown and
    // counted.
    EXPECT_EQ(m_dialogs.count(), 3);
}

TEST_F(DialogsGuard, AConnectionNotWatchedIsNotChecked)
{
    // Once unwatched, the connection can hold a transaction while showMessage runs without any
    // failure.
    Dialogs::unwatchConnection(kName);
    QSqlDatabase d = db();
    ASSERT_TRUE(d.transaction());
    Dialogs::showMessage(QStringLiteral("作業用のデータベース"));
    d.rollback();
}

} // namespace
