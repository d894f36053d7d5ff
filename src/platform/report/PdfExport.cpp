#include "platform/report/PdfExport.h"

#include "platform/Files.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportPrinter.h"

#include <QSaveFile>
#include <QPainter>
#include <QPdfWriter>

namespace report {

bool PdfExport::write(const Document& doc, const QString& path, QString* error, const Progress& progress)
{
    // Written beside its place and put there only when whole: a failed or
    // stopped export leaves the earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    constexpr int kDpi = 600;
    QPdfWriter writer(&file);
    writer.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
    writer.setResolution(kDpi);
    writer.setTitle(doc.title());
    writer.setCreator(QStringLiteral("Quira"));
    writer.setPageLayout(ReportPrinter::pageLayout(doc));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("PDF");
        return false;
    }
    for (int i = 0; i < doc.pageCount(); ++i) {
        if (progress && !progress(i, doc.pageCount())) {
            painter.end();
            file.cancelWriting();
            return false;
        }
        if (i > 0) writer.newPage();
        PageRenderer::render(painter, doc, i, kDpi);
    }
    painter.end();
    if (!Files::commit(file)) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace report
