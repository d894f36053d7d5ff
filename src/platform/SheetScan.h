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

// "BC12" → row 12, column 55.
bool parseReference(QStringView ref, int& row, int& column);
// A number cell's text as Worksheet keeps it.
QString numberText(double v);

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
    // Sets column (from 1) to the text, which is not empty.
    void put(int column, QByteArrayView text);

private:
    struct Span {
        qsizetype at = 0;
        qsizetype size = 0;
    };
    std::string m_bytes;
    std::vector<Span> m_spans;
};

using CellsFn = std::function<bool(int row, const SheetCells& cells)>;

class SheetScan {
public:
    enum class State { Reading, Done, Stopped, Unsure };

    SheetScan(const QStringList& shared, const CellsFn& fn);

    // The next bytes of the part; Reading while more may come.
    State feed(QByteArrayView piece);
    // The part ended; whole is false when it did not unpack to its end with
    // its checksum.
    State finish(bool whole);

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

    void onStart(QByteArrayView local, const std::vector<Attribute>& attributes);
    void onEnd(QByteArrayView local);
    bool cellText(QByteArrayView& out);
    bool attributeValue(const std::vector<Attribute>& attributes, char name, std::string& value, bool& has);

    std::vector<QByteArray> m_shared;
    const CellsFn& m_fn;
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
    int m_row = 0;
    int m_column = 0;
    int m_skip = 0;
    bool m_has = false;
    bool m_collect = false;
};

} // namespace Spreadsheet
