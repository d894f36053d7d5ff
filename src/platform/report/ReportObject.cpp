/*
 * Builds and edits one template object. The constructor sets the default font and, for barcodes,
 * the narrow-bar width. Each setter stores one value and returns the object, so calls chain into
 * one template line. The setters only record the description: layout reads text, visibility,
 * geometry and style back through the accessors. The two setText overloads keep one of the literal
 * text and the text function, clearing the other.
 */
#include "platform/report/ReportObject.h"

#include "platform/report/Code39.h"

namespace report {

ReportObject::ReportObject(Kind kind, QRectF mm) : m_kind(kind), m_rect(mm)
{
    m_style.font = QFont(Gothic);
    // Barcodes start at 8 points, for the digits under the bars; every other kind starts at 10.
    m_style.font.setPointSizeF(kind == Kind::Barcode ? 8 : 10);
    // Unhinted glyphs scale exactly between the measuring device, the screen and the printer.
    m_style.font.setHintingPreference(QFont::PreferNoHinting);
    // A barcode starts at one narrow bar per module; other kinds keep the style's default module.
    if (kind == Kind::Barcode) m_style.module = Code39::kNarrowMm;
}

ReportObject& ReportObject::name(const QString& name) { m_name = name; return *this; }

ReportObject& ReportObject::font(const QString& family, double pointSize)
{
    m_style.font.setFamily(family);
    // A size of zero or below keeps the current point size, so font(Mincho) changes only the
    // family.
    if (pointSize > 0) m_style.font.setPointSizeF(pointSize);
    return *this;
}

ReportObject& ReportObject::size(double pointSize) { m_style.font.setPointSizeF(pointSize); return *this; }
ReportObject& ReportObject::bold(bool on) { m_style.font.setBold(on); return *this; }

ReportObject& ReportObject::align(Qt::Alignment a)
{
    // Each axis is replaced only when the argument carries a flag for it, so center() followed by
    // middle() keeps the horizontal centring and adds vertical centring.
    if (a & Qt::AlignHorizontal_Mask)
        m_style.align = (m_style.align & ~Qt::AlignHorizontal_Mask) | (a & Qt::AlignHorizontal_Mask);
    if (a & Qt::AlignVertical_Mask)
        m_style.align = (m_style.align & ~Qt::AlignVertical_Mask) | (a & Qt::AlignVertical_Mask);
    return *this;
}

ReportObject& ReportObject::color(const QColor& c)
{
    m_style.color = c;
    // The frame takes the same colour as the text, so a framed text in red gets a red frame.
    m_style.frameColor = c;
    return *this;
}

ReportObject& ReportObject::background(const QColor& c) { m_style.background = c; return *this; }
ReportObject& ReportObject::wrap(bool on) { m_wrap = on; return *this; }
ReportObject& ReportObject::spacing(double mm) { m_style.letterSpacing = mm; return *this; }
// Folds any angle into 0..359: -90 gives ((-90 % 360) + 360) % 360 = 270, and 450 gives 90.
ReportObject& ReportObject::rotate(int degrees) { m_style.rotation = ((degrees % 360) + 360) % 360; return *this; }
ReportObject& ReportObject::frame(int sides) { m_style.frame = sides; return *this; }
ReportObject& ReportObject::lineWidth(double mm) { m_style.lineWidth = mm; return *this; }
ReportObject& ReportObject::rounded(double radiusMm) { m_style.radius = radiusMm; return *this; }
// Not cumulative: the module is always the narrow bar times s, so scale(2) then scale(3) gives
// three narrow bars, not six.
ReportObject& ReportObject::scale(double s) { m_style.module = Code39::kNarrowMm * s; return *this; }
ReportObject& ReportObject::barcodeText(bool on) { m_style.barcodeText = on; return *this; }
ReportObject& ReportObject::stretchToBand(bool on) { m_stretchToBand = on; return *this; }
ReportObject& ReportObject::visibleWhen(ConditionFn condition) { m_condition = std::move(condition); return *this; }

ReportObject& ReportObject::setText(const QString& text)
{
    m_text = text;
    // Clearing the function makes the literal text the one that prints.
    m_textFn = nullptr;
    return *this;
}

ReportObject& ReportObject::setText(TextFn fn)
{
    // The literal is emptied, so text() reads empty while the function supplies the text.
    m_text.clear();
    m_textFn = std::move(fn);
    return *this;
}

ReportObject& ReportObject::setVisible(bool on) { m_visible = on; return *this; }

ReportObject& ReportObject::move(double x, double y)
{
    m_rect.moveTo(x, y);
    return *this;
}

ReportObject& ReportObject::resize(double w, double h)
{
    m_rect.setSize(QSizeF(w, h));
    return *this;
}

bool ReportObject::loadPicture(const QString& path)
{
    m_picturePath = path;
    // The old picture is dropped first, so a failed load leaves no picture rather than the
    // previous one; the path is kept either way.
    m_picture = QImage();
    if (path.isEmpty() || !m_picture.load(path)) {
        m_picture = QImage();
        return false;
    }
    return true;
}

} // namespace report
