/*
 * Checks the serial label window TFBOOK_WK1 by setting its inputs through its accessors, pressing
 * the print button with Button1Click, and reading back two results: the SNo rows written to
 * booklabel_1, and the report document taken from the preview dialog. Each test gets its own
 * database folder with the organisation name set, and a window shown before the test starts.
 * TearDown destroys the window before the folder because the window holds the folder's data
 * module. Skipped sheet positions appear as negative SNo rows in the table and as white covering
 * rectangles on the page.
 */
#include "catalogue/U_FBOOK_WK1.h"

#include "catalogue/LabelSheet.h"
#include "catalogue/NameColourBox.h"
#include "platform/Sql.h"
#include "platform/report/Document.h"
#include "platform/report/PdfExport.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/PdfProbe.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

// One printed cell: where it lies and what it holds.
struct Cell {
    // Top-left corner of the item as the report stores it, compared against layout arithmetic in
    // the tests.
    double x = 0, y = 0;
    QString code;      // barcode data, empty when none
    // True for a white rectangle laid over a skipped position rather than a barcode.
    bool covered = false;
};

class SerialLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh folder per test keeps rows and remembered settings from leaking between tests.
        m_db = std::make_unique<MainDbFolder>();
        m_db->dm->OrganizationName = QStringLiteral("みどり小学校");
        // The window gets the data module by reference, so the folder has to outlive the window.
        m_window = std::make_unique<TFBOOK_WK1>(*m_db->dm);
        m_window->FormShow();
    }
    void TearDown() override
    {
        // The window goes first because it still refers to the folder's data module.
        m_window.reset();
        m_db.reset();
    }

    QList<qint64> rows()
    {
        QList<qint64> out;
        // Ordering by SNo puts the skipped positions first, e.g. -13, -12, -11 before 1, 2, 3.
        QSqlQuery q = Sql::exec(m_db->dm->hmDb(), QStringLiteral("SELECT SNo FROM booklabel_1 ORDER BY SNo"));
        while (q.next()) out << q.value(0).toLongLong();
        return out;
    }

    // Prints and keeps the document the preview showed.
    std::shared_ptr<report::Document> print()
    {
        auto doc = std::make_shared<report::Document>();
        // The handler runs when the preview is executed and copies its document into the shared
        // pointer so the document survives the dialog; returning 0 closes the preview. If no
        // preview opens, the returned document stays empty with zero pages.
        m_dialogs.onExec([doc](QDialog* d) {
            auto* preview = qobject_cast<report::ReportPreview*>(d);
            if (preview) *doc = preview->document();
            return 0;
        });
        m_window->Button1Click();
        return doc;
    }

    // Cells of a page by their position on the page.
    static QList<Cell> cells(const report::Document& doc, int page)
    {
        QList<Cell> out;
        const report::Page& p = doc.page(page);
        for (const report::Item& it : p.items) {
            // Only barcodes and white rectangles are collected; other items such as the name text
            // are ignored, so the list size counts label positions.
            if (it.kind == report::Item::Barcode) out << Cell{it.x, it.y, doc.text(p, it), false};
            if (it.kind == report::Item::Rect && doc.style(it.style).background == QColor(Qt::white))
                out << Cell{it.x, it.y, QString(), true};
        }
        return out;
    }

    static void leave(QLineEdit* edit)
    {
        // A synthetic focus-out runs the edit's leave handling without moving real focus.
        QFocusEvent e(QEvent::FocusOut);
        QApplication::sendEvent(edit, &e);
    }

    std::unique_ptr<MainDbFolder> m_db;
    std::unique_ptr<TFBOOK_WK1> m_window;
    ScriptedDialogs m_dialogs;
};

