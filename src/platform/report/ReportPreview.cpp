/*
 * Shows a laid-out Document one page at a time and prints or exports it. The constructor builds
 * the button bar, page box, zoom box and a scroll area whose label holds the current page as an
 * image. render() redraws only when the page, the zoom or the document's generation changed. While
 * a document is still being laid out, follow() hands in a step function and a page counter. grow()
 * runs one step per event-loop turn, and finishLayout() runs the remaining steps before printing
 * or exporting. The output buttons stay off during layout and for an incomplete document.
 */
#include "platform/report/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PdfExport.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/SpreadsheetXmlExport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace report {

namespace {
ReportPreview::PrintDialogHook& printHook()
{
    // Empty until setPrintDialogHook is called; print() then falls back to the standard print
    // dialog.
    static ReportPreview::PrintDialogHook hook;
    return hook;
}

// The folder a file was last exported to in this session.
QString& lastFolder()
{
    // Held for the session only; exportFolder checks that it is still a folder before using it.
    static QString folder;
    return folder;
}

bool defaultPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    return Dialogs::exec(&dialog) == QDialog::Accepted;
}

// Pages are drawn at 96 pixels per inch times the zoom, so 100 % shows a page at screen size.
constexpr double kScreenDpi = 96.0;
// Index 2, the 100 % entry, is the zoom chosen when the preview opens.
const double kZooms[] = {0.5, 0.75, 1.0, 1.5, 2.0};
} // namespace

void ReportPreview::setPrintDialogHook(PrintDialogHook hook)
{
    printHook() = std::move(hook);
}

ReportPreview::ReportPreview(std::shared_ptr<const Document> doc, QWidget* parent)
    : QDialog(parent), m_doc(std::move(doc))
{
    setWindowTitle(m_doc->title().isEmpty() ? QStringLiteral("印刷プレビュー")
                                            : QStringLiteral("印刷プレビュー - ") + m_doc->title());
    // The opening size fits the screen the dialog is on.
    resize(openingSize(screen()->availableGeometry().size()));

    auto* bar = new QHBoxLayout;
    auto button = [this, bar](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // No button becomes the dialog's default, so pressing Enter in the page box does not start
        // printing.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    QPushButton* printButton = button(QStringLiteral("印刷"), QStringLiteral("print"));
    QPushButton* pdfButton = button(QStringLiteral("PDF出力"), QStringLiteral("exportPdf"));
    QPushButton* xmlButton = button(QStringLiteral("Excel(XML)出力"), QStringLiteral("exportXml"));
    bar->addSpacing(16);
    m_first = button(QStringLiteral("先頭"), QStringLiteral("firstPage"));
    m_previous = button(QStringLiteral("前へ"), QStringLiteral("previousPage"));
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("page"));
    // At least 1, so a document without pages still gives a valid range; showCount widens it as
    // pages are laid out.
    m_pageBox->setRange(1, qMax(1, m_doc->pageCount()));
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral("/ %1 ページ").arg(m_doc->pageCount()), this);
    bar->addWidget(m_pageCount);
    m_next = button(QStringLiteral("次へ"), QStringLiteral("nextPage"));
    m_last = button(QStringLiteral("最後"), QStringLiteral("lastPage"));
    bar->addSpacing(16);
    bar->addWidget(new QLabel(QStringLiteral("倍率"), this));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    for (double z : kZooms) m_zoomBox->addItem(QStringLiteral("%1%").arg(qRound(z * 100)), z);
    m_zoomBox->setCurrentIndex(2);
    bar->addWidget(m_zoomBox);
    bar->addStretch();
    QPushButton* closeButton = button(QStringLiteral("閉じる(&C)"), QStringLiteral("close"));
    // The three output buttons are switched together by enableOutputs and follow.
    m_outputs = {printButton, pdfButton, xmlButton};

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    // The label fills the scroll area, so its centre alignment centres a page narrower than the
    // view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Dark);

    // A reading that did not settle says so above the pages, in red.
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    m_notice->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_notice);
    layout->addWidget(m_scroll);

    connect(printButton, &QPushButton::clicked, this, &ReportPreview::print);
    connect(pdfButton, &QPushButton::clicked, this, &ReportPreview::exportPdf);
    connect(xmlButton, &QPushButton::clicked, this, &ReportPreview::exportXml);
    connect(m_first, &QPushButton::clicked, this, &ReportPreview::firstPage);
    connect(m_previous, &QPushButton::clicked, this, &ReportPreview::previousPage);
    connect(m_next, &QPushButton::clicked, this, &ReportPreview::nextPage);
    connect(m_last, &QPushButton::clicked, this, &ReportPreview::lastPage);
    // The box counts from 1 and the pages from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    enableOutputs();
    render();
}

void ReportPreview::enableOutputs()
{
    // A document cut short is shown, never printed or saved as if whole.
    for (QPushButton* b : m_outputs) b->setEnabled(!m_doc->incomplete());
}

bool ReportPreview::refusedAsIncomplete()
{
    if (!m_doc->incomplete()) return false;
    Dialogs::error(m_doc->notice());
    return true;
}

