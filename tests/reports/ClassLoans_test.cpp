/*
 * Tests the count of loans per class and month over a school year. The window is found under its
 * menu name, and its first button fills the work table WTBL; the table is shown in a grid with a
 * sums footer, and its second button prints it grouped by grade. ClassLoans::fill and classOf are
 * also called directly. The class is read from the start of a user number (10101 gives 101, 06001
 * gives 60). Loans outside the period, with no valid date, or whose borrower names no class are
 * left out.
 */
#include "reports/ClassLoans.h"

#include "LoanDb.h"
#include "app/FeatureWindows.h"
#include "reports/U_Syukei03.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateEdit>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>

namespace {

class ClassStats : public LoanDb {
protected:
    void SetUp() override
    {
        LoanDb::SetUp();
        // The school year runs from April to March, and the window starts with these dates.
        m_dm->SchoolYear = 2024;
        m_dm->YearStart = QDate(2024, 4, 1);
        m_dm->YearEnd = QDate(2025, 3, 31);
        addBorrowers({{"N1", "10101", "山田"}, {"N2", "10130", "佐藤"}, {"N3", "06001", "小林"}, {"N4", "20105", "鈴木"},
                      {"N5", "A0001", "英字"}, {"N6", "", "空番"}});
        addTitledBooks({{1, "銀河鉄道の夜", "913ミ"}});
        // Loans to the letter number A0001 and the empty number do not count, and neither does N9,
        // which has no borrower. The loan with a time of day counts in December.
        addLoans({
            {1, "N1", "2024-04-15"}, {1, "N2", "2025-03-31"}, {1, "N1", "2024-12-01 09:00:00"}, {1, "N3", "2024-05-05"},
            {1, "N4", "2025-01-10"}, {1, "N5", "2024-06-01"}, {1, "N6", "2024-06-01"}, {1, "N9", "2024-06-01"},
            {1, "N1", "2024-03-31"},   // the school year before
        });
    }

    std::unique_ptr<Tsyukei03> open()
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("クラス別貸出集計"));
        EXPECT_TRUE(make);
        // The window has no parent, so the unique_ptr owns it.
        std::unique_ptr<Tsyukei03> w(qobject_cast<Tsyukei03*>(make(*m_dm, nullptr)));
        EXPECT_TRUE(w);
        w->FormShow();
        return w;
    }

    // WTBL in table order: "class:month counts…:total", zero counts left out as "".
    QStringList workTable()
    {
        QStringList rows;
        QSqlQuery q = Sql::exec(m_dm->hmDb(), QStringLiteral("Select * From WTBL"));
        while (q.next()) {
            QStringList cells;
            // There are fourteen columns: the class, twelve months from April, and the total.
            for (int c = 0; c < 14; ++c) cells << (q.value(c).toString() == QLatin1String("0") ? QString() : q.value(c).toString());
            rows << cells.join(u':');
        }
        return rows;
    }
};

TEST_F(ClassStats, CountsPerClassAndMonthOfTheSchoolYear)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("クラス別貸出冊数集計"));
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 4, 1));
    EXPECT_EQ(w->dateTo()->date(), QDate(2025, 3, 31));
    EXPECT_EQ(w->rangeChoice()->checkedId(), 0);
    EXPECT_FALSE(w->rangePanel()->isVisibleTo(w.get()));
    EXPECT_EQ(w->grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("04月"));
    EXPECT_EQ(w->grid()->model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("01月"));
    EXPECT_EQ(w->grid()->model()->headerData(13, Qt::Horizontal).toString(), QStringLiteral("合計"));
    EXPECT_EQ(lines(workTable()), lines(QStringList()));

    w->Button1Click();
    // Class 101 has April (N1), December (N1) and March (N2), for a total of 3. The loan of
    // 2024-03-31 is before the year.
    EXPECT_EQ(lines(workTable()), lines(QStringList{"60::1:::::::::::1", "101:1::::::::1:::1:3", "201::::::::::1:::1"}));
    auto* grid = w->grid()->model();
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->index(1, 0).data().toString(), QStringLiteral("101"));
    EXPECT_EQ(grid->index(1, 2).data().toString(), QString());   // a zero count is an empty cell
    auto* sums = w->footer()->model();
    // Three class lines, five loans in all.
    EXPECT_EQ(sums->index(0, 0).data().toString(), QStringLiteral("3"));
    EXPECT_EQ(sums->index(0, 13).data().toString(), QStringLiteral("5"));

    // A shorter period replaces the whole result.
    w->dateTo()->setDate(QDate(2024, 4, 30));
    w->Button1Click();
    // Only N1's April loan is inside April 1 to 30.
    EXPECT_EQ(lines(workTable()), lines(QStringList{"101:1::::::::::::1"}));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(ClassStats, UserRangeAndNumbersThatNameNoClass)
{
    auto w = open();
    w->rangeChoice()->button(1)->click();
    EXPECT_TRUE(w->rangePanel()->isVisibleTo(w.get()));
    w->userFrom()->setText(QStringLiteral("10101"));
    w->userTo()->setText(QStringLiteral("10199"));
    w->Button1Click();
    // Both 10101 and 10130 fall in the range and share class 101.
    EXPECT_EQ(lines(workTable()), lines(QStringList{"101:1::::::::1:::1:3"}));

    // Letters where the class should be: left out, and said so.
    w->userFrom()->setText(QStringLiteral("A0000"));
    w->userTo()->setText(QStringLiteral("A9999"));
    m_dialogs.clearShown();
    w->Button1Click();
    EXPECT_EQ(lines(workTable()), lines(QStringList()));
    ASSERT_EQ(m_dialogs.count(), 1);
    // A0001's one loan is inside the letter range but names no class, so it is counted as left out
    // and reported.
    EXPECT_TRUE(m_dialogs.last().text.contains(QStringLiteral("1 冊")));

    w->reject();
    // Closing the window stores the range under key 27.
    EXPECT_EQ(registValue(27, QStringLiteral("S1")).toString(), QStringLiteral("A0000"));
    EXPECT_EQ(registValue(27, QStringLiteral("S2")).toString(), QStringLiteral("A9999"));
}

