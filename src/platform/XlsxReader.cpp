#include "platform/XlsxReader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <minizip/unzip.h>

namespace Spreadsheet {
namespace {

qint64 g_maxEntryBytes = kDefaultMaxEntryBytes;

class Zip {
public:
    explicit Zip(const QString& fileName) : m_zip(unzOpen64(QFile::encodeName(fileName).constData())) {}
    ~Zip()
    {
        if (m_zip) unzClose(m_zip);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool isOpen() const { return m_zip != nullptr; }

    // The entry's bytes; false when it is missing, damaged or unpacks to
    // more than the limit. A small file can unpack to gigabytes, so the
    // unpacked size is counted as it is read, whatever the entry declares.
    bool read(const QString& name, QByteArray& out)
    {
        out.clear();
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.uncompressed_size > quint64(g_maxEntryBytes))
            return tooLarge(name);
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) return damaged(name);
        char buffer[16384];
        int n = 0;
        while ((n = unzReadCurrentFile(m_zip, buffer, sizeof buffer)) > 0) {
            if (out.size() + n > g_maxEntryBytes) {
                unzCloseCurrentFile(m_zip);
                out.clear();
                return tooLarge(name);
            }
            out.append(buffer, n);
        }
        const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
        return (n == 0 && crcOk) || damaged(name);
    }
    // The entry that passed the limit; empty when none did.
    QString tooLargeEntry() const { return m_tooLarge; }
    // The entry that is there but does not unpack; empty when none.
    QString damagedEntry() const { return m_damaged; }

    // The entry's bytes in pieces as they are unpacked; fn returns false
    // to stop. False when the entry is missing or damaged.
    bool stream(const QString& name, const std::function<bool(const QByteArray&)>& fn)
    {
        return unzLocateFile(m_zip, name.toUtf8().constData(), 2) == UNZ_OK && streamCurrent(fn);
    }

private:
    bool tooLarge(const QString& name)
    {
        m_tooLarge = name;
        return false;
    }
    bool damaged(const QString& name)
    {
        m_damaged = name;
        return false;
    }
    // The current entry's bytes in pieces as they are unpacked; fn returns
    // false to stop. True when it was read to its end with its checksum, or
    // fn stopped it.
    bool streamCurrent(const std::function<bool(const QByteArray&)>& fn)
    {
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) return false;
        QByteArray buffer(1 << 16, Qt::Uninitialized);
        int n = 0;
        bool stopped = false;
        while ((n = unzReadCurrentFile(m_zip, buffer.data(), int(buffer.size()))) > 0)
            if (!fn(QByteArray::fromRawData(buffer.constData(), n))) {
                stopped = true;
                break;
            }
        const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
        return stopped || (n == 0 && crcOk);
    }
    unzFile m_zip;
    QString m_tooLarge;
    QString m_damaged;
};

QString damagedText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 が壊れているため、読み込めません。").arg(fileName, entry);
}

QString tooLargeText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 が大きすぎるため、読み込みを中止しました（上限 %3 MB）。")
        .arg(fileName, entry)
        .arg(g_maxEntryBytes / (1024 * 1024));
}

// Text of <t> children, leaving out phonetic runs (<rPh>, the furigana
// Japanese Excel stores beside the text).
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh" || xml.name() == u"phoneticPr") xml.skipCurrentElement();
            else if (xml.name() == u"t") text += xml.readElementText();
            else ++depth;
        }
    }
    return text;
}

// False when the XML is broken.
bool readSharedStrings(const QByteArray& data, QStringList& strings)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") strings.append(readRichText(xml));
    }
    return !xml.hasError();
}

// "BC12" → row 12, column 55.
bool parseReference(QStringView ref, int& row, int& column)
{
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i) c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (c == 0 || !ok) return false;
    row = r;
    column = c;
    return true;
}

// The width stored in the file carries the cell padding; Excel's ColumnWidth
// (what callers set) is in characters of the default font's digit width.
double charactersFromStoredWidth(double stored)
{
    const double pixels = std::round(stored * 7.0);
    const double chars = pixels <= 12 ? pixels / 12.0 : (pixels - 5.0) / 7.0;
    return std::round(chars * 100.0) / 100.0;
}

QString numberText(double v) { return QString::number(v, 'g', 15); }

void readCell(QXmlStreamReader& xml, Worksheet& sheet, const QStringList& shared, int row, int& column)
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
    if (!has) return;
    Worksheet::Cell cell;
    if (type == u"s") {
        const int index = raw.toInt();
        cell.text = index >= 0 && index < shared.size() ? shared.at(index) : QString();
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
    if (!cell.isNumber && cell.text.isEmpty()) return;
    sheet.putCell(r, c, cell);
}

// The text of a cell as Worksheet keeps it; false for a cell without a value.
bool cellText(const QString& type, const QString& raw, const QStringList& shared, QString& text)
{
    if (type == u"s") {
        const int index = raw.toInt();
        text = index >= 0 && index < shared.size() ? shared.at(index) : QString();
    } else if (type == u"b") {
        text = raw == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    } else if (type.isEmpty() || type == u"n") {
        bool ok = false;
        const double number = raw.toDouble(&ok);
        text = ok ? numberText(number) : raw;
        if (ok) return true;
    } else {
        text = raw;   // str, inlineStr, e, d
    }
    return !text.isEmpty();
}

// A sheet's XML read as it is unpacked, token by token, so that an element
// cut between two pieces simply waits for the next: the cells of each row
// are gathered and handed on when the row ends.
class RowReader {
public:
    RowReader(const QStringList& shared, const RowFn& fn) : m_shared(shared), m_fn(fn) {}

