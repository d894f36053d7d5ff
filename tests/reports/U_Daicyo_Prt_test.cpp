/*
 * Drives the book-ledger print window over four books that mix codes, empty codes, discard flags
 * and a registration time. Each test sets the range kind (0 by book number, 1 by registration
 * period) and the discarded choice. It then runs Button1Click against the preview hook and reads
 * the printed texts or book numbers. Further tests cover the number check on leaving an edit, the
 * inputs stored on closing, paging across many books and PDF export.
 */
#include "reports/U_Daicyo_Prt.h"

#include "LedgerDb.h"
#include "app/FeatureWindows.h"
#include "support/PdfProbe.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class FullLedger : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        addBooks({
            {1, "2024-04-01", "銀河鉄道の夜", 900, 1, 1, 1, 0},
            {2, "2024-04-03 09:00:00", "星の王子さま", 900, 2, 2, QVariant(), QVariant()},
            {3, "2024-04-02", "昆虫図鑑", QVariant(), QVariant(), QVariant(), QVariant(), 1, "2024-05-20"},
            {4, "2024-05-10", "哲学のはじまり", 100, 1, 1, 1, 1},
        });
    }

    std::unique_ptr<TDaicyo_Prt> open()
    {
        auto w = std::make_unique<TDaicyo_Prt>(*m_dm);
        // FormShow loads the stored inputs, so each opening shows what the last closing left.
        w->FormShow();
        return w;
    }

    void choose(TDaicyo_Prt& w, int kind, int discarded)
    {
        w.rangeKind()->button(kind)->click();
        w.discarded()->button(discarded)->click();
    }
};

TEST_F(FullLedger, IsOpenedByItsMenuButtonWithTheDefaultsOfANewRow)
{
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("図 書 台 帳"));
    ASSERT_TRUE(make);
    std::unique_ptr<QDialog> d(make(*m_dm, nullptr));
    auto* w = qobject_cast<TDaicyo_Prt*>(d.get());
    ASSERT_TRUE(w);
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("図書台帳の印刷"));
    EXPECT_EQ(w->numberFrom()->text(), QStringLiteral("1"));
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("9999999"));
    EXPECT_EQ(w->numberFrom()->maxLength(), 12);
    EXPECT_EQ(w->rangeKind()->checkedId(), 0);
    EXPECT_FALSE(w->numberPanel()->isHidden());
    EXPECT_TRUE(w->periodPanel()->isHidden());
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 6, 15));
    EXPECT_EQ(w->discarded()->checkedId(), 0);
    // The new row holds the moment of its creation.
    EXPECT_EQ(Sql::toDateTime(registValue(35, QStringLiteral("D1"))), QDateTime(QDate(2024, 6, 15), QTime(10, 30)));
    w->rangeKind()->button(1)->click();
    EXPECT_TRUE(w->numberPanel()->isHidden());
    EXPECT_FALSE(w->periodPanel()->isHidden());
}

