#pragma once
// Draws one page of a Document on a painter whose device has the given
// resolution (dots per inch): the preview's image, the printer and the PDF
// writer all draw through here, at 100 %.
#include "platform/report/Document.h"

class QPainter;
class QImage;

namespace report {

class PageRenderer {
public:
    // False, and nothing drawn, when the page cannot be read back
    // (Document::readError() says why).
    static bool render(QPainter& painter, const Document& doc, int page, double dpi);
    // The page as an image at the given resolution, on white; a null image
    // when the page cannot be read back.
    static QImage image(const Document& doc, int page, double dpi);
};

} // namespace report