TEST_F(SerialLabels, PagesWithSkippedPositionsFillExactlyTheSheets)
{
    // Button 1 picks the 4 x 11 sheet, 44 positions a page, so two pages give 88 positions.
    m_window->sheet()->button(1)->click();   // 4 x 11
    m_window->start()->setText(QStringLiteral("1"));
    m_window->pageCount()->setText(QStringLiteral("2"));
    m_window->skip()->setText(QStringLiteral("3"));
    auto doc = print();
    // Three skipped positions take SNo -13 to -11 and the other 85 positions take 1 to 85: 3 + 85
    // = 88 = 2 x 44.
    QList<qint64> expected{-13, -12, -11};
    for (qint64 n = 1; n <= 85; ++n) expected << n;
    EXPECT_EQ(rows(), expected);
    ASSERT_EQ(doc->pageCount(), 2);

    const QList<Cell> first = cells(*doc, 0);
    // The first three positions of the first column are covered and hold no readable label.
    int covered = 0;
    for (const Cell& c : first)
        if (c.covered) {
            EXPECT_NEAR(c.x, 8.4, 0.01);
            // Covers run down the first column, one row pitch of 25.4 apart: 8.8, 34.2, 59.6.
            EXPECT_NEAR(c.y, 8.8 + 25.4 * covered, 0.01);
            ++covered;
        }
    EXPECT_EQ(covered, 3);
    // Number 1 is the fourth cell of the first column, number 9 the first of the second.
    const auto find = [&first](const QString& code) {
        for (const Cell& c : first)
            if (c.code == code) return c;
        return Cell{};
    };
    // Number 1 lies in the fourth row: 8.8 + 3 x 25.4 = 85.0, plus the barcode's 8.0 offset in the
    // cell gives 93.0. Its x is the column origin 8.4 plus 8.8.
    EXPECT_NEAR(find("0000001").y, 8.8 + 3 * 25.4 + 8.0, 0.01);
    EXPECT_NEAR(find("0000001").x, 8.4 + 8.8, 0.01);
    // Cells fill column by column, 11 a column: three covers and numbers 1 to 8 fill the first
    // column, so 9 opens the second one at x = 8.4 + 48.3 + 8.8 = 65.5, in the top row.
    EXPECT_NEAR(find("0000009").x, 8.4 + 48.3 + 8.8, 0.01);
    EXPECT_NEAR(find("0000009").y, 8.8 + 8.0, 0.01);
    // The second page holds no covers, so all 44 cells are barcodes.
    EXPECT_EQ(cells(*doc, 1).size(), 44);
}

TEST_F(SerialLabels, RangeAndListModes)
{
    struct Case {
        int mode;
        QString a, b;
        QStringList list;
        QList<qint64> rows;
    };
    // With one skipped position every accepted case starts with -11. A reversed range and an empty
    // list still write the skipped row. A list is printed in ascending order. A list with a
    // non-whole entry or a repeated entry writes no rows and gives no page.
    const Case cases[] = {
        {TFBOOK_WK1::Range, "10", "12", {}, {-11, 10, 11, 12}},
        {TFBOOK_WK1::Range, "12", "10", {}, {-11}},
        {TFBOOK_WK1::List, {}, {}, {"30", "5", "12"}, {-11, 5, 12, 30}},
        {TFBOOK_WK1::List, {}, {}, {}, {-11}},
        // A number that is not whole, or one given twice, prints nothing.
        {TFBOOK_WK1::List, {}, {}, {"5", "x7"}, {}},
        {TFBOOK_WK1::List, {}, {}, {"5", "5"}, {}},
    };
    // One skipped position makes the -11 row the sign that a print was accepted.
    m_window->skip()->setText(QStringLiteral("1"));
    for (const Case& c : cases) {
        m_window->mode()->button(c.mode)->click();
        m_window->rangeStart()->setText(c.a);
        m_window->rangeEnd()->setText(c.b);
        m_window->list()->clearContents();
        // Entries go from row 1 down; clearContents leaves row 0 empty.
        for (int i = 0; i < c.list.size(); ++i) m_window->list()->setItem(i + 1, 0, new QTableWidgetItem(c.list[i]));
        // The count must stay the same, so no case shows a message, not even the refused ones.
        const int before = m_dialogs.count();
        auto doc = print();
        EXPECT_EQ(rows(), c.rows) << c.mode << c.a.toStdString() << c.list.join(',').toStdString();
        // A page exists exactly when rows were written.
        EXPECT_EQ(doc->pageCount() > 0, !c.rows.isEmpty());
        EXPECT_EQ(m_dialogs.count(), before);
    }
}

// A range beyond what the page mode may print (100 sheets) is refused with
// the page mode's message before any label is written.
TEST_F(SerialLabels, RangeBeyondTheHundredPagesIsRefused)
{
    // The 3 x 10 sheet holds 30 labels, and 100 pages hold 3000 labels.
    m_window->sheet()->button(0)->click();   // 3 x 10: at most 3000 labels
    m_window->mode()->button(TFBOOK_WK1::Range)->click();
    m_window->skip()->setText(QStringLiteral("0"));
    m_window->rangeStart()->setText(QStringLiteral("1"));
    m_window->rangeEnd()->setText(QStringLiteral("3000"));
    print();
    // Exactly 3000 labels pass without a message.
    EXPECT_EQ(rows().size(), 3000);
    EXPECT_EQ(m_dialogs.count(), 0);

    // One over the limit and a far larger end both get the same message, and the table keeps the
    // 3000 rows of the previous print, so the check comes before any write.
    for (const char* end : {"3001", "999999999"}) {
        m_dialogs.clearShown();
        m_window->rangeEnd()->setText(QString::fromLatin1(end));
        m_window->Button1Click();
        EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("印刷するページ数が多すぎます。")}) << end;
        EXPECT_EQ(rows().size(), 3000) << end;   // the last print's rows stay
    }
    // The skipped positions count against the limit too.
    m_dialogs.clearShown();
    m_window->rangeEnd()->setText(QStringLiteral("3000"));
    // One skipped position plus 3000 numbers fills 3001 positions, one over the limit.
    m_window->skip()->setText(QStringLiteral("1"));
    m_window->Button1Click();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("印刷するページ数が多すぎます。")});
}

