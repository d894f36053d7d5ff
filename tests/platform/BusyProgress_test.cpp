#include "platform/BusyProgress.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A statement that keeps SQLite busy for a while.
const QString kLong = QStringLiteral(
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) SELECT SUM(i) FROM n");

class BusyProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("busy"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
    }
    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("busy")); }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("busy")); }
};

} // namespace

TEST_F(BusyProgressTest, ALongStatementShowsTheWindowAndKeepsTheEventLoopGoingWithTheSameResult)
{
    // Timers bound to this object die with the test, fired or not.
    QObject context;
    bool fired = false;
    QTimer::singleShot(0, &context, [&fired] { fired = true; });
    QSqlQuery q(db());
    {
        BusyProgress busy(db(), QStringLiteral("集計しています…"), 0);
        ASSERT_TRUE(q.exec(kLong));
        EXPECT_TRUE(busy.shown());
    }
    // The timer ran while the statement did, without the test's own event loop.
    EXPECT_TRUE(fired);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toLongLong(), 300000LL * 300001 / 2);

    // Once the guard is gone the statement runs without calling back.
    bool firedAgain = false;
    QTimer::singleShot(0, &context, [&firedAgain] { firedAgain = true; });
    QSqlQuery again(db());
    ASSERT_TRUE(again.exec(kLong));
    EXPECT_FALSE(firedAgain);
}

TEST_F(BusyProgressTest, AShortStatementShowsNothing)
{
    BusyProgress busy(db(), QStringLiteral("集計しています…"));
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT 1")));
    EXPECT_FALSE(busy.shown());
}
