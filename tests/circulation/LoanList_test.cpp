#include "circulation/LoanList.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"
#include "support/MainDbFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A register larger than a page, with many loans of equal title, book and
// borrower, books without a title, and loans whose book or borrower is gone.
class LoanListOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        Sql::runScript(m_db.db(), QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
            " INSERT INTO Book (BOOK_ID, syomei2, seikyu, yobi1_ID)"
            " SELECT i, CASE WHEN i % 9 = 0 THEN NULL ELSE 'title ' || (i % 5) END, 'S' || (i % 4), i % 3 FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20)"
            " INSERT INTO Name (NAME_ID, seito_No, NAME) SELECT printf('%06d', i), printf('%05d', 10100 + i % 8),"
            " 'name ' || (i % 6) FROM n;"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 700)"
            " INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi, henkyakuyotei)"
            " SELECT CASE WHEN i % 50 = 0 THEN NULL ELSE 1 + i * 7 % 64 END,"     // books 61..64 are gone
            " CASE WHEN i % 45 = 0 THEN NULL ELSE printf('%06d', 1 + i * 3 % 22) END,"   // borrowers 21, 22 too
            " CASE WHEN i % 10 = 0 THEN '1' ELSE '' END, date('2024-01-01', '+' || (i % 30) || ' days'),"
            " date('2024-02-01', '+' || (i % 12) || ' days'), date('2024-03-01', '+' || (i % 7) || ' days') FROM n;"));
    }

    // Every row as the data set reads it, page after page.
    QStringList rowsOf(const QString& sql, const QString& orderBy, const QVariantList& values = {})
    {
        auto ds = TDataSet::query(m_db.db().connectionName(), sql);
        ds->setOrderedSelect(&LoanList::ordered);
        ds->setParams(values);
        ds->setOrderBy(orderBy);
        return read(*ds);
    }

    // The same rows through the plain outer select and its own sort: ties
    // newest loan first, by the label colour book by book first.
    QStringList expected(const QString& sql, const QString& orderBy, const QVariantList& values = {})
    {
        const QStringList words = orderBy.split(u' ');
        const QString byBook = words[0] == QLatin1String("yobi1_ID") ? QStringLiteral(", Book_ID ") + words[1] : QString();
        auto ds = TDataSet::query(m_db.db().connectionName(), QStringLiteral("SELECT * FROM (%1) ORDER BY %2%3, autoID DESC")
                                                                  .arg(sql, orderBy, byBook));
        ds->setParams(values);
        return read(*ds);
    }

    // Every row of the data set, opened, from the first on.
    static QStringList read(TDataSet& ds)
    {
        ds.Open();
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList row;
            for (const TDataSet::Field& f : ds.fields()) row << f.name + u'=' + ds.text(f.name);
            out << row.join(u'|');
        }
        return out;
    }


    // The data set as the register editor reads it: counted, reversed and
    // keyed, pages read from the nearest row known.
    std::unique_ptr<TDataSet> keyedList(const QString& sql, const QString& orderBy, const QVariantList& values = {})
    {
        auto ds = TDataSet::query(m_db.db().connectionName(), sql);
        ds->setOrderedSelect(&LoanList::ordered);
        ds->setReversedSelect(&LoanList::reversed);
        ds->setCountSelect(&LoanList::counted);
        ds->setKeyedSelect(&LoanList::after);
        ds->setParams(values);
        ds->setOrderBy(orderBy);
        return ds;
    }

    static QString rowText(const TDataSet& ds)
    {
        QStringList row;
        for (const TDataSet::Field& f : ds.fields()) row << f.name + u'=' + ds.text(f.name);
        return row.join(u'|');
    }

    // A keyed list read every way the editor reads it, against the plain sort.
    void expectKeyedReadsAlike(const QString& sql, const QString& orderBy, const QVariantList& values = {})
    {
        const std::string what = (orderBy.isEmpty() ? QStringLiteral("newest first") : orderBy).toStdString();
        const QStringList want = orderBy.isEmpty() ? rowsOf(sql, {}, values) : expected(sql, orderBy, values);
        ASSERT_FALSE(want.isEmpty()) << what;
        // Page after page from the first row.
        EXPECT_EQ(read(*keyedList(sql, orderBy, values)), want) << what;
        // From the last row back to the first.
        {
            auto ds = keyedList(sql, orderBy, values);
            ds->Open();
            ds->Last();
            ASSERT_EQ(ds->RecNo() + 1, want.size()) << what;
            QStringList backward;
            for (int i = ds->RecNo(); i >= 0; --i) {
                ASSERT_TRUE(ds->MoveTo(i)) << what;
                backward.prepend(rowText(*ds));
            }
            EXPECT_EQ(backward, want) << what;
        }
        // A row in the middle at once, then the rows around it.
        {
            auto ds = keyedList(sql, orderBy, values);
            ds->Open();
            ASSERT_EQ(ds->RecordCount(), want.size()) << what;
            const int middle = int(want.size()) / 2;
            for (int i : {middle, middle + 1, middle - 1, middle - 300, int(want.size()) - 1, 0})
                if (i >= 0 && i < want.size()) {
                    ASSERT_TRUE(ds->MoveTo(i)) << what << " row " << i;
                    EXPECT_EQ(rowText(*ds), want[i]) << what << " row " << i;
                }
        }
        // A loan found again by its number in a list read anew.
        for (const int i : {int(want.size()) - 1, int(want.size()) * 2 / 3, 1}) {
            auto ds = keyedList(sql, orderBy, values);
            ds->Open();
            const QString id = want[i].section(u'|', 0, 0).section(u'=', 1);
            ASSERT_TRUE(ds->Locate(QStringLiteral("autoID"), id)) << what << " loan " << id.toStdString();
            EXPECT_EQ(ds->RecNo(), i) << what;
            EXPECT_EQ(rowText(*ds), want[i]) << what;
            ASSERT_TRUE(ds->MoveTo(qMax(0, i - 1)));
            EXPECT_EQ(rowText(*ds), want[qMax(0, i - 1)]) << what;
        }
        auto ds = keyedList(sql, orderBy, values);
        ds->Open();
        EXPECT_FALSE(ds->Locate(QStringLiteral("autoID"), 999999)) << what;
    }

    void TearDown() override { DataSetPager::setStatementMs(250); }

    MainDbFolder m_db;
};

