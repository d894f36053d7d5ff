/*
 * Tests for the book search window TFkensaku against a test database seeded with six books and a
 * school name. Each test drives the window through its edit boxes, radio-group handler and button
 * handlers, then checks the result book numbers read from Query1, the grid cells and the messages
 * recorded by dialogs. SetUp seeds the data before building the window, and TearDown destroys the
 * window before the base fixture tears down. Searches started by Return go through the box's own
 * key handling; the others call SearchRunClick directly.
 */
#include "circulation/U_Fkensaku.h"

#include "SearchDb.h"
#include "app/FeatureWindows.h"
#include "circulation/U_Fyoyaku.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/report/Report.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace searchtest;

namespace {

// Fixture giving every test a fresh window over the same books: 1 and 2 share a title and ISBN, 12
// is the only one with a link, and 15 carries the two trailing flags that later tests read as
// discarded and not for loan.
class FkensakuTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // The list report test expects this school name to be printed on the page.
        dm().setHeadValue(QStringLiteral("meisyou"), QStringLiteral("テスト小学校"));
        addBooks({
            {1, QStringLiteral("ずかん"), QStringLiteral("海の生きもの"), {}, QStringLiteral("山田 太郎"), {},
             QStringLiteral("海山書房"), QStringLiteral("9784000000019"), QStringLiteral("ｳﾐﾉｲｷﾓﾉ"),
             QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("くじらといるか")},
            {2, {}, QStringLiteral("海の生きもの"), {}, QStringLiteral("山田 太郎"), {}, QStringLiteral("海山書房"),
             QStringLiteral("9784000000019"), QStringLiteral("ｳﾐﾉｲｷﾓﾉ"), QStringLiteral("ﾔﾏﾀﾞ")},
            {12, {}, QStringLiteral("山の四季"), {}, QStringLiteral("川口 花"), {}, QStringLiteral("森出版"),
             QStringLiteral("9784123456784"), QStringLiteral("ﾔﾏﾉｼｷ"), QStringLiteral("ｶﾜｸﾞﾁ"), {}, 0, 0,
             QStringLiteral("https://books.example/12")},
            {13, {}, QStringLiteral("100%わかる算数"), {}, QStringLiteral("O'Brien"), {}, QStringLiteral("森出版"),
             QString(), QStringLiteral("ｻﾝｽｳ")},
            {14, {}, QStringLiteral("1000のなぞ"), {}, QStringLiteral("川口 花"), {}, QStringLiteral("海山書房"),
             QString()},
            {15, {}, QStringLiteral("古い海図"), {}, QStringLiteral("山田 太郎"), {}, QStringLiteral("森出版"), QString(),
             {}, {}, {}, 1, 1},
        });
        // The window is created only after the books exist, so each test starts from this data.
        window = std::make_unique<TFkensaku>(dm());
    }
    void TearDown() override
    {
        // The window was built on dm(), so it is released before the base fixture tears down.
        window.reset();
        SearchTest::TearDown();
    }
    // Pressing Return in the box is what runs the search here, so this follows the keyboard path
    // rather than SearchRunClick.
    void type(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Book numbers of the result in its order.
    QList<qint64> hits()
    {
        QList<qint64> ids;
        TDataSet& q = *window->Query1();
        // A query that never ran yields an empty list, which lets tests tell "no search" from an
        // earlier result.
        if (!q.Active()) return ids;
        for (q.First(); !q.Eof(); q.Next()) ids << q.value(QStringLiteral("BOOK_ID")).toLongLong();
        // The cursor is put back on the first row, so a test reading the current record after
        // hits() sees row 0.
        q.First();
        return ids;
    }

    std::unique_ptr<TFkensaku> window;
};

using Ids = QList<qint64>;

