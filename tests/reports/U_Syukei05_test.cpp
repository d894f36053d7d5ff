/*
 * Tests the two funding-source reports, one of counts and one of prices, each built from its own
 * caption. Both fill the WTBL work table with one row per NDC class and the columns k01 to k07 per
 * source, and both print it. SetUp adds named, unnamed and missing sources and nine books, of
 * which six fall in April 2024. run sets the period, arms expectPreview and clicks, and table
 * reads back the work table ordered by NDC_ID. The two windows share the period stored under
 * regist key 41.
 */
#include "reports/U_Syukei05.h"

#include "StatsDb.h"
#include "app/FeatureWindows.h"
#include "reports/U_Syukei05B.h"

#include <QDateEdit>
#include <QProgressBar>
#include <QSqlRecord>

namespace {

class FundingSources : public StatsDb {
protected:
    void SetUp() override
    {
        StatsDb::SetUp();
        // Source 3 has an empty name, and the books below also use source 9, which does not exist.
        Sql::runScript(m_db->db(), QStringLiteral(
            "DELETE FROM ZAIGEN; INSERT INTO ZAIGEN VALUES (1, '公費'); INSERT INTO ZAIGEN VALUES (2, '寄贈');"
            "INSERT INTO ZAIGEN VALUES (3, '');"
            "INSERT INTO NDC VALUES (913, '日本文学'); INSERT INTO NDC VALUES (913.6, '小説');"));
        // id, registered, NDC, source, price, discarded flag
        const QList<QVariantList> books = {
            {1, "2024-04-01", 913.6, 1, 1500.7, 0},
            {2, "2024-04-02", 913.6, 2, 800, QVariant()},
            {3, "2024-04-03", 913, 3, 100, 0},                       // unnamed source
            {4, "2024-04-04", 913, 9, 50, 0},                        // no such source
            {5, "2024-04-05", QVariant(), QVariant(), QVariant(), 0},  // no class, no source, no price
            {6, "2024-04-06", 400, 1, 3000, 1},                      // discarded
            {7, "2024-04-07 10:15:00", 400, 1, 2000, 0},             // a time of day
            {8, QVariant(), 400, 1, 700, 0},                         // no registration date
            {9, "2024-03-31", 400, 1, 900, 0},                       // before the period
        };
        Sql::Transaction tx(m_db->db());
        for (const QVariantList& b : books)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, tourokubi, NDC_ID, ZAIGEN_ID, kakaku, haikiF) "
                                                 "VALUES (?,?,?,?,?,?)"), b);
        tx.commit();
    }

    std::unique_ptr<TSyukei05> open(const char* caption)
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QString::fromUtf8(caption));
        EXPECT_TRUE(make);
        std::unique_ptr<TSyukei05> w(qobject_cast<TSyukei05*>(make(*m_dm, nullptr)));
        w->FormShow();
        return w;
    }

    // expectPreview has to be armed before Button1Click, which shows the preview and closes the
    // window.
    Shown* run(TSyukei05& w, QDate from = QDate(2024, 4, 1), QDate to = QDate(2024, 4, 30))
    {
        w.dateFrom()->setDate(from);
        w.dateTo()->setDate(to);
        Shown* shown = expectPreview();
        w.Button1Click();
        return shown;
    }

    // NDC_ID, NDC, k01..k06, goukei, kubun of the work table.
    QList<QStringList> table()
    {
        return rows(QStringLiteral("SELECT NDC_ID, NDC, k01, k02, k03, k04, k05, k06, k07, goukei, kubun FROM WTBL ORDER BY NDC_ID"));
    }
};

// A default QVariant turns into an empty string, which matches a blank work-table cell.
const QVariant e;   // an empty cell

