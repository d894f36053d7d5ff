/*
 * Tests two windows that search the NDL service through a local HTTP fixture.
 * TBook_Marc_Search_NDL searches by title, author and publisher, then writes a chosen hit into
 * book 1 or into a staged Book2 row. TNDL_Search is opened from the feature list for browsing. A
 * search requests /api/opensearch and lists the hits. Taking a hit shows kAsk, downloads the
 * record from /api/oaipmh and replaces the bibliographic columns. The tests cover the request
 * query, headings, replaced values, refusals and failures that must leave the book unchanged,
 * stopping a slow service from its progress dialog, and Enter focus order.
 */
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_NDL_Search.h"

#include "app/FeatureWindows.h"
#include "catalogue/U_FBOOK.h"
#include "data/LookupFixture.h"
#include "platform/DataSetModel.h"
#include "platform/Shell.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

// The question shown before a take. Tests compare the whole list of shown messages against it, so
// any extra prompt fails them.
const QString kAsk = QStringLiteral("この処理を実行すると、現在のデータは変更されます。");

class NdlWindowTest : public lookuptest::LookupTest {
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        // A book with data the taken hit must replace, not merely complete.
        Sql::exec(db(), QStringLiteral("UPDATE Book SET syomei2='古い書名', NDC_ID=300, yobi1_ID=3, seikyu='300-ア-',"
                                       " biko='旧備考', kakaku=100, ISBN='9784000000000' WHERE BOOK_ID=1"));
        // openBook comes after the update, so the open book row carries the old values. The
        // default replies are a one-hit search and that hit's record; tests serve other replies to
        // change the outcome.
        openBook(1);
        serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
        serve(QStringLiteral("/api/oaipmh"), QStringLiteral("ndl_record.xml"));
    }

    // The window after a title search for "こころ" aimed at the book row.
    std::unique_ptr<TBook_Marc_Search_NDL> searched(const QString& target = QStringLiteral("Book"),
                                                    const QString& staged = {})
    {
        auto w = std::make_unique<TBook_Marc_Search_NDL>(dm());
        // Edit1 names the target table and Edit2 the staged row's id. Both are set before
        // FormActivate.
        w->Edit1->setText(target);
        w->Edit2->setText(staged);
        w->FormActivate();
        w->titleEdit()->setText(QStringLiteral("こころ"));
        w->Button1Click();
        return w;
    }

    // Collects each column's horizontal header caption, left to right.
    QStringList headings(QTableView* grid)
    {
        QStringList out;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            out << grid->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
};

TEST_F(NdlWindowTest, SearchListsTheHitsUnderTheirHeadings)
{
    auto w = searched();
    EXPECT_EQ(w->limitLabel()->text(), QStringLiteral("最大抽出件数100件まで"));
    EXPECT_TRUE(w->searchButton()->isEnabled());
    ASSERT_EQ(server.requestCount(), 1);
    // The title is sent percent-encoded, together with cnt=100, the same limit the label shows.
    EXPECT_EQ(server.requests()[0].query, QStringLiteral("&title=%E3%81%93%E3%81%93%E3%82%8D&cnt=100"));
    EXPECT_EQ(headings(w->grid()),
              (QStringList{QStringLiteral("書名"), QStringLiteral("著者名"), QStringLiteral("出版社"),
                           QStringLiteral("ISBN"), QStringLiteral("URL")}));
    ASSERT_EQ(w->grid()->model()->rowCount(), 1);
    EXPECT_EQ(w->grid()->model()->index(0, 0).data().toString(), QStringLiteral("こころ : 改版"));
    // The URL column holds the record id exactly as the search gave it.
    EXPECT_EQ(w->grid()->model()->index(0, 4).data().toString(), QStringLiteral("R100000002-I000001234567"));
}

