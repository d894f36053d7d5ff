// Exported PDFs and spreadsheet XML read back with other programs' readers.
#include "support/PdfProbe.h"
#include "ReportFixtures.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"

#include "platform/report/PdfExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/SpreadsheetXmlExport.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace report;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

QString exportPdf(const Document& doc, const QTemporaryDir& dir, const QString& name)
{
    const QString path = dir.filePath(name);
    QString error;
    EXPECT_TRUE(PdfExport::write(doc, path, &error)) << error.toStdString();
    return path;
}

// Every text of every page appears, in order, in the text pdftotext reads from that page.
void expectPageTexts(const Document& doc, const QString& pdf)
{
    for (int p = 0; p < doc.pageCount(); ++p) {
        const QString page = probe::pageText(pdf, p + 1);
        qsizetype from = 0;
        for (const QString& t : doc.texts(p)) {
            const qsizetype at = page.indexOf(probe::squeeze(t), from);
            EXPECT_GE(at, 0) << "page " << p + 1 << ": " << t.toStdString();
            if (at >= 0) from = at;
        }
    }
}

QStringList expectedCodes(const QStringList& data)
{
    QStringList out;
    for (const QString& d : data) out << QStringLiteral("CODE-39:") + d;
    out.sort();
    return out;
}

} // namespace

TEST(ReportPdf, LedgerPagesSizeAndTextsReadBack)
{
    QTemporaryDir dir;
    Report r;
    fixtures::ledger(r, fixtures::books(70));
    r.find(QStringLiteral("memo_hani"))->setText(QStringLiteral("図書番号 1 ～　70 "));
    const auto doc = r.prepare();
    const QString pdf = exportPdf(*doc, dir, QStringLiteral("ledger.pdf"));
    ASSERT_EQ(probe::pageCount(pdf), doc->pageCount());
    const QSizeF size = probe::pageSizePt(pdf, 1);
    EXPECT_NEAR(size.width(), 210 * kPtPerMm, 0.5);
    EXPECT_NEAR(size.height(), 297 * kPtPerMm, 0.5);
    expectPageTexts(*doc, pdf);
    // Every font is embedded, so the Japanese glyphs print anywhere.
    const QStringList fonts = probe::fonts(pdf);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& f : fonts) EXPECT_TRUE(f.endsWith(QStringLiteral(" yes"))) << f.toStdString();
}

TEST(ReportPdf, PositionsPrintAtOneHundredPercent)
{
    QTemporaryDir dir;
    Report r;
    fixtures::namedObjects(r);
    r.find(QStringLiteral("memo_moved"))->move(60, 25).setText(QStringLiteral("ABCDEF"));
    const QString pdf = exportPdf(*r.prepare(), dir, QStringLiteral("named.pdf"));
    const QRectF box = probe::wordBox(pdf, 1, QStringLiteral("ABCDEF"));
    ASSERT_FALSE(box.isNull());
    EXPECT_NEAR(box.left(), 70 * kPtPerMm, 1.5);
    EXPECT_NEAR(box.top(), 35 * kPtPerMm, 1.5);
}

TEST(ReportPdf, LabelBarcodesDecodeToExactlyTheEncodedNumbers)
{
    QTemporaryDir dir;
    Report r;
    fixtures::labelSheet(r, fixtures::labelRows(3, 1, 85));
    const auto doc = r.prepare();
    const QString pdf = exportPdf(*doc, dir, QStringLiteral("labels.pdf"));
    ASSERT_EQ(probe::pageCount(pdf), 2);
    QStringList first, second;
    for (int n = 1; n <= 41; ++n) first << QStringLiteral("%1").arg(n, 7, 10, QChar(u'0'));
    for (int n = 42; n <= 85; ++n) second << QStringLiteral("%1").arg(n, 7, 10, QChar(u'0'));
    // Skipped cells are covered: their codes do not read.
    EXPECT_EQ(probe::barcodes(pdf, 1), expectedCodes(first));
    EXPECT_EQ(probe::barcodes(pdf, 2), expectedCodes(second));
    // The digits are printed under the bars, without asterisks.
    EXPECT_TRUE(probe::pageText(pdf, 1).contains(QStringLiteral("0000004")));
    EXPECT_FALSE(probe::pageText(pdf, 1).contains(u'*'));
}