QSize ReportPreview::openingSize(const QSize& available)
{
    // A page at 100 % is 794 pixels wide; as tall as the screen allows, less
    // a title bar and a task bar (a school laptop's 1366x768 leaves 698).
    constexpr int kTitleAndTaskBar = 70;
    const QSize room(available.width(), available.height() - kTitleAndTaskBar);
    // Example: 1366x768 available leaves room 1366x698, giving 900x698; the result never drops
    // below 400x300, even when the room is smaller.
    return QSize(900, 1000).boundedTo(room).expandedTo(QSize(400, 300));
}

void ReportPreview::follow(std::function<bool()> more, std::function<int()> ready)
{
    m_more = std::move(more);
    m_ready = std::move(ready);
    // Outputs stay off until the layout completes, whatever the constructor's enableOutputs set.
    for (QPushButton* b : m_outputs) b->setEnabled(false);
    showCount();
    render();
    // The first step runs once the dialog's event loop turns, so the first page is shown before
    // layout continues.
    QTimer::singleShot(0, this, &ReportPreview::grow);
}

void ReportPreview::grow()
{
    // m_finishing stops a queued timer step from running while finishLayout drives the steps
    // itself; that step does not queue another.
    if (!m_more || m_finishing) return;
    if (m_more()) {
        m_more = nullptr;
        m_ready = nullptr;
        enableOutputs();
        // An empty pixmap makes render() draw the current page again even when page, zoom and
        // generation are unchanged.
        m_view->setPixmap(QPixmap());   // the page count is in now
    } else {
        // The next step waits for the next event-loop turn, so the user's clicks are handled
        // between slices.
        QTimer::singleShot(0, this, &ReportPreview::grow);
    }
    showCount();
    render();
}

void ReportPreview::finishLayout()
{
    if (!m_more) return;
    // Slice after slice, each leaving the file free, under a busy window;
    // the timer's slices wait meanwhile.
    QProgressDialog progress(QStringLiteral("ページを作成しています…"), QString(), 0, 0, this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    m_finishing = true;
    while (!m_more()) progress.setValue(0);
    m_finishing = false;
    m_more = nullptr;
    m_ready = nullptr;
    enableOutputs();
    m_view->setPixmap(QPixmap());
    showCount();
    render();
}

void ReportPreview::showCount()
{
    const int pages = shownPages();
    // Blocking signals keeps a narrowed range from emitting valueChanged and calling showPage.
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(1, qMax(1, pages));
    m_pageCount->setText(m_more ? QStringLiteral("/ %1 ページ（作成中…）").arg(pages)
                                : QStringLiteral("/ %1 ページ").arg(pages));
}

void ReportPreview::showPage(int index)
{
    // Clamped to the pages laid out so far; with none, the index becomes 0.
    index = qBound(0, index, qMax(0, shownPages() - 1));
    // A null pixmap means the page was not drawn (cleared or unreadable), so the same index still
    // renders.
    if (index == m_page && !m_view->pixmap().isNull()) return;
    m_page = index;
    render();
}

void ReportPreview::setZoom(double factor)
{
    // Non-positive or unchanged factors are ignored. When code sets a factor, findData moves the
    // combo box to it, and the box's change signal then returns here at the unchanged-factor
    // check.
    if (factor <= 0 || factor == m_zoom) return;
    m_zoom = factor;
    const int i = m_zoomBox->findData(factor);
    if (i >= 0 && i != m_zoomBox->currentIndex()) m_zoomBox->setCurrentIndex(i);
    render();
}

// Empty while the label is hidden, so callers see only a notice that is shown.
QString ReportPreview::notice() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

void ReportPreview::showNotice()
{
    // What the document says of itself, and a page that could not be read.
    QStringList lines;
    if (!m_doc->notice().isEmpty()) lines << m_doc->notice();
    if (!m_doc->readError().isEmpty()) lines << m_doc->readError();
    m_notice->setText(lines.join(u'\n'));
    m_notice->setVisible(!lines.isEmpty());
}

void ReportPreview::render()
{
    showNotice();
    // A document laid out again from its first page may have fewer pages now.
    if (m_page >= shownPages() && shownPages() > 0) m_page = shownPages() - 1;
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < shownPages());
    m_last->setEnabled(m_page + 1 < shownPages());
    // With no pages yet, only the controls change and the view keeps what it showed.
    if (shownPages() == 0) return;
    // A new document generation also forces a redraw of the same page index.
    if (!m_view->pixmap().isNull() && m_rendered == m_page && m_renderedZoom == m_zoom
        && m_renderedGeneration == m_doc->generation())
        return;
    m_rendered = m_page;
    m_renderedZoom = m_zoom;
    m_renderedGeneration = m_doc->generation();
    const double ratio = devicePixelRatioF();
    // Drawing at the device pixel ratio keeps the page sharp on scaled screens: at 150 % zoom and
    // ratio 2 the image is drawn at 96 × 1.5 × 2 = 288 dpi and shown at 144 logical dpi.
    QImage image = PageRenderer::image(*m_doc, m_page, kScreenDpi * m_zoom * ratio);
    if (image.isNull()) {
        // Not a blank page: the page says it could not be read, and so does
        // the line above the pages.
        m_view->setText(QStringLiteral("このページを読み込めませんでした。"));
        showNotice();
        // -1 matches no page, so the next render tries this page again.
        m_rendered = -1;
        return;
    }
    image.setDevicePixelRatio(ratio);
    m_view->setPixmap(QPixmap::fromImage(image));
}

