#include "platform/report/ReportPrinter.h"

#include "platform/report/PageRenderer.h"

#include <QPainter>
#include <QPrinter>

namespace report {

QPageLayout ReportPrinter::pageLayout(const Document& doc)
{
    const QSizeF mm = doc.pageSize();
    const bool landscape = mm.width() > mm.height();
    // The page size is given portrait; the orientation turns it.
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

void ReportPrinter::setUp(const Document& doc, QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(pageLayout(doc));
    printer.setFromTo(1, doc.pageCount());
    printer.setDocName(doc.title());
}

bool ReportPrinter::print(const Document& doc, QPrinter& printer)
{
    printer.setFullPage(true);
    int from = 1, to = doc.pageCount();
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = qMax(1, printer.fromPage());
        to = qMin(doc.pageCount(), printer.toPage() > 0 ? printer.toPage() : to);
    }
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // Full page: the painter's origin is the paper's corner, so millimetres
    // from the template land where they were laid out.
    const double dpi = printer.resolution();
    for (int page = from; page <= to; ++page) {
        if (page > from) printer.newPage();
        if (!PageRenderer::render(painter, doc, page - 1, dpi)) {
            // A page that cannot be read back: the job is cancelled rather
            // than printed with a blank sheet in its place.
            printer.abort();
            painter.end();
            return false;
        }
    }
    return painter.end();
}

} // namespace report