TEST_F(NdlWindowTest, TakingAHitReplacesTheBibliographicColumnsOfTheBook)
{
    auto w = searched();
    // Yes answers kAsk, so the take goes on to fetch the record.
    dialogs.answer(Dialogs::Answer::Yes);
    w->DataGetClick();

    EXPECT_EQ(dialogs.texts(), QStringList{kAsk});
    EXPECT_EQ(w->result(), QDialog::Accepted);
    // Each value is compared as the stored text, including the trailing space in syomei2.
    const std::pair<const char*, QString> expected[] = {
        {"syomei2", QStringLiteral("こころ ")},  {"syomei3", QStringLiteral("改版 上")},
        {"NDC_ID", QStringLiteral("910")},      {"yobi1_ID", QStringLiteral("9")},
        {"seikyu", QStringLiteral("913-ナ-")},  {"biko", QStringLiteral("913.6")},
        {"kakaku", QStringLiteral("700")},      {"ISBN", QStringLiteral("9784101010014")},
        {"syuppansya", QStringLiteral("新潮社")},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored(QLatin1String(column)).toString(), value) << column;
}

TEST_F(NdlWindowTest, NoToTheQuestionOrAFailedTakeKeepsTheBook)
{
    // No: nothing fetched. A hit without a title element: the message. A
    // record that cannot be downloaded: silence. The row keeps its data.
    struct Case {
        const char* name;
        Dialogs::Answer answer;
        const char* searchFile;
        bool recordServed;
        QStringList texts;
    } cases[] = {
        {"no", Dialogs::Answer::No, "ndl_isbn_hit.xml", true, {kAsk}},
        {"untitled", Dialogs::Answer::Yes, "ndl_title_search.xml", true,
         {kAsk, QStringLiteral("図書の引当が出来ませんでした。")}},
        {"record down", Dialogs::Answer::Yes, "ndl_isbn_hit.xml", false, {kAsk}},
    };
    for (const Case& c : cases) {
        serve(QStringLiteral("/api/opensearch"), QLatin1String(c.searchFile));
        // When recordServed is false, the record endpoint answers 500 with an empty body.
        server.serve(QStringLiteral("/api/oaipmh"), c.recordServed ? 200 : 500, "application/xml",
                     c.recordServed ? answer(QStringLiteral("ndl_record.xml")) : QByteArray());
        auto w = searched();
        dialogs.clearShown();
        dialogs.answer(c.answer);
        w->DataGetClick();
        EXPECT_EQ(dialogs.texts(), c.texts) << c.name;
        EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("古い書名")) << c.name;
        EXPECT_EQ(stored(QStringLiteral("biko")).toString(), QStringLiteral("旧備考")) << c.name;
        // Both the stored row and the open dataset must keep the old title, so the failed take
        // left no unposted change behind.
        EXPECT_EQ(dm().BOOK->text(QStringLiteral("syomei2")), QStringLiteral("古い書名")) << c.name;
    }
}

TEST_F(NdlWindowTest, AFailedTakeKeepsTheEditsMadeBeforeIt)
{
    server.serve(QStringLiteral("/api/oaipmh"), 500, "application/xml", QByteArray());
    TDataSet& book = *dm().BOOK;
    // The book is put in Edit with two changes before the search, so the take starts from an
    // unposted row.
    book.Edit();
    book.setValue(QStringLiteral("syomei2"), QStringLiteral("打ち直した書名"));
    book.setValue(QStringLiteral("HKN_ID"), 2);
    auto w = searched();
    dialogs.answer(Dialogs::Answer::Yes);
    w->DataGetClick();
    // The emptied columns are back as they were, the other edit is still pending.
    ASSERT_EQ(book.state(), TDataSet::State::Edit);
    EXPECT_EQ(book.text(QStringLiteral("syomei2")), QStringLiteral("打ち直した書名"));
    EXPECT_EQ(book.text(QStringLiteral("biko")), QStringLiteral("旧備考"));
    EXPECT_EQ(book.text(QStringLiteral("HKN_ID")), QStringLiteral("2"));
    // Posting after the failure stores the edits made before the take, while kakaku keeps the 100
    // set in SetUp.
    book.Post();
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("打ち直した書名"));
    EXPECT_EQ(stored(QStringLiteral("HKN_ID")).toInt(), 2);
    EXPECT_EQ(stored(QStringLiteral("kakaku")).toInt(), 100);
}