// Borrowers sharing a user number count once per loan; a loan date that is no
// date is left out with the others, and a class with nothing else shows no line.
TEST_F(ClassStats, SharedUserNumbersAndLoanDatesThatAreNoDate)
{
    // N7 and N8 share 30101, so their loans add up under class 301. N10's only loan has an
    // impossible date.
    addBorrowers({{"N7", "30101", "田中"}, {"N8", "30101", "中村"}, {"N10", "40101", "木村"}});
    addLoans({{1, "N7", "2024-07-01"}, {1, "N8", "2024-07-02"}, {1, "N8", "2025-01-05"}, {1, "N8", "2024-13-01"},
              {1, "N10", "2024-99-99"}});
    // fill is called without the window here, so the work table is created first.
    ClassLoans::createWorkTable(*m_dm);
    struct Case { const char* from; const char* to; QStringList rows; qint64 skipped; };
    const Case cases[] = {
        {"30000", "49999", {"301::::2::::::1:::3"}, 2},
        {"40000", "49999", {}, 1},
        {"30101", "30101", {"301::::2::::::1:::3"}, 1},
        {"", "", {}, 1},
        {"99999", "00000", {}, 0},
    };
    for (const Case& c : cases) {
        const ClassLoans::Filter f{QDate(2024, 4, 1), QDate(2025, 3, 31), QString::fromUtf8(c.from), QString::fromUtf8(c.to)};
        EXPECT_EQ(ClassLoans::fill(*m_dm, f), c.skipped) << c.from;
        EXPECT_EQ(lines(workTable()), lines(c.rows)) << c.from;
    }
}

TEST_F(ClassStats, ReportGroupsClassesByGrade)
{
    auto w = open();
    w->Button1Click();
    Shown* shown = expectPreview();
    w->Button2Click();
    EXPECT_EQ(shown->title(), QStringLiteral("クラス別貸出図書数一覧"));
    const QStringList page = shown->texts.value(0);
    for (const char* t : {"みどり小学校", "期間 2024/04/01 ～　2025/03/31 ", "学年組", "04月", "03月", "合　計"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(t))) << t;
    // Text order of the classes, a grade line after each grade, then the total.
    QStringList firsts;
    for (const QString& t : page)
        if (QStringList{"101", "201", "60", "学年", "合計"}.contains(t)) firsts << t;
    // Classes are sorted as text, so 60 comes after 201.
    EXPECT_EQ(firsts, (QStringList{"101", "学年", "201", "学年", "60", "学年", "合計"}));
    const qsizetype total = page.lastIndexOf(QStringLiteral("合計"));
    // The grand total row holds class, twelve months, then the total, which is 13 cells on.
    EXPECT_EQ(page.value(total + 13), QStringLiteral("5"));
    EXPECT_EQ(page.value(total + 12), QStringLiteral("1"));   // March
}

TEST(ClassOf, DecimalDigitsOnly)
{
    struct Case { const char* prefix; int cls; };
    // Only plain ASCII digits make a class: a sign, a space, a letter, full-width digits and the
    // empty string give -1, and leading zeros are dropped.
    for (Case c : {Case{"101", 101}, Case{"060", 60}, Case{"5", 5}, Case{"000", 0}, Case{"A00", -1}, Case{"-12", -1},
                   Case{"", -1}, Case{"1 2", -1}, Case{"１０１", -1}})
        EXPECT_EQ(ClassLoans::classOf(QString::fromUtf8(c.prefix)), c.cls) << c.prefix;
}

} // namespace
