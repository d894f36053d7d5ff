/*
 * Checks the spine label window TFBOOK_WK3. It marks books by setting yobi5_ID to 1, then prints
 * the marked books as labels. Each label gets a frame coloured from yobi1_ID through ColorTbl and
 * three lines of text taken from the call number seikyu. The tests cover marking by page, by range
 * and by scan, the static spineLines split, the frame colours, the 5 x 13 sheet with class
 * numbers, and ClassClick deriving yobi1_ID from NDC_ID. Unlike the other label tests, SetUp does
 * not show the window: each test inserts its books first and then calls FormShow, because opening
 * clears earlier marks.
 */
#include "catalogue/U_FBOOK_WK3.h"

#include "catalogue/LabelSheet.h"
#include "platform/Sql.h"
#include "platform/report/Document.h"
#include "platform/report/PdfExport.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/PdfProbe.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

class SpineLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<MainDbFolder>();
        // FormShow is left to each test so the window opens on the books that test inserted.
        m_window = std::make_unique<TFBOOK_WK3>(*m_db->dm);
    }
    void TearDown() override
    {
        m_window.reset();
        m_db.reset();
    }

    // Books first..last (without the skipped numbers), with a call number and a colour code.
    void addBooks(qint64 first, qint64 last, const QList<qint64>& without = {}, const QVariant& code = 1)
    {
        Sql::Transaction tx(m_db->db());
        for (qint64 id = first; id <= last; ++id)
            if (!without.contains(id))
                Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, seikyu, yobi1_ID) VALUES (?,?,?,?)"),
                          {id, QStringLiteral("本"), QStringLiteral("913-ア-2-1"), code});
        tx.commit();
    }
    QList<qint64> marked()
    {
        QList<qint64> out;
        // A book counts as marked when yobi5_ID is 1.
        QSqlQuery q = Sql::exec(m_db->db(), QStringLiteral("SELECT Book_ID FROM Book WHERE yobi5_ID=1 ORDER BY Book_ID"));
        while (q.next()) out << q.value(0).toLongLong();
        return out;
    }
    std::shared_ptr<report::Document> print()
    {
        auto doc = std::make_shared<report::Document>();
        m_dialogs.onExec([doc](QDialog* d) {
            if (auto* preview = qobject_cast<report::ReportPreview*>(d)) *doc = preview->document();
            return 0;
        });
        m_window->Button1Click();
        return doc;
    }
    // Fill colours of the coloured frames of a page, in layout order.
    static QList<QColor> frames(const report::Document& doc, int page)
    {
        QList<QColor> out;
        for (const report::Item& it : doc.page(page).items) {
            const report::Style& st = doc.style(it.style);
            // A coloured frame is a rounded rectangle (radius above 0) with a fill other than
            // white; the covers of skipped positions have radius 0.
            if (it.kind == report::Item::Rect && st.radius > 0 && st.background != QColor(Qt::white)) out << st.background;
        }
        return out;
    }

    std::unique_ptr<MainDbFolder> m_db;
    std::unique_ptr<TFBOOK_WK3> m_window;
    ScriptedDialogs m_dialogs;
};

TEST(SpineLines, SplitAtTheFirstTwoDashes)
{
    // 25 characters, longer than the 20 characters a line keeps.
    const QString longPiece(25, u'あ');
    const struct {
        QString seikyu;
        QStringList lines;
    } cases[] = {
        {"913-ア-2-1", {"913", "ア", "2-1"}},
        {"913-ア", {"913", "ア", ""}},
        {"913", {"913", "", ""}},
        {"", {"", "", ""}},
        {longPiece, {longPiece.left(20), "", ""}},
        {"1-" + longPiece + "-2", {"1", longPiece.left(20), "2"}},
    };
    // The call number splits at its first two dashes only, so "2-1" stays whole. Missing parts
    // become empty lines, and each line is cut to its first 20 characters.
    for (const auto& c : cases) EXPECT_EQ(TFBOOK_WK3::spineLines(c.seikyu), c.lines) << c.seikyu.toStdString();
}

