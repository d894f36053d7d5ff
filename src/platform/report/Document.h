#pragma once
// The page model of a prepared report: pages of positioned items in
// millimetres. Preview, print and the exports draw from it; tests inspect it.
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace report {

// Sides of a frame around an object.
namespace Frame {
enum Side { None = 0, Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15 };
}

// Drawing attributes shared by many items; items refer to them by index.
// Texts keep this distance from the left and right edges of their box, so
// that framed cells do not touch their text.
inline constexpr double kTextInset = 0.5;   // mm

struct Style {
    QFont font;                                   // point size, family, bold
    QColor color = Qt::black;                     // text colour, or line/frame colour
    QColor background;                            // invalid = transparent
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    double letterSpacing = 0;                     // mm added after each character
    int rotation = 0;                             // 0, 90 or 270 degrees
    int frame = 0;                                // Frame sides (Frame::Side bits)
    QColor frameColor = Qt::black;
    double lineWidth = 0.2;                       // mm, lines and frames
    double radius = 0;                            // mm, rounded rectangles
    double module = 0;                            // mm, narrow bar of a barcode
    bool barcodeText = true;                      // digits printed under the bars
};

// One positioned thing on a page. Kept small: a ledger of 200,000 rows makes
// millions of these.
struct Item {
    enum Kind : quint8 { Text, Line, Rect, Picture, Barcode };
    Kind kind = Text;
    quint8 reserved = 0;
    quint16 style = 0;
    float x = 0, y = 0, w = 0, h = 0;   // mm from the paper's top-left corner; a line runs (x,y)->(x+w,y+h)
    quint32 offset = 0;                 // Text/Barcode: text in the page's buffer; Picture: image index
    quint32 length = 0;
};

struct Page {
    QVector<Item> items;
    QString chars;                      // the texts of the page's items, back to back
};

class Document {
public:
    QSizeF pageSize() const { return m_pageSize; }      // mm, as the paper lies (landscape: wider than tall)
    int pageCount() const { return int(m_pages.size()); }
    const Page& page(int i) const { return m_pages.at(i); }
    const Style& style(int i) const { return m_styles.at(i); }
    int styleCount() const { return int(m_styles.size()); }
    QString title() const { return m_title; }

    // The text of a Text or Barcode item (a barcode's text is the encoded data).
    QString text(const Page& p, const Item& it) const;
    // All texts of one page in layout order; barcodes not included.
    QStringList texts(int page) const;
    // Bar and space widths of a barcode item in narrow-bar units, starting with a bar.
    QVector<quint8> bars(const Page& p, const Item& it) const;
    const QImage& image(const Item& it) const { return m_images.at(int(it.offset)); }

    // Building (used by the layout).
    void setPageSize(QSizeF mm) { m_pageSize = mm; }
    void setTitle(const QString& t) { m_title = t; }
    int addStyle(const Style& s);
    int addImage(const QImage& image);
    Page& newPage();
    Page& lastPage() { return m_pages.last(); }
    QVector<Page>& pages() { return m_pages; }

private:
    QSizeF m_pageSize;
    QString m_title;
    QVector<Page> m_pages;
    QVector<Style> m_styles;
    QVector<QImage> m_images;
    mutable QHash<QString, QVector<quint8>> m_bars;   // per encoded text
};

} // namespace report
