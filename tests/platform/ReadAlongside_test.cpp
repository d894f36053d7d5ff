/*
 * Checks ReadAlongside against a real SQLite file in a temporary folder. The fixture opens a main
 * connection with a busy time-out and fills table t with 1, 2 and 3. Each test hands that
 * connection and a callback to a ReadAlongside, then calls wait(). The callback gets a connection
 * of its own, and a read that cannot be made comes back from wait() as Sql::Error.
 */
#include "platform/ReadAlongside.h"

#include "platform/Sql.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>

namespace {

class ReadAlongsideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("QuiraData.db3"));
        // The 200 ms busy time-out on this connection bounds how long the locked read in the
        // second test keeps trying before it fails.
        open(QStringLiteral("alongside-main"), QStringLiteral("QSQLITE_BUSY_TIMEOUT=200"));
        Sql::exec(db(), QStringLiteral("CREATE TABLE t (n INTEGER)"));
        Sql::exec(db(), QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
    }
    void TearDown() override
    {
        for (const char* name : {"alongside-main", "alongside-writer"}) {
            // Passing false fetches the handle without opening it, so a name that was never added
            // is not opened here. The temporary handle is gone before removeDatabase runs, so no
            // copy of the connection is still in use when it is removed.
            QSqlDatabase::database(QString::fromLatin1(name), false).close();
            QSqlDatabase::removeDatabase(QString::fromLatin1(name));
        }
    }
    QSqlDatabase open(const QString& name, const QString& options)
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(m_file);
        c.setConnectOptions(options);
        EXPECT_TRUE(c.open());
        return c;
    }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("alongside-main")); }

    QTemporaryDir m_dir;
    QString m_file;
};

} // namespace

// The read runs in another thread on a connection of its own, which can only read.
TEST_F(ReadAlongsideTest, ReadsTheSameFileInAnotherThreadAndCannotWrite)
{
    qint64 sum = 0;
    std::thread::id reader;
    QString refused;
    ReadAlongside alongside(db(), [&](QSqlDatabase own) {
        reader = std::this_thread::get_id();
        sum = Sql::scalar(own, QStringLiteral("SELECT SUM(n) FROM t")).toLongLong();
        try {
            Sql::exec(own, QStringLiteral("INSERT INTO t VALUES (4)"));
        } catch (const Sql::Error& e) {
            refused = e.message();
        }
    });
    alongside.wait();
    EXPECT_EQ(sum, 6);
    EXPECT_NE(reader, std::this_thread::get_id());
    EXPECT_FALSE(refused.isEmpty());
    // The count is still three, so the refused insert left the file as it was.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM t")).toLongLong(), 3);
}

// A lock held elsewhere past the main connection's busy time-out, or a file
// gone, comes back to the caller as the read's error; nothing waits forever.
TEST_F(ReadAlongsideTest, ALockHeldElsewhereOrAMissingFileIsTheCallersError)
{
    QSqlDatabase writer = open(QStringLiteral("alongside-writer"), {});
    QSqlQuery hold(writer);
    // The exclusive transaction on a second connection holds the lock for longer than the main
    // connection's time-out allows.
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    ReadAlongside locked(db(), [](QSqlDatabase own) { Sql::scalar(own, QStringLiteral("SELECT SUM(n) FROM t")); });
    try {
        locked.wait();
        ADD_FAILURE() << "read under an exclusive lock";
    } catch (const Sql::Error& e) {
        // Extended result codes keep the primary code in the low byte, so masking with 0xff
        // matches any SQLITE_BUSY variant.
        EXPECT_EQ(e.code() & 0xff, SQLITE_BUSY) << e.message().toStdString();
    }
    ASSERT_TRUE(hold.exec(QStringLiteral("ROLLBACK")));

    // The share dropped the file; this connection still has it open.
    ASSERT_TRUE(QFile::remove(m_file));
    bool ran = false;
    ReadAlongside missing(db(), [&ran](QSqlDatabase) { ran = true; });
    // The error comes from wait() and the callback is never called, as ran stays false.
    EXPECT_THROW(missing.wait(), Sql::Error);
    EXPECT_FALSE(ran);
}