TEST_F(NdlWindowTest, TakingIntoAStagedRowChangesOnlyThatRow)
{
    // Three staged rows. Only row 2, named by the staged id passed to searched(), may change.
    Sql::runScript(db(), QStringLiteral("DELETE FROM Book2;"
                                        "INSERT INTO Book2 (BOOK2_ID, syomei2, biko) VALUES (1, '一', 'a');"
                                        "INSERT INTO Book2 (BOOK2_ID, syomei2, biko) VALUES (2, '二', 'b');"
                                        "INSERT INTO Book2 (BOOK2_ID, syomei2, biko) VALUES (3, '三', 'c');"));
    dm().Book2->Open();
    auto w = searched(QStringLiteral("Book2"), QStringLiteral("2"));
    dialogs.answer(Dialogs::Answer::Yes);
    w->DataGetClick();

    EXPECT_EQ(stored(QStringLiteral("syomei2"), 2, QStringLiteral("Book2")).toString(), QStringLiteral("こころ "));
    EXPECT_EQ(stored(QStringLiteral("biko"), 2, QStringLiteral("Book2")).toString(), QStringLiteral("913.6"));
    EXPECT_EQ(stored(QStringLiteral("ISBN2"), 2, QStringLiteral("Book2")).toString(), QStringLiteral("9784101010014"));
    // Rows 1 and 3 keep their one-character titles.
    for (qint64 other : {1, 3})
        EXPECT_EQ(stored(QStringLiteral("syomei2"), other, QStringLiteral("Book2")).toString().size(), 1) << other;
    // Book2 must end with no filter and with all three rows.
    EXPECT_TRUE(dm().Book2->filter().isEmpty());
    EXPECT_EQ(dm().Book2->RecordCount(), 3);
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("古い書名"));   // the book is untouched
}

// A service that trickles its answer held the title search and the take
// with no way out: the window's "中止" stops either, and the book keeps its data.
TEST_F(NdlWindowTest, TheStopWindowEndsASearchOrATakeThatWaitsOnTheService)
{
    // The reply sends "<" and then keeps dripping every 50 ms without end, so only a cancel can
    // finish the request.
    FixtureHttpServer::Reply slow{200, "application/xml", "<", {}};
    slow.dripMs = 50;
    slow.endless = true;
    QStringList buttons;
    QTimer press;
    // Every 20 ms the timer looks for a visible progress dialog, records its button captions and
    // cancels it. The timer fires while the blocking call is still waiting, so the cancel lands
    // inside that call.
    QObject::connect(&press, &QTimer::timeout, [&buttons] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) {
                for (const QPushButton* b : progress->findChildren<QPushButton*>()) buttons << b->text();
                progress->cancel();
            }
    });

    // The search: stopped, the list stays as the search left it, the button usable again.
    auto w = searched();
    // The slow reply is served only after the first search, so only the second Button1Click meets
    // it.
    server.serve(QStringLiteral("/api/opensearch"), slow);
    server.clearRequests();
    press.start(20);
    w->Button1Click();
    press.stop();
    // Exactly one request: the stop did not lead to a retry.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(w->grid()->model()->rowCount(), 0);
    EXPECT_TRUE(w->searchButton()->isEnabled());
    EXPECT_TRUE(buttons.contains(QStringLiteral("中止"))) << buttons.join(u'|').toStdString();

    // The take: the record's download stopped, the book as it was.
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    w = searched();
    server.serve(QStringLiteral("/api/oaipmh"), slow);
    buttons.clear();
    dialogs.clearShown();
    dialogs.answer(Dialogs::Answer::Yes);
    press.start(20);
    w->DataGetClick();
    press.stop();
    EXPECT_TRUE(buttons.contains(QStringLiteral("中止"))) << buttons.join(u'|').toStdString();
    // Only the question was shown, so a stop produces no failure message.
    EXPECT_EQ(dialogs.texts(), QStringList{kAsk});
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("古い書名"));
    EXPECT_EQ(stored(QStringLiteral("biko")).toString(), QStringLiteral("旧備考"));
    // The dataset is back in Browse and not left in Edit by the stopped take.
    EXPECT_EQ(dm().BOOK->state(), TDataSet::State::Browse);
    EXPECT_EQ(dm().BOOK->text(QStringLiteral("syomei2")), QStringLiteral("古い書名"));
}