TEST_F(SerialLabels, LeavingFieldsNormalisesThem)
{
    // Text that is not a number becomes "0" when the field is left.
    m_window->start()->setText(QStringLiteral("abc"));
    leave(m_window->start());
    EXPECT_EQ(m_window->start()->text(), QStringLiteral("0"));
    // 101 pages is over the 100-page limit, so leaving the field shows the message and resets it
    // to "0".
    m_window->pageCount()->setText(QStringLiteral("101"));
    leave(m_window->pageCount());
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("印刷するページ数が多すぎます。"));
    EXPECT_EQ(m_window->pageCount()->text(), QStringLiteral("0"));
}

TEST_F(SerialLabels, InputsAreRememberedAcrossOpenings)
{
    m_window->start()->setText(QStringLiteral("500"));
    m_window->rangeEnd()->setText(QStringLiteral("600"));
    m_window->sheet()->button(2)->click();
    m_window->nameColours()->setChoice(NameColourBox::Other);
    m_window->nameColours()->setOtherBackground(QColor(10, 20, 30));
    m_window->pageCount()->setText(QStringLiteral("7"));
    // FormClose stores the inputs, and a new window on the same data module reads them back at
    // FormShow.
    m_window->FormClose();
    m_window = std::make_unique<TFBOOK_WK1>(*m_db->dm);
    m_window->FormShow();
    EXPECT_EQ(m_window->start()->text(), QStringLiteral("500"));
    // The range start shows 500 although only the start field was set, so it takes its value from
    // the start number.
    EXPECT_EQ(m_window->rangeStart()->text(), QStringLiteral("500"));
    EXPECT_EQ(m_window->rangeEnd()->text(), QStringLiteral("600"));
    // The page count is not kept: it reopens at 1 rather than the 7 that was typed.
    EXPECT_EQ(m_window->pageCount()->text(), QStringLiteral("1"));
    EXPECT_EQ(m_window->sheet()->checkedId(), 2);
    EXPECT_EQ(m_window->nameColours()->choice(), int(NameColourBox::Other));
    EXPECT_EQ(m_window->nameColours()->background(), QColor(10, 20, 30));
    // Choosing Other shows the extra colour area on reopening as well.
    EXPECT_FALSE(m_window->nameColours()->otherArea()->isHidden());
}

TEST_F(SerialLabels, PdfCarriesReadableBarcodesOfLongNumbers)
{
    m_window->sheet()->button(0)->click();   // 3 x 10
    // An eight-digit start number, longer than the seven digits of the other tests.
    m_window->start()->setText(QStringLiteral("30000001"));
    m_window->pageCount()->setText(QStringLiteral("1"));
    // Skipping 28 of the 30 positions leaves two labels, 30000001 and 30000002, in the last two
    // cells of the sheet.
    m_window->skip()->setText(QStringLiteral("28"));
    m_window->nameColours()->setChoice(NameColourBox::Black);
    auto doc = print();
    ASSERT_EQ(doc->pageCount(), 1);
    for (const Cell& c : cells(*doc, 0))
        if (!c.covered) {
            // Both barcodes lie in the third column: removing 19.0 leaves two column steps of
            // 57.333 plus the 9.9 offset the window uses for long numbers.
            EXPECT_NEAR(c.x - 19.0, 2 * 57.333 + 9.9, 0.01);   // the offset of long numbers
        }
    const QString pdf = m_db->root() + QStringLiteral("labels.pdf");
    ASSERT_TRUE(report::PdfExport::write(*doc, pdf));
    // Reading the written PDF back shows Code 39 barcodes carrying the full eight digits.
    EXPECT_EQ(probe::barcodes(pdf, 1), (QStringList{"CODE-39:30000001", "CODE-39:30000002"}));
    // Each label prints the organisation name set in SetUp, so two labels give two occurrences.
    EXPECT_EQ(probe::pageText(pdf, 1).count(QStringLiteral("みどり小学校")), 2);
}

} // namespace