TEST(ReportPdf, ControlWordsAtTwiceTheModuleDecode)
{
    QTemporaryDir dir;
    Report r;
    fixtures::controlSheet(r);
    const QString pdf = exportPdf(*r.prepare(), dir, QStringLiteral("control.pdf"));
    ASSERT_EQ(probe::pageCount(pdf), 1);
    EXPECT_EQ(probe::barcodes(pdf, 1), expectedCodes({"ACTION", "CANCEL", "LENDING", "RETURN"}));
    const QString text = probe::pageText(pdf, 1);
    for (const char* t : {"画面切替(がめんきりかえ)", "貸出画面", "(へんきゃくがめん)", "取消", "LENDING"})
        EXPECT_TRUE(text.contains(probe::squeeze(QString::fromUtf8(t)))) << t;
}

TEST(ReportPdf, NameCardPageWithPictureBarcodeAndRotatedText)
{
    QTemporaryDir dir;
    // The same logo as PNG, JPEG and BMP: each loads and prints.
    QImage logo(QStringLiteral(QUIRA_FIXTURES "/report/logo.png"));
    ASSERT_FALSE(logo.isNull());
    for (const char* format : {"png", "jpg", "bmp"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("logo.") + QString::fromLatin1(format));
        ASSERT_TRUE(logo.save(path));
        Report r;
        fixtures::card(r, path);
        ASSERT_FALSE(r.find(QStringLiteral("logo"))->picture().isNull());
        const auto doc = r.prepare();
        const QString pdf = exportPdf(*doc, dir, QStringLiteral("card.pdf"));
        ASSERT_EQ(probe::pageCount(pdf), 1);
        const QSizeF size = probe::pageSizePt(pdf);
        EXPECT_NEAR(size.width(), 91 * kPtPerMm, 0.5);
        EXPECT_NEAR(size.height(), 55 * kPtPerMm, 0.5);
        EXPECT_EQ(probe::barcodes(pdf, 1), expectedCodes({"000123"}));
        const QString text = probe::pageText(pdf, 1);
        EXPECT_TRUE(text.contains(probe::squeeze(fixtures::kOrganisation + QStringLiteral(" 利用者カード"))));
        EXPECT_TRUE(text.contains(probe::squeeze(QStringLiteral("山田　花子"))));
        bool hasPicture = false;
        for (const Item& it : doc->page(0).items) hasPicture |= it.kind == Item::Picture;
        EXPECT_TRUE(hasPicture);
    }
}

TEST(ReportPdf, MissingPictureFileIsReportedAndLeavesNoPicture)
{
    Report r;
    fixtures::card(r, QStringLiteral("/no/such/logo.png"));
    EXPECT_TRUE(r.find(QStringLiteral("logo"))->picture().isNull());
    EXPECT_FALSE(r.find(QStringLiteral("logo"))->loadPicture(QStringLiteral("/no/such/logo.png")));
    for (const Item& it : r.prepare()->page(0).items) EXPECT_NE(it.kind, Item::Picture);
}