TEST_F(FkensakuTest, FreeWordsUseTheFirstTwoWords)
{
    const struct {
        const char* typed;
        Ids expected;
    } cases[] = {
        {"海\u3000山田", {1, 2, 15}},     // a full-width space separates words
        {"海  森出版", {1, 2, 15}},        // two blanks: the second word is empty, the third ignored
        {"海 山田 ずかん", {1, 2, 15}},     // three words: the third is ignored
        {"くじら", {1}},                    // description
        {"ｶﾜｸﾞﾁ", {12}},                    // author reading
        {"100%", {13, 14}},                 // a typed % is a wildcard, as in the "%…%" pattern
        {"山_四季", {12}},                  // and so is a typed _
        {"O'Brien", {13}},                  // an apostrophe is just typed text
        {"o'brien", {13}},                  // ASCII letters ignore case
    };
    for (const auto& c : cases) {
        type(window->Edit1(), QString::fromUtf8(c.typed));
        EXPECT_EQ(hits(), c.expected) << c.typed;
    }
    // After the last case only book 13 is found, so the footer shows the hit count "1" and
    // reserving is possible.
    EXPECT_FALSE(dialogs->failed());
    EXPECT_EQ(dialogs->count(), 0);
    EXPECT_TRUE(window->reserveButton()->isEnabled());
    EXPECT_EQ(window->footer()->text(), QStringLiteral("1"));
}

TEST_F(FkensakuTest, SpacesOnlyRunNoSearchAndNoHitIsReported)
{
    // Half- and full-width blanks alone leave the query inactive and show nothing; a real miss
    // below shows the message and disables reserve, print and Excel.
    type(window->Edit1(), QStringLiteral("  \u3000"));
    EXPECT_FALSE(window->Query1()->Active());
    EXPECT_EQ(dialogs->count(), 0);

    type(window->Edit1(), QStringLiteral("ありえない題名"));
    EXPECT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("検索の結果、該当する図書はありません。\r\n\n検索方法などを変えてみてください。")});
    EXPECT_FALSE(window->reserveButton()->isEnabled());
    EXPECT_FALSE(window->printButton()->isEnabled());
    EXPECT_FALSE(window->excelButton()->isEnabled());
}

TEST_F(FkensakuTest, ReadingSearchByTitleAuthorOrBoth)
{
    window->RadioGroup1Click(TFkensaku::Reading);
    type(window->Edit2(), QStringLiteral("ｲｷﾓﾉ"));
    EXPECT_EQ(hits(), (Ids{1, 2}));
    // Clearing the title box makes the next search use the author reading alone: ｶﾜ matches only
    // book 12's ｶﾜｸﾞﾁ.
    window->Edit2()->clear();
    type(window->Edit3(), QStringLiteral("ｶﾜ"));
    EXPECT_EQ(hits(), (Ids{12}));
    // Both boxes: the empty title box matches only books that have a title reading.
    type(window->Edit3(), QStringLiteral("ｶﾜｸﾞﾁ"));
    // The title reading is set without Return, so the Return on the author box searches with both:
    // book 12 (ﾔﾏﾉｼｷ, ｶﾜｸﾞﾁ) matches, while books 1 and 2 fail on ｳﾐﾉｲｷﾓﾉ.
    window->Edit2()->setText(QStringLiteral("ﾔﾏ"));
    QTest::keyClick(window->Edit3(), Qt::Key_Return);
    EXPECT_EQ(hits(), (Ids{12}));
}

TEST_F(FkensakuTest, BookNumberFromLabelOrBarcode)
{
    window->RadioGroup1Click(TFkensaku::BookNumber);
    const struct {
        const char* typed;
        Ids expected;
    } cases[] = {
        {"0000012", {12}},
        {"1920000000013", {13}},   // the last nine digits
        {"No. 14", {14}},
    };
    for (const auto& c : cases) {
        type(window->Edit4(), QString::fromLatin1(c.typed));
        EXPECT_EQ(hits(), c.expected) << c.typed;
    }
    // No digit: nothing is searched.
    type(window->Edit4(), QStringLiteral("abc"));
    // With no digit the previous result, book 14, stays and no message appears.
    EXPECT_EQ(hits(), (Ids{14}));
    EXPECT_EQ(dialogs->count(), 0);
}

