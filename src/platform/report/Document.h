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
#include <functional>
#include <memory>

class QTemporaryFile;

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

// The pages of a long document (a hundred thousand of them, ten kilobytes
// each) do not stay in memory: once the finished pages pass a budget, each
// further one is written, compressed, to a work file of the document and
// read back when it is shown, printed or exported. The page being laid out
// and a few pages read last stay in memory.
class Document {
public:
    Document();
    ~Document();
    // A copy holds every page in memory.
    Document(const Document& other);
    Document& operator=(const Document& other);

    QSizeF pageSize() const { return m_pageSize; }      // mm, as the paper lies (landscape: wider than tall)
    int pageCount() const { return int(m_slots.size()); }
    // A page, from memory or read back from the work file: a copy sharing
    // its buffers, valid whatever is asked afterwards. A page whose bytes
    // cannot be read back whole (a read failing, the file damaged) comes
    // back empty with *ok false, and readError() says so: it is never shown,
    // printed or exported as a page without content.
    Page page(int i, bool* ok = nullptr) const;
    // What the user reads about the last page that could not be read back;
    // empty while every page has been read whole.
    QString readError() const { return m_readError; }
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

    // What the preview says above the pages (a reading that did not settle).
    QString notice() const { return m_notice; }
    void setNotice(const QString& notice) { m_notice = notice; }
    // A document whose rows could not be read to their end: its notice says
    // so, and it is not printed or exported as if it were whole.
    bool incomplete() const { return m_incomplete; }
    void setIncomplete(bool on) { m_incomplete = on; }
    // Counts the times the document was started again from no page.
    int generation() const { return m_generation; }

    // Building (used by the layout).
    void setPageSize(QSizeF mm) { m_pageSize = mm; }
    void setTitle(const QString& t) { m_title = t; }
    int addStyle(const Style& s);
    int addImage(const QImage& image);
    // A new last page; the page before it is finished.
    Page& newPage();
    Page& lastPage() { return m_slots.last().page; }
    // The page count that texts showing it get; 0 while it is not known.
    void setTotalPages(int total) { m_totalPages = total; }
    // No page, style or picture: a layout started again.
    void clear();

    // Memory the finished pages may take before they go to the work file;
    // tests set 0 to send every finished page there. Negative: the default.
    static void setMemoryBudget(qint64 bytes);
    // Tests: sees (and may change) the bytes of every page read back from
    // the work file, as a damaged file or a failing read would give them.
    // Empty: nothing.
    static void setReadBackHook(std::function<void(int page, QByteArray& bytes)> hook);
    // Pages written to the work file so far (tests).
    int pagesWrittenOut() const;

private:
    struct Slot {
        Page page;            // in memory, or empty when written out
        qint64 at = -1;       // place in the work file, -1 when in memory
        quint32 size = 0;
    };
    void finishPage(int i);
    bool writeOut(Slot& slot);
    bool readBack(int i, Page& out) const;

    QSizeF m_pageSize;
    QString m_title;
    QString m_notice;
    mutable QString m_readError;
    bool m_incomplete = false;
    int m_generation = 0;
    int m_totalPages = 0;
    QVector<Slot> m_slots;
    qint64 m_kept = 0;                  // bytes of finished pages in memory
    QVector<Style> m_styles;
    QVector<QImage> m_images;
    std::unique_ptr<QTemporaryFile> m_file;
    mutable QList<QPair<int, Page>> m_recent;          // pages read back last, newest first
    mutable QHash<QString, QVector<quint8>> m_bars;   // per encoded text
};

} // namespace report