TEST_F(SpineLabels, PagesMarkTheFirstRegisteredBooksAfterTheSkipped)
{
    // Books 500 to 600 with 503 missing, so marking has to skip over the gap.
    addBooks(500, 600, {503});
    // Book 600 is marked beforehand to show that FormShow clears earlier marks.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET yobi5_ID=1 WHERE Book_ID=600"));
    m_window->FormShow();
    EXPECT_TRUE(marked().isEmpty());   // opening clears earlier marks
    m_window->start()->setText(QStringLiteral("500"));
    m_window->pageCount()->setText(QStringLiteral("1"));
    m_window->skip()->setText(QStringLiteral("4"));
    auto doc = print();
    QList<qint64> expected{500, 501, 502};
    // Four skipped positions plus 56 labels fill one page of 60: 500, 501, 502, then 504 to 556 (3
    // + 53 = 56).
    for (qint64 id = 504; id <= 556; ++id) expected << id;
    EXPECT_EQ(marked(), expected);
    EXPECT_EQ(m_window->listed(), expected);
    ASSERT_EQ(doc->pageCount(), 1);
    int covers = 0;
    for (const report::Item& it : doc->page(0).items)
        if (it.kind == report::Item::Rect && doc->style(it.style).radius == 0) {
            // The covers run down the first column at x 30.0, 27.0 apart from y 15.0.
            EXPECT_NEAR(it.x, 30.0, 0.01);
            EXPECT_NEAR(it.y, 15.0 + 27.0 * covers, 0.01);
            ++covers;
        }
    EXPECT_EQ(covers, 4);
    EXPECT_EQ(frames(*doc, 0).size(), 56);
    // Each of the 56 labels shows "2-1" as its third line.
    EXPECT_EQ(doc->texts(0).count(QStringLiteral("2-1")), 56);
    // The last marked book's number appears on the page.
    EXPECT_TRUE(doc->texts(0).contains(QStringLiteral("556")));

    // A page count of 0 (or fewer labels than skipped positions) marks
    // nothing, says so and prints nothing.
    for (const char* pages : {"0", "-1"}) {
        m_window->pageCount()->setText(QString::fromLatin1(pages));
        m_dialogs.clearShown();
        m_window->MarkClick();
        EXPECT_TRUE(marked().isEmpty()) << pages;
        ASSERT_EQ(m_dialogs.count(), 1) << pages;
        EXPECT_TRUE(m_dialogs.last().text.startsWith(QStringLiteral("ページ数からスキップ数を引くと"))) << pages;
    }
    m_dialogs.clearShown();
    // After the failed mark there is nothing to print, and printing shows one message.
    m_window->Button1Click();
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_EQ(m_dialogs.count(), 1);
}

TEST_F(SpineLabels, RangeAndScansAndNothingMarked)
{
    addBooks(1, 10);
    m_window->FormShow();
    m_window->mode()->button(TFBOOK_WK3::Range)->click();
    m_window->rangeStart()->setText(QStringLiteral("8"));
    // A reversed range selects no book, and printing says there is no data.
    m_window->rangeEnd()->setText(QStringLiteral("3"));
    m_window->Button1Click();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("印刷するデータがありません。"));

    m_window->rangeEnd()->setText(QStringLiteral("9"));
    // MarkClick on the range 8 to 9 marks exactly those two books.
    m_window->MarkClick();
    EXPECT_EQ(marked(), (QList<qint64>{8, 9}));

    // Switching to one-by-one mode clears the marks.
    m_window->mode()->button(TFBOOK_WK3::OneByOne)->click();
    EXPECT_TRUE(marked().isEmpty());
    const struct {
        const char* scanned;
        bool found;
    } scans[] = {{"A0000002B", true}, {"5", true}, {"abc", false}, {"11", false}};
    for (const auto& s : scans) {
        m_dialogs.clearShown();
        m_window->scan()->setText(QString::fromUtf8(s.scanned));
        m_window->ScanEnter();
        EXPECT_TRUE(m_window->scan()->text().isEmpty());
        EXPECT_EQ(m_dialogs.count(), s.found ? 0 : 1) << s.scanned;
        if (!s.found) {
            EXPECT_EQ(m_dialogs.last().text, QStringLiteral("この図書は、まだ登録されていません。"));
        }
    }
    EXPECT_EQ(marked(), (QList<qint64>{2, 5}));
}

