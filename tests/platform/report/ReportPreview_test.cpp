// The preview window driven as a user would: pages, zoom, print and exports.
#include "support/PdfProbe.h"
#include "ReportFixtures.h"

#include "platform/Dialogs.h"
#include "platform/report/Layout.h"
#include "platform/report/ReportPreview.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPrinter>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Answers file dialogs from a list and records every message.
class ScriptedHost : public Dialogs::Host {
public:
    // Handed out one per save chooser, in order; once empty, the chooser returns an empty string,
    // which counts as cancelled.
    QStringList files;
    // Every message is kept, and each is answered Ok.
    QList<Dialogs::Message> messages;
    QStringList fileCaptions;
    QStringList proposed;   // the paths the save choosers proposed
    // By default any modal dialog is rejected without being shown; tests replace this to inspect
    // the dialog.
    std::function<int(QDialog*)> onExec = [](QDialog*) { return int(QDialog::Rejected); };

    Dialogs::Answer message(const Dialogs::Message& m) override
    {
        messages << m;
        return Dialogs::Answer::Ok;
    }
    int exec(QDialog* dialog) override { return onExec(dialog); }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    // Caption and proposed path are recorded before answering, so cancelled choices are recorded
    // too.
    QString saveFileName(const QString& title, const QString& proposedPath, const QString&) override
    {
        fileCaptions << title;
        proposed << proposedPath;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString folder(const QString&, const QString&) override { return {}; }
    bool color(QColor&) override { return false; }
    bool font(QFont&) override { return false; }
};

class ReportPreviewTest : public ::testing::Test {
protected:
    // The host is installed before preparing, so any dialog goes to the script. Every test starts
    // with the 120-book ledger already prepared.
    void SetUp() override
    {
        host = std::make_shared<ScriptedHost>();
        Dialogs::setHost(host);
        fixtures::ledger(report, fixtures::books(120));
        doc = report.prepare();
    }
    // Both the dialog host and the print hook are static and would otherwise carry over into later
    // tests.
    void TearDown() override
    {
        Dialogs::setHost(nullptr);
        ReportPreview::setPrintDialogHook(nullptr);
    }
    // Looks the button up by object name; returns null when none has that name.
    QPushButton* button(ReportPreview& p, const char* name) { return p.findChild<QPushButton*>(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    std::shared_ptr<ScriptedHost> host;
    Report report;
    std::shared_ptr<Document> doc;
};

} // namespace

TEST_F(ReportPreviewTest, ButtonsMoveThroughThePagesAndStopAtBothEnds)
{
    ReportPreview preview(doc);
    // Pages are zero-based in currentPage but one-based in the spin box: page 1 shows as 2.
    const int last = doc->pageCount() - 1;
    auto* page = preview.findChild<QSpinBox*>(QStringLiteral("page"));
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_FALSE(button(preview, "previousPage")->isEnabled());
    button(preview, "nextPage")->click();
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(page->value(), 2);
    button(preview, "lastPage")->click();
    EXPECT_EQ(preview.currentPage(), last);
    EXPECT_FALSE(button(preview, "nextPage")->isEnabled());
    // nextPage on the last page leaves it unchanged.
    preview.nextPage();
    EXPECT_EQ(preview.currentPage(), last);
    button(preview, "previousPage")->click();
    EXPECT_EQ(preview.currentPage(), last - 1);
    // Spin box value 1 selects page 0.
    page->setValue(1);
    EXPECT_EQ(preview.currentPage(), 0);
    button(preview, "firstPage")->click();
    EXPECT_EQ(preview.currentPage(), 0);
}

TEST_F(ReportPreviewTest, ZoomScalesThePageShown)
{
    ReportPreview preview(doc);
    auto* view = preview.findChild<QLabel*>(QStringLiteral("pageView"));
    const int width100 = view->pixmap().width();
    // 210 mm at 96 dpi is 210 / 25.4 × 96 ≈ 793.7 pixels, times the device pixel ratio; the
    // tolerance of 2 covers rounding.
    EXPECT_NEAR(width100, 210 / 25.4 * 96 * preview.devicePixelRatioF(), 2);
    preview.setZoom(2.0);
    EXPECT_NEAR(view->pixmap().width(), 2 * width100, 2);
    preview.setZoom(0.5);
    EXPECT_NEAR(view->pixmap().width(), width100 / 2.0, 2);
}

TEST_F(ReportPreviewTest, PrintGoesThroughThePrintDialogAtOneHundredPercent)
{
    const QString out = dir.filePath(QStringLiteral("printed.pdf"));
    QSizeF paperSeen;
    // Stands in for the print dialog: it records the paper size, sends output to a PDF file and
    // returns true, which accepts.
    ReportPreview::setPrintDialogHook([&](QPrinter& printer, QWidget*) {
        paperSeen = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return true;
    });
    ReportPreview preview(doc);
    button(preview, "print")->click();
    EXPECT_NEAR(paperSeen.width(), 210, 0.1);
    EXPECT_NEAR(paperSeen.height(), 297, 0.1);
    ASSERT_TRUE(QFile::exists(out));
    EXPECT_EQ(probe::pageCount(out), doc->pageCount());
    const QSizeF size = probe::pageSizePt(out);
    // 210 and 297 mm are about 595.3 and 841.9 points, so the pages print at full size.
    EXPECT_NEAR(size.width(), 210 * 72 / 25.4, 0.5);
    EXPECT_NEAR(size.height(), 297 * 72 / 25.4, 0.5);
    // The organisation name sits at the left margin plus the text inset, unscaled.
    const QRectF box = probe::wordBox(out, 1, fixtures::kOrganisation);
    ASSERT_FALSE(box.isNull());
    // The ledger's left margin of 20 plus kTextInset, both in millimetres, converted to points.
    EXPECT_NEAR(box.left(), (20 + kTextInset) * 72 / 25.4, 1.5);
    EXPECT_TRUE(host->messages.isEmpty());
}

TEST_F(ReportPreviewTest, CancelledPrintDialogPrintsNothing)
{
    const QString out = dir.filePath(QStringLiteral("never.pdf"));
    // Returning false cancels, so the PDF file set on the printer must never be written.
    ReportPreview::setPrintDialogHook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        return false;
    });
    ReportPreview preview(doc);
    EXPECT_FALSE(preview.print());
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(ReportPreviewTest, ExportButtonsWriteTheChosenFiles)
{
    // A name without an extension gets the format's own.
    host->files = {dir.filePath(QStringLiteral("ledger")), dir.filePath(QStringLiteral("ledger.xml"))};
    ReportPreview preview(doc);
    button(preview, "exportPdf")->click();
    button(preview, "exportXml")->click();
    // Captions come in click order, one per export.
    EXPECT_EQ(host->fileCaptions, (QStringList{"PDF出力", "Excel(XML)出力"}));
    const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(probe::pageCount(pdf), doc->pageCount());
    QFile xml(dir.filePath(QStringLiteral("ledger.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    // The last book's title appears, so every row reached the file.
    EXPECT_TRUE(QString::fromUtf8(xml.readAll()).contains(QStringLiteral("本の題名120")));
    EXPECT_TRUE(host->messages.isEmpty());
}

TEST_F(ReportPreviewTest, CancelledFileChoiceWritesNothingAndFailuresAreReported)
{
    ReportPreview preview(doc);
    // files is empty, so the chooser cancels: the export returns false and shows no message.
    EXPECT_FALSE(preview.exportPdf());   // no file chosen
    EXPECT_TRUE(host->messages.isEmpty());
    // Paths in a folder that does not exist make both writes fail, and each failure shows an error
    // message.
    host->files = {QStringLiteral("/no/such/folder/x.pdf"), QStringLiteral("/no/such/folder/x.xml")};
    EXPECT_FALSE(preview.exportPdf());
    EXPECT_FALSE(preview.exportXml());
    ASSERT_EQ(host->messages.size(), 2);
    EXPECT_EQ(host->messages.at(0).icon, Dialogs::Icon::Error);
    EXPECT_TRUE(host->messages.at(0).text.startsWith(QStringLiteral("ファイルを保存できませんでした。")));
}

TEST_F(ReportPreviewTest, ShowReportOpensThePreviewModallyWithThePreparedPages)
{
    int pagesShown = -1;
    QString caption;
    // Intercepts the modal exec to check that the dialog is a preview holding the prepared pages;
    // −2 means it was not a preview.
    host->onExec = [&](QDialog* dialog) {
        auto* preview = qobject_cast<ReportPreview*>(dialog);
        pagesShown = preview ? preview->document().pageCount() : -2;
        caption = dialog->windowTitle();
        return int(QDialog::Rejected);
    };
    report.showReport();
    EXPECT_EQ(pagesShown, doc->pageCount());
    EXPECT_EQ(caption, QStringLiteral("印刷プレビュー - 図書台帳"));
}

// A long document is shown while it is laid out: the pages that are there
// can be browsed, the page count reads "…" until the last page is there,
// and printing and the exports wait for it.
TEST(ReportPreview, GrowsWhileTheRestIsLaidOutAndGetsThePageCountAtTheEnd)
{
    Report r;
    // 400 books give more than ten pages, so laying them out takes many steps.
    fixtures::ledger(r, fixtures::books(400));
    const auto whole = r.prepare();
    ASSERT_GT(whole->pageCount(), 10);

    // Layout works in steps; start returns the document that fills as steps run.
    Layout layout(r);
    const auto doc = layout.start();
    while (layout.finishedPages() < 2) ASSERT_FALSE(layout.advance(1));
    ReportPreview preview(doc);
    int steps = 0;
    // The preview calls the first function for each step and reads the finished page count from
    // the second; steps counts the calls.
    preview.follow([&] { ++steps; return layout.advance(20); }, [&] { return layout.finishedPages(); });
    EXPECT_FALSE(preview.complete());
    // Until the end, the total in the footer reads "…".
    EXPECT_EQ(doc->texts(0).filter(QStringLiteral("1 of …")).size(), 1);
    EXPECT_FALSE(preview.findChild<QPushButton*>(QStringLiteral("print"))->isEnabled());
    EXPECT_TRUE(preview.findChild<QLabel*>(QStringLiteral("pageView")) != nullptr);

    QElapsedTimer clock;
    clock.start();
    while (!preview.complete() && clock.elapsed() < 30000) QCoreApplication::processEvents();
    ASSERT_TRUE(preview.complete());
    // More than two steps shows that the layout was spread over events rather than done in one
    // call.
    EXPECT_GT(steps, 2);
    EXPECT_TRUE(preview.findChild<QPushButton*>(QStringLiteral("print"))->isEnabled());
    EXPECT_EQ(preview.shownPages(), whole->pageCount());
    EXPECT_EQ(preview.findChild<QSpinBox*>(QStringLiteral("page"))->maximum(), whole->pageCount());
    // The same document as laid out at once, page counts included.
    ASSERT_EQ(doc->pageCount(), whole->pageCount());
    // Compared page by page; streaming p names the failing page.
    for (int p = 0; p < doc->pageCount(); ++p) EXPECT_EQ(doc->texts(p), whole->texts(p)) << p;
    preview.lastPage();
    EXPECT_EQ(preview.currentPage(), whole->pageCount() - 1);
}

// A page whose bytes cannot be read back from the work file: the preview
// says so above the pages and on the page instead of showing it blank, and
// printing and the exports fail with the reason, leaving no file.
TEST_F(ReportPreviewTest, APageThatCannotBeReadBackIsReportedNotShownBlank)
{
    // A budget of 0 writes prepared pages out to the work file; it is set back to −1 before
    // anything is read.
    Document::setMemoryBudget(0);
    Report r;
    fixtures::ledger(r, fixtures::books(1000));
    const auto written = r.prepare();
    Document::setMemoryBudget(-1);
    // With at least 8 written pages, target is at least 4, so target − 1 is also a written page.
    ASSERT_GE(written->pagesWrittenOut(), 8);
    const int target = written->pagesWrittenOut() / 2;
    // Cuts 10 bytes from the target page alone when it is read back; other pages read normally.
    Document::setReadBackHook([target](int page, QByteArray& bytes) {
        if (page == target) bytes.chop(10);
    });
    ReportPreview preview(written);
    auto* view = preview.findChild<QLabel*>(QStringLiteral("pageView"));
    preview.showPage(target - 1);
    EXPECT_FALSE(view->pixmap().isNull());
    EXPECT_EQ(preview.notice(), QString());
    preview.showPage(target);
    EXPECT_TRUE(view->pixmap().isNull());
    EXPECT_EQ(view->text(), QStringLiteral("このページを読み込めませんでした。"));
    // The notice uses the one-based number, target + 1.
    EXPECT_TRUE(preview.notice().contains(QStringLiteral("%1 ページ目").arg(target + 1))) << preview.notice().toStdString();

    const QString pdf = dir.filePath(QStringLiteral("ledger.pdf"));
    // Both paths are valid, so the only reason left for failure is the unreadable page.
    host->files = {pdf, dir.filePath(QStringLiteral("ledger.xml"))};
    EXPECT_FALSE(preview.exportPdf());
    EXPECT_FALSE(preview.exportXml());
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    ReportPreview::setPrintDialogHook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    EXPECT_FALSE(preview.print());
    // Three messages, in order: PDF, XML, then print.
    ASSERT_EQ(host->messages.size(), 3);
    // The lines are joined with CRLF: reason, path, then the document's read error.
    EXPECT_EQ(host->messages.at(0).text, QStringLiteral("ファイルを保存できませんでした。\r\n") + pdf + QStringLiteral("\r\n") + written->readError());
    EXPECT_EQ(host->messages.at(2).text, QStringLiteral("印刷できませんでした。\r\n") + written->readError());
    // Hidden files are listed too, so no partial or temporary file may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    Document::setReadBackHook(nullptr);
}

// The exports propose the user's documents, not the current folder (the
// program's), and then the folder a file was last saved to.
TEST_F(ReportPreviewTest, ExportsProposeTheDocumentsFolderThenTheLastOneUsed)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when no Documents folder is resolved there.
    if (!QFileInfo(documents).isDir()) documents = QDir::homePath();
    ReportPreview preview(doc);
    // The chooser is cancelled, but its proposed path is still recorded.
    EXPECT_FALSE(preview.exportPdf());   // the chooser cancelled
    ASSERT_EQ(host->proposed.size(), 1);
    EXPECT_EQ(QFileInfo(host->proposed.at(0)).absolutePath(), documents);
    EXPECT_EQ(QFileInfo(host->proposed.at(0)).fileName(), QStringLiteral("図書台帳.pdf"));
    EXPECT_NE(QFileInfo(host->proposed.at(0)).absolutePath(), QDir::currentPath());

    QTemporaryDir chosen;
    host->files = {chosen.filePath(QStringLiteral("台帳"))};
    EXPECT_TRUE(preview.exportPdf());
    EXPECT_TRUE(QFileInfo::exists(chosen.filePath(QStringLiteral("台帳.pdf"))));
    // Another preview of the session, the other export: where the last was saved.
    ReportPreview again(doc);
    EXPECT_FALSE(again.exportXml());
    ASSERT_EQ(host->proposed.size(), 3);
    EXPECT_EQ(QFileInfo(host->proposed.at(2)).absolutePath(), QFileInfo(chosen.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(host->proposed.at(2)).fileName(), QStringLiteral("図書台帳.xml"));
    qputenv("HOME", savedHome);
}

// The preview fits a school laptop's 1366x768 screen less its title bar and
// task bar, and opens as large as a larger screen allows.
TEST_F(ReportPreviewTest, OpensWithinTheScreenLessATitleBarAndATaskBar)
{
    // 768 less 70 for a title bar and a task bar is 698.
    constexpr int kUsable = 768 - 70;
    for (const QSize screen : {QSize(1366, 768), QSize(1366, 728), QSize(1280, 720)}) {
        const QSize size = ReportPreview::openingSize(screen);
        EXPECT_LE(size.width(), screen.width());
        // For 1280 × 720 the limit is min(698, 650) = 650.
        EXPECT_LE(size.height(), qMin(kUsable, screen.height() - 70)) << screen.width() << "x" << screen.height();
        EXPECT_GE(size.height(), 600);
    }
    // A large screen gets a fixed 900 × 1000 rather than its full size.
    EXPECT_EQ(ReportPreview::openingSize(QSize(1920, 1080)), QSize(900, 1000));
    ReportPreview preview(doc);
    const QSize least = preview.minimumSizeHint();
    EXPECT_LE(least.width(), 1366);
    EXPECT_LE(least.height(), kUsable);
    // The real window is checked against its own screen's available area less the same 70.
    const QSize available = preview.screen()->availableGeometry().size();
    EXPECT_LE(preview.width(), available.width());
    EXPECT_LE(preview.height(), available.height() - 70);
}
