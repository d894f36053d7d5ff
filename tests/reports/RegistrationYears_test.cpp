/*
 * Checks the two registration-year reports against ten books whose dates, codes and discard flags
 * each cover one case, in school year 2024. open() builds a window through the menu factory and
 * shows it. Button1Click then fills the work table WTBL and hands the printout to the preview
 * hook, whose texts the tests read. The count report spreads books over nine school years plus a
 * tenth column for anything older, later or undated. The price report has five year columns and
 * the same tenth column.
 */
#include "reports/RegistrationYears.h"

#include "LoanDb.h"
#include "app/FeatureWindows.h"
#include "reports/U_Syukei04.h"
#include "reports/U_Syukei04B.h"

#include <QProgressBar>

namespace {

using RegistrationYears::Measure;

class YearStats : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        // Both the head value and the field are set, so code reading either one sees 2024. Book 2
        // (2024-03-31) lands in the second column, so a school year starts in April.
        m_dm->setHeadValue(QStringLiteral("nendo"), 2024);
        m_dm->SchoolYear = 2024;
        addBooks({
            {1, "2024-04-01", "一", 900, 1, 1, 1, 0},
            {2, "2024-03-31", "二", 900, 1, 1, 1, 0},
            {3, "2015-06-01", "三", 913.6, 1, 1, 1, 0},
            {4, "2019-06-01", "四", 913, 1, 1, 1, 0},
            {5, "2025-04-01", "五", QVariant(), 1, 1, 1, 0},    // after the current school year
            {6, "", "六", QVariant(), 1, 1, 1, 0},              // no registration date
            {7, "2024-05-01", "七", 555, 1, 1, 1, 0},           // a code the master lacks
            {8, "2024-05-01", "八", 400, 1, 1, 1, 1},           // discarded
            {9, "2022-04-01", "九", 400, 1, 1, 1, QVariant()},  // an empty flag
            {10, "2020-10-01", "十", 100, 1, 1, 1, 0},
        });
        // Book 1 still sums as 1200 in the price test, so the fraction is dropped rather than
        // rounded.
        Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET kakaku=1200.9 WHERE BOOK_ID=1"));
    }

    template <typename W>
    std::unique_ptr<W> open(const char* button)
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QString::fromUtf8(button));
        EXPECT_TRUE(make) << button;
        // The returned pointer owns the window. A failed lookup or cast is only reported by the
        // EXPECTs, and the test goes on.
        std::unique_ptr<W> w(qobject_cast<W*>(make(*m_dm, nullptr)));
        EXPECT_TRUE(w);
        w->FormShow();
        return w;
    }

    // WTBL by code: "code|name|k01…k10|goukei|kubun", empty cells as "".
    QStringList workTable()
    {
        QStringList rows;
        QSqlQuery q = Sql::exec(m_dm->hmDb(), QStringLiteral("Select * From WTBL Order By NDC_ID"));
        while (q.next()) {
            QStringList cells;
            // Cells 0 to 13 are code, name, k01 to k10, goukei and kubun. A stored zero becomes an
            // empty cell so the rows match the printout's blanks.
            for (int c = 0; c < 14; ++c) cells << (q.value(c).toString() == QLatin1String("0") ? QString() : q.value(c).toString());
            rows << cells.join(u'|');
        }
        return rows;
    }
};