TEST(ReportPdf, UnwritablePathFails)
{
    Report r;
    fixtures::namedObjects(r);
    QString error;
    EXPECT_FALSE(PdfExport::write(*r.prepare(), QStringLiteral("/no/such/folder/x.pdf"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// A full disk, or an export the user stops: the earlier file stays as it
// was and nothing is left beside it.
TEST(ReportExport, AFailedOrStoppedExportLeavesTheEarlierFile)
{
    Report r;
    fixtures::classList(r, fixtures::borrowers({30, 3}));
    const auto doc = r.prepare();
    using Write = std::function<bool(const QString&, QString*, const PdfExport::Progress&)>;
    const std::pair<const char*, Write> exports[] = {
        {"pdf", [&](const QString& p, QString* e, const auto& progress) { return PdfExport::write(*doc, p, e, progress); }},
        {"xml", [&](const QString& p, QString* e, const auto& progress) {
             return SpreadsheetXmlExport::write(*doc, p, e, progress);
         }},
    };
    for (const auto& [name, write] : exports) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("list"));
        writeBytes(target, "old");
        QString error;
        {
            FileSizeLimit full(1024);
            ASSERT_TRUE(full.set());
            EXPECT_FALSE(write(target, &error, {}));
        }
        EXPECT_FALSE(error.isEmpty());
        error.clear();
        EXPECT_FALSE(write(target, &error, [](int, int) { return false; }));
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(readBytes(target), QByteArray("old"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list")});
    }
}

TEST(ReportSpreadsheetXml, OneWorksheetHoldingEveryLaidOutText)
{
    QTemporaryDir dir;
    Report r;
    fixtures::classList(r, fixtures::borrowers({30, 3}));
    const auto doc = r.prepare();
    const QString path = dir.filePath(QStringLiteral("list.xml"));
    QString error;
    ASSERT_TRUE(SpreadsheetXmlExport::write(*doc, path, &error)) << error.toStdString();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    int worksheets = 0;
    QStringList data;
    bool sawProgId = false;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::ProcessingInstruction && xml.processingInstructionTarget() == QLatin1String("mso-application"))
            sawProgId = true;
        if (token != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("Worksheet")) ++worksheets;
        if (xml.name() == QLatin1String("Data")) data << xml.readElementText();
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(sawProgId);
    EXPECT_EQ(worksheets, 1);
    QStringList expected;
    for (int p = 0; p < doc->pageCount(); ++p) expected << doc->texts(p);
    // Page heads are kept: the heading once per page.
    EXPECT_EQ(data.count(QStringLiteral("ク　ラ　ス　別　一　覧")), doc->pageCount());
    expected.sort();
    data.sort();
    EXPECT_EQ(data, expected);
}

TEST(ReportSpreadsheetXml, RowsFollowTheLayoutTopToBottomAndColumnsLeftToRight)
{
    QTemporaryDir dir;
    Report r;
    fixtures::ledger(r, fixtures::books(3));
    const QString path = dir.filePath(QStringLiteral("ledger.xml"));
    ASSERT_TRUE(SpreadsheetXmlExport::write(*r.prepare(), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QVector<QStringList> rows;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("Row")) rows.push_back({});
        if (xml.name() == QLatin1String("Data")) rows.last() << xml.readElementText();
    }
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows.at(0), QStringList{"図　書　台　帳"});
    EXPECT_EQ(rows.at(2), (QStringList{"登録番号", "登録日", "書　　名", "著作者", "価　　格"}));
    EXPECT_EQ(rows.at(3), (QStringList{"1", "2020/04/02", "本の題名1", "著者1", "100円"}));
}

// Copied or searched, the text reads as the characters printed: the
// ideographs the fonts share with Kangxi radicals (日, 立, 小, 文) come out
// as those ideographs, in both fonts.
TEST(ReportPdf, TextReadsBackAsTheIdeographsPrinted)
{
    QTemporaryDir dir;
    Report r;
    r.page(A4).margins(10);
    auto& title = r.band(Band::ReportTitle, 40);
    const QString printed = QStringLiteral("日本文学 市立小学校 登録日");
    title.text(0, 0, 150, 8, printed).font(Gothic);
    title.text(0, 10, 150, 8, printed).font(Mincho);
    const QString pdf = exportPdf(*r.prepare(), dir, QStringLiteral("text.pdf"));
    const QString text = probe::run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(text.count(QStringLiteral("日本文学 市立小学校 登録日")), 2) << text.toStdString();
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2F00 && c.unicode() < 0x2FE0) << text.toStdString();
}

// Printed to a file from the print dialog ("PDF ファイルに出力", its choice
// where no printer is set up), the text read as Kangxi radicals
// ("未返却図書⼀覧表", "市⽴"); only PDF出力 put the text maps right.
TEST(ReportPdf, PrintedToAFileTheTextReadsBackAsTheIdeographsPrinted)
{
    QTemporaryDir dir;
    Report r;
    r.page(A4).margins(10);
    auto& title = r.band(Band::ReportTitle, 40);
    const QString printed = QStringLiteral("未返却図書一覧表 市立小学校 登録日");
    title.text(0, 0, 150, 8, printed).font(Gothic);
    title.text(0, 10, 150, 8, printed).font(Mincho);
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    ReportPreview::setPrintDialogHook([&out](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    {
        ReportPreview preview(r.prepare());
        EXPECT_TRUE(preview.print());
    }
    ReportPreview::setPrintDialogHook(nullptr);
    const QString text = probe::run(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
    EXPECT_EQ(text.count(printed), 2) << text.toStdString();
    for (QChar c : text) EXPECT_FALSE(c.unicode() >= 0x2F00 && c.unicode() < 0x2FE0) << text.toStdString();
}

// A PDF saved by PDF出力 had mode 0600 (made as a temporary file), so a
// colleague could not open a ledger saved into the shared folder.
TEST(ReportPdf, ASavedPdfHasTheModeTheAccountsFilesGet)
{
    QTemporaryDir dir;
    Report r;
    r.page(A4).margins(10);
    r.band(Band::ReportTitle, 10).text(0, 0, 100, 8, QStringLiteral("図書台帳"));
    const auto doc = r.prepare();
    const mode_t saved = ::umask(022);
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        ::umask(mask);
        const QString pdf = exportPdf(*doc, dir, QStringLiteral("ledger%1.pdf").arg(mask, 3, 8, QLatin1Char('0')));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(pdf).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
    ::umask(saved);
}

// A long document keeps its finished pages in a work file instead of memory:
// read back, printed and exported, they are the pages laid out, the page
// count "n of m" included, and the exports are those of a document in memory.
TEST(ReportExport, PagesKeptOutOfMemoryReadBackAndExportAsLaidOut)
{
    QTemporaryDir dir;
    auto prepare = [](qint64 budget) {
        Document::setMemoryBudget(budget);
        Report r;
        fixtures::ledger(r, fixtures::books(1000));
        auto doc = r.prepare();
        Document::setMemoryBudget(-1);
        return doc;
    };
    const auto inMemory = prepare(-1);
    const auto written = prepare(0);
    ASSERT_GT(inMemory->pageCount(), 20);
    ASSERT_EQ(written->pageCount(), inMemory->pageCount());
    const QString last = QStringLiteral("%1 of %1").arg(inMemory->pageCount());
    EXPECT_TRUE(written->texts(written->pageCount() - 1).contains(last));
    // Out of order, as a preview pages back and forth, and more pages than are kept near.
    for (int p : {0, 5, 1, 19, 2, 18, 3, 17, 4, 16, 0, int(inMemory->pageCount()) - 1}) {
        EXPECT_EQ(written->texts(p), inMemory->texts(p)) << p;
        const Page a = written->page(p), b = inMemory->page(p);
        ASSERT_EQ(a.items.size(), b.items.size()) << p;
        for (qsizetype i = 0; i < a.items.size(); ++i) {
            EXPECT_EQ(a.items[i].kind, b.items[i].kind);
            EXPECT_EQ(a.items[i].x, b.items[i].x);
            EXPECT_EQ(a.items[i].y, b.items[i].y);
            EXPECT_EQ(a.items[i].h, b.items[i].h);
        }
    }
    const QString pdf = exportPdf(*written, dir, QStringLiteral("written.pdf"));
    ASSERT_EQ(probe::pageCount(pdf), written->pageCount());
    expectPageTexts(*written, pdf);
    QString error;
    ASSERT_TRUE(SpreadsheetXmlExport::write(*written, dir.filePath(QStringLiteral("written.xml")), &error));
    ASSERT_TRUE(SpreadsheetXmlExport::write(*inMemory, dir.filePath(QStringLiteral("memory.xml")), &error));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("written.xml"))), readBytes(dir.filePath(QStringLiteral("memory.xml"))));
}

namespace {

// The same ledger laid out with every finished page kept in memory, and with
// every page sent to the work file.
std::shared_ptr<Document> ledgerOf(int books, qint64 budget)
{
    Document::setMemoryBudget(budget);
    Report r;
    fixtures::ledger(r, fixtures::books(books));
    auto doc = r.prepare();
    Document::setMemoryBudget(-1);
    return doc;
}

void expectSamePages(const Document& a, const Document& b)
{
    ASSERT_EQ(a.pageCount(), b.pageCount());
    for (int p = 0; p < a.pageCount(); ++p) {
        bool ok = false;
        const Page x = a.page(p, &ok);
        EXPECT_TRUE(ok) << p;
        const Page y = b.page(p);
        EXPECT_EQ(a.texts(p), b.texts(p)) << p;
        ASSERT_EQ(x.items.size(), y.items.size()) << p;
        for (qsizetype i = 0; i < x.items.size(); ++i) {
            EXPECT_EQ(x.items[i].x, y.items[i].x);
            EXPECT_EQ(x.items[i].y, y.items[i].y);
        }
    }
}

} // namespace

// The disk fills while the pages go to the work file: the pages written
// before stay readable, the page that did not fit and every later one stay
// in memory, and none is lost, blank or another page's.
TEST(ReportExport, AFullDiskKeepsThePagesInMemoryAndEachPageReadsAsLaidOut)
{
    const auto inMemory = ledgerOf(2000, -1);
    std::shared_ptr<Document> written;
    {
        FileSizeLimit full(24 * 1024);
        ASSERT_TRUE(full.set());
        written = ledgerOf(2000, 0);
    }
    ASSERT_GT(inMemory->pageCount(), 40);
    EXPECT_GT(written->pagesWrittenOut(), 0);
    EXPECT_LT(written->pagesWrittenOut(), written->pageCount() - 10);
    expectSamePages(*written, *inMemory);
    EXPECT_EQ(written->readError(), QString());
    // And it exports as the document kept in memory does.
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(SpreadsheetXmlExport::write(*written, dir.filePath(QStringLiteral("w.xml")), &error));
    ASSERT_TRUE(SpreadsheetXmlExport::write(*inMemory, dir.filePath(QStringLiteral("m.xml")), &error));
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("w.xml"))), readBytes(dir.filePath(QStringLiteral("m.xml"))));
}

