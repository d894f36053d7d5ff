/*
 * Tests the list of loans per borrower, which selects borrowers by a range of user numbers and
 * counts their loans in a period. The results go to WTBL with one row per borrower, grouped by
 * class and by whether the borrower borrowed, and they print one page per class. SetUp adds five
 * borrowers and their loans, and setInputs types a range and fixes the period at 2024-04-01 to
 * 2024-06-30. A run uses the typed inputs, and the edits then return to the values stored when the
 * window was last closed.
 */
#include "reports/U_Syukei08.h"

#include "StatsDb.h"
#include "app/FeatureWindows.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QSqlRecord>

namespace {

class LendingPerBorrower : public StatsDb {
protected:
    void SetUp() override
    {
        StatsDb::SetUp();
        addBorrowers({{"000001", "10108", "青木"}, {"000002", "10109", "石田"}, {"000003", "10230", "上野"},
                      {"000004", "20101", "江藤"}, {"000005", "10130", "大野"}});
        // These two loans count toward borrower 000001 although they were made under another
        // number, so loans are matched by NAME_ID.
        addLoans("000001", "90101", "2024-05-01", 2);   // under an earlier user number
        addLoans("000001", "10108", "2024-05-20");
        addLoans("000001", "10108", "2024-07-01");      // after the period
        addLoans("000003", "10230", "2024-04-01");
        // Borrower 20101 lies beyond the 10108 to 10230 range, so this borrower and the loans are
        // left out.
        addLoans("000004", "20101", "2024-05-02", 2);   // outside the range
    }

    std::unique_ptr<TSyukei08> open()
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("利用者貸出数一覧"));
        EXPECT_TRUE(make);
        std::unique_ptr<TSyukei08> w(qobject_cast<TSyukei08*>(make(*m_dm, nullptr)));
        // FormActivate loads the stored range and period into the edits.
        w->FormActivate();
        return w;
    }

    static void setInputs(TSyukei08& w, const QString& from, const QString& to)
    {
        w.numberFrom()->setText(from);
        w.numberTo()->setText(to);
        w.dateFrom()->setDate(QDate(2024, 4, 1));
        w.dateTo()->setDate(QDate(2024, 6, 30));
    }
};

// The count column used to print the report's running row number: a field
// named Count was read as the engine's own counter.
TEST_F(LendingPerBorrower, ListsEveryBorrowerOfTheRangeWithTheLoansOfThePeriod)
{
    addLoans("000005", "10130", "2024-06-01", 5);
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("生徒貸出数集計"));
    setInputs(*w, QStringLiteral("10108"), QStringLiteral("10230"));
    Shown* shown = expectPreview();
    w->Button1Click();
    // Borrower 000001 has 2 + 1 = 3 loans (the July loan falls outside the period), and the class
    // is 101 or 102, matching the first three digits of each number here.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, Seito_No, Name, Class, kashiSU, Lent FROM WTBL ORDER BY Class,Lent,Seito_NO")),
              (QList<QStringList>{{"000002", "10109", "石田", "101", "", "借りていない人"},
                                  {"000001", "10108", "青木", "101", "3", "借りている人"},
                                  {"000005", "10130", "大野", "101", "5", "借りている人"},
                                  {"000003", "10230", "上野", "102", "1", "借りている人"}}));
    // One page per class.
    ASSERT_EQ(shown->pages, 2);
    const QStringList first = shown->texts[0];
    for (const char* t : {"図 書 貸 出 数 一 覧", "期間 2024/04/01 ～　2024/06/30 ", "みどり小学校", "生徒番号 10108 ～　10230 ",
                          "運用番号　 氏　　　名", "貸出数", "10109   石田", "10108   青木", "3", "10130   大野", "5",
                          "借りていない人  計", "借りている人  計", "2人", "1人", "合計人数", "3人"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(t))) << t;
    // Each borrower's own count, never a row number.
    EXPECT_EQ(first.count(QStringLiteral("3")), 1);
    EXPECT_FALSE(first.contains(QStringLiteral("2")));
    EXPECT_LT(first.indexOf(QStringLiteral("3")), first.indexOf(QStringLiteral("5")));
    // Those who borrowed nothing come first.
    EXPECT_LT(first.indexOf(QStringLiteral("10109   石田")), first.indexOf(QStringLiteral("10108   青木")));
    EXPECT_FALSE(shown->all().contains(QStringLiteral("江藤")));
    EXPECT_TRUE(shown->texts[1].contains(QStringLiteral("10230   上野")));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(LendingPerBorrower, OneClassFitsOnOnePage)
{
    auto w = open();
    // The range ending at 10130 leaves only class 101, so three rows print on one page.
    setInputs(*w, QStringLiteral("10108"), QStringLiteral("10130"));
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->pages, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM WTBL")).value(0).value(0), QStringLiteral("3"));
}

TEST_F(LendingPerBorrower, EmptyEditsSelectNobodyWithAUserNumber)
{
    auto w = open();
    // An empty range matches no number, so WTBL stays empty and the total line is not printed.
    setInputs(*w, QString(), QString());
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_TRUE(rows(QStringLiteral("SELECT * FROM WTBL")).isEmpty());
    EXPECT_FALSE(shown->all().contains(QStringLiteral("合計人数")));
}

TEST_F(LendingPerBorrower, InputsReturnToTheStoredOnesAfterThePreviewAndAfterReopening)
{
    {
        auto w = open();
        setInputs(*w, QStringLiteral("10108"), QStringLiteral("10130"));
        // Closing the window stores the typed range and period, and the next opening shows them.
        w->reject();
    }
    auto w = open();
    EXPECT_EQ(w->numberFrom()->text(), QStringLiteral("10108"));
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("10130"));
    EXPECT_EQ(w->dateTo()->date(), QDate(2024, 6, 30));
    w->numberTo()->setText(QStringLiteral("10230"));
    w->dateFrom()->setDate(QDate(2024, 5, 1));
    expectPreview();
    w->Button1Click();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM WTBL")).value(0).value(0), QStringLiteral("4"));   // the run used the typed range
    // After the run the edits show the stored values again, not the ones typed for it.
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("10130"));
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 4, 1));
}

} // namespace
