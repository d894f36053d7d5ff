#pragma once
// One object of a report template: a text, line, rectangle, picture or
// Code 39 barcode at a position in mm inside its band. The setters return the
// object so that a template line reads like a description of the printout:
//   band.text(0, 0, 60, 6, "[meisyou]").size(12).bold().center();
// Texts may hold fields and specials in brackets: "[syomei2]", "[meisyou]"
// (a report variable), "[PAGE#]", "[TOTALPAGES#]", "[COUNT]", "[SUM(kakaku)]".
#include "platform/report/Document.h"
#include "platform/report/Record.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <functional>

namespace report {

inline const QString Gothic = QStringLiteral("IPAexGothic");
inline const QString Mincho = QStringLiteral("IPAexMincho");

using TextFn = std::function<QString(const Record&)>;
using ConditionFn = std::function<bool(const Record&)>;

class ReportObject {
public:
    enum class Kind { Text, Line, Rect, Picture, Barcode };

    ReportObject(Kind kind, QRectF mm);

    // --- Template description -------------------------------------------
    ReportObject& name(const QString& name);              // found later with Report::find
    ReportObject& font(const QString& family, double pointSize = 0);   // 0 keeps the size
    ReportObject& size(double pointSize);
    ReportObject& bold(bool on = true);
    ReportObject& align(Qt::Alignment a);                 // horizontal and/or vertical flags
    ReportObject& left() { return align(Qt::AlignLeft); }
    ReportObject& center() { return align(Qt::AlignHCenter); }
    ReportObject& right() { return align(Qt::AlignRight); }
    ReportObject& middle() { return align(Qt::AlignVCenter); }  // vertically centred
    ReportObject& bottom() { return align(Qt::AlignBottom); }
    ReportObject& color(const QColor& c);                 // text, line or frame colour
    ReportObject& background(const QColor& c);            // fill; rectangles and texts
    ReportObject& wrap(bool on);                          // word wrap, on by default
    ReportObject& spacing(double mm);                     // letter spacing, may be negative
    ReportObject& rotate(int degrees);                    // 0, 90 or 270
    ReportObject& frame(int sides = Frame::All);          // Frame::Left | Frame::Top ...
    ReportObject& lineWidth(double mm);
    ReportObject& rounded(double radiusMm);
    ReportObject& scale(double s);                        // barcode: narrow bar = 1/96 inch x s
    ReportObject& barcodeText(bool on);                   // barcode: digits under the bars (default on)
    ReportObject& stretchToBand(bool on = true);          // grow to the band's final height
    ReportObject& visibleWhen(ConditionFn condition);     // per record

    // --- Changed from code before the preview ------------------------------
    ReportObject& setText(const QString& text);
    ReportObject& setText(TextFn fn);
    ReportObject& setVisible(bool on);
    ReportObject& move(double x, double y);
    ReportObject& resize(double w, double h);
    // Loads a picture (PNG, JPEG, BMP); false, and no picture, when it cannot be read.
    bool loadPicture(const QString& path);

    // --- Reading -------------------------------------------------------------
    Kind kind() const { return m_kind; }
    QString objectName() const { return m_name; }
    QString text() const { return m_text; }
    bool isVisible() const { return m_visible; }
    QRectF geometry() const { return m_rect; }
    const Style& style() const { return m_style; }
    const QImage& picture() const { return m_picture; }
    const QString& picturePath() const { return m_picturePath; }
    const TextFn& textFn() const { return m_textFn; }
    const ConditionFn& condition() const { return m_condition; }
    bool wordWrap() const { return m_wrap; }
    bool stretchesToBand() const { return m_stretchToBand; }

private:
    Kind m_kind;
    QRectF m_rect;
    QString m_name;
    QString m_text;
    TextFn m_textFn;
    ConditionFn m_condition;
    Style m_style;
    QImage m_picture;
    QString m_picturePath;
    bool m_visible = true;
    bool m_wrap = true;
    bool m_stretchToBand = false;
};

} // namespace report