TEST_F(NdlWindowTest, OpeningWithoutAHitListCreatesAnEmptyOne)
{
    // Drops the hit table wk, or finds it already absent, so FormActivate must create it.
    ASSERT_TRUE(dm().DropTable(QStringLiteral("wk")) || !Sql::tableExists(dm().hmDb(), QStringLiteral("wk")));
    TBook_Marc_Search_NDL w(dm());
    w.FormActivate();
    EXPECT_TRUE(Sql::tableExists(dm().hmDb(), QStringLiteral("wk")));
    EXPECT_EQ(w.grid()->model()->rowCount(), 0);
    w.DataGetClick();   // nothing to take: no question
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(NdlWindowTest, EnterCyclesTitleAuthorPublisher)
{
    TBook_Marc_Search_NDL w(dm());
    w.show();
    // The window must be active so the key clicks reach the focused line edit.
    QApplication::setActiveWindow(&w);
    w.titleEdit()->setFocus();
    // Return moves focus from title to author to publisher, and from publisher back to title.
    QLineEdit* order[] = {w.authorEdit(), w.publisherEdit(), w.titleEdit()};
    for (QLineEdit* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(NdlWindowTest, BrowsingWindowEmptiesTheListOpensRecordPagesAndExports)
{
    // Leaves a filled hit list behind, which the browse window's FormActivate must empty.
    dm().NDLN2(QStringLiteral("こころ"), QString(), QString());   // an earlier search's list
    const FeatureWindows::Factory factory = FeatureWindows::find(QStringLiteral("国会図書館検索"));
    ASSERT_TRUE(factory);
    std::unique_ptr<QDialog> made(factory(dm(), nullptr));
    auto* w = qobject_cast<TNDL_Search*>(made.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->NDLFlg, 1);
    w->FormActivate();
    EXPECT_EQ(w->grid()->model()->rowCount(), 0);
    EXPECT_EQ(w->limitLabel()->text(), QStringLiteral("最大抽出件数200件まで"));

    w->titleEdit()->setText(QStringLiteral("こころ"));
    w->authorEdit()->setText(QStringLiteral("夏目"));
    w->Button1Click();
    // This window sends the title and creator but no cnt parameter.
    EXPECT_EQ(server.requests().last().query,
              QStringLiteral("&title=%E3%81%93%E3%81%93%E3%82%8D&creator=%E5%A4%8F%E7%9B%AE"));
    EXPECT_EQ(headings(w->grid()),
              (QStringList{QStringLiteral("書名"), QStringLiteral("著者名"), QStringLiteral("出版社")}));
    ASSERT_EQ(w->grid()->model()->rowCount(), 1);

    QStringList opened;
    // The hook catches each shell open and returns true, so nothing is launched. The target opened
    // is the fixture's base URL plus /books/ and the hit's record id.
    Shell::ScopedHook hook([&opened](const Shell::Call& c) {
        opened << c.target;
        return true;
    });
    w->DetailsClick();
    EXPECT_EQ(opened, QStringList{server.baseUrl() + QStringLiteral("/books/R100000002-I000001234567")});

    // No answers the export question, so that question is the last message shown.
    dialogs.answer(Dialogs::Answer::No);
    w->ExcelClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Excelに出力しますか？"));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 1);   // no book written
}

TEST_F(NdlWindowTest, BookWindowOpensTheSearchAimedAtTheBook)
{
    TFBOOK book(dm());
    book.FormShow();
    QString target;
    // The handler catches whatever window the title-search button runs and reads its Edit1.
    // Rejecting the dialog closes it at once.
    dialogs.onExec([&target](QDialog* d) {
        auto* w = qobject_cast<TBook_Marc_Search_NDL*>(d);
        target = w ? w->Edit1->text() : QStringLiteral("other window");
        return int(QDialog::Rejected);
    });
    book.titleSearchButton()->click();
    EXPECT_EQ(target, QStringLiteral("Book"));
}

} // namespace