TEST_F(FkensakuTest, IsbnIsCompletedOrRefused)
{
    window->RadioGroup1Click(TFkensaku::IsbnCode);
    const struct {
        const char* typed;
        Ids expected;     // empty: refused
    } cases[] = {
        {"4-12-345678-X", {12}},      // ISBN-10: nine digits remain, completed to 978...
        {"978-4-12-345678-4", {12}},
        {"9794123456784", {}},
        {"1234123456784", {}},
        {"12345", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        dialogs->clearShown();
        type(window->Edit5(), QString::fromLatin1(c.typed));
        if (c.expected.isEmpty()) {
            EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("ISBNコードが不正です。")}) << c.typed;
            // The first case left book 12 listed, and a refused ISBN does not touch the result.
            EXPECT_EQ(hits(), (Ids{12})) << "the list stays as it was";
        } else {
            EXPECT_EQ(hits(), c.expected) << c.typed;
            EXPECT_EQ(dialogs->count(), 0) << c.typed;
        }
    }
    // Stored 12 characters long: the typed ISBN loses its check digit before the look-up.
    Sql::exec(db, QStringLiteral("UPDATE Book SET ISBN='978412345678' WHERE BOOK_ID=12"));
    // With IsbnLength 12 the typed code is cut to 978412345678 to match the stored value.
    dm().IsbnLength = 12;
    for (const char* typed : {"4-12-345678-X", "9784123456784"}) {
        // Closing the query first means a listed book 12 can only come from this search, not the
        // previous one.
        window->Query1()->Close();
        type(window->Edit5(), QString::fromLatin1(typed));
        EXPECT_EQ(hits(), (Ids{12})) << typed;
    }
}

TEST_F(FkensakuTest, PublisherTitleAuthorSearch)
{
    window->RadioGroup1Click(TFkensaku::PublisherTitleAuthor);
    window->Edit8()->setText(QStringLiteral("森出版"));
    window->SearchRunClick();
    EXPECT_EQ(hits(), (Ids{12, 13, 15}));

    // Missing title and author parts (NULL series name, subtitle, second
    // author) count as empty: those books are found.
    window->Edit8()->clear();
    // "海の" finds books 1 and 2 but not 15, whose title 古い海図 contains 海 without の.
    window->Edit6()->setText(QStringLiteral("海の"));
    window->SearchRunClick();
    EXPECT_EQ(hits(), (Ids{1, 2}));
    window->Edit7()->setText(QStringLiteral("山田"));
    window->SearchRunClick();
    EXPECT_EQ(hits(), (Ids{1, 2}));
    window->Edit6()->clear();
    window->SearchRunClick();
    EXPECT_EQ(hits(), (Ids{1, 2, 15}));
    window->Edit7()->clear();
    // Unlike the free-word search, a publisher, title or author search gives no message, and Excel
    // stays enabled even for an empty list.
    EXPECT_EQ(dialogs->count(), 0) << "this kind shows no message, also for an empty list";

    // Typed % and _ are wildcards in every box of this kind.
    const struct {
        QLineEdit* box;
        const char* typed;
        Ids expected;
    } wildcards[] = {
        {window->Edit6(), "海%もの", {1, 2}},
        {window->Edit7(), "川口_花", {12, 14}},
        {window->Edit8(), "_出版", {12, 13, 15}},
    };
    for (const auto& w : wildcards) {
        w.box->setText(QString::fromUtf8(w.typed));
        window->SearchRunClick();
        EXPECT_EQ(hits(), w.expected) << w.typed;
        w.box->clear();
    }

    window->Edit6()->setText(QStringLiteral("ない本"));
    window->SearchRunClick();
    EXPECT_EQ(hits(), Ids{});
    EXPECT_EQ(dialogs->count(), 0);
    EXPECT_TRUE(window->excelButton()->isEnabled());
}

