// The dataset's reads by themselves: pages resumed after a rowid or by
// offset, counts, a row's place, and the whole read in chunks, each leaving
// the file free for another workstation's write.
#include "platform/DataSetPager.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "support/OtherWorkstation.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

class DataSetPagerTest : public ::testing::Test {
protected:
    // Keyed holds the IDs 3, 6, ..., 1800: its INTEGER PRIMARY KEY is its rowid.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("pager"));
        db.setDatabaseName(file());
        ASSERT_TRUE(db.open());
        Sql::runScript(db, QStringLiteral("CREATE TABLE Keyed (ID INTEGER PRIMARY KEY, v TEXT); CREATE TABLE Other (n INTEGER);"
                                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
                                          "INSERT INTO Keyed SELECT i * 3, printf('v%04d', i) FROM n;"));
    }
    void TearDown() override
    {
        QSqlDatabase::database(QStringLiteral("pager"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("pager"));
    }
    QString file() const { return m_dir.filePath(QStringLiteral("t.db3")); }
    static DataSetPager table(const QString& orderBy = {}, const QString& where = {}, const QVariantList& values = {})
    {
        DataSetPager pager;
        pager.source().connection = QStringLiteral("pager");
        pager.source().table = QStringLiteral("Keyed");
        pager.source().orderBy = orderBy;
        pager.source().where = where;
        pager.source().whereValues = values;
        return pager;
    }
    static DataSetPager query(const QString& sql, const QString& orderBy = {})
    {
        DataSetPager pager;
        pager.source().connection = QStringLiteral("pager");
        pager.source().sql = sql;
        pager.source().orderBy = orderBy;
        return pager;
    }
    static QList<qint64> ids(const QVector<DataSetPager::Row>& rows)
    {
        QList<qint64> out;
        for (const DataSetPager::Row& r : rows) out << r.values.value(0).toLongLong();
        return out;
    }
    QTemporaryDir m_dir;
};

TEST_F(DataSetPagerTest, FirstPageOfATableCarriesTheRowidAndItsAlias)
{
    DataSetPager pager = table();
    pager.source().columns = {QStringLiteral("v"), QStringLiteral("ID")};
    const DataSetPager::FirstPage page = pager.readFirstPage(10);
    EXPECT_TRUE(pager.hasRowid());
    EXPECT_EQ(pager.rowidAlias(), QStringLiteral("ID"));
    ASSERT_EQ(page.record.count(), 3);
    EXPECT_EQ(page.record.fieldName(0), QStringLiteral("__rowid"));
    EXPECT_EQ(page.record.fieldName(1), QStringLiteral("v"));
    ASSERT_EQ(page.rows.size(), 10);
    EXPECT_EQ(page.rows[9].rowid, 30);
    EXPECT_EQ(page.rows[9].values, (QVector<QVariant>{QStringLiteral("v0010"), 30LL}));

    DataSetPager broken = query(QStringLiteral("SELECT nothing FROM Keyed"));
    EXPECT_THROW(broken.readFirstPage(10), Sql::Error);
}

