#include "platform/Sql.h"
#include "support/TempFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace {

QByteArray digestOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// A file of about 8 MB, four times the default page cache.
class LargeWriteCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bulk"));
        db.setDatabaseName(m_folder.file(QStringLiteral("data.db3")));
        ASSERT_TRUE(db.open());
        Sql::runScript(db, QStringLiteral(
            "CREATE TABLE t (id INTEGER PRIMARY KEY, v BLOB);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
            " INSERT INTO t SELECT i, randomblob(400) FROM n;"));
    }
    void TearDown() override { QSqlDatabase::removeDatabase(QStringLiteral("bulk")); }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("bulk")); }
    QString file() const { return m_folder.file(QStringLiteral("data.db3")); }

    // Changes every row; true when the file itself stayed as it was until the commit.
    bool fileUntouchedBeforeCommit()
    {
        const QByteArray before = digestOf(file());
        Sql::Transaction tx(db());
        Sql::exec(db(), QStringLiteral("UPDATE t SET v = randomblob(400)"));
        const bool untouched = digestOf(file()) == before;
        tx.commit();
        EXPECT_NE(digestOf(file()), before);
        return untouched;
    }

    TempFolder m_folder;
};

} // namespace

TEST_F(LargeWriteCacheTest, KeepsALargeTransactionInMemoryUntilItsCommitAndThenGivesTheCacheBack)
{
    const QVariant defaultSize = Sql::scalar(db(), QStringLiteral("PRAGMA cache_size"));
    // The default cache spills the changed pages into the file mid-transaction.
    EXPECT_FALSE(fileUntouchedBeforeCommit());
    {
        Sql::LargeWriteCache cache(db());
        EXPECT_TRUE(fileUntouchedBeforeCommit());
    }
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("PRAGMA cache_size")), defaultSize);

    // A connection with a larger cache keeps it.
    Sql::exec(db(), QStringLiteral("PRAGMA cache_size = -300000"));
    {
        Sql::LargeWriteCache cache(db());
        EXPECT_EQ(Sql::scalar(db(), QStringLiteral("PRAGMA cache_size")).toInt(), -300000);
    }
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("PRAGMA cache_size")).toInt(), -300000);
}
