/*
 * Tests the database repair routines on a fresh main database that each test gets from its own
 * MainDbFolder. reindexAll must finish without throwing, even with SQLite's internal counter table
 * and a table name that needs quoting. rebuildKashibo must recreate the loan table while keeping
 * rows, record numbers, user indexes and the autoincrement counter. It must copy an older layout
 * by column name and drop columns it no longer has. On failure it must throw Sql::Error and leave
 * the old table in place with no leftover tmp table.
 */
#include "support/MainDbFolder.h"
#include "data/Repair.h"

#include <gtest/gtest.h>

namespace {

// Takes the first column of the first result row as an int, which suits single COUNT(*) queries.
int count(QSqlDatabase db, const QString& sql) { return Sql::scalar(db, sql).toInt(); }

TEST(ReindexAll, RunsOverEveryTableOfANewDatabase)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    // The autoincrement counters' table exists once a loan was written.
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID) VALUES (1)"));
    // A table whose name needs quoting.
    Sql::exec(db, QStringLiteral("CREATE TABLE \"odd name\" (a INTEGER)"));
    Sql::exec(db, QStringLiteral("CREATE INDEX odd_a ON \"odd name\" (a)"));
    // Guards the test's premise, so that reindexAll really meets the internal table and not only
    // user tables.
    ASSERT_TRUE(Sql::tableExists(db, QStringLiteral("sqlite_sequence")));
    EXPECT_NO_THROW(Repair::reindexAll(db));
}

TEST(RebuildKashibo, KeepsEveryLoanWithItsRecordNumberAndIndexes)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashiFlg, kashidashibi, ISBN_ID)"
                                 " VALUES (5, 10, '000001', '1', '2024-05-01', '9784101010014'),"
                                 " (9, 11, '000002', '0', '2024-05-02', '')"));
    Sql::exec(db, QStringLiteral("DELETE FROM kashibo WHERE AutoID = 9"));   // counter stays at 9
    // An explicit AutoID of 7 is below the stored counter of 9, so the counter does not move.
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (AutoID, BOOK_ID) VALUES (7, 12)"));
    // The lambda is called at once so that the list can be const; names starting with sqlite_ are
    // left out because SQLite creates those automatic indexes itself.
    const QStringList indexesBefore = [&] {
        QStringList out;
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='kashibo'"
                                                   " AND name NOT LIKE 'sqlite_%' ORDER BY name"));
        while (q.next()) out << q.value(0).toString();
        return out;
    }();
    // Without this, the comparison of the index lists after the rebuild could pass with both lists
    // empty.
    ASSERT_FALSE(indexesBefore.isEmpty());

    Repair::rebuildKashibo(db);

    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM kashibo")), 2);
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT NAME_ID FROM kashibo WHERE AutoID = 5")).toString(),
              QStringLiteral("000001"));
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT ISBN_ID FROM kashibo WHERE AutoID = 5")).toString(),
              QStringLiteral("9784101010014"));
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT BOOK_ID FROM kashibo WHERE AutoID = 7")).toInt(), 12);
    EXPECT_FALSE(Sql::tableExists(db, QStringLiteral("tmp")));
    QStringList indexesAfter;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='kashibo'"
                                               " AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next()) indexesAfter << q.value(0).toString();
    // The same names in the same order show that the rebuild recreated each index.
    EXPECT_EQ(indexesAfter, indexesBefore);
    // Record numbers of deleted loans are not given out again.
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID) VALUES (13)"));
    // The remaining rows hold AutoIDs 5 and 7, but the counter kept 9 from the deleted row. The
    // next number is therefore 10, not 8.
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT AutoID FROM kashibo WHERE BOOK_ID = 13")).toInt(), 10);
}

TEST(RebuildKashibo, CopiesAnOlderLayoutByColumnName)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    // An older file: other column order, one column the script no longer has.
    Sql::exec(db, QStringLiteral("DROP TABLE kashibo"));
    Sql::exec(db, QStringLiteral("CREATE TABLE kashibo (ISBN_ID VARChar(15), BOOK_ID INTEGER, old_note TEXT,"
                                 " NAME_ID VARChar(6), AutoID INTEGER, kashiFlg VarChar(1))"));
    // The values are given by position in the old column order, so AutoID 3 sits in the fifth
    // column.
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo VALUES ('9784101010014', 10, 'x', '000001', 3, '1')"));
    Repair::rebuildKashibo(db);
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT AutoID, BOOK_ID, NAME_ID, ISBN_ID, kashiFlg FROM kashibo"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
    EXPECT_EQ(q.value(1).toInt(), 10);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("000001"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("9784101010014"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("1"));
    // The column that the new layout lacks is dropped, not carried over.
    EXPECT_FALSE(Sql::hasColumn(db, QStringLiteral("kashibo"), QStringLiteral("old_note")));
}

TEST(RebuildKashibo, FailureLeavesTheRegisterAsItWas)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    // An older layout without a key: two loans share a record number, which
    // the new table refuses.
    Sql::exec(db, QStringLiteral("DROP TABLE kashibo"));
    Sql::exec(db, QStringLiteral("CREATE TABLE kashibo (AutoID INTEGER, BOOK_ID INTEGER)"));
    // The two rows share AutoID 1, so copying them into the rebuilt table breaks its key.
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo VALUES (1, 10), (1, 11)"));
    EXPECT_THROW(Repair::rebuildKashibo(db), Sql::Error);
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM kashibo")), 2);
    // The old layout had no NAME_ID column, so its absence shows that the original table is still
    // in place.
    EXPECT_FALSE(Sql::hasColumn(db, QStringLiteral("kashibo"), QStringLiteral("NAME_ID")));
    EXPECT_FALSE(Sql::tableExists(db, QStringLiteral("tmp")));
}

} // namespace
