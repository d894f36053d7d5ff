// The desk's companions and printouts: the daily lists through the real
// date dialog, the control-barcode sheet read back from a PDF, the
// reservation holders' queue and pick-up notice, and the name search.
#include "catalogue/U_SetRenge1.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "DeskTestSupport.h"
#include "platform/DataSet.h"
#include "platform/report/PdfExport.h"
#include "platform/report/ReportPreview.h"
#include "support/PdfProbe.h"

#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

using namespace desktest;

namespace {

// What a report preview showed.
struct Printed {
    // A copy of the previewed document, kept so its pages can be read and exported after the hook
    // returns.
    std::shared_ptr<report::Document> doc;
    QStringList pages;   // texts of each page joined by "|"
};

// Returns a dialog hook that records the preview's document and each page's texts, then closes it
// as Rejected; any other dialog fails the expectation and is rejected. The Printed it fills is
// captured by reference and must outlive the hook.
std::function<int(QDialog*)> capture(Printed& out)
{
    return [&out](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_NE(preview, nullptr) << "not a report preview";
        if (!preview) return int(QDialog::Rejected);
        // Copied, so the pages stay readable once the preview is gone.
        out.doc = std::make_shared<report::Document>(preview->document());
        for (int i = 0; i < out.doc->pageCount(); ++i) out.pages << out.doc->texts(i).join(u'|');
        return int(QDialog::Rejected);
    };
}

// Answers the date dialog with a range and "実　　行" (or its cancel button).
std::function<int(QDialog*)> range(const QDate& from, const QDate& to, bool run = true)
{
    // Captured by value, so the hook still holds the dates when it runs after range() has
    // returned.
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<TSetRenge1*>(d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return int(QDialog::Rejected);
        // Every showing of the date dialog must start from today.
        EXPECT_EQ(dialog->DateEdit1()->date(), Clock::today());
        dialog->DateEdit1()->setDate(from);
        dialog->DateEdit2()->setDate(to);
        (run ? dialog->runButton() : dialog->cancelButton())->click();
        // The dialog's own result, set by the clicked button, becomes exec's value, so the caller
        // sees Rejected after cancel.
        return dialog->result();
    };
}

class DeskPrintouts : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"));
        addBook(3001, QStringLiteral("走れメロス"));
        addBook(3002, QStringLiteral("銀河鉄道の夜"));
        addBook(3003, QStringLiteral("坊っちゃん"));
        // Only 3001 gets an NDC, so the other rows print an empty NDC column.
        Sql::exec(db, QStringLiteral("UPDATE Book SET NDC_ID='913' WHERE BOOK_ID=3001"));
        // Two loans on 6/3 (one returned on 6/5), one on 6/5 still open.
        addLoan(3001, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-03"),
                QStringLiteral("2024-06-17"));
        addLoan(3002, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-03"),
                QStringLiteral("2024-06-17"));
        addLoan(3003, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-05"),
                QStringLiteral("2024-06-19"));
        // Marks 3002 returned on 6/5 by clearing its loan flag and setting the return date.
        Sql::exec(db, QStringLiteral("UPDATE kashibo SET kashiFlg='', henkyakubi='2024-06-05' WHERE BOOK_ID=3002"));
    }
    std::unique_ptr<TFgyoumu1> openDesk()
    {
        // Shown, so that the list buttons' visibility reflects the current tab.
        auto desk = std::make_unique<TFgyoumu1>(*ws->dm, nullptr);
        desk->show();
        return desk;
    }
};

TEST_F(DeskPrintouts, LentListCoversTheRangeWithCountsOfLoansAndBorrowers)
{
    auto desk = openDesk();
    EXPECT_FALSE(desk->lentListButton()->isHidden());
    EXPECT_TRUE(desk->returnedListButton()->isHidden());
    Printed printed;
    // Hooks are used in order: the first answers the date dialog, the second captures the preview
    // the list opens.
    dialogs->onExec(range(QDate(2024, 6, 3), QDate(2024, 6, 4))).onExec(capture(printed));
    desk->lentListButton()->click();
    ASSERT_EQ(printed.pages.size(), 1);
    const QString page = printed.pages.first();
    EXPECT_TRUE(page.startsWith(QStringLiteral("貸出図書一覧表 |テスト小学校|貸出期日 2024/06/03 ～ 2024/06/04|"
                                               "氏　　名|書　　　名|NDC|貸　出　日|返済予定日|返　済　日|")))
        << page.toStdString();
    // The returned loan is listed too, with its return date.
    EXPECT_TRUE(page.contains(QStringLiteral("10102 佐藤花子|3001|走れメロス|913|2024/06/03|2024/06/17||")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("10102 佐藤花子|3002|銀河鉄道の夜||2024/06/03|2024/06/17|2024/06/05")));
    EXPECT_FALSE(page.contains(QStringLiteral("坊っちゃん"))) << page.toStdString();
    // Two loans in the range, both to 佐藤花子 on 6/3, so two items and one borrower; 3003, lent on
    // 6/5, falls outside 6/3 to 6/4.
    EXPECT_TRUE(page.contains(QStringLiteral("件数　　2|利用者人数 1"))) << page.toStdString();
    EXPECT_EQ(ws->dm->RangeFromText, QStringLiteral("2024/06/03"));
    EXPECT_EQ(ws->dm->RangeToText, QStringLiteral("2024/06/04"));
    // A4 portrait size.
    EXPECT_EQ(printed.doc->pageSize(), QSizeF(210, 297));
}

