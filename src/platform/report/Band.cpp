/*
 * Builds a band's objects, each in a rectangle in the band's mm. Every builder goes through add,
 * which creates a ReportObject of the given kind, appends it to the band, and returns a reference
 * so its setters can be chained. The text and barcode overloads pass either a fixed string or a
 * TextFn on to setText. find looks objects up by name.
 */
#include "platform/report/Band.h"

namespace report {

ReportObject& Band::add(ReportObject::Kind kind, QRectF rect)
{
    m_objects.push_back(std::make_unique<ReportObject>(kind, rect));
    // The reference stays valid as more objects are added, because growth moves only the owning
    // pointers and not the objects.
    return *m_objects.back();
}

ReportObject& Band::text(double x, double y, double w, double h, const QString& text)
{
    return add(ReportObject::Kind::Text, QRectF(x, y, w, h)).setText(text);
}

ReportObject& Band::text(double x, double y, double w, double h, TextFn text)
{
    return add(ReportObject::Kind::Text, QRectF(x, y, w, h)).setText(std::move(text));
}

ReportObject& Band::line(double x1, double y1, double x2, double y2)
{
    // The line is stored as a rectangle from the first point to the second, so its sides can be
    // negative: (10,5) to (2,5) gives width -8 and height 0.
    return add(ReportObject::Kind::Line, QRectF(x1, y1, x2 - x1, y2 - y1));
}

ReportObject& Band::rect(double x, double y, double w, double h)
{
    return add(ReportObject::Kind::Rect, QRectF(x, y, w, h));
}

ReportObject& Band::picture(double x, double y, double w, double h, const QString& path)
{
    ReportObject& o = add(ReportObject::Kind::Picture, QRectF(x, y, w, h));
    // With an empty path the picture object is created with nothing loaded.
    if (!path.isEmpty()) o.loadPicture(path);
    return o;
}

ReportObject& Band::barcode(double x, double y, double h, const QString& data)
{
    // The width is 0 because the bar widths come from the data when the barcode is drawn.
    return add(ReportObject::Kind::Barcode, QRectF(x, y, 0, h)).setText(data);
}

ReportObject& Band::barcode(double x, double y, double h, TextFn data)
{
    return add(ReportObject::Kind::Barcode, QRectF(x, y, 0, h)).setText(std::move(data));
}

ReportObject* Band::find(const QString& name) const
{
    // Returns the first object added under that name, or nullptr when no object has it.
    for (const auto& o : m_objects)
        if (o->objectName() == name) return o.get();
    return nullptr;
}

} // namespace report