TEST_F(SpineLabels, FrameColoursFollowTheColourTable)
{
    Sql::Transaction tx(m_db->db());
    // Codes 3 and 25 and a missing code.
    const QVariant codes[] = {3, 25, QVariant()};
    for (int i = 0; i < 3; ++i)
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, seikyu, yobi1_ID) VALUES (?, '1', ?)"),
                  {i + 1, codes[i]});
    tx.commit();
    // ColorTbl's row 0 is set to (1, 2, 3); the book with no code is framed in that colour.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE ColorTbl SET colorCD=? WHERE ID=0"), {LabelSheet::toWindows(QColor(1, 2, 3))});
    m_window->FormShow();
    m_window->start()->setText(QStringLiteral("1"));
    auto doc = print();
    // Code 3 gives cyan and code 25 black.
    EXPECT_EQ(frames(*doc, 0), (QList<QColor>{QColor(0, 255, 255), QColor(Qt::black), QColor(1, 2, 3)}));
}

TEST_F(SpineLabels, FiveByThirteenPdfWithClassNumbers)
{
    // Two books with class code 9.
    addBooks(1, 2, {}, 9);
    m_window->FormShow();
    m_window->sheet()->button(TFBOOK_WK3::FiveByThirteen)->click();
    // Choosing the 5 x 13 sheet shows the class area.
    EXPECT_FALSE(m_window->classArea()->isHidden());
    // Button 1 of the number group leaves out the book numbers.
    m_window->printNumber()->button(1)->click();
    auto doc = print();
    ASSERT_EQ(doc->pageCount(), 1);
    // QStringList::contains and count match whole items, so pieces such as "2-1" do not count as
    // "1", and the two "9" items are the class numbers.
    EXPECT_FALSE(doc->texts(0).contains(QStringLiteral("1")));   // no book numbers
    EXPECT_EQ(doc->texts(0).count(QStringLiteral("9")), 2);      // the class numbers
    const QString pdf = m_db->root() + QStringLiteral("spine.pdf");
    ASSERT_TRUE(report::PdfExport::write(*doc, pdf));
    const QString text = probe::pageText(pdf, 1);
    // The PDF check uses substring counts: each label carries "913" and "2-1".
    EXPECT_EQ(text.count(QStringLiteral("913")), 2);
    EXPECT_EQ(text.count(QStringLiteral("2-1")), 2);
}

TEST_F(SpineLabels, ClassCodesAreSetOnlyWhereEmpty)
{
    Sql::Transaction tx(m_db->db());
    const struct {
        QVariant ndc, code;
    } books[] = {{913.5, QVariant()}, {450.0, QVariant()}, {50.0, QVariant()}, {250.0, 7}, {QVariant(), QVariant()}};
    for (int i = 0; i < 5; ++i)
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, NDC_ID, yobi1_ID) VALUES (?,?,?)"),
                  {i + 1, books[i].ndc, books[i].code});
    tx.commit();
    m_window->FormShow();
    // Answering No leaves every code untouched.
    m_dialogs.answer(Dialogs::Answer::No);
    m_window->ClassClick();
    EXPECT_TRUE(Sql::scalar(m_db->db(), QStringLiteral("SELECT yobi1_ID FROM Book WHERE Book_ID=1")).isNull());
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->ClassClick();
    QStringList codes;
    QSqlQuery q = Sql::exec(m_db->db(), QStringLiteral("SELECT yobi1_ID FROM Book ORDER BY Book_ID"));
    while (q.next()) codes << q.value(0).toString();
    EXPECT_EQ(codes, (QStringList{"9", "4", "0", "7", ""}));
}

} // namespace