TEST_F(FullLedger, BookNumberRangePrintsTitleRangeRowsAndTotal)
{
    auto w = open();
    w->numberFrom()->setText(QStringLiteral("2"));
    w->numberTo()->setText(QStringLiteral("4"));
    Shown* shown = expectPreview();
    w->Button1Click();
    ASSERT_EQ(shown->pages, 1);
    const QStringList& page = shown->texts.first();
    EXPECT_EQ(shown->title(), QStringLiteral("図　書　台　帳（登録番号指定）"));
    EXPECT_TRUE(page.contains(QStringLiteral("みどり小学校")));
    EXPECT_TRUE(page.contains(QStringLiteral("図書番号 2 ～　4 ")));
    EXPECT_TRUE(page.contains(QStringLiteral("NDC 分類\n保管場所\n財　　源\n受 入 先")));
    // Book 1 lies below the range, so it is left out. The rest come in number order.
    EXPECT_EQ(shown->bookIds(), (QStringList{"2", "3", "4"}));
    // Names of the masters; a book without codes prints empty name cells.
    EXPECT_TRUE(page.contains(QStringLiteral("文学\n学級文庫\n寄贈\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("\n\n\n")));
    EXPECT_TRUE(page.contains(QStringLiteral("1200円\n\n\n")));
    // The number sits above the date, and book 2's time of day is dropped.
    EXPECT_TRUE(page.contains(QStringLiteral("2\n2024/04/03")));
    EXPECT_TRUE(page.contains(QStringLiteral("合計3冊")));
    EXPECT_TRUE(page.contains(QStringLiteral("1 of 1")));
    EXPECT_FALSE(m_dialogs.failed());
}

// Discarded books left out: an empty flag counts as not discarded. The
// discard date prints only where the book has one.
TEST_F(FullLedger, DiscardedBooksChoice)
{
    struct Case {
        int discarded;
        QStringList ids;
    };
    // Choice 1 drops books 3 and 4, whose flag is 1. Book 2's empty flag keeps it in.
    const Case cases[] = {{0, {"1", "2", "3", "4"}}, {1, {"1", "2"}}};
    for (const Case& c : cases) {
        auto w = open();
        choose(*w, 0, c.discarded);
        Shown* shown = expectPreview();
        w->Button1Click();
        EXPECT_EQ(shown->bookIds(), c.ids) << c.discarded;
        // Only book 3 carries the discard date 2024/05/20, so it shows only when discarded books
        // are kept.
        EXPECT_EQ(shown->all().contains(QStringLiteral("\n2024/05/20")), c.discarded == 0);
        // Last cells without a discard date, and the empty name cell of book 3.
        EXPECT_EQ(shown->count(QStringLiteral("\n\n\n")), c.discarded == 0 ? 4 : 2);
    }
}

TEST_F(FullLedger, PeriodIncludesBothEndsAndOrdersByRegistrationDate)
{
    auto w = open();
    choose(*w, 1, 0);
    w->dateFrom()->setDate(QDate(2024, 4, 1));
    w->dateTo()->setDate(QDate(2024, 4, 3));
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_EQ(shown->title(), QStringLiteral("図　書　台　帳（登録期間指定）"));
    EXPECT_TRUE(shown->texts.first().contains(QStringLiteral("期間 2024/04/01 ～　2024/04/03 ")));
    // Book 2, registered at 09:00 on the end day, is still inside. The order is 1 (04-01), 3
    // (04-02), 2 (04-03).
    EXPECT_EQ(shown->bookIds(), (QStringList{"1", "3", "2"}));

    // A period whose start lies after its end: no rows. (The preview gave
    // back the stored inputs: choose the period again.)
    choose(*w, 1, 0);
    w->dateFrom()->setDate(QDate(2024, 5, 1));
    w->dateTo()->setDate(QDate(2024, 4, 1));
    shown = expectPreview();
    w->Button1Click();
    EXPECT_TRUE(shown->bookIds().isEmpty());
    EXPECT_TRUE(shown->texts.first().contains(QStringLiteral("合計0冊")));
}

TEST_F(FullLedger, NumberThatIsNotWholeIsReportedAndReadAsZero)
{
    auto w = open();
    // Letters, empty text and a fraction each raise the same error message with the caption
    // checked below.
    for (const char* text : {"abc", "", "1.5"}) {
        m_dialogs.clearShown();
        w->numberTo()->setText(QString::fromUtf8(text));
        w->Edit2Exit();
        EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("入力したデータは数値ではありません。")}) << text;
        EXPECT_EQ(m_dialogs.last().caption, QStringLiteral("エラー"));
    }
    m_dialogs.clearShown();
    w->numberFrom()->setText(QStringLiteral("1"));
    w->Edit1Exit();
    EXPECT_EQ(m_dialogs.count(), 0);

    // Up to book 0: nothing, while the range text prints what was typed.
    w->numberTo()->setText(QStringLiteral("x9"));
    Shown* shown = expectPreview();
    w->Button1Click();
    EXPECT_TRUE(shown->bookIds().isEmpty());
    EXPECT_TRUE(shown->texts.first().contains(QStringLiteral("図書番号 1 ～　x9 ")));
}

// The check runs when the focus leaves the edit, not when the window loses
// its activation.
TEST_F(FullLedger, LeavingTheNumberEditChecksIt)
{
    auto w = open();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->numberFrom()->setFocus();
    w->numberFrom()->setText(QStringLiteral("a1"));
    QTest::keyClick(w->numberFrom(), Qt::Key_Return);   // Enter moves on, as Tab does
    // More than one pass is needed because the focus moves first and the check runs after it.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();   // the move, then the check
    EXPECT_TRUE(w->numberTo()->hasFocus());
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("入力したデータは数値ではありません。")});
    w->reject();
}