TEST_F(FkensakuTest, LoanReservationAndFlagsAreShown)
{
    // Book 1 is on loan with kashiFlg '1'; book 2's loan with kashiFlg '0' counts as returned and
    // shows no dates.
    Sql::exec(db, QStringLiteral("UPDATE Book SET kashidashiF=1 WHERE BOOK_ID=1"));
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakuyotei)"
                                 " VALUES (1,'240001','1','2024-06-03','2024-06-17'),"
                                 " (2,'240001','0','2024-05-01','2024-05-15')"));
    type(window->Edit1(), QStringLiteral("海"));
    ASSERT_EQ(hits(), (Ids{1, 2, 15}));
    const auto cell = [this](int row, int column) {
        return window->DBGrid1()->model()->index(row, column).data().toString();
    };
    const QStringList titles = {"図書番号", "保管場所", "ラベル", "シリーズ名", "書　　名", "著作者1", "貸出", "予約",
                                "貸出日", "返却予定日", "廃棄", "禁帯", "出版社", "出版年", "ISBN"};
    for (int c = 0; c < titles.size(); ++c)
        EXPECT_EQ(window->DBGrid1()->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
    EXPECT_EQ(window->DBGrid1()->model()->columnCount(), titles.size());
    EXPECT_EQ(cell(0, 6), QStringLiteral("貸出中"));
    // Stored dates such as 2024-06-03 are shown with slashes.
    EXPECT_EQ(cell(0, 8), QStringLiteral("2024/06/03"));
    EXPECT_EQ(cell(0, 9), QStringLiteral("2024/06/17"));
    EXPECT_EQ(cell(1, 6), QString());
    EXPECT_EQ(cell(1, 8), QString()) << "a returned loan is not shown";
    // Row 2 is book 15, whose discard and not-for-loan flags are shown as 〇.
    EXPECT_EQ(cell(2, 10), QStringLiteral("〇"));
    EXPECT_EQ(cell(2, 11), QStringLiteral("〇"));
    // The registration number is the book number padded to seven digits: 1 gives 0000001.
    EXPECT_EQ(window->Query1()->text(QStringLiteral("登録番号")), QStringLiteral("0000001"));
    EXPECT_EQ(window->footer()->text(), QStringLiteral("3"));
}

TEST_F(FkensakuTest, DiscardedBookNotForLoanIsNotReserved)
{
    window->RadioGroup1Click(TFkensaku::BookNumber);
    type(window->Edit4(), QStringLiteral("15"));
    window->ReserveClick();
    // Both refusals are reported, the discard message first.
    EXPECT_EQ(dialogs->texts(), (QStringList{QStringLiteral("この図書は廃棄されているため、予約できません。"),
                                             QStringLiteral("この図書は貸出禁止図書のため、予約できません。")}));
    EXPECT_EQ(dialogs->pending(), 0);
}

TEST_F(FkensakuTest, ReservationThroughTheWindowShowsOnEveryCopy)
{
    addBorrower(QStringLiteral("240001"), QStringLiteral("10101"), QStringLiteral("青木 一郎"));
    type(window->Edit1(), QStringLiteral("海の生きもの"));
    ASSERT_EQ(hits(), (Ids{1, 2}));
    // Row 1 is book 2, so the reservation dialog opens with number 2 and the shared title and
    // ISBN.
    window->Query1()->MoveTo(1);
    bool shown = false;
    // The handler stands in for the modal run: it enters borrower 10101, presses Return and closes
    // the dialog. The completion message is still expected even though the handler returns
    // Rejected.
    dialogs->onExec([&](QDialog* d) {
        auto* w = static_cast<TFyoyaku*>(d);
        w->show();
        shown = true;
        EXPECT_EQ(w->Edit1()->text(), QStringLiteral("2"));
        EXPECT_EQ(w->Edit2()->text(), QStringLiteral("海の生きもの"));
        EXPECT_EQ(w->Edit3()->text(), QStringLiteral("9784000000019"));
        QTest::keyClicks(w->Edit4(), QStringLiteral("10101"));
        QTest::keyClick(w->Edit4(), Qt::Key_Return);
        w->close();
        return int(QDialog::Rejected);
    });
    window->ReserveClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(dialogs->last().text, QStringLiteral("予約が完了しました。"));
    // The reservation table is left closed after the reservation.
    EXPECT_FALSE(dm().YOYAKU->Active());
    ASSERT_EQ(hits(), (Ids{1, 2})) << "the same search runs again";
    // Both copies, which share title and ISBN, now show 予約あり after the search reruns.
    EXPECT_EQ(window->DBGrid1()->model()->index(0, 7).data().toString(), QStringLiteral("予約あり"));
    EXPECT_EQ(window->DBGrid1()->model()->index(1, 7).data().toString(), QStringLiteral("予約あり"));
}

