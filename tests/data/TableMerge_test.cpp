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

// The source's values pass the checks of typed values, in the source's own
// file (attached) and in the target's: a value of the wrong type or too wide
// for its column leaves its row out, a value in another written form is
// stored in its stored form.
TEST_F(MySQLiteTest, MergeStoresOnlyValuesItsColumnsTake)
{
    const QString script = QStringLiteral(
        "CREATE TABLE Src (ID INTEGER NOT NULL PRIMARY KEY, NDC_ID, kakaku, syomei, kashidashiF, tourokubi, sex);"
        "INSERT INTO Src VALUES (10, 913, 100, '普通の本', 1, '2024-05-01', 1);"
        "INSERT INTO Src VALUES (11, '913.6', '1,500', 'ok', 'True', '2024/5/2', ' 2');"
        "INSERT INTO Src VALUES (12, NULL, NULL, printf('%.41c', 'x'), NULL, NULL, NULL);"   // too wide
        "INSERT INTO Src VALUES (13, NULL, NULL, printf('%.40c', 'x'), NULL, NULL, NULL);"   // just fits
        "INSERT INTO Src VALUES (14, 'abc', NULL, NULL, NULL, NULL, NULL);"
        "INSERT INTO Src VALUES (15, NULL, NULL, x'00ff', NULL, NULL, NULL);"
        "INSERT INTO Src VALUES (16, NULL, NULL, NULL, 2, NULL, NULL);"
        "INSERT INTO Src VALUES (20, NULL, NULL, NULL, 'vielleicht', NULL, NULL);"
        "INSERT INTO Src VALUES (17, NULL, NULL, NULL, NULL, '2024-02-30', NULL);"
        "INSERT INTO Src VALUES (18, NULL, NULL, NULL, NULL, NULL, 1.5);"
        "INSERT INTO Src VALUES (19, NULL, 9e999, NULL, NULL, NULL, NULL);");
    Sql::runScript(db(), script);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mysqlite_src"));
        other.setDatabaseName(file(QStringLiteral("src.db3")));
        ASSERT_TRUE(other.open());
        Sql::runScript(other, script);
    }
    const QStringList expected{
        QStringLiteral("10|913|100|普通の本|1|2024-05-01|1"),
        QStringLiteral("11|913.6|1500|ok|1|2024-05-02|2"),
        QStringLiteral("13|<null>|<null>|") + QString(40, u'x') + QStringLiteral("|<null>|<null>|<null>"),
        QStringLiteral("16|<null>|<null>|<null>|1|<null>|<null>"),   // any whole number is a set flag
    };
    for (const bool overwrite : {false, true})
        for (int place = 0; place < 2; ++place) {
            Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
            auto src = TDataSet::table(place == 0 ? QString::fromLatin1(kConnection) : QStringLiteral("mysqlite_src"),
                                       QStringLiteral("Src"), QStringLiteral("ID"));
            auto tgt = sample();
            EXPECT_TRUE(overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
            EXPECT_EQ(rows(QStringLiteral("Sample")), expected) << overwrite << place;
            EXPECT_EQ(queryRows(db(), QStringLiteral("SELECT typeof(NDC_ID), typeof(kakaku), typeof(kashidashiF), "
                                                     "typeof(sex) FROM Sample WHERE ID = 11")),
                      QStringList{QStringLiteral("real|real|integer|integer")});
        }
    QSqlDatabase::database(QStringLiteral("mysqlite_src")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mysqlite_src"));
}

// A source row without a key (none at all, an empty or blank text) is left
// out: the target's INTEGER PRIMARY KEY once numbered it itself, in the
// source's own file (attached) and in the target's, in both modes. A key
// in another written form still finds its row.
TEST_F(MySQLiteTest, MergeLeavesOutRowsWithoutAKey)
{
    const QString script = QStringLiteral(
        "CREATE TABLE Src (ID INTEGER, syomei VARChar(40), kakaku);"
        "INSERT INTO Src VALUES (NULL, 'no number', 100);"
        "INSERT INTO Src VALUES ('', 'empty number', 100);"
        "INSERT INTO Src VALUES ('  ', 'blank number', '1,500');"   // also a value not in its stored form
        "INSERT INTO Src VALUES (NULL, 'no number either', '1,500');"
        "INSERT INTO Src VALUES ('2', 'second', 20);"
        "INSERT INTO Src VALUES (5, 'fifth', 50);");
    Sql::runScript(db(), script);
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mysqlite_src"));
        other.setDatabaseName(file(QStringLiteral("src.db3")));
        ASSERT_TRUE(other.open());
        Sql::runScript(other, script);
    }
    const struct {
        bool overwrite;
        const char* second;
    } cases[] = {{false, "2|913.6|<null>|say \"hi\", ok|0|2024-05-01 09:30:00|<null>"},
                 {true, "2|913.6|20|second|0|2024-05-01 09:30:00|<null>"}};
    for (const auto& c : cases)
        for (int place = 0; place < 2; ++place) {
            SCOPED_TRACE(testing::Message() << c.overwrite << place);
            Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
            fillSample();
            auto src = TDataSet::table(place == 0 ? QString::fromLatin1(kConnection) : QStringLiteral("mysqlite_src"),
                                       QStringLiteral("Src"), QStringLiteral("ID"));
            auto tgt = sample();
            EXPECT_TRUE(c.overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
            const QStringList r = rows(QStringLiteral("Sample"));
            EXPECT_EQ(queryRows(db(), QStringLiteral("SELECT ID FROM Sample ORDER BY ID")),
                      (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("5")}));
            ASSERT_EQ(r.size(), 4);
            EXPECT_EQ(r[1], QString::fromUtf8(c.second));
            EXPECT_EQ(r[3], QStringLiteral("5|<null>|50|fifth|<null>|<null>|<null>"));
        }
    QSqlDatabase::database(QStringLiteral("mysqlite_src")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mysqlite_src"));
}

// A source whose rows would be computed by its own file (a generated column,
// a view, a virtual table) is refused before a row is read, and the target
// stays as it was.
TEST_F(MySQLiteTest, MergeRefusesASourceThatComputesItsRows)
{
    const struct {
        const char* script;
        const char* reason;
    } cases[] = {
        {"CREATE TABLE Src (ID INTEGER PRIMARY KEY, syomei AS (printf('%.*c', 30000000, 'x')));"
         "INSERT INTO Src (ID) VALUES (20);",
         "Src の列 syomei は計算で作られる列です。"},
        {"CREATE TABLE Src (ID INTEGER PRIMARY KEY, syomei VARChar(40), "
         "kakaku real GENERATED ALWAYS AS (1) STORED); INSERT INTO Src (ID) VALUES (20);",
         "Src の列 kakaku は計算で作られる列です。"},
        {"CREATE TABLE Base (ID INTEGER PRIMARY KEY); INSERT INTO Base VALUES (20);"
         "CREATE VIEW Src AS SELECT ID, printf('%.*c', 30000000, 'x') AS syomei FROM Base;",
         "Src が通常の表ではありません。"},
        {"CREATE VIRTUAL TABLE Src USING fts5(ID, syomei); INSERT INTO Src VALUES (20, 'x');",
         "Src が通常の表ではありません。"},
        {"CREATE TABLE Other (ID INTEGER PRIMARY KEY);", "表 Src がありません。"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString name = QStringLiteral("computed%1").arg(n++);
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        fillSample();
        const QStringList before = rows(QStringLiteral("Sample"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(file(name + QStringLiteral(".db3")));
            ASSERT_TRUE(other.open());
            Sql::runScript(other, QString::fromUtf8(c.script));
        }
        for (const bool overwrite : {false, true}) {
            auto src = TDataSet::table(name, QStringLiteral("Src"), QStringLiteral("ID"));
            auto tgt = sample();
            QString why;
            EXPECT_FALSE(overwrite ? MySQLite::MergeRows(*src, *tgt, &why) : MySQLite::MergeNewRows(*src, *tgt, &why));
            EXPECT_EQ(why, QString::fromUtf8(c.reason)) << c.script;
            EXPECT_EQ(rows(QStringLiteral("Sample")), before) << c.script;
        }
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }
}

} // namespace
