/*
 * Opens the new-books list through its menu factory, prints one period and checks the page. It
 * also checks that the period is stored on closing and that Enter leaves the focus in the date
 * picker. The fixture places one book before the period, a discarded one inside it and one without
 * codes on its first day.
 */
#include "reports/U_Daicyo_NewBooks.h"

#include "LedgerDb.h"
#include "app/FeatureWindows.h"

#include <QApplication>
#include <QDateEdit>
#include <QTest>

namespace {

class NewBooks : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        addBooks({
            {1, "2024-03-31", "三月の本", 900, 1, 1, 1, 0},
            {2, "2024-04-10 08:00:00", "捨てた新刊", 900, 1, 1, 1, 1, "2024-05-01"},
            {3, "2024-04-01", "四月の本", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        });
        Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET kenmei1=? WHERE BOOK_ID=3"), {QStringLiteral("春に読みたい一冊。")});
    }
};

TEST_F(NewBooks, ListsTheBooksOfThePeriodDiscardedOnesIncluded)
{
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("新着図書一覧"));
    ASSERT_TRUE(make);
    std::unique_ptr<QDialog> d(make(*m_dm, nullptr));
    auto* w = qobject_cast<TDaicyo_NewBooks*>(d.get());
    ASSERT_TRUE(w);
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("新着図書"));
    // Before any stored period exists, the start date defaults to the fixture's current date.
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 6, 15));
    w->dateFrom()->setDate(QDate(2024, 4, 1));
    w->dateTo()->setDate(QDate(2024, 4, 30));
    Shown* shown = expectPreview();
    w->Button1Click();
    const QStringList& page = shown->texts.first();
    EXPECT_EQ(shown->title(), QStringLiteral("新 着 図 書 一 覧"));
    EXPECT_TRUE(page.contains(QStringLiteral("みどり小学校")));
    EXPECT_TRUE(page.contains(QStringLiteral("期間 2024/04/01 ～　2024/04/30 ")));
    for (const char* heading : {"登録番号\n登録日", "書　　名", "著　作　者", "書籍紹介"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(heading))) << heading;
    // Book 1 (March 31) stays out. Book 2 is listed though discarded, and its 08:00 time does not
    // push it out. The order follows the registration date.
    EXPECT_EQ(shown->bookIds(), (QStringList{"3", "2"}));
    EXPECT_TRUE(page.contains(QStringLiteral("春に読みたい一冊。")));
    EXPECT_TRUE(page.contains(QStringLiteral("合計2冊")));
    EXPECT_TRUE(page.contains(QStringLiteral("1 of 1")));

    // Closing stores the period, read back from registValue row 34 as D1 and D2.
    w->reject();
    EXPECT_EQ(Sql::toDate(registValue(34, QStringLiteral("D1"))), QDate(2024, 4, 1));
    EXPECT_EQ(Sql::toDate(registValue(34, QStringLiteral("D2"))), QDate(2024, 4, 30));
}

// The only ledger where Enter does not move the focus on.
TEST_F(NewBooks, EnterStaysInThePicker)
{
    TDaicyo_NewBooks w(*m_dm);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.dateFrom()->setFocus();
    QTest::keyClick(w.dateFrom(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.dateFrom()->hasFocus());
    w.reject();
}

} // namespace
