/*
 * Checks the titled label window TFBOOK_WK2, which prints a label for each registered book in a
 * number range. Each label carries the book's barcode, its two title parts and the school name
 * taken from the head value "meisyou". SetUp inserts books 90, 100, 101, 103 and 104, so a range
 * can span numbers that have no book, such as 102. print takes the preview's document as in the
 * serial label tests, and barcodes returns each barcode's data with its top-left corner so
 * positions can be checked against the layout arithmetic.
 */
#include "catalogue/U_FBOOK_WK2.h"

#include "catalogue/NameColourBox.h"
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

class TitledLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<MainDbFolder>();
        m_db->dm->setHeadValue(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
        // All five books are committed together before the window opens and reads them.
        Sql::Transaction tx(m_db->db());
        for (int id : {90, 100, 101, 103, 104})
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei1, syomei2, biko) VALUES (?,?,?,?)"),
                      {id, QStringLiteral("シリーズ%1").arg(id), QStringLiteral("本%1").arg(id), QStringLiteral("b")});
        tx.commit();
        m_window = std::make_unique<TFBOOK_WK2>(*m_db->dm);
        m_window->FormShow();
    }
    void TearDown() override
    {
        m_window.reset();
        m_db.reset();
    }

    std::shared_ptr<report::Document> print()
    {
        auto doc = std::make_shared<report::Document>();
        m_dialogs.onExec([doc](QDialog* d) {
            // Copies the preview's document so it outlives the dialog; returning 0 closes the
            // preview without printing.
            if (auto* preview = qobject_cast<report::ReportPreview*>(d)) *doc = preview->document();
            return 0;
        });
        m_window->Button1Click();
        return doc;
    }

    // Barcode data and the top-left corner of each barcode on a page.
    static QList<std::pair<QString, QPointF>> barcodes(const report::Document& doc, int page)
    {
        QList<std::pair<QString, QPointF>> out;
        const report::Page& p = doc.page(page);
        for (const report::Item& it : p.items)
            if (it.kind == report::Item::Barcode) out.append({doc.text(p, it), QPointF(it.x, it.y)});
        return out;
    }

    std::unique_ptr<MainDbFolder> m_db;
    std::unique_ptr<TFBOOK_WK2> m_window;
    ScriptedDialogs m_dialogs;
};

TEST_F(TitledLabels, RangeWithGapsPrintsOnConsecutivePositionsAfterTheSkipped)
{
    m_window->start()->setText(QStringLiteral("100"));
    m_window->end()->setText(QStringLiteral("104"));
    m_window->skip()->setText(QStringLiteral("5"));
    auto doc = print();
    // Printing stores the typed range in the data module's RangeFromText and RangeToText.
    EXPECT_EQ(m_db->dm->RangeFromText, QStringLiteral("100"));
    EXPECT_EQ(m_db->dm->RangeToText, QStringLiteral("104"));
    ASSERT_EQ(doc->pageCount(), 1);
    const auto codes = barcodes(*doc, 0);
    // 102 has no book, so the range 100 to 104 gives four labels, not five.
    ASSERT_EQ(codes.size(), 4);
    const QStringList expected{"0000100", "0000101", "0000103", "0000104"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(codes[i].first, expected[i]);
        // All four labels sit in the first column, at x = 19.0 + 7.0.
        EXPECT_NEAR(codes[i].second.x(), 19.0 + 7.0, 0.01);
        // The five skipped positions come first, so barcode i sits in row 5 + i with no gap where
        // 102 is missing. For book 100 that is y = 21.5 + 5 x 25.4 + 12.8 = 161.3.
        EXPECT_NEAR(codes[i].second.y(), 21.5 + (5 + i) * 25.4 + 12.8, 0.01);
    }
    int covers = 0;
    for (const report::Item& it : doc->page(0).items)
        if (it.kind == report::Item::Rect && doc->style(it.style).background == QColor(Qt::white)) ++covers;
    // One white covering rectangle per skipped position.
    EXPECT_EQ(covers, 5);
    // The title text joins syomei1 and syomei2 with a newline.
    EXPECT_TRUE(doc->texts(0).contains(QStringLiteral("シリーズ101\n本101")));
}

TEST_F(TitledLabels, EndBelowStartPrintsOnlyTheSkipped)
{
    m_window->start()->setText(QStringLiteral("100"));
    // An end below the start matches no book, but the two skipped positions still make one page.
    m_window->end()->setText(QStringLiteral("90"));
    m_window->skip()->setText(QStringLiteral("2"));
    auto doc = print();
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_TRUE(barcodes(*doc, 0).isEmpty());
}

TEST_F(TitledLabels, PdfReadsBackWithNameBelow)
{
    m_window->start()->setText(QStringLiteral("90"));
    m_window->end()->setText(QStringLiteral("100"));
    // Button 1 of the name position group puts the name below, and the barcode moves up to an 8.5
    // offset in its cell instead of 12.8.
    m_window->namePosition()->button(1)->click();
    m_window->nameColours()->setChoice(NameColourBox::Blue);
    auto doc = print();
    ASSERT_EQ(doc->pageCount(), 1);
    const auto codes = barcodes(*doc, 0);
    // The range 90 to 100 matches only books 90 and 100.
    ASSERT_EQ(codes.size(), 2);
    EXPECT_NEAR(codes[0].second.y(), 21.5 + 8.5, 0.01);
    const QString pdf = m_db->root() + QStringLiteral("titled.pdf");
    ASSERT_TRUE(report::PdfExport::write(*doc, pdf));
    // Book numbers are padded to seven digits in the barcode data.
    EXPECT_EQ(probe::barcodes(pdf, 1), (QStringList{"CODE-39:0000090", "CODE-39:0000100"}));
    const QString text = probe::pageText(pdf, 1);
    EXPECT_EQ(text.count(QStringLiteral("みどり小学校")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("シリーズ90")));
}

TEST_F(TitledLabels, InputsAreRemembered)
{
    m_window->start()->setText(QStringLiteral("100"));
    m_window->end()->setText(QStringLiteral("104"));
    m_window->skip()->setText(QStringLiteral("3"));
    m_window->nameColours()->setChoice(NameColourBox::Red);
    m_window->FormClose();
    m_window = std::make_unique<TFBOOK_WK2>(*m_db->dm);
    m_window->FormShow();
    EXPECT_EQ(m_window->start()->text(), QStringLiteral("100"));
    EXPECT_EQ(m_window->end()->text(), QStringLiteral("104"));
    // The skip count comes back as "0", while the range and the colour choice are kept.
    EXPECT_EQ(m_window->skip()->text(), QStringLiteral("0"));
    EXPECT_EQ(m_window->nameColours()->choice(), int(NameColourBox::Red));
}

} // namespace