TEST_F(FkensakuTest, TitleClicksCycleAscendingDescendingRestored)
{
    window->RadioGroup1Click(TFkensaku::PublisherTitleAuthor);
    window->Edit8()->setText(QStringLiteral("森出版"));
    window->SearchRunClick();
    ASSERT_EQ(hits(), (Ids{12, 13, 15}));
    const int titleColumn = 4;   // 書　　名
    window->DBGrid1TitleClick(titleColumn);
    // Ascending by title puts 100%わかる算数 (13), then 古い海図 (15), then 山の四季 (12); the third click
    // restores the search order.
    EXPECT_EQ(hits(), (Ids{13, 15, 12}));
    window->DBGrid1TitleClick(titleColumn);
    EXPECT_EQ(hits(), (Ids{12, 15, 13}));
    window->DBGrid1TitleClick(titleColumn);
    EXPECT_EQ(hits(), (Ids{12, 13, 15}));
    // Another column starts its own cycle; the order stays for the next search.
    window->DBGrid1TitleClick(0);
    window->DBGrid1TitleClick(0);
    // Two clicks on the book-number column sort descending, 15, 13, 12, and a new search keeps
    // that order.
    EXPECT_EQ(hits(), (Ids{15, 13, 12}));
    window->SearchRunClick();
    EXPECT_EQ(hits(), (Ids{15, 13, 12}));
}

TEST_F(FkensakuTest, FlagColumnsSortByTheirFlags)
{
    Sql::exec(db, QStringLiteral("UPDATE Book SET kashidashiF=1 WHERE BOOK_ID=2"));
    Sql::exec(db, QStringLiteral("UPDATE Book SET yoyakuF=1 WHERE BOOK_ID=1"));
    // Clearing book 15's flags elsewhere leaves it as the only book with discard and not-for-loan
    // set.
    Sql::exec(db, QStringLiteral("UPDATE Book SET kintaiF=0, haikiF=0 WHERE BOOK_ID<>15"));
    type(window->Edit1(), QStringLiteral("海"));
    ASSERT_EQ(hits(), (Ids{1, 2, 15}));
    QHeaderView* header = window->DBGrid1()->horizontalHeader();
    // The header's click signal is emitted directly, testing the path from the grid header to the
    // sort.
    const auto clickTitle = [header](int column) { emit header->sectionClicked(column); };
    // Column (貸出, 予約, 廃棄, 禁帯) and the one book whose flag is set.
    const struct {
        int column;
        qint64 flagged;
    } cases[] = {{6, 2}, {7, 1}, {10, 15}, {11, 15}};
    for (const auto& c : cases) {
        clickTitle(c.column);
        EXPECT_EQ(hits().last(), c.flagged) << c.column << " ascending";
        clickTitle(c.column);
        EXPECT_EQ(hits().first(), c.flagged) << c.column << " descending";
        clickTitle(c.column);
        EXPECT_EQ(hits(), (Ids{1, 2, 15})) << c.column << " restored";
    }
    EXPECT_FALSE(dialogs->failed());
}

TEST_F(FkensakuTest, ListReportPrintsTheHits)
{
    type(window->Edit1(), QStringLiteral("海の生きもの"));
    report::Report r;
    window->buildListReport(r);
    // Only the first page is read; "1 of 1" shows all three hits fit on one page.
    const QStringList texts = r.prepare()->texts(0);
    for (const char* expected : {"検索図書の一覧表", "テスト小学校", "登録番号\n\n登録日", "0000001", "ずかん",
                                 "海の生きもの", "山田 太郎", "1 of 1"})
        EXPECT_TRUE(texts.join(u'|').contains(QString::fromUtf8(expected))) << expected << texts.join(u'|').toStdString();
}

TEST_F(FkensakuTest, RakutenButtonFollowsTheCurrentRow)
{
    // The window must be shown, since isVisible is false for a child of a hidden window.
    window->show();
    type(window->Edit1(), QStringLiteral("山"));
    ASSERT_EQ(hits(), (Ids{1, 2, 12, 15}));
    EXPECT_FALSE(window->rakutenButton()->isVisible());
    // Row 2 of 1, 2, 12, 15 is book 12, the only book with a link; row 0, book 1, has none, so the
    // button was hidden.
    window->Query1()->MoveTo(2);
    EXPECT_TRUE(window->rakutenButton()->isVisible());
}

TEST_F(FkensakuTest, OpensFromTheMainMenuButton)
{
    // The factory is found by the spaced menu label, while the window title has no spaces.
    auto factory = FeatureWindows::find(QStringLiteral("図 書 検 索"));
    ASSERT_TRUE(factory);
    std::unique_ptr<QDialog> w(factory(dm(), nullptr));
    EXPECT_NE(dynamic_cast<TFkensaku*>(w.get()), nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("図書検索"));
}

} // namespace
