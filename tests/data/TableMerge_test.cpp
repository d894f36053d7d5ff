// Merging one table into another: columns by name, refused rows left out,
// and a source in a file of its own.
#include "TableFixture.h"

namespace {

using tabletest::kConnection;
using tabletest::MySQLiteTest;

TEST_F(MySQLiteTest, MergesCopyColumnsByName)
{
    // The source's columns were added in another order.
    Sql::runScript(db(), QStringLiteral(
        "CREATE TABLE Src (syomei VARChar(40), ID INTEGER NOT NULL PRIMARY KEY, kakaku real);"
        "INSERT INTO Src VALUES ('new title', 1, 10);"
        "INSERT INTO Src VALUES ('added', 4, 40);"));
    struct Case { bool overwrite; QString row1; };
    const Case cases[] = {{false, QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1")},
                          {true, QStringLiteral("1|913|10|new title|1|2024-05-01|1")}};
    for (const Case& c : cases) {
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        fillSample();
        auto src = TDataSet::table(kConnection, QStringLiteral("Src"), QStringLiteral("ID"));
        auto tgt = sample();
        EXPECT_TRUE(c.overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
        const QStringList r = rows(QStringLiteral("Sample"));
        ASSERT_EQ(r.size(), 4);
        EXPECT_EQ(r[0], c.row1);
        EXPECT_EQ(r[3], QStringLiteral("4|<null>|40|added|<null>|<null>|<null>"));
    }
}

TEST_F(MySQLiteTest, MergeLeavesOutRowsTheTargetRefuses)
{
    Sql::runScript(db(), QStringLiteral(
        "CREATE TABLE Src (ID INTEGER, syomei VARChar(40), sex INTEGER);"
        "INSERT INTO Src VALUES (7, 'refused', 3);"
        "INSERT INTO Src VALUES (8, 'ok', 1);"));
    auto src = TDataSet::table(kConnection, QStringLiteral("Src"));
    auto tgt = sample();
    EXPECT_TRUE(MySQLite::MergeNewRows(*src, *tgt));
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("8|<null>|<null>|ok|<null>|<null>|1")});
}

TEST_F(MySQLiteTest, MergeFromAnotherFileGivesTheSameRows)
{
    // The same source once in the target's file, once in a file of its own
    // (which the merge attaches): both give the same rows.
    const QString script = QStringLiteral(
        "CREATE TABLE Src (syomei VARChar(40), ID INTEGER NOT NULL PRIMARY KEY, kakaku real, sex INTEGER);"
        "INSERT INTO Src VALUES ('new title', 1, 10, 1);"
        "INSERT INTO Src VALUES ('added', 4, 40, NULL);"
        "INSERT INTO Src VALUES ('refused', 7, 70, 3);"
        // More rows than a data set reads at opening, so that its cursor stays open.
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO Src SELECT 'many', i, i, NULL FROM n;");
    Sql::runScript(db(), script);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mysqlite_src"));
        other.setDatabaseName(file(QStringLiteral("src.db3")));
        ASSERT_TRUE(other.open());
        Sql::runScript(other, script);
    }
    for (const bool overwrite : {false, true}) {
        QStringList results[2];
        for (int place = 0; place < 2; ++place) {
            Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
            fillSample();
            auto src = TDataSet::table(place == 0 ? QString::fromLatin1(kConnection) : QStringLiteral("mysqlite_src"),
                                       QStringLiteral("Src"), QStringLiteral("ID"));
            auto tgt = sample();
            EXPECT_TRUE(overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
            results[place] = rows(QStringLiteral("Sample"));
        }
        EXPECT_EQ(results[0], results[1]) << overwrite;
        EXPECT_EQ(results[1].size(), 4 + 901);
    }
    // The source file is let go again.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM pragma_database_list")).toInt(), 1);
    QSqlDatabase::database(QStringLiteral("mysqlite_src")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mysqlite_src"));
}

} // namespace