// A page goes on after the rowid of the row before it only where the order
// is the rowid's; any other order, or a row before it not known, counts
// rows by offset. With rows before the page deleted the two part ways.
TEST_F(DataSetPagerTest, PagesResumeAfterTheRowBeforeThemOrByOffset)
{
    Sql::exec(QSqlDatabase::database(QStringLiteral("pager")), QStringLiteral("DELETE FROM Keyed WHERE ID <= 30"));
    const struct {
        const char* orderBy;
        int first;
        std::optional<qint64> after;
        qint64 firstId;
    } cases[] = {
        {"", 100, 300, 303},          // rowid order: resumes after the rowid
        {"ID", 100, 300, 303},        // the rowid's own column
        {"rowid ASC", 100, 300, 303},
        {"", 100, std::nullopt, 333}, // no row before known: the 101st row left
        {"ID DESC", 100, 300, 1500},  // another order: by offset whatever the rowid
        {"v", 100, 300, 333},
        {"", 0, 300, 33},             // the first page starts at the first row
    };
    for (const auto& c : cases) {
        DataSetPager pager = table(QString::fromLatin1(c.orderBy));
        pager.readFirstPage(1);
        const QList<qint64> page = ids(pager.readPage(c.first, 50, c.after));
        ASSERT_EQ(page.size(), 50) << c.orderBy;
        EXPECT_EQ(page.first(), c.firstId) << c.orderBy << " " << c.first;
        const qint64 step = QString::fromLatin1(c.orderBy).endsWith(QLatin1String("DESC")) ? -3 : 3;
        EXPECT_EQ(page.last(), c.firstId + 49 * step) << c.orderBy;
    }
    // The last page is short, past the end there is nothing.
    DataSetPager pager = table();
    pager.readFirstPage(1);
    EXPECT_EQ(pager.readPage(580, 50).size(), 10);
    EXPECT_TRUE(pager.readPage(590, 50, 1800).isEmpty());
}

TEST_F(DataSetPagerTest, QueriesArePagedByOffsetInTheirOwnOrderOrAnother)
{
    DataSetPager plain = query(QStringLiteral("SELECT ID, v FROM Keyed WHERE ID <= :top ORDER BY ID;"));
    plain.source().named.insert(QStringLiteral(":top"), 900);
    const DataSetPager::FirstPage page = plain.readFirstPage(10);
    EXPECT_FALSE(plain.hasRowid());
    EXPECT_EQ(page.record.count(), 2);
    ASSERT_EQ(page.rows.size(), 10);
    EXPECT_EQ(page.rows[0].rowid, -1);
    EXPECT_EQ(ids(plain.readPage(295, 10, 885)), (QList<qint64>{888, 891, 894, 897, 900}));
    EXPECT_EQ(plain.positionOf(3), -1);

    DataSetPager resorted = query(QStringLiteral("SELECT ID, v FROM Keyed"), QStringLiteral("v DESC"));
    EXPECT_EQ(ids(resorted.readFirstPage(2).rows), (QList<qint64>{1800, 1797}));
    EXPECT_EQ(ids(resorted.readPage(599, 10)), QList<qint64>{3});
    // A statement of the order written by the caller.
    resorted.source().orderedSelect = [](const QString& sql, const QString& orderBy) {
        return sql + QStringLiteral(" WHERE ID > 1500 ORDER BY ") + orderBy;
    };
    EXPECT_EQ(ids(resorted.readPage(0, 2)), (QList<qint64>{1800, 1797}));
    EXPECT_EQ(resorted.readPage(100, 2).size(), 0);
}

TEST_F(DataSetPagerTest, CountsAskTheDatabaseAndMissingStatementsCountNothing)
{
    DataSetPager filtered = table(QStringLiteral("ID DESC"), QStringLiteral("ID > ?"), {300});
    filtered.readFirstPage(1);
    EXPECT_EQ(filtered.count(), 500);
    DataSetPager commented = query(QStringLiteral("SELECT * FROM Keyed -- every row\nWHERE ID <= ?;"));
    commented.source().positional = {450};
    EXPECT_EQ(commented.count(), 150);
    // A statement that cannot stand inside another is not counted from outside.
    EXPECT_EQ(query(QStringLiteral("PRAGMA table_info(Keyed)")).count(), -1);
    EXPECT_TRUE(query(QStringLiteral("SELECT nothing FROM Keyed")).readPage(0, 10).isEmpty());
}

