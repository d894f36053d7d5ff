/*
 * Tests the three master-grouped ledger windows, each opened by its menu button name through
 * FeatureWindows. A test opens a window, and FormShow fills the controls from the stored row. The
 * test then types ranges into the edits and either runs Button1Click with the preview captured, or
 * rejects the window and reopens it to check what was remembered. Book 3 has NULL codes and book 6
 * has codes with no master row, so no ledger lists either one. Book 4 has haikiF 1 and is left out
 * when discarded books are excluded.
 */
#include "reports/LedgerWindow.h"

#include "LedgerDb.h"
#include "app/FeatureWindows.h"
#include "reports/U_Daicyo_HKN.h"
#include "reports/U_Daicyo_NDC.h"
#include "reports/U_Daicyo_ZGN.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTest>

namespace {

// The three ledgers grouped by a master: by NDC class, storage location and
// funding source.
struct Member {
    // The button text that FeatureWindows::find looks up.
    const char* button;
    const char* caption;
    // Preview titles for the number range and the period range.
    const char* titleNumbers;
    const char* titlePeriod;
    // Heading texts as printed: the code, three spaces, then the name.
    QStringList groups;                 // group lines with every book included
    // Groups follow the same order as groups. An empty list means that group prints no heading at
    // all.
    QList<QStringList> ids;             // per group, discarded books included
    QList<QStringList> idsLeftOut;      // per group, discarded books left out
};

// For example, NDC 100 holds only book 4, which is discarded. Its left-out list is therefore
// empty, and the "100   哲学" group disappears when discarded books are left out. In HKN group 2,
// book 2 prints before book 5, although book 5 was registered a day earlier.
const Member kMembers[] = {
    {"ＮＤＣ別台帳", "NDC分類別台帳の印刷", "ＮＤＣ分類別の図書台帳（登録番号指定）", "ＮＤＣ分類別の図書台帳（登録期間指定）",
     {"100   哲学", "400   自然科学", "900   文学"}, {{"4"}, {"5"}, {"1", "2"}}, {{}, {"5"}, {"1", "2"}}},
    {"保管場所別台帳", "保管場所別台帳の印刷", "保管場所別の図書台帳（登録番号指定）", "保管場所別の図書台帳（登録期間指定）",
     {"1   図書室", "2   学級文庫"}, {{"1", "4"}, {"2", "5"}}, {{"1"}, {"2", "5"}}},
    {"財源別台帳", "財源別台帳の印刷", "財源別の図書台帳（登録番号指定）", "財源別の図書台帳（登録期間指定）",
     {"1   公費", "2   寄贈"}, {{"1", "4", "5"}, {"2"}}, {{"1", "5"}, {"2"}}},
};

class MasterLedgers : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        addBooks({
            {1, "2024-04-01", "銀河鉄道の夜", 900, 1, 1, 1, 0},
            {2, "2024-04-03", "星の王子さま", 900, 2, 2, QVariant(), QVariant()},
            {3, "2024-04-02", "昆虫図鑑", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
            {4, "2024-05-10", "哲学のはじまり", 100, 1, 1, 1, 1, "2024-05-20"},
            {5, "2024-04-02", "宇宙のふしぎ", 400, 2, 1, 1, 0},
            // Codes that no master row has: listed by no master ledger.
            {6, "2024-04-02", "迷子の本", 555, 9, 9, 9, 0},
        });
    }

