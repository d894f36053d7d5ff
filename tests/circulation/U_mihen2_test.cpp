/*
 * Tests the on-loan list window against the YearEndDb fixture. A fresh window lists the six loans
 * whose kashiFlg is '1', and one of them has a borrower missing from Name. Each order button
 * replaces the sort rather than adding to it. Printing keeps the row order shown in the grid.
 */
#include "circulation/U_mihen2.h"

#include "YearEndDb.h"
#include "platform/DataSet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QTableView>

class OnLoanWindow : public YearEndDb {
protected:
    // Walks the window's data set from First to Eof, so it leaves the cursor past the last row.
    // The values come back in whatever order the window currently applies.
    QStringList column(Tmihen2& w, const QString& field)
    {
        QStringList out;
        TDataSet& ds = w.list();
        for (ds.First(); !ds.Eof(); ds.Next()) out << ds.text(field);
        return out;
    }
};

TEST_F(OnLoanWindow, ListsEveryOpenLoanIncludingUnknownBorrowers)
{
    Tmihen2 window(*m_dm);
    window.show();
    // No order button is checked at first, so checkedId reports -1.
    EXPECT_EQ(window.order()->checkedId(), -1);
    // The leading empty value is the loan of NAME_ID 999999, which has no Name row, so it is
    // listed with no Seito_No. The returned loans ('0' or NULL flag) are absent.
    EXPECT_EQ(column(window, QStringLiteral("Seito_No")), (QStringList{"", "10101", "10101", "10101", "10201", "30101"}));
    EXPECT_EQ(window.countLabel()->text(), QStringLiteral("6 件"));
    EXPECT_EQ(window.grid()->model()->columnCount(), 7);
    EXPECT_EQ(window.grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("利用者番号"));
}

TEST_F(OnLoanWindow, OrdersReplaceTheLastLine)
{
    const std::pair<int, QStringList> cases[] = {
        {1, {"30101", "10201", "10101", "10101", "10101", ""}},
        {2, {"30101", "", "10101", "10101", "10101", "10201"}},
        {5, {"10201", "10101", "10101", "10101", "", "30101"}},
    };
    Tmihen2 window(*m_dm);
    window.show();
    for (const auto& [choice, expected] : cases) {
        SCOPED_TRACE(choice);
        // Choice 1 sorts by Seito_No descending with the empty one last. Choice 2 sorts by lend
        // date ascending (01-10, 01-11, 02-01…03-05). Choice 5 sorts by due date descending.
        window.order()->button(choice)->click();
        EXPECT_EQ(column(window, QStringLiteral("Seito_No")), expected);
    }
    // After three clicks only choice 5's clause remains, which shows each click replaced the
    // previous order line.
    EXPECT_EQ(window.sqlLines().last(), QStringLiteral("Order By henkyakuyotei DESC"));
}

TEST_F(OnLoanWindow, PrintFollowsTheGridOrder)
{
    Tmihen2 window(*m_dm);
    window.show();
    window.order()->button(3)->click();   // lend date descending
    auto shown = expectPreview();
    window.PrintClick();
    ASSERT_EQ(shown->pages, 1);
    const QStringList& page = shown->texts[0];
    EXPECT_TRUE(page.contains(QStringLiteral("貸 出 中 図 書 一 覧 表")));
    EXPECT_TRUE(page.contains(QStringLiteral("件数　　6")));
    // Under lend date descending, book 4's loan of 03-05 comes before book 3's loan of 02-03.
    EXPECT_LT(page.indexOf(QStringLiteral("銀河鉄道の夜")), page.indexOf(QStringLiteral("雪国")));
    // Printing leaves the data set on its first record.
    EXPECT_EQ(window.list().RecNo(), 0);
    // Each date on one line, never broken after a slash.
    for (const char* date : {"2025/02/01", "2025/02/15"}) EXPECT_TRUE(page.contains(QString::fromUtf8(date))) << date;
    EXPECT_FALSE(page.join(u'|').contains(QStringLiteral("/\n")));
}
