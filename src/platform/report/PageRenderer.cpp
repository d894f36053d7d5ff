/*
 * Draws the items of one document page onto a painter, turning each item's millimetre geometry
 * into device pixels at the given resolution. render() reads the page back from the document and
 * hands each item, by kind, to a helper that takes its style from the document. image() makes a
 * white image of the page size and renders into it. The painter's state is saved and restored
 * around the page, so the pens, brushes and hints set by the helpers do not reach the caller.
 */
#include "platform/report/PageRenderer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace report {

namespace {
// Millimetres to pixels: at 600 dpi pxPerMm is 600 / 25.4 ≈ 23.62, so a 10 mm item is about 236 px
// wide.
struct Device {
    double pxPerMm;
    double px(double mm) const { return mm * pxPerMm; }
    QRectF rect(const Item& it) const { return QRectF(px(it.x), px(it.y), px(it.w), px(it.h)); }
};

// A negative line width becomes zero; flat caps end the line at its end points instead of half the
// width past them.
QPen penOf(const Style& st, const Device& d, const QColor& color)
{
    QPen pen(color);
    pen.setWidthF(qMax(0.0, d.px(st.lineWidth)));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void drawFrame(QPainter& p, const Style& st, const Device& d, const QRectF& r)
{
    // Draws nothing when no side is flagged or the line width is not positive; otherwise each
    // flagged side is its own line.
    if (!st.frame || st.lineWidth <= 0) return;
    p.setPen(penOf(st, d, st.frameColor));
    if (st.frame & Frame::Left) p.drawLine(r.topLeft(), r.bottomLeft());
    if (st.frame & Frame::Top) p.drawLine(r.topLeft(), r.topRight());
    if (st.frame & Frame::Right) p.drawLine(r.topRight(), r.bottomRight());
    if (st.frame & Frame::Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
}

QFont deviceFont(const Style& st, const Device& d)
{
    QFont f = st.font;
    // Letter spacing is given in millimetres and converted to pixels; at zero the style's font is
    // used unchanged.
    if (st.letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, d.px(st.letterSpacing));
    return f;
}

void drawText(QPainter& p, const Document& doc, const Page& page, const Item& it, const Device& d)
{
    const Style& st = doc.style(it.style);
    const QRectF r = d.rect(it);
    if (st.background.isValid()) p.fillRect(r, st.background);
    const QString text = doc.text(page, it);
    if (!text.isEmpty()) {
        p.setFont(deviceFont(st, d));
        p.setPen(st.color);
        // TextDontClip lets text that does not fit run past the item's rectangle.
        const int flags = int(st.align) | Qt::TextDontClip;
        const double inset = d.px(kTextInset);
        // The painter is moved to the rectangle's centre and turned, and the text box takes the
        // rectangle's height as its width: 90 turns the text counter-clockwise, 270 clockwise.
        if (st.rotation == 90 || st.rotation == 270) {
            p.save();
            p.translate(r.center());
            p.rotate(st.rotation == 90 ? -90 : 90);
            p.drawText(QRectF(-r.height() / 2 + inset, -r.width() / 2, r.height() - 2 * inset, r.width()), flags, text);
            p.restore();
        } else {
            p.drawText(r.adjusted(inset, 0, -inset, 0), flags, text);
        }
    }
    // The frame is drawn after the text, so it lies on top of the background and the text.
    drawFrame(p, st, d, r);
}

void drawBarcode(QPainter& p, const Document& doc, const Page& page, const Item& it, const Device& d)
{
    const Style& st = doc.style(it.style);
    const QVector<quint8> bars = doc.bars(page, it);
    if (bars.isEmpty()) return;
    const QRectF r = d.rect(it);
    const double module = d.px(st.module);
    double textHeight = 0;
    if (st.barcodeText) {
        p.setFont(st.font);
        textHeight = QFontMetricsF(p.font(), p.device()).height();
    }
    // The bars take the height left above the caption, but never less than half the item's height.
    const double barHeight = qMax(r.height() - textHeight, r.height() / 2);
    double x = r.x();
    // Widths alternate bar and gap in modules, starting with a bar: widths 2, 1, 3 at a 0.33 mm
    // module draw 0.66 mm, skip 0.33 mm, then draw 0.99 mm.
    for (int i = 0; i < bars.size(); ++i) {
        const double w = bars.at(i) * module;
        if (i % 2 == 0) p.fillRect(QRectF(x, r.y(), w, barHeight), st.color);
        x += w;
    }
    if (st.barcodeText) {
        p.setPen(st.color);
        // The caption spans the width of the bars drawn (x - r.x()), not the item's width.
        p.drawText(QRectF(r.x(), r.y() + barHeight, x - r.x(), textHeight),
                   int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip), doc.text(page, it));
    }
}

void drawPicture(QPainter& p, const Document& doc, const Item& it, const Device& d)
{
    const QImage& image = doc.image(it);
    const QRectF r = d.rect(it);
    QSizeF size = image.size();
    // The image keeps its aspect ratio and is anchored at the top-left corner, so spare room is
    // left at the right or bottom.
    size.scale(r.size(), Qt::KeepAspectRatio);
    p.drawImage(QRectF(r.topLeft(), size), image);
}

void drawRect(QPainter& p, const Document& doc, const Item& it, const Device& d)
{
    const Style& st = doc.style(it.style);
    const QRectF r = d.rect(it);
    p.setPen(st.lineWidth > 0 ? penOf(st, d, st.frameColor) : QPen(Qt::NoPen));
    p.setBrush(st.background.isValid() ? QBrush(st.background) : QBrush(Qt::NoBrush));
    if (st.radius > 0) p.drawRoundedRect(r, d.px(st.radius), d.px(st.radius));
    else p.drawRect(r);
    // The brush is reset so that later shapes are not filled with this background.
    p.setBrush(Qt::NoBrush);
}

void drawLine(QPainter& p, const Document& doc, const Item& it, const Device& d)
{
    const Style& st = doc.style(it.style);
    p.setPen(penOf(st, d, st.frameColor));
    // The line runs from the item's top-left corner to its opposite corner, so a zero height gives
    // a horizontal rule and a zero width a vertical one.
    p.drawLine(QPointF(d.px(it.x), d.px(it.y)), QPointF(d.px(it.x + it.w), d.px(it.y + it.h)));
}
} // namespace

bool PageRenderer::render(QPainter& painter, const Document& doc, int pageIndex, double dpi)
{
    const Device d{dpi / 25.4};
    bool ok = true;
    const Page page = doc.page(pageIndex, &ok);
    if (!ok) return false;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const Item& it : page.items) {
        switch (it.kind) {
        case Item::Text: drawText(painter, doc, page, it, d); break;
        case Item::Barcode: drawBarcode(painter, doc, page, it, d); break;
        case Item::Picture: drawPicture(painter, doc, it, d); break;
        case Item::Rect: drawRect(painter, doc, it, d); break;
        case Item::Line: drawLine(painter, doc, it, d); break;
        }
    }
    painter.restore();
    return true;
}

QImage PageRenderer::image(const Document& doc, int page, double dpi)
{
    const QSizeF mm = doc.pageSize();
    // The size is rounded from millimetres, at least 1 px each way: A4 at 96 dpi gives 794 × 1123.
    QImage img(qMax(1, qRound(mm.width() / 25.4 * dpi)), qMax(1, qRound(mm.height() / 25.4 * dpi)),
               QImage::Format_RGB32);
    // The resolution is stored in dots per metre: 600 dpi / 0.0254 ≈ 23622.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    // A page that cannot be read back gives a null image, not a blank white one.
    if (!render(p, doc, page, dpi)) return {};
    return img;
}

} // namespace report