    // False once the reader stopped or the XML is broken.
    bool feed(const QByteArray& piece)
    {
        m_xml.addData(piece);
        while (!m_stopped) {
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
            else if (token == QXmlStreamReader::Characters && m_collect) m_raw += m_xml.text();
        }
        return false;
    }
    // A sheet cut short is broken too, not merely read to its end.
    bool broken() const { return m_broken || (!m_stopped && !(m_rooted && m_depth == 0)); }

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
    void end()
    {
        const auto name = m_xml.name();
        if (name == u"v" || name == u"t") {
            m_collect = false;
        } else if (name == u"c") {
            QString text;
            if (m_has && cellText(m_type, m_raw, m_shared, text) && m_column >= 1 && m_column <= 16384) {
                while (m_cells.size() < m_column - 1) m_cells << QString();
                if (m_cells.size() == m_column - 1) m_cells << text;
                else m_cells[m_column - 1] = text;
            }
        } else if (name == u"row") {
            if (!m_cells.isEmpty() && !m_fn(m_row, m_cells)) m_stopped = true;
            m_cells.clear();
        }
    }

    const QStringList& m_shared;
    const RowFn& m_fn;
    QXmlStreamReader m_xml;
    QStringList m_cells;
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

// False when the XML is broken.
bool readSheet(const QByteArray& data, Worksheet& sheet, const QStringList& shared)
{
    QXmlStreamReader xml(data);
    int row = 0;
    int column = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto name = xml.name();
        if (name == u"row") {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            row = r > 0 ? r : row + 1;
            column = 0;
        } else if (name == u"c") {
            readCell(xml, sheet, shared, row, column);
        } else if (name == u"col") {
            const auto a = xml.attributes();
            const double width = charactersFromStoredWidth(a.value(QLatin1String("width")).toDouble());
            const int last = qMin(a.value(QLatin1String("max")).toInt(), 16384);
            for (int c = a.value(QLatin1String("min")).toInt(); c >= 1 && c <= last; ++c) sheet.setColumnWidth(c, width);
        }
    }
    return !xml.hasError();
}

struct SheetEntry {
    QString name;
    QString part;
};

// Sheets in workbook order with the zip part that holds each.
std::vector<SheetEntry> readSheetList(Zip& zip)
{
    QByteArray data;
    std::map<QString, QString> targets;
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), data)) {
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets[xml.attributes().value(QLatin1String("Id")).toString()] = target;
            }
        }
    }
    std::vector<SheetEntry> sheets;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), data)) return sheets;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"sheet") continue;
        QString rid;
        for (const auto& a : xml.attributes())
            if (a.name() == u"id") rid = a.value().toString();   // r:id, whatever the prefix
        const auto it = targets.find(rid);
        const QString part = it != targets.end()
            ? it->second
            : QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheets.size() + 1);
        sheets.push_back({xml.attributes().value(QLatin1String("name")).toString(), part});
    }
    if (xml.hasError()) sheets.clear();   // a list cut short is no list
    return sheets;
}

// Opens the workbook's common parts: the shared strings and the list of
// sheets. False with the message when the file is no workbook, a part is
// over the size limit or there is no sheet.
bool openWorkbook(Zip& zip, const QString& fileName, QStringList& shared, std::vector<SheetEntry>& list,
                  QString& error)
{
    if (!zip.isOpen()) {
        error = QStringLiteral("Excel形式(.xlsx)のファイルではありません: %1").arg(fileName);
        return false;
    }
    QByteArray data;
    const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    if (zip.read(sharedName, data) && !readSharedStrings(data, shared)) {
        error = damagedText(fileName, sharedName);
        return false;
    }
    data = QByteArray();
    if (zip.tooLargeEntry().isEmpty() && zip.damagedEntry().isEmpty()) list = readSheetList(zip);
    if (!zip.tooLargeEntry().isEmpty()) {
        error = tooLargeText(fileName, zip.tooLargeEntry());
        return false;
    }
    if (!zip.damagedEntry().isEmpty()) {
        error = damagedText(fileName, zip.damagedEntry());
        return false;
    }
    if (list.empty()) {
        error = QStringLiteral("シートがありません: %1").arg(fileName);
        return false;
    }
    return true;
}

} // namespace

void setMaxEntryBytes(qint64 bytes) { g_maxEntryBytes = bytes > 0 ? bytes : kDefaultMaxEntryBytes; }

bool readFirstSheetRows(const QString& fileName, const RowFn& fn, QString& error)
{
    Zip zip(fileName);
    QStringList shared;
    std::vector<SheetEntry> list;
    if (!openWorkbook(zip, fileName, shared, list, error)) return false;
    RowReader rows(shared, fn);
    const bool read = zip.stream(list.front().part, [&rows](const QByteArray& piece) { return rows.feed(piece); });
    if (!read || rows.broken()) {
        error = QStringLiteral("シート %1 を読めません: %2").arg(list.front().name, fileName);
        return false;
    }
    return true;
}

bool readXlsx(const QString& fileName, std::vector<std::unique_ptr<Worksheet>>& sheets, QString& error)
{
    Zip zip(fileName);
    QStringList shared;
    std::vector<SheetEntry> list;
    if (!openWorkbook(zip, fileName, shared, list, error)) return false;
    sheets.clear();
    QByteArray data;
    for (const SheetEntry& entry : list) {
        auto sheet = std::make_unique<Worksheet>(entry.name);
        if (!zip.read(entry.part, data)) {
            error = zip.tooLargeEntry().isEmpty()
                ? QStringLiteral("シート %1 を読めません: %2").arg(entry.name, fileName)
                : tooLargeText(fileName, zip.tooLargeEntry());
            return false;
        }
        if (!readSheet(data, *sheet, shared)) {
            error = damagedText(fileName, entry.part);
            return false;
        }
        sheets.push_back(std::move(sheet));
    }
    return true;
}

} // namespace Spreadsheet