TEST_F(FullLedger, ClosingRemembersEveryInputForTheNextOpening)
{
    {
        auto w = open();
        // Every input is moved off its default so that each one can be checked after reopening.
        choose(*w, 1, 1);
        w->numberFrom()->setText(QStringLiteral("5"));
        w->numberTo()->setText(QStringLiteral("50"));
        w->dateFrom()->setDate(QDate(2024, 1, 2));
        w->dateTo()->setDate(QDate(2024, 3, 4));
        w->closeButton()->click();
    }
    auto w = open();
    EXPECT_EQ(w->rangeKind()->checkedId(), 1);
    EXPECT_TRUE(w->numberPanel()->isHidden());
    EXPECT_EQ(w->discarded()->checkedId(), 1);
    EXPECT_EQ(w->numberFrom()->text(), QStringLiteral("5"));
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("50"));
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 1, 2));
    EXPECT_EQ(w->dateTo()->date(), QDate(2024, 3, 4));
}

// After the preview the window shows again what the row holds: the inputs
// of the last closing.
TEST_F(FullLedger, PreviewClosingRestoresTheStoredInputs)
{
    {
        auto w = open();
        w->dateFrom()->setDate(QDate(2024, 4, 1));
        // reject stores the inputs too, so the row now holds start 2024-04-01 with the other
        // defaults.
        w->reject();
    }
    auto w = open();
    choose(*w, 1, 1);
    w->numberTo()->setText(QStringLiteral("3"));
    w->dateFrom()->setDate(QDate(2023, 1, 1));
    expectPreview();
    w->Button1Click();
    // The edits made after opening are gone, because the window reloads the row after the preview.
    EXPECT_EQ(w->rangeKind()->checkedId(), 0);
    EXPECT_EQ(w->discarded()->checkedId(), 0);
    EXPECT_EQ(w->numberTo()->text(), QStringLiteral("9999999"));
    EXPECT_EQ(w->dateFrom()->date(), QDate(2024, 4, 1));
}

TEST_F(FullLedger, HeadingsOnEveryPageAndPageNumbersOfTheCount)
{
    QList<Book> many;
    // Sixty more books, 64 in all, need more than two pages.
    for (int i = 10; i < 70; ++i) many.push_back({i, "2024-04-05", "多数の本", 900, 1, 1, 1, 0});
    addBooks(many);
    auto w = open();
    Shown* shown = expectPreview();
    w->Button1Click();
    ASSERT_GT(shown->pages, 2);
    for (int p = 0; p < shown->pages; ++p) {
        EXPECT_TRUE(shown->texts[p].contains(QStringLiteral("登録番号\n登録日"))) << p;
        EXPECT_TRUE(shown->texts[p].contains(QStringLiteral("%1 of %2").arg(p + 1).arg(shown->pages))) << p;
    }
    // The title prints on the first page only, while the headings and page numbers repeat on each
    // page.
    EXPECT_EQ(shown->count(QStringLiteral("図　書　台　帳（登録番号指定）")), 1);
    EXPECT_EQ(shown->bookIds().size(), 64);
    EXPECT_TRUE(shown->texts.last().contains(QStringLiteral("合計64冊")));
}

TEST_F(FullLedger, ExportedPdfReadsBackAsTheLedger)
{
    const QString pdf = m_db->root() + QStringLiteral("ledger.pdf");
    // The file dialog answers with this path, and the callback that replaces the preview's exec
    // exports the PDF and returns 0.
    m_dialogs.fileName(pdf);
    m_dialogs.onExec([](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_TRUE(preview && preview->exportPdf());
        return 0;
    });
    auto w = open();
    w->Button1Click();
    ASSERT_EQ(probe::pageCount(pdf), 1);
    const QString text = probe::pageText(pdf, 1);
    // Each expected text passes through probe::squeeze before the search, so it is written without
    // the spacing of the printed title and page number.
    for (const char* expected : {"図書台帳(登録番号指定)", "みどり小学校", "銀河鉄道の夜", "昆虫図鑑", "合計4冊", "1of1"})
        EXPECT_TRUE(text.contains(probe::squeeze(QString::fromUtf8(expected)))) << expected << text.toStdString();
}

} // namespace