const QStringList kColumns{QStringLiteral("autoID"),   QStringLiteral("Book_ID"),      QStringLiteral("syomei2"),
                           QStringLiteral("seito_No"), QStringLiteral("name"),         QStringLiteral("kashiFlg"),
                           QStringLiteral("kashidashibi"), QStringLiteral("henkyakubi"), QStringLiteral("henkyakuyotei"),
                           QStringLiteral("seikyu"),   QStringLiteral("yobi1_ID")};

// Every order the editor reads keyed, its statements cut after every row
// (the longest a statement may run set to nothing), so that every read goes
// on from the values of the row before it: across nulls, ties, missing books
// and borrowers, the whole register and lists with conditions.
TEST_F(LoanListOrder, KeyedReadsFromAnyRowGiveTheSortedRowsEveryWay)
{
    DataSetPager::setStatementMs(0);
    for (const QString& column : kColumns)
        for (const QString& direction : {QStringLiteral(" ASC"), QStringLiteral(" DESC")})
            expectKeyedReadsAlike(LoanList::select(), column + direction);
    expectKeyedReadsAlike(LoanList::select(), {});
    const QString notOpen = LoanList::select(QStringLiteral("kashibo.kashiFlg <> ?"));
    expectKeyedReadsAlike(notOpen, {}, {QStringLiteral("1")});
    for (const QString& column : {QStringLiteral("name"), QStringLiteral("yobi1_ID"), QStringLiteral("henkyakubi")})
        for (const QString& direction : {QStringLiteral(" ASC"), QStringLiteral(" DESC")})
            expectKeyedReadsAlike(notOpen, column + direction, {QStringLiteral("1")});
}

// The same with statements of their usual length: each page in one.
TEST_F(LoanListOrder, KeyedReadsInWholeStatementsAlike)
{
    for (const QString& column : {QStringLiteral("syomei2"), QStringLiteral("kashiFlg"), QStringLiteral("yobi1_ID")})
        expectKeyedReadsAlike(LoanList::select(), column + QStringLiteral(" DESC"));
}