TEST_F(FundingSources, CountsAndPricesByClassAndSource)
{
    struct Case {
        const char* caption;
        const char* title;
        QList<QVariantList> rows;
        QStringList printed;
    };
    const Case cases[] = {
        {"財源別集計(冊数)", "財源別登録図書集計（冊数）",
         {{-1.0, "未分類", e, e, e, e, e, 1, e, 1, -1},
          {400.0, "自然科学", 1, e, e, e, e, e, e, 1, 4},
          {913.0, "日本文学", e, e, e, e, e, 2, e, 2, 9},
          {913.6, "小説", 1, 1, e, e, e, e, e, 2, 9}},
         {"2", "1", "3", "6"}},
        {"財源別集計(金額)", "財源別登録図書集計（金額）",
         {{-1.0, "未分類", e, e, e, e, e, 0, e, 0, -1},
          {400.0, "自然科学", 2000, e, e, e, e, e, e, 2000, 4},
          {913.0, "日本文学", e, e, e, e, e, 150, e, 150, 9},
          {913.6, "小説", 1500, 800, e, e, e, e, e, 2300, 9}},
         {"3,500", "800", "150", "4,450"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        auto w = open(c.caption);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
        Shown* shown = run(*w);
        // There are five heading slots: the two named sources, and then blanks for source 3's
        // empty name and for unused slots.
        EXPECT_EQ(w->sourceHeadings(), (QStringList{"公費", "寄贈", "", "", ""}));
        const QList<QStringList> got = table();
        ASSERT_EQ(got.size(), c.rows.size());
        for (qsizetype i = 0; i < got.size(); ++i)
            for (qsizetype k = 0; k < got[i].size(); ++k)
                EXPECT_EQ(got[i][k], c.rows[i][k].toString()) << "row " << i << " column " << k;
        EXPECT_EQ(shown->title(), QString::fromUtf8(c.title));
        const QStringList page = shown->texts.value(0);
        for (const char* t : {"みどり小学校", "NDC中分類", "公費", "寄贈", "未分類財源", "合　　計", "未分類", "小説"})
            EXPECT_TRUE(page.contains(QString::fromUtf8(t))) << t;
        // The row of books without a code is named, not numbered by its key.
        EXPECT_FALSE(page.contains(QStringLiteral("-1")));
        // The overall line: its label, then the non-empty sums left to right.
        const qsizetype at = page.lastIndexOf(QStringLiteral("総合計"));
        ASSERT_GE(at, 0);
        QStringList summary = page.mid(at + 1, 7);
        // Removing the blank cells leaves the k01, k02 and k06 sums and the grand total, for
        // example 2 + 1 + 3 = 6 books.
        summary.removeAll(QString());
        EXPECT_EQ(summary.mid(0, 4), c.printed);
        // The -1, 400 and 900 groups each get one subtotal line.
        EXPECT_EQ(shown->count(QStringLiteral("合計")), 3);   // one per main class
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Accepted);
    }
    EXPECT_FALSE(m_dialogs.failed());
}

// The gauge counted the rows of the work table, not the books.
TEST_F(FundingSources, TheGaugeCountsTheBooksOfThePeriod)
{
    for (const char* caption : {"財源別集計(冊数)", "財源別集計(金額)"}) {
        SCOPED_TRACE(caption);
        auto w = open(caption);
        QList<int> steps;
        QObject::connect(w->gauge(), &QProgressBar::valueChanged, [&steps](int v) { steps << v; });
        // The six books of April sit in four rows, so a gauge of 1 to 6 shows that it advances
        // once per book.
        run(*w);
        // Six books of the period, in four rows; 913 gathers two books of two sources.
        EXPECT_EQ(w->gauge()->maximum(), 6);
        EXPECT_EQ(steps, (QList<int>{1, 2, 3, 4, 5, 6}));
    }
}

TEST_F(FundingSources, SourcesBeyondTheFifthCountAsUnclassified)
{
    Sql::runScript(m_db->db(), QStringLiteral(
        "DELETE FROM ZAIGEN; INSERT INTO ZAIGEN VALUES (1,'A'); INSERT INTO ZAIGEN VALUES (2,'B');"
        "INSERT INTO ZAIGEN VALUES (3,'C'); INSERT INTO ZAIGEN VALUES (4,'D'); INSERT INTO ZAIGEN VALUES (5,'E');"
        "INSERT INTO ZAIGEN VALUES (6,'F'); INSERT INTO ZAIGEN VALUES (7,'G');"
        "UPDATE Book SET ZAIGEN_ID = 6 WHERE BOOK_ID = 2; UPDATE Book SET ZAIGEN_ID = 7 WHERE BOOK_ID = 3;"
        "UPDATE Book SET ZAIGEN_ID = 5 WHERE BOOK_ID = 4;"));
    auto w = open("財源別集計(冊数)");
    run(*w);
    EXPECT_EQ(w->sourceHeadings(), (QStringList{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT SUM(k01), SUM(k05), SUM(k06), SUM(goukei) FROM WTBL")).value(0),
              (QStringList{"2", "1", "3", "6"}));
}

TEST_F(FundingSources, NoBookInThePeriodPrintsNoRows)
{
    auto w = open("財源別集計(冊数)");
    // The year 2023 holds no book, so the run prints one page with no rows.
    Shown* shown = run(*w, QDate(2023, 1, 1), QDate(2023, 12, 31));
    EXPECT_TRUE(table().isEmpty());
    EXPECT_EQ(shown->pages, 1);
    EXPECT_FALSE(shown->all().contains(QStringLiteral("未分類|")));
}

TEST_F(FundingSources, ThePeriodIsSharedByBothWindows)
{
    {
        auto counts = open("財源別集計(冊数)");
        counts->dateFrom()->setDate(QDate(2022, 5, 6));
        counts->dateTo()->setDate(QDate(2023, 7, 8));
        counts->reject();
    }
    // Closing the counts window saves the start date under regist 41 and key D1, and the prices
    // window then reads it back.
    EXPECT_EQ(Sql::toDate(registValue(41, QStringLiteral("D1"))), QDate(2022, 5, 6));
    auto prices = open("財源別集計(金額)");
    EXPECT_EQ(prices->dateFrom()->date(), QDate(2022, 5, 6));
    EXPECT_EQ(prices->dateTo()->date(), QDate(2023, 7, 8));
}

} // namespace