TEST_F(DeskPrintouts, ReturnedListTakesTheReturnDateAndEmptyRangesCountNothing)
{
    auto desk = openDesk();
    // The returned-books tab swaps which list button is visible.
    desk->tabs()->setCurrentIndex(1);
    EXPECT_TRUE(desk->lentListButton()->isHidden());
    EXPECT_FALSE(desk->returnedListButton()->isHidden());

    Printed returned, nothingBack, reversed;
    // Three clicks queue six hooks, a date answer and a capture for each, used in the order given.
    dialogs->onExec(range(QDate(2024, 6, 5), QDate(2024, 6, 5))).onExec(capture(returned));
    dialogs->onExec(range(QDate(2024, 6, 3), QDate(2024, 6, 3))).onExec(capture(nothingBack));
    dialogs->onExec(range(QDate(2024, 6, 10), QDate(2024, 6, 1))).onExec(capture(reversed));
    for (int i = 0; i < 3; ++i) desk->ReturnedListClick();
    ASSERT_EQ(returned.pages.size(), 1);
    EXPECT_TRUE(returned.pages[0].startsWith(QStringLiteral("返却図書一覧表 |テスト小学校|返却期日 2024/06/05 ～ 2024/06/05|")));
    EXPECT_TRUE(returned.pages[0].contains(QStringLiteral("銀河鉄道の夜")));
    EXPECT_FALSE(returned.pages[0].contains(QStringLiteral("坊っちゃん")));   // lent that day, not back
    // Only 3002 came back on 6/5, so one item and one borrower.
    EXPECT_TRUE(returned.pages[0].contains(QStringLiteral("件数　　1|利用者人数 1")));
    // Books lent on 6/3 but none back that day; a reversed range is empty.
    for (const Printed* p : {&nothingBack, &reversed}) {
        ASSERT_EQ(p->pages.size(), 1);
        EXPECT_FALSE(p->pages[0].contains(QStringLiteral("走れメロス")));
        EXPECT_TRUE(p->pages[0].contains(QStringLiteral("件数　　0|利用者人数 0"))) << p->pages[0].toStdString();
    }
}

TEST_F(DeskPrintouts, CancelledDateDialogPrintsNothingButKeepsTheDates)
{
    auto desk = openDesk();
    // Cancel on the date dialog: no list is built, yet the dialog still wrote its dates into the
    // data module.
    dialogs->onExec(range(QDate(2024, 5, 1), QDate(2024, 5, 31), false));
    desk->LentListClick();
    // The one hook was used and no message appeared, so no preview was opened.
    EXPECT_EQ(dialogs->pending(), 0);
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_EQ(ws->dm->RangeFromText, QStringLiteral("2024/05/01"));
    EXPECT_EQ(ws->dm->RangeToText, QStringLiteral("2024/05/31"));
}

TEST_F(DeskPrintouts, ControlSheetCarriesTheFourCode39Words)
{
    auto desk = openDesk();
    Printed printed;
    dialogs->onExec(capture(printed));
    // This button prints the control-barcode sheet without a date dialog, so only the capture hook
    // is queued.
    desk->button6()->click();
    ASSERT_EQ(printed.pages.size(), 1);
    for (const char* text : {"画面切替(がめんきりかえ)", "貸出画面", "(かしだしがめん)", "返却画面", "(へんきゃくがめん)",
                             "貸出処理(かしだししょり)", "(かしだし)", "取消", "(とりけし)"})
        EXPECT_TRUE(printed.pages[0].contains(QString::fromUtf8(text))) << text;

    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("control.pdf"));
    // Exporting to PDF and probing it reads the barcodes back as drawn: four Code 39 symbols on
    // page 1, listed in the probe's order.
    ASSERT_TRUE(report::PdfExport::write(*printed.doc, pdf));
    EXPECT_EQ(probe::pageCount(pdf), 1);
    EXPECT_EQ(probe::barcodes(pdf, 1),
              (QStringList{QStringLiteral("CODE-39:ACTION"), QStringLiteral("CODE-39:CANCEL"),
                           QStringLiteral("CODE-39:LENDING"), QStringLiteral("CODE-39:RETURN")}));
}