bool ReportPreview::print()
{
    // Print and both exports finish the layout first, so they see either the whole document or its
    // incomplete flag.
    finishLayout();
    if (refusedAsIncomplete()) return false;
    QPrinter printer(QPrinter::HighResolution);
    ReportPrinter::setUp(*m_doc, printer);
    const PrintDialogHook& hook = printHook();
    // A hook set through setPrintDialogHook replaces the dialog; false from either one means
    // cancelled, and nothing prints.
    if (!(hook ? hook(printer, this) : defaultPrintDialog(printer, this))) return false;
    if (!ReportPrinter::print(*m_doc, printer)) {
        // Printed to a PDF file: what was written of it is no whole document.
        const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
        // The partly written file is removed only when a page could not be read.
        if (!file.isEmpty() && !m_doc->readError().isEmpty()) QFile::remove(file);
        Dialogs::error(m_doc->readError().isEmpty() ? QStringLiteral("印刷できませんでした。")
                                                    : QStringLiteral("印刷できませんでした。\r\n") + m_doc->readError());
        return false;
    }
    // Printed to a PDF file ("PDF ファイルに出力"): its text reads as printed,
    // as with PDF出力.
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (!file.isEmpty() && !PdfExport::fixTextMaps(file)) {
        Dialogs::error(QStringLiteral("ファイルを保存できませんでした。\r\n") + file);
        return false;
    }
    return true;
}

QString ReportPreview::exportFolder()
{
    // Tries the last export folder, then Documents, then the home folder; each is used only if it
    // exists as a folder.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString ReportPreview::askFile(const QString& caption, const QString& suffix, const QString& filter)
{
    // In the user's documents, or where the last one was saved: a bare
    // name went to the current folder, which is the program's.
    const QString name = (m_doc->title().isEmpty() ? QStringLiteral("report") : m_doc->title()) + suffix;
    QString path = Dialogs::saveFileName(caption, QDir(exportFolder()).filePath(name), filter);
    if (path.isEmpty()) return {};
    // Appends the suffix only when the chosen name has none, so "ledger" becomes "ledger.pdf" and
    // "ledger.txt" stays as it is.
    if (QFileInfo(path).suffix().isEmpty()) path += suffix;
    lastFolder() = QFileInfo(path).absolutePath();
    return path;
}

bool ReportPreview::runWithProgress(const QString& label,
                                    const std::function<bool(const std::function<bool(int, int)>&)>& job)
{
    // The range counts pages, at least 1. The job's callback reports the pages done and returns
    // false once Cancel is pressed.
    QProgressDialog progress(label, QStringLiteral("キャンセル"), 0, qMax(1, m_doc->pageCount()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const bool ok = job([&progress](int page, int) {
        progress.setValue(page);
        return !progress.wasCanceled();
    });
    // Setting the maximum ends the progress display even when the job stopped early.
    progress.setValue(progress.maximum());
    return ok;
}

bool ReportPreview::exportPdf()
{
    finishLayout();
    if (refusedAsIncomplete()) return false;
    const QString path = askFile(QStringLiteral("PDF出力"), QStringLiteral(".pdf"), QStringLiteral("PDFファイル (*.pdf)"));
    if (path.isEmpty()) return false;
    QString error;
    const bool ok = runWithProgress(QStringLiteral("PDFを出力しています…"), [&](const auto& progress) {
        return PdfExport::write(*m_doc, path, &error, progress);
    });
    // Only a failure that comes with error text shows a message; a false result with no text shows
    // none.
    if (!ok && !error.isEmpty()) saveFailed(path, error);
    return ok;
}

void ReportPreview::saveFailed(const QString& path, const QString& error)
{
    // A page that could not be read back is said as such; the system's own
    // text of a failed write stays out of the box.
    const QString why = !m_doc->readError().isEmpty() && error == m_doc->readError() ? QStringLiteral("\r\n") + error : QString();
    Dialogs::error(QStringLiteral("ファイルを保存できませんでした。\r\n") + path + why);
}

bool ReportPreview::exportXml()
{
    finishLayout();
    if (refusedAsIncomplete()) return false;
    const QString path = askFile(QStringLiteral("Excel(XML)出力"), QStringLiteral(".xml"),
                                 QStringLiteral("XMLスプレッドシート (*.xml)"));
    if (path.isEmpty()) return false;
    QString error;
    const bool ok = runWithProgress(QStringLiteral("Excel(XML)を出力しています…"), [&](const auto& progress) {
        return SpreadsheetXmlExport::write(*m_doc, path, &error, progress);
    });
    if (!ok && !error.isEmpty()) saveFailed(path, error);
    return ok;
}

} // namespace report

// Kept in this object file rather than the library's shared moc unit.
#include "moc_ReportPreview.cpp"
