#include "platform/report/ReportPreview.h"

#include "platform/Dialogs.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/PdfExport.h"
#include "platform/report/ReportPrinter.h"
#include "platform/report/SpreadsheetXmlExport.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace report {

namespace {
ReportPreview::PrintDialogHook& printHook()
{
    static ReportPreview::PrintDialogHook hook;
    return hook;
}

bool defaultPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("印刷"));
    return Dialogs::exec(&dialog) == QDialog::Accepted;
}

constexpr double kScreenDpi = 96.0;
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
    resize(900, 1000);

    auto* bar = new QHBoxLayout;
    auto button = [this, bar](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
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
    m_outputs = {printButton, pdfButton, xmlButton};

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("pageView"));
    m_view->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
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
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this,
            [this](int i) { setZoom(m_zoomBox->itemData(i).toDouble()); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    render();
}

void ReportPreview::follow(std::function<bool()> more, std::function<int()> ready)
{
    m_more = std::move(more);
    m_ready = std::move(ready);
    for (QPushButton* b : m_outputs) b->setEnabled(false);
    showCount();
    render();
    QTimer::singleShot(0, this, &ReportPreview::grow);
}

void ReportPreview::grow()
{
    if (!m_more || m_finishing) return;
    if (m_more()) {
        m_more = nullptr;
        m_ready = nullptr;
        for (QPushButton* b : m_outputs) b->setEnabled(true);
        m_view->setPixmap(QPixmap());   // the page count is in now
    } else {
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
    for (QPushButton* b : m_outputs) b->setEnabled(true);
    m_view->setPixmap(QPixmap());
    showCount();
    render();
}

void ReportPreview::showCount()
{
    const int pages = shownPages();
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setRange(1, qMax(1, pages));
    m_pageCount->setText(m_more ? QStringLiteral("/ %1 ページ（作成中…）").arg(pages)
                                : QStringLiteral("/ %1 ページ").arg(pages));
}

void ReportPreview::showPage(int index)
{
    index = qBound(0, index, qMax(0, shownPages() - 1));
    if (index == m_page && !m_view->pixmap().isNull()) return;
    m_page = index;
    render();
}

void ReportPreview::setZoom(double factor)
{
    if (factor <= 0 || factor == m_zoom) return;
    m_zoom = factor;
    const int i = m_zoomBox->findData(factor);
    if (i >= 0 && i != m_zoomBox->currentIndex()) m_zoomBox->setCurrentIndex(i);
    render();
}

QString ReportPreview::notice() const { return m_notice->isHidden() ? QString() : m_notice->text(); }

void ReportPreview::render()
{
    m_notice->setText(m_doc->notice());
    m_notice->setVisible(!m_doc->notice().isEmpty());
    // A document laid out again from its first page may have fewer pages now.
    if (m_page >= shownPages() && shownPages() > 0) m_page = shownPages() - 1;
    const QSignalBlocker block(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < shownPages());
    m_last->setEnabled(m_page + 1 < shownPages());
    if (shownPages() == 0) return;
    if (!m_view->pixmap().isNull() && m_rendered == m_page && m_renderedZoom == m_zoom
        && m_renderedGeneration == m_doc->generation())
        return;
    m_rendered = m_page;
    m_renderedZoom = m_zoom;
    m_renderedGeneration = m_doc->generation();
    const double ratio = devicePixelRatioF();
    QImage image = PageRenderer::image(*m_doc, m_page, kScreenDpi * m_zoom * ratio);
    image.setDevicePixelRatio(ratio);
    m_view->setPixmap(QPixmap::fromImage(image));
}

bool ReportPreview::print()
{
    finishLayout();
    QPrinter printer(QPrinter::HighResolution);
    ReportPrinter::setUp(*m_doc, printer);
    const PrintDialogHook& hook = printHook();
    if (!(hook ? hook(printer, this) : defaultPrintDialog(printer, this))) return false;
    if (!ReportPrinter::print(*m_doc, printer)) {
        Dialogs::error(QStringLiteral("印刷できませんでした。"));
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

QString ReportPreview::askFile(const QString& caption, const QString& suffix, const QString& filter)
{
    const QString proposed = (m_doc->title().isEmpty() ? QStringLiteral("report") : m_doc->title()) + suffix;
    QString path = Dialogs::saveFileName(caption, proposed, filter);
    if (path.isEmpty()) return {};
    if (QFileInfo(path).suffix().isEmpty()) path += suffix;
    return path;
}

bool ReportPreview::runWithProgress(const QString& label,
                                    const std::function<bool(const std::function<bool(int, int)>&)>& job)
{
    QProgressDialog progress(label, QStringLiteral("キャンセル"), 0, qMax(1, m_doc->pageCount()), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    const bool ok = job([&progress](int page, int) {
        progress.setValue(page);
        return !progress.wasCanceled();
    });
    progress.setValue(progress.maximum());
    return ok;
}

bool ReportPreview::exportPdf()
{
    finishLayout();
    const QString path = askFile(QStringLiteral("PDF出力"), QStringLiteral(".pdf"), QStringLiteral("PDFファイル (*.pdf)"));
    if (path.isEmpty()) return false;
    QString error;
    const bool ok = runWithProgress(QStringLiteral("PDFを出力しています…"), [&](const auto& progress) {
        return PdfExport::write(*m_doc, path, &error, progress);
    });
    if (!ok && !error.isEmpty()) Dialogs::error(QStringLiteral("ファイルを保存できませんでした。\r\n") + path);
    return ok;
}

bool ReportPreview::exportXml()
{
    finishLayout();
    const QString path = askFile(QStringLiteral("Excel(XML)出力"), QStringLiteral(".xml"),
                                 QStringLiteral("XMLスプレッドシート (*.xml)"));
    if (path.isEmpty()) return false;
    QString error;
    const bool ok = runWithProgress(QStringLiteral("Excel(XML)を出力しています…"), [&](const auto& progress) {
        return SpreadsheetXmlExport::write(*m_doc, path, &error, progress);
    });
    if (!ok && !error.isEmpty()) Dialogs::error(QStringLiteral("ファイルを保存できませんでした。\r\n") + path);
    return ok;
}

} // namespace report

// Kept in this object file rather than the library's shared moc unit.
#include "moc_ReportPreview.cpp"