// A page whose bytes come back damaged or short from the work file is an
// error, never a blank page: the PDF and spreadsheet exports fail and leave
// the earlier file as it was and nothing beside it, printing fails.
TEST(ReportExport, APageThatCannotBeReadBackFailsEveryOutput)
{
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    const Case cases[] = {
        {"damaged", [](QByteArray& b) { for (qsizetype i = 8; i < b.size(); i += 7) b[i] = char(b[i] ^ 0x5A); }},
        {"short", [](QByteArray& b) { b.chop(b.size() / 2); }},
        {"nothing", [](QByteArray& b) { b.clear(); }},
    };
    const auto doc = ledgerOf(1000, 0);
    // Pages go to the file in order; the last few may still be in memory.
    ASSERT_GE(doc->pagesWrittenOut(), 8);
    const int target = doc->pagesWrittenOut() / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document::setReadBackHook([&c, target](int page, QByteArray& bytes) {
            if (page == target) c.damage(bytes);
        });
        bool ok = true;
        const Page damaged = doc->page(target, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(damaged.items.isEmpty());
        EXPECT_TRUE(doc->readError().contains(QStringLiteral("%1 ページ目").arg(target + 1))) << doc->readError().toStdString();
        doc->page(target - 1, &ok);
        EXPECT_TRUE(ok);

        QTemporaryDir folder;
        for (const char* suffix : {".pdf", ".xml"}) {
            const QString target = folder.filePath(QStringLiteral("ledger") + QString::fromLatin1(suffix));
            writeBytes(target, "old");
            QString error;
            const bool written = QString::fromLatin1(suffix) == QStringLiteral(".pdf")
                ? PdfExport::write(*doc, target, &error)
                : SpreadsheetXmlExport::write(*doc, target, &error);
            EXPECT_FALSE(written) << suffix;
            EXPECT_EQ(error, doc->readError()) << suffix;
            EXPECT_EQ(readBytes(target), QByteArray("old")) << suffix;
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral("ledger.pdf"), QStringLiteral("ledger.xml")}));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("printed.pdf")));
        ReportPrinter::setUp(*doc, printer);
        EXPECT_FALSE(ReportPrinter::print(*doc, printer));
    }
    Document::setReadBackHook(nullptr);
    // Read whole again, the page is there as laid out.
    bool ok = false;
    EXPECT_FALSE(doc->page(target, &ok).items.isEmpty());
    EXPECT_TRUE(ok);
}