TEST_F(YearStats, CountsPerCodeAndSchoolYear)
{
    auto w = open<TSyukei04>("登録年度別集計（冊数）");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("年度別登録図書集計（冊数）"));
    Shown* shown = expectPreview();
    QList<int> steps;
    QObject::connect(w->gauge(), &QProgressBar::valueChanged, [&steps](int v) { steps << v; });
    w->Button1Click();
    // Book 8 is left out as discarded. Undated book 6 and book 5 (2025) fill k10 of the codeless
    // row -1, and book 3 (2015, ten years back) fills k10 of 913.6. The last cell is the main
    // class: 9 for 900 to 913.6.
    EXPECT_EQ(lines(workTable()), lines(QStringList{
                               "-1|未分類||||||||||2|2|-1",
                               "100|哲学|||||1||||||1|1",
                               "400|自然科学|||1||||||||1|4",
                               "555||1||||||||||1|5",
                               "900|文学|1|1|||||||||2|9",
                               "913|||||||1|||||1|9",
                               "913.6|||||||||||1|1|9",
                           }));
    // The gauge counts the nine books, not the groups they fall into.
    EXPECT_EQ(w->gauge()->maximum(), 9);
    EXPECT_EQ(w->gauge()->value(), 9);
    // One step per book, though "未分類" and 900 each gather two books in one group.
    EXPECT_EQ(steps, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

    EXPECT_EQ(shown->title(), QStringLiteral("登録年度別集計（冊数）"));
    const QStringList page = shown->texts.value(0);
    for (const char* t : {"みどり小学校", "NDC中分類", "2024年度", "2016年度", "集計対象外", "合計", "総合計", "未分類", "913.6"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(t))) << t;
    EXPECT_FALSE(page.contains(QStringLiteral("2015年度")));
    // The row of books without a code prints its name only, not the table's key -1.
    EXPECT_FALSE(page.contains(QStringLiteral("-1")));
    const qsizetype unclassified = page.indexOf(QStringLiteral("未分類"));
    ASSERT_GT(unclassified, 0);
    // The cell before the name, where other rows print their code, stays empty.
    EXPECT_EQ(page.at(unclassified - 1), QString());
    EXPECT_EQ(page.count(QStringLiteral("合計")), 1 + 5);   // the heading and one line per main class
    // The overall line: nine years, everything else, the total.
    const qsizetype all = page.indexOf(QStringLiteral("総合計"));
    // By column: books 1 and 7, then book 2, book 9, none, book 10 and book 4. Three empty years
    // follow, then books 3, 5 and 6, and the total of nine.
    EXPECT_EQ(page.mid(all + 1, 11),
              (QStringList{"2", "1", "1", "", "1", "1", "", "", "", "3", "9"}));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(YearStats, PriceSumsUseFiveYears)
{
    auto w = open<TSyukei04B>("登録年度別集計（金額）");
    Shown* shown = expectPreview();
    w->Button1Click();
    // Every price is 1200, so each filled cell is one book. Book 4 (2019) moves to k10 because
    // only five years get columns.
    EXPECT_EQ(lines(workTable()), lines(QStringList{
                               "-1|未分類||||||||||2400|2400|-1",
                               "100|哲学|||||1200||||||1200|1",
                               "400|自然科学|||1200||||||||1200|4",
                               "555||1200||||||||||1200|5",
                               "900|文学|1200|1200|||||||||2400|9",
                               "913|||||||||||1200|1200|9",
                               "913.6|||||||||||1200|1200|9",
                           }));
    // The columns between the fifth year and k10 stay empty.
    EXPECT_EQ(Sql::scalar(m_dm->hmDb(), QStringLiteral("Select Count(*) From WTBL Where k06 Is Null And k09 Is Null")).toInt(), 7);
    const QStringList page = shown->texts.value(0);
    EXPECT_TRUE(page.contains(QStringLiteral("2020年度")));
    EXPECT_FALSE(page.contains(QStringLiteral("2019年度")));
    EXPECT_FALSE(page.contains(QStringLiteral("-1")));
    EXPECT_TRUE(page.contains(QStringLiteral("未分類")));
    const qsizetype all = page.indexOf(QStringLiteral("総合計"));
    // Five years, then the rest (books 3 to 6, 4 × 1200) and 9 × 1200 = 10,800, printed with
    // thousands separators.
    EXPECT_EQ(page.mid(all + 1, 7), (QStringList{"2,400", "1,200", "1,200", "", "1,200", "4,800", "10,800"}));
}

TEST(RegistrationYearColumn, AgesFromTheCurrentSchoolYear)
{
    struct Case { Measure m; int year; int column; };
    // The column is 2024 − year + 1 while that stays within the measure's years, nine for counts
    // and five for prices. Otherwise, including year 0 and later years, it is 10.
    for (Case c : {Case{Measure::Count, 2024, 1}, Case{Measure::Count, 2016, 9}, Case{Measure::Count, 2015, 10},
                   Case{Measure::Count, 2025, 10}, Case{Measure::Count, 0, 10}, Case{Measure::Price, 2020, 5},
                   Case{Measure::Price, 2019, 10}})
        EXPECT_EQ(RegistrationYears::columnOf(c.m, 2024, c.year), c.column) << c.year;
}

} // namespace
