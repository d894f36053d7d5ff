#pragma once
// The rows of a sheet part read straight from its bytes, for sheets of
// hundreds of thousands of rows. Only the plain XML that spreadsheet programs
// write is read here; anything else in the part (a document type, another
// encoding, an unknown entity, a fault) makes the scan give up as unsure, and
// the caller reads the part again with the full XML reader.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace Spreadsheet {

// "BC12" → row 12, column 55. A column of more than three letters lies
// beyond the sheet's last one: it is given as kMaxColumns + 1.
bool parseReference(QStringView ref, int& row, int& column);
// A number cell's text as Worksheet keeps it.
QString numberText(double v);

// The most bytes of text one row may hold, whatever the sheet repeats in it:
// far beyond any row a spreadsheet program writes for a table.
inline constexpr qsizetype kMaxRowBytes = 16 * 1024 * 1024;

// Why a sheet was refused: a cell's text or a row's beyond what it may hold.
QString cellTooLongText(int row);
QString rowTooLargeText(int row);

// The shared strings of a workbook as one run of UTF-8, for hundreds of
// thousands of them: no object of its own per string.
class SharedStrings {
public:
    int size() const { return int(m_ends.size()); }
    qsizetype bytes() const { return qsizetype(m_bytes.size()); }
    // Empty out of range.
    QByteArrayView utf8(int index) const
    {
        if (index < 0 || index >= size()) return {};
        const qsizetype from = index == 0 ? 0 : m_ends[size_t(index) - 1];
        return QByteArrayView(m_bytes.data() + from, m_ends[size_t(index)] - from);
    }
    void add(QByteArrayView text)
    {
        m_bytes.append(text.data(), size_t(text.size()));
        m_ends.push_back(qsizetype(m_bytes.size()));
    }

private:
    std::string m_bytes;
    std::vector<qsizetype> m_ends;
};

// The cells of one row holding a value: each the UTF-8 of its text as
// Worksheet::value gives it, empty for a cell without one.
class SheetCells {
public:
    int size() const { return int(m_spans.size()); }
    bool isEmpty() const { return m_spans.empty(); }
    // Index 0 is column 1; empty past the last cell.
    QByteArrayView utf8(int index) const
    {
        if (index < 0 || index >= size()) return {};
        const Span& s = m_spans[size_t(index)];
        return QByteArrayView(m_bytes.data() + s.at, s.size);
    }
    // The text of a cell; null for a cell without one.
    QString text(int index) const;

    void clear();
    // Sets column (from 1) to the text, which is not empty; false when the
    // row's texts would pass kMaxRowBytes. A cell given again replaces the
    // earlier one without keeping its bytes.
    bool put(int column, QByteArrayView text);
    // A copy of other that keeps no more room than it needs beyond a little.
    void assign(const SheetCells& other);
    qsizetype bytes() const { return m_live; }

private:
    struct Span {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    void compact();
    std::string m_bytes;
    std::vector<Span> m_spans;
    qsizetype m_live = 0;   // bytes of the cells as they stand
};

using CellsFn = std::function<bool(int row, const SheetCells& cells)>;

class SheetScan {
public:
    // Refused: the sheet passes a limit (refusal() says which); no reader
    // would take it.
    enum class State { Reading, Done, Stopped, Unsure, Refused };

    SheetScan(const SharedStrings& shared, const CellsFn& fn);

    // The next bytes of the part; Reading while more may come.
    State feed(QByteArrayView piece);
    // The part ended; whole is false when it did not unpack to its end with
    // its checksum.
    State finish(bool whole);
    QString refusal() const { return m_refusal; }

private:
    static constexpr qsizetype kMostPending = 16 * 1024 * 1024;
    enum class Phase { Start, Prolog, Content, After };
    struct Attribute {
        QByteArrayView name;
        QByteArrayView value;   // as written, between the quotes
    };

    void scan();
    bool prolog(const char*& p, const char* end);
    bool content(const char*& p, const char* end);
    bool startTag(const char*& p, const char* end);
    bool endTag(const char*& p, const char* end);
    bool comment(const char*& p, const char* end);
    bool text(const char* from, const char* to);
    void unsure() { m_state = State::Unsure; }
    void refuse(const QString& why);
    bool rawFits();

    void onStart(QByteArrayView local, const std::vector<Attribute>& attributes);
    void onEnd(QByteArrayView local);
    bool cellText(QByteArrayView& out);
    bool attributeValue(const std::vector<Attribute>& attributes, char name, std::string& value, bool& has);

    const SharedStrings& m_shared;
    const CellsFn& m_fn;
    QString m_refusal;
    State m_state = State::Reading;
    Phase m_phase = Phase::Start;
    QByteArray m_pending;
    qsizetype m_done = 0;   // bytes of m_pending consumed
    std::string m_open;   // qualified names of the open elements, one after another
    std::vector<size_t> m_openAt;
    std::vector<QByteArray> m_prefixes;   // declared on the root element
    std::vector<Attribute> m_attributes;
    std::string m_scratch;

    // The row reader's own state, as the full XML reader keeps it.
    SheetCells m_cells;
    std::string m_type, m_raw, m_text;
    size_t m_rawCounted = 0;   // bytes of m_raw counted in m_rawUnits
    qsizetype m_rawUnits = 0;  // UTF-16 units of m_raw, once it may pass a cell's limit
    int m_row = 0;
    int m_column = 0;
    int m_skip = 0;
    bool m_has = false;
    bool m_collect = false;
};

} // namespace Spreadsheet
