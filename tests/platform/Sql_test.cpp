/*
 * Tests the Sql helpers: statement splitting, reading stored date texts, and storeRow and
 * Statement::run, which report a constraint refusal of one row as false but throw Sql::Error when
 * the failure ends the transaction or has nothing to do with the row. The fixture gives each test
 * its own file database under the connection name kName and removes it in TearDown.
 */
#include "platform/Sql.h"

#include "platform/SqlStatement.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

TEST(Sql, SplitStatementsKeepsQuotedSemicolons)
{
    // Semicolons inside quotes and inside a -- comment do not split statements. Blank space
    // between statements yields no entry, and the last statement needs no closing semicolon.
    const QStringList s = Sql::splitStatements(
        "CREATE TABLE a (x TEXT); -- note; here\nINSERT INTO a VALUES ('a;b');\n\n INSERT INTO a VALUES (\"c\")");
    ASSERT_EQ(s.size(), 3);
    // Each statement is returned trimmed and without its semicolon.
    EXPECT_EQ(s[1], QStringLiteral("INSERT INTO a VALUES ('a;b')"));
}

TEST(Sql, ReadsStoredDateForms)
{
    struct Case { const char* stored; QDate expected; };
    // Year, month and day may be joined by - or /, with one-digit month and day, a trailing time
    // or T form, and spaces around the text. An impossible date or time, extra characters, a
    // two-digit year or a missing day all give an invalid QDate.
    const Case cases[] = {
        {"2024-05-01", QDate(2024, 5, 1)},
        {"2024-05-01 13:20:00", QDate(2024, 5, 1)},
        {"2024-05-01T00:00:00.000", QDate(2024, 5, 1)},
        {"2024/05/01", QDate(2024, 5, 1)},
        {"2024-5-1 9:05:07", QDate(2024, 5, 1)},
        {" 2024-05-01 13:20 ", QDate(2024, 5, 1)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-29", QDate()},
        {"2024-13-01", QDate()},
        {"2024-05-01 25:00:00", QDate()},
        {"2024-05-01x", QDate()},
        {"24-05-01", QDate()},
        {"2024-05", QDate()},
        {"abc", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(Sql::toDate(QString::fromUtf8(c.stored)), c.expected) << c.stored;
    // Fractional seconds are dropped: 09.5 becomes 09.
    EXPECT_EQ(Sql::toDateTime(QStringLiteral("2024-05-01 13:20:09.5")), QDateTime(QDate(2024, 5, 1), QTime(13, 20, 9)));
    // A date alone is taken as midnight.
    EXPECT_EQ(Sql::toDateTime(QStringLiteral("2024-05-01")), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_FALSE(Sql::toDateTime(QVariant()).isValid());
}

namespace {

// A file database of its own, removed with the test.
class StoreRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(m_dir.file(QStringLiteral("t.db3")));
        ASSERT_TRUE(db.open());
        Sql::runScript(db, QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                          "n INTEGER CHECK (n >= 0));"
                                          "CREATE TABLE r (id INTEGER PRIMARY KEY ON CONFLICT ROLLBACK);"
                                          "INSERT INTO t VALUES (1, 'a', 1); INSERT INTO r VALUES (1);"));
    }
    void TearDown() override
    {
        // The connection is closed before removeDatabase drops the name, so each test starts from
        // a fresh registration.
        QSqlDatabase::database(kName).close();
        QSqlDatabase::removeDatabase(kName);
    }
    QSqlDatabase db() { return QSqlDatabase::database(kName); }
    int rows() { return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }

    inline static const QString kName = QStringLiteral("store-row");
    TempFolder m_dir;
};

TEST_F(StoreRowTest, OnlyTheRowsOwnRefusalIsSkipped)
{
    Sql::Transaction tx(db());
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?, ?)");
    EXPECT_TRUE(Sql::storeRow(db(), [&] { Sql::exec(db(), insert, {2, QStringLiteral("b"), 2}); }));
    // A repeated key, a missing value, a failed check, a text for the rowid.
    for (const QVariantList& row : {QVariantList{1, QStringLiteral("x"), 1}, QVariantList{3, QVariant(), 1},
                                    QVariantList{4, QStringLiteral("y"), -1}, QVariantList{QStringLiteral("z"), QStringLiteral("z"), 1}})
        EXPECT_FALSE(Sql::storeRow(db(), [&] { Sql::exec(db(), insert, row); })) << row.first().toString().toStdString();
    EXPECT_TRUE(Sql::inTransaction(db()));
    tx.commit();
    // Only the seeded row and row 2 are stored.
    EXPECT_EQ(rows(), 2);
}

TEST_F(StoreRowTest, AnyOtherFailureStopsTheAction)
{
    // The file reaches its page limit: SQLite gives up the whole transaction.
    Sql::Transaction tx(db());
    // max_page_count is set to the current page count, so any insert that needs a new page fails
    // with SQLITE_FULL.
    Sql::exec(db(), QStringLiteral("PRAGMA max_page_count = %1").arg(Sql::scalar(db(), QStringLiteral("PRAGMA page_count")).toInt()));
    const QString big(5000, u'x');
    try {
        for (int i = 10; i < 1000; ++i)
            Sql::storeRow(db(), [&] { Sql::exec(db(), QStringLiteral("INSERT INTO t VALUES (?, ?, 0)"), {i, big}); });
        ADD_FAILURE() << "the full file was not reported";
    } catch (const Sql::Error& e) {
        EXPECT_FALSE(e.isRowError());
        // Masking with 0xff keeps the primary result code from an extended code.
        EXPECT_EQ(e.code() & 0xff, SQLITE_FULL);
    }
}

TEST_F(StoreRowTest, ARefusalThatEndedTheTransactionStopsTheAction)
{
    Sql::Transaction tx(db());
    Sql::exec(db(), QStringLiteral("INSERT INTO t VALUES (5, 'e', 0)"));
    // This duplicate rolls the transaction back, so storeRow throws instead of returning false.
    EXPECT_THROW(Sql::storeRow(db(), [&] { Sql::exec(db(), QStringLiteral("INSERT INTO r VALUES (1)")); }), Sql::Error);
    EXPECT_FALSE(Sql::inTransaction(db()));
    // The rollback also undoes row 5, so only the seeded row remains.
    EXPECT_EQ(rows(), 1);
}

TEST_F(StoreRowTest, APreparedStatementTellsTheSameApart)
{
    Sql::Transaction tx(db());
    Sql::Statement insert(db(), QStringLiteral("INSERT INTO t VALUES (?, 'n', 0)"));
    insert.bindInt64(0, 7);
    EXPECT_TRUE(insert.run());
    // Running the bound statement again repeats key 7, which is a row refusal and returns false.
    EXPECT_FALSE(insert.run());   // the same key again
    Sql::Statement rollback(db(), QStringLiteral("INSERT INTO r VALUES (1)"));
    // The ROLLBACK conflict throws, as it does through storeRow.
    EXPECT_THROW(rollback.run(), Sql::Error);
    EXPECT_FALSE(Sql::inTransaction(db()));
}

} // namespace
