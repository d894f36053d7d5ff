// The rows of an .xlsx file's first sheet, read as they are unpacked and none
// kept: the byte scan reads them when it can, the XML reader when the scan is
// unsure of the part.
#include "platform/XlsxReader.h"
#include "platform/XlsxReaderParts.h"

#include <QXmlStreamReader>

namespace Spreadsheet {

using namespace xlsxread;

namespace {

bool g_scanEnabled = true;
bool g_lastScanned = false;

// A sheet's XML read as it is unpacked, token by token, so that an element
// cut between two pieces simply waits for the next: the cells of each row
// are gathered and handed on when the row ends.
class RowReader {
public:
    RowReader(const SharedStrings& shared, const CellsFn& fn) : m_shared(shared), m_fn(fn) {}

    // False once the reader stopped, the XML is broken or the sheet passed
    // a limit.
    bool feed(const QByteArray& piece)
    {
        m_xml.addData(piece);
        while (!m_stopped && m_refusal.isEmpty()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) return true;
                m_broken = true;
                return false;
            }
            if (token == QXmlStreamReader::EndDocument) return false;
            if (token == QXmlStreamReader::StartElement) {
                ++m_depth;
                m_rooted = true;
            } else if (token == QXmlStreamReader::EndElement) {
                --m_depth;
            }
            if (m_skip > 0) {   // inside a phonetic run
                if (token == QXmlStreamReader::StartElement) ++m_skip;
                else if (token == QXmlStreamReader::EndElement) --m_skip;
                continue;
            }
            if (token == QXmlStreamReader::StartElement) start();
            else if (token == QXmlStreamReader::EndElement) end();
            else if (token == QXmlStreamReader::Characters && m_collect) collect(m_xml.text());
        }
        return false;
    }
    // A sheet cut short is broken too, not merely read to its end.
    bool broken() const { return m_broken || (!m_stopped && !(m_rooted && m_depth == 0)); }
    // The limit the sheet passed; empty when none.
    QString refusal() const { return m_refusal; }

private:
    void start()
    {
        const auto name = m_xml.name();
        if (name == u"row") {
            const int r = m_xml.attributes().value(QLatin1String("r")).toInt();
            m_row = r > 0 ? r : m_row + 1;
            m_column = 0;
            m_cells.clear();
        } else if (name == u"c") {
            const auto attrs = m_xml.attributes();
            int r = m_row;
            int c = m_column + 1;
            if (attrs.hasAttribute(QLatin1String("r"))) parseReference(attrs.value(QLatin1String("r")), r, c);
            m_column = c;
            m_type = attrs.value(QLatin1String("t")).toString();
            m_raw.clear();
            m_has = false;
        } else if (name == u"v" || name == u"is") {
            m_has = true;
            m_collect = name == u"v";
        } else if (name == u"t") {
            m_collect = true;
        } else if (name == u"rPh" || name == u"phoneticPr") {
            m_skip = 1;
        }
    }
    void collect(QStringView text)
    {
        m_raw += text;
        if (m_raw.size() > kMaxCellText) m_refusal = cellTooLongText(m_row);
    }
    void end()
    {
        const auto name = m_xml.name();
        if (name == u"v" || name == u"t") {
            m_collect = false;
        } else if (name == u"c") {
            Worksheet::Cell cell;
            const auto shared = [this](int index) { return QString::fromUtf8(m_shared.utf8(index)); };
            if (m_has && cellValue(m_type, m_raw, shared, cell) && m_column >= 1 && m_column <= kMaxColumns &&
                !m_cells.put(m_column, cell.text.toUtf8()))
                m_refusal = rowTooLargeText(m_row);
        } else if (name == u"row") {
            if (!m_cells.isEmpty() && !m_fn(m_row, m_cells)) m_stopped = true;
            m_cells.clear();
        }
    }

    const SharedStrings& m_shared;
    const CellsFn& m_fn;
    QXmlStreamReader m_xml;
    SheetCells m_cells;
    QString m_refusal;
    QString m_type, m_raw;
    int m_row = 0;
    int m_column = 0;
    int m_skip = 0;
    int m_depth = 0;
    bool m_rooted = false;
    bool m_has = false;
    bool m_collect = false;
    bool m_stopped = false;
    bool m_broken = false;
};

bool readFirstSheet(const QString& fileName, const CellsFn& fn, QString& error)
{
    Zip zip(fileName);
    SharedStrings shared;
    std::vector<SheetEntry> list;
    if (!openWorkbook(zip, fileName, shared, list, error)) return false;
    const SheetEntry& sheet = list.front();
    auto state = SheetScan::State::Unsure;
    qint64 given = 0;
    if (g_scanEnabled) {
        state = scanSheetRows(fileName, sheet, shared, fn, given, error);
        if (state == SheetScan::State::Refused) return false;
    }
    g_lastScanned = state == SheetScan::State::Done || state == SheetScan::State::Stopped;
    if (g_lastScanned) return true;
    // The scan was unsure: the full XML reader reads the part from its
    // start and decides, the rows already given left out.
    const CellsFn rest = [&](int row, const SheetCells& cells) {
        if (given > 0) return --given, true;
        return fn(row, cells);
    };
    RowReader rows(shared, rest);
    const bool read = zip.stream(sheet.part, [&rows](const QByteArray& piece) { return rows.feed(piece); });
    if (zipFault(zip, fileName, error)) return false;
    if (!rows.refusal().isEmpty()) {
        error = sheetRefusedText(fileName, sheet.name, rows.refusal());
        return false;
    }
    if (!read || rows.broken()) {
        error = QStringLiteral("シート %1 を読めません: %2").arg(sheet.name, fileName);
        return false;
    }
    return true;
}

} // namespace

bool readFirstSheetRows(const QString& fileName, const RowFn& fn, QString& error)
{
    QStringList texts;
    return readFirstSheetCells(fileName, [&](int row, const SheetCells& cells) {
        texts.resize(cells.size());
        for (int i = 0; i < cells.size(); ++i) texts[i] = cells.text(i);
        return fn(row, texts);
    }, error);
}

bool readFirstSheetCells(const QString& fileName, const CellsFn& fn, QString& error)
{
    g_lastScanned = false;
    // What the caller's fn throws is the caller's own and reaches it as it
    // was thrown; a fault of the reading is a refusal.
    std::exception_ptr callerFault;
    bool callerOutOfMemory = false;
    const CellsFn given = [&](int row, const SheetCells& cells) {
        try {
            return fn(row, cells);
        } catch (const std::bad_alloc&) {
            callerOutOfMemory = true;
        } catch (...) {
            callerFault = std::current_exception();
        }
        return false;
    };
    bool ok = guarded(fileName, error, [&] { return readFirstSheet(fileName, given, error); });
    if (callerFault) std::rethrow_exception(callerFault);
    if (callerOutOfMemory) {
        error = outOfMemoryText(fileName);
        ok = false;
    }
    return ok;
}

void setSheetScanEnabled(bool enabled) { g_scanEnabled = enabled; }

bool lastReadWasScanned() { return g_lastScanned; }

} // namespace Spreadsheet