    // FormShow comes before any input is touched, because it fills the controls from the stored
    // row.
    std::unique_ptr<LedgerWindow> open(const Member& m)
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QString::fromUtf8(m.button));
        EXPECT_TRUE(make);
        std::unique_ptr<LedgerWindow> w(qobject_cast<LedgerWindow*>(make(*m_dm, nullptr)));
        EXPECT_TRUE(w);
        w->FormShow();
        return w;
    }

    // A new row of these ledgers holds no book numbers: typed, they are
    // written into the row.
    static void typeNumbers(LedgerWindow& w)
    {
        // The edits are cleared first because keyClicks appends. The range 1 to 9999999 covers
        // every book added here.
        w.numberFrom()->clear();
        w.numberTo()->clear();
        QTest::keyClicks(w.numberFrom(), QStringLiteral("1"));
        QTest::keyClicks(w.numberTo(), QStringLiteral("9999999"));
    }

    static void typeCodes(LedgerWindow& w, const QString& from, const QString& to)
    {
        w.codeFrom()->clear();
        w.codeTo()->clear();
        QTest::keyClicks(w.codeFrom(), from);
        QTest::keyClicks(w.codeTo(), to);
    }

    // Group lines and the book numbers under each, in printed order.
    static QList<QStringList> groupsOf(const Shown& shown, const QStringList& groupLines)
    {
        // Each text equal to a group line starts a new group. Then each text is tested alone
        // through a one-text Shown, so only book-number cells are collected. Book cells before the
        // first heading are dropped.
        QList<QStringList> groups;
        for (const QStringList& page : shown.texts)
            for (const QString& t : page) {
                if (groupLines.contains(t)) groups.append(QStringList());
                Shown one;
                one.texts = {{t}};
                if (!groups.isEmpty() && !one.bookIds().isEmpty()) groups.last() << one.bookIds();
            }
        return groups;
    }
};

TEST_F(MasterLedgers, GroupByTheMasterCodeWithTotalsPerGroupAndOverall)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.button);
        auto w = open(m);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(m.caption));
        typeNumbers(*w);
        typeCodes(*w, QStringLiteral("0"), QStringLiteral("999"));
        // Discarded button 0 includes discarded books, and button 1 leaves them out, as the choice
        // of expected lists shows.
        for (int leaveOut : {0, 1}) {
            w->discarded()->button(leaveOut)->click();
            Shown* shown = expectPreview();
            w->Button1Click();
            EXPECT_EQ(shown->title(), QString::fromUtf8(m.titleNumbers));
            const QList<QStringList>& expected = leaveOut ? m.idsLeftOut : m.ids;
            QList<QStringList> groups;
            QStringList lines;
            qsizetype total = 0;
            // A group with no expected books is skipped because it prints no heading. For example,
            // NDC with leaveOut 1 drops "100   哲学" and expects two groups.
            for (int g = 0; g < m.groups.size(); ++g)
                if (!expected[g].isEmpty()) {
                    groups << expected[g];
                    lines << m.groups[g];
                    total += expected[g].size();
                    EXPECT_TRUE(shown->all().contains(QStringLiteral("合計%1冊").arg(expected[g].size())));
                }
            EXPECT_EQ(groupsOf(*shown, m.groups), groups) << leaveOut;
            // The column heading prints once for each printed group.
            EXPECT_EQ(shown->count(QStringLiteral("登録番号\n登録日")), lines.size());
            // The sum over the printed groups. For NDC with discarded books included, that is
            // 1+1+2, so "総合計4冊".
            EXPECT_TRUE(shown->all().contains(QStringLiteral("総合計%1冊").arg(total))) << leaveOut;
            EXPECT_FALSE(shown->all().contains(QStringLiteral("迷子の本")));
            EXPECT_FALSE(shown->all().contains(QStringLiteral("昆虫図鑑")));
        }
    }
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(MasterLedgers, CodeRangeAndPeriodLimitTheRows)
{
    const Member& ndc = kMembers[0];
    auto w = open(ndc);
    typeNumbers(*w);
    // Only NDC 400 is selected, which is book 5.
    typeCodes(*w, QStringLiteral("400"), QStringLiteral("400"));
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->bookIds(), QStringList{"5"});

    typeCodes(*w, QStringLiteral("0"), QStringLiteral("999"));
    // Range kind button 1 is the period. The dates 04-02 to 05-10 take in books 2, 4 and 5, leave
    // out book 1 (04-01), and print them by group as 4, 5, 2.
    w->rangeKind()->button(1)->click();
    w->dateFrom()->setDate(QDate(2024, 4, 2));
    w->dateTo()->setDate(QDate(2024, 5, 10));
    shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->title(), QString::fromUtf8(ndc.titlePeriod));
    EXPECT_EQ(shown->bookIds(), (QStringList{"4", "5", "2"}));
}

