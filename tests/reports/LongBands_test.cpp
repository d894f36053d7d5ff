// A line taller than a page on paper: the title ranking with a title of six
// hundred borrowers and the new-books list with a description of three
// hundred sentences go on over the next pages, in the page model, in the
// PDF read back and in the spreadsheet export alike.
#include "platform/report/MemoryTable.h"
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "platform/report/SpreadsheetXmlExport.h"
#include "platform/report/TextMeasurer.h"
#include "reports/LedgerWindow.h"
#include "reports/LendingRanking.h"
#include "support/PdfProbe.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

// Inside the margins, and every text within its box.
void expectWithinPrintableArea(const report::Document& doc, double top, double bottom)
{
    // Gives the line height of each style's font, which is used to check that text boxes are tall
    // enough.
    report::TextMeasurer m;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const report::Page page = doc.page(p);
        for (const report::Item& it : page.items) {
            // The tolerance of 1e-3 absorbs float rounding at the margins.
            EXPECT_GE(it.y, top - 1e-3) << "page " << p + 1;
            // An item with a negative height counts as zero tall. Its bottom must stay above the
            // bottom margin.
            EXPECT_LE(it.y + qMax(it.h, 0.0f), doc.pageSize().height() - bottom + 1e-3) << "page " << p + 1;
            if (it.kind != report::Item::Text) continue;
            // The line count is the number of newlines plus one. For example, four newlines need
            // five line heights inside h.
            const double lines = doc.text(page, it).count(u'\n') + 1;
            EXPECT_LE(lines * m.font(doc.style(it.style).font).lineHeight(), it.h + 1e-3) << "page " << p + 1;
        }
    }
}

// The whole PDF's text as pdftotext reads it, squeezed; and the cells of the
// spreadsheet export.
QString pdfText(const report::Document& doc, const QTemporaryDir& dir)
{
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    // The PDF must have exactly as many pages as the page model.
    EXPECT_TRUE(report::PdfExport::write(doc, pdf, &error)) << error.toStdString();
    EXPECT_EQ(probe::pageCount(pdf), doc.pageCount());
    // "-" sends the text to standard output. The text is squeezed, so callers must squeeze what
    // they search for too.
    return probe::squeeze(probe::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
}

QString sheetText(const report::Document& doc, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    QString error;
    EXPECT_TRUE(report::SpreadsheetXmlExport::write(doc, path, &error)) << error.toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // Collects the text of every Data element, one per line, and checks that the XML parses to its
    // end.
    QXmlStreamReader xml(&file);
    QString all;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Data")) all += xml.readElementText() + u'\n';
    EXPECT_FALSE(xml.hasError());
    return all;
}

} // namespace

TEST(LongBands, TitleRankingWithSixHundredBorrowersPrintsEveryName)
{
    QStringList names;
    QString lines;
    for (int i = 0; i < 600; ++i) {
        // Names run from "10101 生徒000" to "10700 生徒599". The zero-padded index keeps any name from
        // being a prefix of another.
        names << QStringLiteral("%1 生徒%2").arg(10101 + i).arg(i, 3, 10, QLatin1Char('0'));
        // Five names per line, joined by two ideographic spaces. A newline comes before every
        // fifth index, so index 5 starts line two, giving 120 lines.
        if (i > 0) lines += i % 5 == 0 ? QStringLiteral("\n") : QStringLiteral("\u3000\u3000");
        lines += names.last();
    }
    auto rows = std::make_shared<report::MemoryTable>(QStringList{"cnt", "syomei2", "seikyu", "borrowers"});
    rows->append({600, QStringLiteral("よく読まれた本"), QStringLiteral("913ヨ"), lines});
    // The second row repeats the first name, so that name appears twice in the PDF.
    rows->append({1, QStringLiteral("次の本"), QStringLiteral("913ツ"), QStringLiteral("10101 生徒000")});
    report::Report r;
    Lending::buildTitleReport(r, true);
    r.setVariable(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
    r.setData(rows);
    const auto doc = r.prepare();
    // The first row's band is taller than a page, so it must continue onto a second page.
    ASSERT_GE(doc->pageCount(), 2);
    // A top margin of 10 and a bottom margin of 5.
    expectWithinPrintableArea(*doc, 10, 5);

    QTemporaryDir dir;
    const QString pdf = pdfText(*doc, dir);
    // Each name appears exactly once, except the first, which the second row repeats.
    for (const QString& name : names) EXPECT_EQ(pdf.count(probe::squeeze(name)), name == names.first() ? 2 : 1) << name.toStdString();
    EXPECT_TRUE(pdf.contains(QStringLiteral("次の本")));
    const QString sheet = sheetText(*doc, dir);
    for (const QString& name : names) EXPECT_TRUE(sheet.contains(name)) << name.toStdString();
}

TEST(LongBands, NewBooksWithALongDescriptionPrintEverySentence)
{
    QStringList sentences;
    // 300 numbered sentences joined by newlines become book 2's kenmei1, between two short books.
    for (int i = 0; i < 300; ++i) sentences << QStringLiteral("この本の紹介の第%1文です。").arg(i, 3, 10, QLatin1Char('0'));
    auto rows = std::make_shared<report::MemoryTable>(QStringList{"BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3",
                                                                  "cyosya1", "cyosya2", "cyosya3", "cyosya4", "kenmei1"});
    rows->append({1, QDate(2024, 4, 1), QStringLiteral("短い本"), {}, {}, QStringLiteral("著者"), {}, {}, {}, QStringLiteral("短い紹介。")});
    rows->append({2, QDate(2024, 4, 2), QStringLiteral("長い紹介の本"), {}, {}, QStringLiteral("著者"), {}, {}, {}, sentences.join(u'\n')});
    rows->append({3, QDate(2024, 4, 3), QStringLiteral("最後の本"), {}, {}, QStringLiteral("著者"), {}, {}, {}, QStringLiteral("終わり。")});
    report::Report r;
    Ledger::buildNewBooksReport(r);
    r.setVariable(QStringLiteral("meisyou"), QStringLiteral("みどり小学校"));
    r.setData(rows);
    const auto doc = r.prepare();
    // The long description must carry on over at least two more pages.
    ASSERT_GE(doc->pageCount(), 3);
    expectWithinPrintableArea(*doc, 10, 5);

    QTemporaryDir dir;
    const QString pdf = pdfText(*doc, dir);
    // No sentence is lost or repeated at a page break.
    for (const QString& s : sentences) EXPECT_EQ(pdf.count(probe::squeeze(s)), 1) << s.toStdString();
    // The total line still counts all three books after the break.
    EXPECT_TRUE(pdf.contains(QStringLiteral("合計3冊")));
    const QString sheet = sheetText(*doc, dir);
    for (const QString& s : sentences) EXPECT_TRUE(sheet.contains(s)) << s.toStdString();
}