TEST_F(DataSetPagerTest, PlacesOfRowsAndTheFirstAtLeastAValueFollowTheFilterAndOrder)
{
    // The IDs that are multiples of 6, highest first.
    DataSetPager pager = table(QStringLiteral("ID DESC"), QStringLiteral("ID % 2 = ?"), {0});
    pager.readFirstPage(1);
    EXPECT_EQ(pager.positionOf(1800), 0);
    EXPECT_EQ(pager.positionOf(6), 299);
    EXPECT_EQ(pager.positionOf(3), -1) << "filtered out";
    EXPECT_EQ(pager.positionOf(5000), -1);
    EXPECT_EQ(pager.firstAtLeast(QStringLiteral("ID"), 901), std::optional<qint64>(1800));
    EXPECT_EQ(pager.firstAtLeast(QStringLiteral("ID"), 1801), std::nullopt);

    DataSetPager ascending = table(QStringLiteral("ID"), QStringLiteral("ID % 2 = ?"), {0});
    ascending.readFirstPage(1);
    EXPECT_EQ(ascending.firstAtLeast(QStringLiteral("ID"), 901), std::optional<qint64>(906));
    EXPECT_EQ(ascending.positionOf(906), 150);
    ascending.source().table = QStringLiteral("Missing");
    EXPECT_THROW(ascending.firstAtLeast(QStringLiteral("ID"), 1), Sql::Error);
}

// The whole read goes on after a slow row in a statement of its own: every
// row once, in order, whether it resumes after a rowid or by offset.
TEST_F(DataSetPagerTest, ReadAllResumesAfterASlowRowWithEveryRowOnce)
{
    QList<qint64> ascending, descending, filtered;
    for (qint64 id = 3; id <= 1800; id += 3) ascending << id;
    for (qint64 id = 1800; id >= 3; id -= 3) descending << id;
    for (qint64 id = 1800; id > 30; id -= 3) filtered << id;
    // Bound values hold in every chunk, not only the first.
    DataSetPager named = query(QStringLiteral("SELECT ID FROM Keyed WHERE ID > :lo ORDER BY ID DESC"));
    named.source().named.insert(QStringLiteral(":lo"), 30);
    const struct {
        DataSetPager pager;
        int idColumn;
        QList<qint64> expected;
    } cases[] = {
        {table(), 1, ascending},
        {table(QStringLiteral("v DESC")), 1, descending},
        {query(QStringLiteral("SELECT ID FROM Keyed ORDER BY ID DESC")), 0, descending},
        {table(QStringLiteral("v DESC"), QStringLiteral("ID > ?"), {30}), 1, filtered},
        {table(QString(), QStringLiteral("ID > ?"), {30}), 1, QList<qint64>(filtered.rbegin(), filtered.rend())},
        {named, 0, filtered},
    };
    for (const auto& c : cases) {
        DataSetPager pager = c.pager;
        pager.readFirstPage(1);
        QList<qint64> seen;
        pager.readAll([&](const Sql::Statement& st) {
            seen << st.int64(c.idColumn);
            // Longer than a chunk may hold the file.
            if (seen.size() == 100) QThread::msleep(300);
            return true;
        });
        EXPECT_EQ(seen, c.expected) << c.idColumn;
        int n = 0;
        pager.readAll([&n](const Sql::Statement&) { return ++n < 10; });
        EXPECT_EQ(n, 10) << "stopped when asked";
    }
}

// After every read the file is free: another workstation commits at once.
TEST_F(DataSetPagerTest, EveryReadLeavesTheFileFree)
{
    DataSetPager pager = table(QStringLiteral("v"));
    const struct {
        const char* what;
        std::function<void()> read;
    } reads[] = {
        {"first page", [&] { pager.readFirstPage(10); }},
        {"page", [&] { pager.readPage(300, 10, 900); }},
        {"count", [&] { pager.count(); }},
        {"place", [&] { pager.positionOf(900); }},
        {"first at least", [&] { pager.firstAtLeast(QStringLiteral("v"), QStringLiteral("v0300")); }},
        {"whole read stopped halfway", [&] { int n = 0; pager.readAll([&n](const Sql::Statement&) { return ++n < 300; }); }},
    };
    for (const auto& r : reads) {
        r.read();
        EXPECT_EQ(otherConnectionCommits(file()), QString()) << r.what;
    }
}

} // namespace