// NDC classes 913 and 913.6 are two rows: picking one lists its books only,
// and the exact code is what the window remembers.
TEST_F(MasterLedgers, ExactNdcCodesStayApart)
{
    // 913.6 is a separate row, not a duplicate of 913.
    Sql::runScript(m_db->db(), QStringLiteral(
        "INSERT INTO NDC VALUES (913, '日本文学'); INSERT INTO NDC VALUES (913.6, '小説');"));
    addBooks({{7, "2024-04-02", "物語集", 913, 1, 1, 1, 0}, {8, "2024-04-02", "短編集", 913.6, 1, 1, 1, 0}});
    // activated is emitted by hand because setCurrentIndex alone does not emit it. The ASSERT
    // returns only from the lambda.
    const auto pick = [](QComboBox* list, const QString& name) {
        const int i = list->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        list->setCurrentIndex(i);
        emit list->activated(i);
    };
    {
        auto w = open(kMembers[0]);
        typeNumbers(*w);
        pick(w->codeFromList(), QStringLiteral("小説"));
        pick(w->codeToList(), QStringLiteral("小説"));
        // Picking 小説 writes its exact code, 913.6, into the edit, not 913.
        EXPECT_EQ(w->codeFrom()->text(), QStringLiteral("913.6"));
        Shown* shown = expectPreview();
        w->Button1Click();
        EXPECT_EQ(shown->bookIds(), QStringList{"8"});

        // A typed code selects its own row in the list.
        typeCodes(*w, QStringLiteral("913"), QStringLiteral("913"));
        EXPECT_EQ(w->codeFromList()->currentText(), QStringLiteral("日本文学"));
        shown = expectPreview();
        w->Button1Click();
        EXPECT_EQ(shown->bookIds(), QStringList{"7"});
        // Typed but not run. reject stores these inputs, and the reopened window shows them.
        typeCodes(*w, QStringLiteral("913.6"), QStringLiteral("999"));
        w->reject();
    }
    auto w = open(kMembers[0]);
    EXPECT_EQ(w->codeFrom()->text(), QStringLiteral("913.6"));
    EXPECT_EQ(w->codeFromList()->currentText(), QStringLiteral("小説"));
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(MasterLedgers, EmptyCodeStopsTheRun)
{
    for (const Member& m : kMembers) {
        auto w = open(m);
        EXPECT_TRUE(w->codeFrom()->text().isEmpty());   // a new row holds no codes
        // Each pair leaves at least one end empty. Every run must show exactly the range error and
        // no preview.
        for (auto [from, to] : {std::pair{"", ""}, std::pair{"1", ""}, std::pair{"", "9"}}) {
            // Clears earlier messages, so texts() holds only this run's.
            m_dialogs.clearShown();
            typeCodes(*w, QString::fromUtf8(from), QString::fromUtf8(to));
            w->Button1Click();
            EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("範囲指定が不備です。")}) << m.button << from << to;
        }
    }
    // No scripted handler is left waiting, so no run opened a preview.
    EXPECT_EQ(m_dialogs.pending(), 0);
}