TEST_F(LoanListOrder, EveryColumnInBothDirectionsGivesTheSortedRowsInATotalOrder)
{
    const QStringList columns{QStringLiteral("autoID"),   QStringLiteral("Book_ID"),      QStringLiteral("syomei2"),
                              QStringLiteral("seito_No"), QStringLiteral("name"),         QStringLiteral("kashiFlg"),
                              QStringLiteral("kashidashibi"), QStringLiteral("henkyakubi"), QStringLiteral("henkyakuyotei"),
                              QStringLiteral("seikyu"),   QStringLiteral("yobi1_ID")};
    for (const QString& column : columns)
        for (const QString& direction : {QStringLiteral(" ASC"), QStringLiteral(" DESC")}) {
            const QStringList rows = rowsOf(LoanList::select(), column + direction);
            ASSERT_EQ(rows.size(), 700) << column.toStdString() << direction.toStdString();
            EXPECT_EQ(rows, expected(LoanList::select(), column + direction)) << column.toStdString() << direction.toStdString();
        }
}

TEST_F(LoanListOrder, ConditionsKeepTheirRowsAndValues)
{
    const QString openLoans = LoanList::select(QStringLiteral("kashiFlg = '1'"));
    EXPECT_EQ(rowsOf(openLoans, QStringLiteral("syomei2 ASC")), expected(openLoans, QStringLiteral("syomei2 ASC")));
    EXPECT_EQ(rowsOf(openLoans, QStringLiteral("yobi1_ID DESC")), expected(openLoans, QStringLiteral("yobi1_ID DESC")));
    const QString oneUser = LoanList::select(QStringLiteral("Name.seito_No = ?"));
    const QVariantList user{QStringLiteral("10103")};
    const QStringList rows = rowsOf(oneUser, QStringLiteral("seito_No DESC"), user);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows, expected(oneUser, QStringLiteral("seito_No DESC"), user));
}

// The rows near the end of a newest-first list are read from its reverse
// order (the last row as a first page, not after every row before it), and
// read back to the first they are the rows read from the start.
TEST_F(LoanListOrder, RowsNearTheEndAreReadFromTheReverseOrderAlike)
{
    const std::pair<QString, QVariantList> lists[] = {{LoanList::select(), {}},
                                                      {LoanList::select(QStringLiteral("kashibo.kashiFlg <> ?")), {QStringLiteral("1")}}};
    for (const auto& [sql, values] : lists) {
        const QStringList forward = rowsOf(sql, {}, values);
        ASSERT_GT(forward.size(), 600);   // more than two pages
        auto ds = TDataSet::query(m_db.db().connectionName(), sql);
        ds->setOrderedSelect(&LoanList::ordered);
        int reversed = 0;
        ds->setReversedSelect([&reversed](const QString& s, const QString& order) {
            const QString r = LoanList::reversed(s, order);
            if (!r.isEmpty()) ++reversed;
            return r;
        });
        ds->setCountSelect(&LoanList::counted);
        ds->setParams(values);
        ds->Open();
        ds->Last();
        EXPECT_GT(reversed, 0);
        EXPECT_EQ(ds->RecordCount(), forward.size());
        QStringList backward;
        for (int i = ds->RecNo(); i >= 0; --i) {
            ASSERT_TRUE(ds->MoveTo(i));
            QStringList row;
            for (const TDataSet::Field& f : ds->fields()) row << f.name + u'=' + ds->text(f.name);
            backward.prepend(row.join(u'|'));
        }
        EXPECT_EQ(backward, forward);
    }
    // A list with a condition is counted around its statement.
    EXPECT_EQ(LoanList::counted(LoanList::select(QStringLiteral("kashiFlg = '1'"))), QString());
}

// Pages of a newest-first list read one after another start at the loan
// before them (its number), not after every row before them: the same rows,
// with and without a condition and its bound value.
TEST_F(LoanListOrder, PagesReadOneAfterAnotherStartAtTheLoanBeforeThemAlike)
{
    const std::pair<QString, QVariantList> lists[] = {{LoanList::select(), {}},
                                                      {LoanList::select(QStringLiteral("kashibo.kashiFlg <> ?")), {QStringLiteral("1")}}};
    for (const auto& [sql, values] : lists) {
        const QStringList plain = rowsOf(sql, {}, values);
        ASSERT_GT(plain.size(), 600);
        auto ds = TDataSet::query(m_db.db().connectionName(), sql);
        int keyed = 0;
        ds->setKeyedSelect([&keyed](const QString& s, const QString& order, const QVariantMap& row, bool backwards) {
            auto k = LoanList::after(s, order, row, backwards);
            if (!row.isEmpty() && !k.isEmpty()) ++keyed;
            return k;
        });
        ds->setParams(values);
        EXPECT_EQ(read(*ds), plain);
        EXPECT_GT(keyed, 0);
    }
}

} // namespace