class HoldersPrintouts : public DeskPrintouts {
protected:
    void SetUp() override
    {
        DeskPrintouts::SetUp();
        // Two holders of 3001, numbered 1 and 2; the second gets a memo.
        addReservation(3001, 1, QStringLiteral("100001"), QString(), QStringLiteral("2024-06-01 10:00:00"));
        addReservation(3001, 2, QStringLiteral("100002"), QString(), QStringLiteral("2024-06-02 11:30:00"));
        Sql::exec(db, QStringLiteral("UPDATE yoyaku SET Memo='電話済み' WHERE yoyaku_No=2"));
        window = std::make_unique<TFgyoumu1_W2>(*ws->dm, nullptr);
        window->setParams(3001, QString());
        window->setLendForm(false);
    }
    std::unique_ptr<TFgyoumu1_W2> window;
};

TEST_F(HoldersPrintouts, QueueListPrintsEveryHolderAndGoesBackToTheFirstRow)
{
    Printed printed;
    // showModal runs this hook in place of its loop, so every click below happens while the window
    // is open.
    dialogs->onExec([&](QDialog*) {
        EXPECT_TRUE(window->printTitleOn()->isChecked());
        // Row 1 is made current so the check below shows that printing moves the list back to the
        // first row.
        window->grid()->setCurrentIndex(window->grid()->model()->index(1, 0));
        dialogs->onExec(capture(printed));
        window->listPrintButton()->click();
        EXPECT_EQ(window->list()->RecNo(), 0);
        return int(QDialog::Rejected);
    });
    window->showModal();
    ASSERT_EQ(printed.pages.size(), 1);
    EXPECT_TRUE(printed.pages[0].startsWith(QStringLiteral("図書の予約者一覧|走れメロス|予約日時||氏　　名|メ　　モ|"
                                                           "2024/06/01 10:00|10101|山田太郎||2024/06/02 11:30|10102|"
                                                           "佐藤花子|電話済み|1")))
        << printed.pages[0].toStdString();
}

TEST_F(HoldersPrintouts, GridShowsTimeUserNumberNameAndMemo)
{
    QStringList titles, second;
    dialogs->onExec([&](QDialog*) {
        const QAbstractItemModel* model = window->grid()->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            titles << model->headerData(c, Qt::Horizontal).toString();
            second << model->index(1, c).data().toString();
        }
        return int(QDialog::Rejected);
    });
    window->showModal();
    EXPECT_EQ(titles, (QStringList{"予約日時", "利用者番号", "氏名", "メモ"}));
    // The time cell is checked by its date prefix alone; the other three cells must match exactly.
    EXPECT_EQ(second.mid(1), (QStringList{"10102", "佐藤花子", "電話済み"}));
    EXPECT_TRUE(second.value(0).startsWith(QStringLiteral("2024/06/02"))) << second.value(0).toStdString();
}

TEST_F(HoldersPrintouts, PickUpNoticeIsTheRowUnderTheCursorTwice)
{
    Printed withTitle, withoutTitle;
    dialogs->onExec([&](QDialog*) {
        // The notice takes the current row, 佐藤花子's, not the first.
        window->grid()->setCurrentIndex(window->grid()->model()->index(1, 0));
        dialogs->onExec(capture(withTitle));
        window->noticePrintButton()->click();
        // With the title option off, the first copy's book title is left out; the second copy
        // keeps it, as the expected pages show.
        window->printTitleOff()->setChecked(true);
        dialogs->onExec(capture(withoutTitle));
        window->noticePrintButton()->click();
        return int(QDialog::Rejected);
    });
    window->showModal();
    ASSERT_EQ(withTitle.pages.size(), 1);
    const QString notice = QStringLiteral("予約図書の連絡|予約図書の貸出が可能になりましたので連絡します。|予約者|"
                                          "10102　佐藤花子|予約日時|2024/06/02 11:30|書　　名|");
    EXPECT_EQ(withTitle.pages[0], notice + QStringLiteral("走れメロス|") + notice + QStringLiteral("走れメロス"));
    EXPECT_EQ(withoutTitle.pages[0], notice + notice + QStringLiteral("走れメロス"));
}

TEST_F(DeskPrintouts, NameSearchFillsTheBorrowerOrEmptiesTheFields)
{
    auto desk = openDesk();
    dialogs->onExec([&](QDialog* d) {
        auto* search = qobject_cast<TName_Search*>(d);
        EXPECT_NE(search, nullptr);
        if (!search) return int(QDialog::Rejected);
        search->Edit1()->setText(QStringLiteral("佐藤"));
        // Edit1Enter searches for "佐藤", and accepting then copies the one match's number, user
        // number and name into the desk.
        search->Edit1Enter();
        return int(QDialog::Accepted);
    });
    desk->button7()->click();
    EXPECT_EQ(desk->edit3()->text(), QStringLiteral("100002"));
    EXPECT_EQ(desk->edit1()->text(), QStringLiteral("10102"));
    EXPECT_EQ(desk->edit6()->text(), QStringLiteral("佐藤花子"));

    // A rejected search empties all three fields rather than keeping the last borrower.
    dialogs->onExec([](QDialog*) { return int(QDialog::Rejected); });
    desk->button7()->click();
    for (QLineEdit* e : {desk->edit3(), desk->edit1(), desk->edit6()}) EXPECT_TRUE(e->text().isEmpty());
}

} // namespace
