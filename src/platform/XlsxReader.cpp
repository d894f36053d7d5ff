// Reads a whole .xlsx workbook into Worksheets: each sheet's cells and column
// widths, within the limits of a reading (a cell's text, the cells of the
// workbook).
#include "platform/XlsxReader.h"
#include "platform/XlsxReaderParts.h"

#include <QXmlStreamReader>
#include <cmath>

namespace Spreadsheet {

using namespace xlsxread;

bool xlsxread::cellValue(const QString& type, const QString& raw, const std::function<QString(int)>& shared,
                         Worksheet::Cell& cell)
{
    cell = {};
    if (type == u"s") {
        cell.text = shared(raw.toInt());
    } else if (type == u"b") {
        cell.text = raw == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (type.isEmpty() || type == u"n") {
        bool ok = false;
        cell.number = raw.toDouble(&ok);
        cell.isNumber = ok;
        cell.text = ok ? numberText(cell.number) : raw;
    } else {
        cell.text = raw;   // str, inlineStr, e, d
    }
    return cell.isNumber || !cell.text.isEmpty();
}

namespace {

// The texts of the shared strings for the whole-workbook reader: each made
// once and shared by every cell that refers to it.
class SharedTexts {
public:
    explicit SharedTexts(const SharedStrings& strings) : m_strings(strings) {}
    QString text(int index)
    {
        if (index < 0 || index >= m_strings.size()) return {};
        if (m_texts.empty()) m_texts.resize(size_t(m_strings.size()));
        QString& t = m_texts[size_t(index)];
        if (t.isNull()) t = QString::fromUtf8(m_strings.utf8(index));
        return t;
    }

private:
    const SharedStrings& m_strings;
    std::vector<QString> m_texts;
};

// The width stored in the file carries the cell padding; Excel's ColumnWidth
// (what callers set) is in characters of the default font's digit width.
double charactersFromStoredWidth(double stored)
{
    const double pixels = std::round(stored * 7.0);
    const double chars = pixels <= 12 ? pixels / 12.0 : (pixels - 5.0) / 7.0;
    return std::round(chars * 100.0) / 100.0;
}

// The sheet being read whole, with the limits of the reading.
struct WholeSheet {
    Worksheet& sheet;
    std::function<QString(int)> shared;
    qint64& cells;   // cells kept so far, of every sheet of the workbook
    QString why;     // the limit passed; empty while none is
};

void readCell(QXmlStreamReader& xml, WholeSheet& into, int row, int& column)
{
    const auto attrs = xml.attributes();
    int r = row;
    int c = column + 1;
    if (attrs.hasAttribute(QLatin1String("r"))) parseReference(attrs.value(QLatin1String("r")), r, c);
    column = c;
    const QString type = attrs.value(QLatin1String("t")).toString();
    QString raw;
    bool has = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"v") {
            raw = xml.readElementText();
            has = true;
        } else if (xml.name() == u"is") {
            raw = readRichText(xml);
            has = true;
        } else {
            xml.skipCurrentElement();
        }
    }
    if (raw.size() > kMaxCellText) {
        into.why = cellTooLongText(r);
        return;
    }
    Worksheet::Cell cell;
    if (!has || !cellValue(type, raw, into.shared, cell)) return;
    if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) return;
    if (++into.cells > kMaxReadCells) {
        into.why = QStringLiteral("セルが多すぎます（上限 %1 個）。").arg(kMaxReadCells);
        return;
    }
    into.sheet.putCell(r, c, std::move(cell));
}

// False when the XML is broken or the sheet passed a limit (into.why).
bool readSheet(QIODevice& data, WholeSheet& into)
{
    Worksheet& sheet = into.sheet;
    QXmlStreamReader xml(&data);
    int row = 0;
    int column = 0;
    int widthsSet = 0;
    while (!xml.atEnd() && into.why.isEmpty()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == u"row") {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            row = r > 0 ? r : row + 1;
            column = 0;
        } else if (name == u"c") {
            readCell(xml, into, row, column);
        } else if (name == u"col") {
            const auto a = xml.attributes();
            const double width = charactersFromStoredWidth(a.value(QLatin1String("width")).toDouble());
            const int last = qMin(a.value(QLatin1String("max")).toInt(), kMaxColumns);
            // The widths of a sheet's columns are given once each; a file
            // giving them again and again is not followed beyond that.
            for (int c = a.value(QLatin1String("min")).toInt(); c >= 1 && c <= last && widthsSet < 2 * kMaxColumns; ++c) {
                sheet.setColumnWidth(c, width);
                ++widthsSet;
            }
        }
    }
    return into.why.isEmpty() && !xml.hasError();
}

} // namespace

bool readXlsx(const QString& fileName, std::vector<std::unique_ptr<Worksheet>>& sheets, QString& error)
{
    std::vector<std::unique_ptr<Worksheet>> read;
    const bool ok = guarded(fileName, error, [&] {
        Zip zip(fileName);
        SharedStrings shared;
        std::vector<SheetEntry> list;
        if (!openWorkbook(zip, fileName, shared, list, error)) return false;
        SharedTexts texts(shared);
        qint64 cells = 0;
        for (const SheetEntry& entry : list) {
            auto sheet = std::make_unique<Worksheet>(entry.name);
            WholeSheet into{*sheet, [&texts](int index) { return texts.text(index); }, cells, {}};
            bool sheetRead = false;
            const bool found = zip.parse(entry.part, [&](QIODevice& data) { sheetRead = readSheet(data, into); });
            if (zipFault(zip, fileName, error)) return false;
            if (!found) {
                error = QStringLiteral("シート %1 を読めません: %2").arg(entry.name, fileName);
                return false;
            }
            if (!sheetRead) {
                error = into.why.isEmpty() ? damagedText(fileName, entry.part)
                                           : sheetRefusedText(fileName, entry.name, into.why);
                return false;
            }
            read.push_back(std::move(sheet));
        }
        return true;
    });
    if (ok) sheets = std::move(read);
    return ok;
}

} // namespace Spreadsheet