TEST_F(MasterLedgers, NumberEditAndListAreTwoViewsOfOneRememberedCode)
{
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.button);
        {
            auto w = open(m);
            typeCodes(*w, QStringLiteral("1"), QString());
            // For NDC, code "1" matches no row, so the list shows nothing (-1). For the other two
            // ledgers, code 1 is the first row.
            EXPECT_EQ(w->codeFromList()->currentIndex(), m.button == kMembers[0].button ? -1 : 0);
            // Picking a name puts its code into the edit.
            w->codeToList()->setCurrentIndex(1);
            emit w->codeToList()->activated(1);
            const QString toCode = w->codeTo()->text();
            EXPECT_FALSE(toCode.isEmpty());
            // Every kind of input is changed before reject, and the reopened window must restore
            // each one.
            w->rangeKind()->button(1)->click();
            w->discarded()->button(1)->click();
            w->numberFrom()->clear();
            QTest::keyClicks(w->numberFrom(), QStringLiteral("3"));
            w->dateTo()->setDate(QDate(2024, 7, 1));
            w->reject();
        }
        auto w = open(m);
        EXPECT_EQ(w->codeFrom()->text(), QStringLiteral("1"));
        EXPECT_EQ(w->codeToList()->currentIndex(), 1);
        // The list keeps each code as its item data, and the edit shows that same code.
        EXPECT_EQ(w->codeTo()->text(), w->codeToList()->currentData().toString());
        EXPECT_EQ(w->rangeKind()->checkedId(), 1);
        EXPECT_EQ(w->discarded()->checkedId(), 1);
        EXPECT_EQ(w->numberFrom()->text(), QStringLiteral("3"));
        EXPECT_EQ(w->dateTo()->date(), QDate(2024, 7, 1));
    }
}

// The funding-source ledger reads its row again after the preview: range
// kind, discarded choice and dates return to the stored ones, while the
// book numbers and codes, written into the row as typed, stay.
TEST_F(MasterLedgers, FundingSourceLedgerKeepsTypedInputsAfterThePreview)
{
    auto w = open(kMembers[2]);
    typeCodes(*w, QStringLiteral("1"), QStringLiteral("2"));
    w->numberTo()->clear();
    QTest::keyClicks(w->numberTo(), QStringLiteral("4"));
    w->rangeKind()->button(1)->click();
    w->discarded()->button(1)->click();
    w->dateFrom()->setDate(QDate(2024, 4, 1));
    expectPreview();
    w->Button1Click();
    // After the preview, these inputs show the stored row again. dateFrom is the fixed clock's
    // day, not 2024-04-01.
    EXPECT_EQ(w->rangeKind()->checkedId(), 0);
    EXPECT_EQ(w->discarded()->checkedId(), 0);
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 6, 15));
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("4"));
    EXPECT_EQ(w->codeTo()->text(), QStringLiteral("2"));

    // The NDC ledger does not read its row again.
    auto ndc = open(kMembers[0]);
    typeNumbers(*ndc);
    typeCodes(*ndc, QStringLiteral("0"), QStringLiteral("999"));
    ndc->rangeKind()->button(1)->click();
    expectPreview();
    ndc->Button1Click();
    // The NDC window keeps the period choice it had before the run.
    EXPECT_EQ(ndc->rangeKind()->checkedId(), 1);
}

TEST_F(MasterLedgers, EnterInTheFundingFromCodeSkipsTheFromList)
{
    auto w = open(kMembers[2]);
    // Focus checks need a shown, active window. The test stops if the window never becomes active.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->codeFrom()->setFocus();
    // Return in the from-code edit skips the from-list and lands on the to-list.
    QTest::keyClick(w->codeFrom(), Qt::Key_Return);
    // Lets the focus change be processed before it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->codeToList()->hasFocus());

    // Elsewhere Enter moves on to the next control.
    w->codeTo()->setFocus();
    QTest::keyClick(w->codeTo(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->codeToList()->hasFocus());
    w->reject();
}

// Two books of one location registered on the same day print in the
// database's order.
TEST_F(MasterLedgers, EqualRegistrationDatesKeepTheDatabaseOrder)
{
    // Book 8 is inserted before book 7, both on 2024-06-01. They still print as 7 then 8.
    addBooks({{8, "2024-06-01", "同じ日の本B", 900, 1, 1, 1, 0}, {7, "2024-06-01", "同じ日の本A", 900, 1, 1, 1, 0}});
    auto w = open(kMembers[1]);
    // Location 1 and the single day 06-01 select only books 7 and 8.
    typeCodes(*w, QStringLiteral("1"), QStringLiteral("1"));
    w->rangeKind()->button(1)->click();
    w->dateFrom()->setDate(QDate(2024, 6, 1));
    w->dateTo()->setDate(QDate(2024, 6, 1));
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->bookIds(), (QStringList{"7", "8"}));
}

} // namespace
