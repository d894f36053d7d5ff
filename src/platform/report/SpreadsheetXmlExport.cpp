#include "platform/report/SpreadsheetXmlExport.h"

#include "platform/Files.h"

#include <QFile>
#include <QMap>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <algorithm>
#include <vector>

namespace report {

namespace {
constexpr double kPointsPerMm = 72.0 / 25.4;

// Positions are compared in tenths of a millimetre.
qint64 tenth(double mm) { return qRound64(mm * 10.0); }

struct Cell {
    qint64 row;     // top edge over the whole report
    qint64 col;     // left edge
    float w;
    quint16 style;
    QString text;
};

bool before(const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; }

// The text cells of one page in the order of the sheet; false when the
// page cannot be read back.
bool cellsOf(const Document& doc, int p, std::vector<Cell>& cells)
{
    const double pageHeight = doc.pageSize().height();
    bool ok = true;
    const Page page = doc.page(p, &ok);
    if (!ok) return false;
    for (const Item& it : page.items) {
        if (it.kind != Item::Text || it.length == 0) continue;
        cells.push_back(Cell{tenth(p * pageHeight + it.y), tenth(it.x), it.w, it.style, doc.text(page, it)});
    }
    std::stable_sort(cells.begin(), cells.end(), before);
    return true;
}

QString sheetName(const QString& title)
{
    QString name = title;
    for (QChar c : QStringLiteral("\\/?*[]:")) name.remove(c);
    name = name.trimmed().left(31);
    return name.isEmpty() ? QStringLiteral("Sheet1") : name;
}

QString colorName(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

void writeStyle(QXmlStreamWriter& xml, int id, const Style& st)
{
    xml.writeStartElement(QStringLiteral("Style"));
    xml.writeAttribute(QStringLiteral("ss:ID"), QStringLiteral("s%1").arg(id));
    xml.writeEmptyElement(QStringLiteral("Alignment"));
    const Qt::Alignment h = st.align & Qt::AlignHorizontal_Mask;
    xml.writeAttribute(QStringLiteral("ss:Horizontal"),
                       h & Qt::AlignHCenter ? QStringLiteral("Center")
                                            : h & Qt::AlignRight ? QStringLiteral("Right") : QStringLiteral("Left"));
    const Qt::Alignment v = st.align & Qt::AlignVertical_Mask;
    xml.writeAttribute(QStringLiteral("ss:Vertical"),
                       v & Qt::AlignVCenter ? QStringLiteral("Center")
                                            : v & Qt::AlignBottom ? QStringLiteral("Bottom") : QStringLiteral("Top"));
    xml.writeAttribute(QStringLiteral("ss:WrapText"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("Font"));
    xml.writeAttribute(QStringLiteral("ss:FontName"), st.font.family());
    xml.writeAttribute(QStringLiteral("ss:Size"), QString::number(st.font.pointSizeF()));
    xml.writeAttribute(QStringLiteral("ss:Color"), colorName(st.color));
    if (st.font.bold()) xml.writeAttribute(QStringLiteral("ss:Bold"), QStringLiteral("1"));
    if (st.background.isValid() && st.background.alpha() > 0) {
        xml.writeEmptyElement(QStringLiteral("Interior"));
        xml.writeAttribute(QStringLiteral("ss:Color"), colorName(st.background));
        xml.writeAttribute(QStringLiteral("ss:Pattern"), QStringLiteral("Solid"));
    }
    xml.writeEndElement();
}
} // namespace

bool SpreadsheetXmlExport::write(const Document& doc, const QString& path, QString* error, const Progress& progress)
{
    // Page by page, twice: the columns first (every distinct left edge), then
    // the rows, so that a document of a hundred thousand pages is never in
    // memory whole. Progress runs over both passes.
    const int pages = doc.pageCount();
    QMap<qint64, double> widest;   // left edge -> widest cell there
    for (int p = 0; p < pages; ++p) {
        if (progress && !progress(p / 2, pages)) return false;
        bool ok = true;
        const Page page = doc.page(p, &ok);
        if (!ok) {
            if (error) *error = doc.readError();
            return false;
        }
        for (const Item& it : page.items) {
            if (it.kind != Item::Text || it.length == 0) continue;
            double& w = widest[tenth(it.x)];
            w = qMax(w, double(it.w));
        }
    }
    // Columns at every distinct left edge; a column is as wide as the step to the next.
    const std::vector<qint64> lefts(widest.keyBegin(), widest.keyEnd());
    std::vector<double> widths(lefts.size(), 10.0);
    for (size_t i = 0; i < lefts.size(); ++i)
        if (i + 1 < lefts.size()) widths[i] = double(lefts[i + 1] - lefts[i]) / 10.0;
    if (!lefts.empty()) widths.back() = qMax(widths.back(), widest.last());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    xml.writeStartElement(QStringLiteral("Workbook"));
    xml.writeDefaultNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"));
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:office"), QStringLiteral("o"));
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:excel"), QStringLiteral("x"));
    xml.writeNamespace(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"), QStringLiteral("ss"));
    xml.writeNamespace(QStringLiteral("http://www.w3.org/TR/REC-html40"), QStringLiteral("html"));

    xml.writeStartElement(QStringLiteral("Styles"));
    for (int s = 0; s < doc.styleCount(); ++s) writeStyle(xml, s, doc.style(s));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("Worksheet"));
    xml.writeAttribute(QStringLiteral("ss:Name"), sheetName(doc.title()));
    xml.writeStartElement(QStringLiteral("Table"));
    for (double w : widths) {
        xml.writeEmptyElement(QStringLiteral("Column"));
        xml.writeAttribute(QStringLiteral("ss:Width"), QString::number(w * kPointsPerMm, 'f', 1));
    }
    // The cells of the pages read so far and not yet written, in sheet
    // order; the next page is read before the last row of these is written,
    // since a row reaches down to the next row's top edge.
    std::vector<Cell> cells;
    size_t i = 0;
    int nextPage = 0;
    auto readPage = [&]() {
        if (progress && !progress((pages + nextPage) / 2, pages)) return false;
        std::vector<Cell> more;
        if (!cellsOf(doc, nextPage++, more)) {
            if (error) *error = doc.readError();
            return false;
        }
        cells.erase(cells.begin(), cells.begin() + qsizetype(i));
        i = 0;
        std::vector<Cell> merged;
        merged.reserve(cells.size() + more.size());
        std::merge(std::make_move_iterator(cells.begin()), std::make_move_iterator(cells.end()),
                   std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()),
                   std::back_inserter(merged), before);
        cells.swap(merged);
        return true;
    };
    for (;;) {
        size_t end = i;
        while (end < cells.size() && cells[end].row == cells[i].row) ++end;
        // The last row read may go on, and the row after it start, on the next page.
        if (end == cells.size() && nextPage < pages) {
            if (!readPage()) return false;
            continue;
        }
        if (i >= cells.size()) break;
        const qint64 top = cells[i].row;
        // The row reaches down to the next row's top edge, so empty space stays.
        const double height = end < cells.size() ? double(cells[end].row - top) / 10.0 : 5.0;
        xml.writeStartElement(QStringLiteral("Row"));
        xml.writeAttribute(QStringLiteral("ss:Height"), QString::number(qMin(height, 140.0) * kPointsPerMm, 'f', 1));
        int lastColumn = -1;
        for (size_t k = i; k < end; ++k) {
            const Cell& c = cells[k];
            const int column = int(std::lower_bound(lefts.begin(), lefts.end(), c.col) - lefts.begin());
            QString text = c.text;
            // Texts at the same place share a cell.
            while (k + 1 < end && cells[k + 1].col == c.col) {
                ++k;
                text += u'\n' + cells[k].text;
            }
            if (column == lastColumn) continue;
            xml.writeStartElement(QStringLiteral("Cell"));
            if (column != lastColumn + 1) xml.writeAttribute(QStringLiteral("ss:Index"), QString::number(column + 1));
            xml.writeAttribute(QStringLiteral("ss:StyleID"), QStringLiteral("s%1").arg(c.style));
            xml.writeStartElement(QStringLiteral("Data"));
            xml.writeAttribute(QStringLiteral("ss:Type"), QStringLiteral("String"));
            xml.writeCharacters(text);
            xml.writeEndElement();
            xml.writeEndElement();
            lastColumn = column;
        }
        xml.writeEndElement();
        i = end;
    }
    xml.writeEndElement();   // Table
    xml.writeEndElement();   // Worksheet
    xml.writeEndElement();   // Workbook
    xml.writeEndDocument();
    if (xml.hasError() || !Files::commit(file)) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace report
