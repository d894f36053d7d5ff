#include "platform/XlsxReader.h"

#include "platform/SheetScan.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <exception>
#include <minizip/unzip.h>
#include <mutex>
#include <new>
#include <thread>

namespace Spreadsheet {
namespace {

qint64 g_maxEntryBytes = kDefaultMaxEntryBytes;

// Bytes without a '<' in a row. No text of a sheet comes near the limit (a
// cell holds 32767 characters); the XML reader would gather such a run
// whole, so it is refused instead.
class RunGuard {
public:
    static constexpr qint64 kMostRun = 16 * 1024 * 1024;
    bool fits(const char* data, qint64 n)
    {
        const void* last = memrchr(data, '<', size_t(n));
        m_run = last ? n - (static_cast<const char*>(last) - data) - 1 : m_run + n;
        return m_run <= kMostRun;
    }

private:
    qint64 m_run = 0;
};

// The open entry of a zip as a device the XML reader reads from: it ends,
// with the fault kept, once the entry unpacks to more than the limit or
// holds a run of text beyond RunGuard's.
class EntryDevice : public QIODevice {
public:
    enum class Fault { None, TooLarge, RunTooLong, Damaged };
    explicit EntryDevice(unzFile zip) : m_zip(zip) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_ended && QIODevice::atEnd(); }
    bool ended() const { return m_ended; }
    Fault fault() const { return m_fault; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        if (m_ended || max <= 0) return 0;
        const int n = unzReadCurrentFile(m_zip, data, int(qMin<qint64>(max, 1 << 16)));
        if (n <= 0) return end(n < 0 ? Fault::Damaged : Fault::None);
        m_unpacked += n;
        if (m_unpacked > g_maxEntryBytes) return end(Fault::TooLarge);
        if (!m_run.fits(data, n)) return end(Fault::RunTooLong);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 end(Fault fault)
    {
        m_ended = true;
        m_fault = fault;
        return 0;
    }
    unzFile m_zip;
    qint64 m_unpacked = 0;
    RunGuard m_run;
    bool m_ended = false;
    Fault m_fault = Fault::None;
};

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

    // Hands the entry to fn as a device that unpacks it as it is read, so
    // that no part is ever held whole; false when it is missing, damaged,
    // unpacks to more than the limit or holds a run of text without end. A
    // small file can unpack to gigabytes, so the unpacked size is counted
    // as it is read, whatever the entry declares.
    bool parse(const QString& name, const std::function<void(QIODevice&)>& fn)
    {
        if (!locate(name)) return false;
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) return damaged(name);
        EntryDevice device(m_zip);
        fn(device);
        // Read to its end, so that the checksum is checked too.
        char rest[16384];
        while (!device.ended()) device.read(rest, sizeof rest);
        const bool whole = device.ended() && device.fault() == EntryDevice::Fault::None;
        const bool crcOk = unzCloseCurrentFile(m_zip) == UNZ_OK;
        switch (device.fault()) {
        case EntryDevice::Fault::TooLarge: return tooLarge(name);
        case EntryDevice::Fault::RunTooLong: return runTooLong(name);
        case EntryDevice::Fault::Damaged: return damaged(name);
        case EntryDevice::Fault::None: break;
        }
        return !whole || crcOk || damaged(name);
    }
    // The entry that passed the limit; empty when none did.
    QString tooLargeEntry() const { return m_tooLarge; }
    // The entry that is there but does not unpack; empty when none.
    QString damagedEntry() const { return m_damaged; }
    // The entry holding a run of text longer than any sheet's; empty when none.
    QString runTooLongEntry() const { return m_runTooLong; }

    // The entry's bytes in pieces as they are unpacked; fn returns false
    // to stop. False when the entry is missing, damaged or unpacks to more
    // than the limit, as read() counts it.
    bool stream(const QString& name, const std::function<bool(const QByteArray&)>& fn)
    {
        if (!locate(name)) return false;
        qint64 unpacked = 0;
        RunGuard run;
        bool over = false;
        bool long_ = false;
        const bool read = streamCurrent([&](const QByteArray& piece) {
            unpacked += piece.size();
            over = unpacked > g_maxEntryBytes;
            long_ = !over && !run.fits(piece.constData(), piece.size());
            return !over && !long_ && fn(piece);
        });
        return over ? tooLarge(name) : long_ ? runTooLong(name) : read;
    }

private:
    // Goes to the entry; false when it is missing or declares more than
    // the limit.
    bool locate(const QString& name)
    {
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 2) != UNZ_OK) return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.uncompressed_size > quint64(g_maxEntryBytes))
            return tooLarge(name);
        return true;
    }
    bool tooLarge(const QString& name)
    {
        m_tooLarge = name;
        return false;
    }
    bool runTooLong(const QString& name)
    {
        m_runTooLong = name;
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
    QString m_runTooLong;
};

QString damagedText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 が壊れているため、読み込めません。").arg(fileName, entry);
}

QString tooLargeText(const QString& fileName, const QString& entry, qint64 limit = g_maxEntryBytes)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 が大きすぎるため、読み込みを中止しました（上限 %3 MB）。")
        .arg(fileName, entry)
        .arg(limit / (1024 * 1024));
}

QString runTooLongText(const QString& fileName, const QString& entry)
{
    return QStringLiteral("ファイル %1 の中のデータ %2 に区切りのない長すぎる文字列があるため、読み込めません。").arg(fileName, entry);
}

QString sheetRefusedText(const QString& fileName, const QString& sheet, const QString& why)
{
    return QStringLiteral("ファイル %1 のシート %2 を読み込めません。%3").arg(fileName, sheet, why);
}

QString outOfMemoryText(const QString& fileName)
{
    return QStringLiteral("ファイル %1 を読み込む途中でメモリが足りなくなったため、読み込みを中止しました。").arg(fileName);
}

QString failedText(const QString& fileName, const char* what)
{
    return QStringLiteral("ファイル %1 を読み込む途中でエラーが起きたため、読み込みを中止しました。\r\n%2")
        .arg(fileName, QString::fromLocal8Bit(what));
}

// Runs a reading; a fault of its own (memory run out, any exception) is a
// refusal with its message, false like any other.
template <class Fn>
bool guarded(const QString& fileName, QString& error, Fn&& read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        error = outOfMemoryText(fileName);
    } catch (const std::exception& e) {
        error = failedText(fileName, e.what());
    } catch (...) {
        error = failedText(fileName, "");
    }
    return false;
}

// Text of <t> children, leaving out phonetic runs (<rPh>, the furigana
// Japanese Excel stores beside the text). Past a cell's limit no more is
// gathered: the text is refused anyway.
QString readRichText(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh" || xml.name() == u"phoneticPr") {
                xml.skipCurrentElement();
            } else if (xml.name() == u"t") {
                const QString part = xml.readElementText();
                if (text.size() <= kMaxCellText) text += part;
            } else {
                ++depth;
            }
        }
    }
    return text;
}

// False when the XML is broken or the strings pass a limit; why says which
// limit, and is empty for broken XML.
bool readSharedStrings(QIODevice& data, SharedStrings& strings, QString& why)
{
    const auto tooMany = [&why] {
        why = QStringLiteral("共有文字列が多すぎます（上限 %1 個）。").arg(kMaxSharedStrings);
        return false;
    };
    QXmlStreamReader xml(&data);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == u"sst") {
            // The count the file declares refuses it before any is read.
            if (xml.attributes().value(QLatin1String("uniqueCount")).toLongLong() > kMaxSharedStrings) return tooMany();
            continue;
        }
        if (xml.name() != u"si") continue;
        if (strings.size() >= kMaxSharedStrings) return tooMany();
        const QString text = readRichText(xml);
        if (text.size() > kMaxCellText) {
            why = QStringLiteral("共有文字列の %1 番目が、1つのセルに入る文字数（%2 文字）を超えています。")
                      .arg(strings.size() + 1)
                      .arg(kMaxCellText);
            return false;
        }
        const QByteArray utf8 = text.toUtf8();
        if (strings.bytes() + utf8.size() > kMaxSharedBytes) {
            why = QStringLiteral("共有文字列が大きすぎます（上限 %1 MB）。").arg(kMaxSharedBytes / (1024 * 1024));
            return false;
        }
        strings.add(utf8);
    }
    return !xml.hasError();
}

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

// A cell's value as Worksheet keeps it, from its type and the text of its
// value; false for a cell without a value.
bool cellValue(const QString& type, const QString& raw, const std::function<QString(int)>& shared, Worksheet::Cell& cell)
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

struct SheetEntry {
    QString name;
    QString part;
};

// Sheets in workbook order with the zip part that holds each.
std::vector<SheetEntry> readSheetList(Zip& zip)
{
    std::map<QString, QString> targets;
    zip.parse(QStringLiteral("xl/_rels/workbook.xml.rels"), [&](QIODevice& data) {
        QXmlStreamReader xml(&data);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets[xml.attributes().value(QLatin1String("Id")).toString()] = target;
            }
        }
    });
    std::vector<SheetEntry> sheets;
    bool broken = false;
    const bool read = zip.parse(QStringLiteral("xl/workbook.xml"), [&](QIODevice& data) {
        QXmlStreamReader xml(&data);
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
        broken = xml.hasError();
    });
    if (!read || broken) sheets.clear();   // a list cut short is no list
    return sheets;
}

// The fault of an entry the zip met, in error; false when there was none.
bool zipFault(const Zip& zip, const QString& fileName, QString& error)
{
    if (!zip.tooLargeEntry().isEmpty()) error = tooLargeText(fileName, zip.tooLargeEntry());
    else if (!zip.runTooLongEntry().isEmpty()) error = runTooLongText(fileName, zip.runTooLongEntry());
    else if (!zip.damagedEntry().isEmpty()) error = damagedText(fileName, zip.damagedEntry());
    else return false;
    return true;
}

// Opens the workbook's common parts: the shared strings and the list of
// sheets. False with the message when the file is no workbook, a part is
// over the size limit or there is no sheet.
bool openWorkbook(Zip& zip, const QString& fileName, SharedStrings& shared, std::vector<SheetEntry>& list,
                  QString& error)
{
    if (!zip.isOpen()) {
        error = QStringLiteral("Excel形式(.xlsx)のファイルではありません: %1").arg(fileName);
        return false;
    }
    const QString sharedName = QStringLiteral("xl/sharedStrings.xml");
    QString why;
    bool sharedRead = true;
    zip.parse(sharedName, [&](QIODevice& data) { sharedRead = readSharedStrings(data, shared, why); });
    if (zipFault(zip, fileName, error)) return false;
    if (!sharedRead) {
        error = why.isEmpty() ? damagedText(fileName, sharedName)
                              : QStringLiteral("ファイル %1 を読み込めません。%2").arg(fileName, why);
        return false;
    }
    list = readSheetList(zip);
    if (zipFault(zip, fileName, error)) return false;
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
    QStringList texts;
    return readFirstSheetCells(fileName, [&](int row, const SheetCells& cells) {
        texts.resize(cells.size());
        for (int i = 0; i < cells.size(); ++i) texts[i] = cells.text(i);
        return fn(row, texts);
    }, error);
}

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

// ---- the rows of the first sheet, read as they are unpacked --------------------

namespace {

bool g_scanEnabled = true;
bool g_lastScanned = false;

// Where the XML reader would meet bytes that are no UTF-8. It decodes each
// piece the part is read in (64 KiB) whole before reading any of it, so none
// of the rows that end in such a piece come out: the scan stops before it.
class Utf8Check {
public:
    // The bytes of the piece before the first 64 KiB of the part that holds
    // bytes that are no UTF-8; all of them when there are none.
    qsizetype check(QByteArrayView bytes)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype n = bytes.size();
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char b = p[i];
            if (m_need > 0) {
                if (b < m_low || b > m_high) return bad(i);
                m_low = 0x80;
                m_high = 0xBF;
                --m_need;
                continue;
            }
            if (b < 0x80) {
                // Plain ASCII runs, eight bytes at a time.
                while (i + 8 < n) {
                    quint64 word;
                    std::memcpy(&word, p + i + 1, 8);
                    if (word & 0x8080808080808080ULL) break;
                    i += 8;
                }
                continue;
            }
            if (b < 0xC2 || b > 0xF4) return bad(i);
            m_need = b < 0xE0 ? 1 : (b < 0xF0 ? 2 : 3);
            m_low = b == 0xE0 ? 0xA0 : (b == 0xF0 ? 0x90 : 0x80);
            m_high = b == 0xED ? 0x9F : (b == 0xF4 ? 0x8F : 0xBF);
        }
        m_offset += n;
        return n;
    }

private:
    static constexpr qint64 kXmlPiece = 1 << 16;
    qsizetype bad(qsizetype at) const
    {
        const qint64 start = (m_offset + at) / kXmlPiece * kXmlPiece;
        return qsizetype(qMax<qint64>(0, start - m_offset));
    }
    qint64 m_offset = 0;
    int m_need = 0;
    unsigned char m_low = 0x80, m_high = 0xBF;
};

// Slots handed from one producing thread to one consuming thread in turn:
// the producer fills the next free slot while the consumer reads the ones
// before; a slot comes back when the consumer asks for the next one. The
// callers keep their slots' contents; the functions given to publish() and
// finish() run under the ring's lock, for what the other side reads.
template <size_t N>
class SlotRing {
public:
    // Producer: the slot to fill next; -1 once the consumer stopped.
    int waitFree()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stop || m_filled - m_released < qint64(N); });
        return m_stop ? -1 : int(m_filled % N);
    }
    // Producer: the slot from waitFree() is filled.
    template <class Fn>
    void publish(Fn&& underLock)
    {
        {
            std::lock_guard lock(m_mutex);
            underLock();
            ++m_filled;
        }
        m_changed.notify_all();
    }
    // Producer: nothing more comes (after one last slot when lastFilled).
    template <class Fn>
    void finish(bool lastFilled, Fn&& underLock)
    {
        {
            std::lock_guard lock(m_mutex);
            underLock();
            if (lastFilled) ++m_filled;
            m_finished = true;
        }
        m_changed.notify_all();
    }
    // Consumer: gives back the slot it had and waits for the next; -1 at the end.
    int next()
    {
        std::unique_lock lock(m_mutex);
        if (m_released < m_taken) {
            ++m_released;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [this] { return m_taken < m_filled || m_finished; });
        if (m_taken == m_filled) return -1;
        return int(m_taken++ % N);
    }
    // Consumer: the producer's next waitFree() gives -1.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_filled = 0;     // slots filled
    qint64 m_taken = 0;      // slots handed out
    qint64 m_released = 0;   // slots given back
    bool m_finished = false;
    bool m_stop = false;
};

// A part unpacked on a thread of its own into a few buffers taken in turn,
// so that inflating runs beside the reading of the rows. The file is opened
// once more for it: the thread has its handle to itself.
class PartUnpacker {
public:
    PartUnpacker(const QString& fileName, const QString& part)
        : m_zip(unzOpen64(QFile::encodeName(fileName).constData()))
    {
        unz_file_info64 info{};
        m_open = m_zip && unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK &&
                 unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
        // What the entry declares refuses it at once; what it unpacks to is
        // counted as it comes, whatever it declares.
        m_tooLarge = m_open && info.uncompressed_size > quint64(m_limit);
        m_open = m_open && !m_tooLarge && unzOpenCurrentFile(m_zip) == UNZ_OK;
        if (!m_open) return;
        for (QByteArray& b : m_buffers) b.resize(kPiece);
        m_thread = std::thread([this] { run(); });
    }
    ~PartUnpacker()
    {
        m_ring.stop();
        if (m_thread.joinable()) m_thread.join();
        if (m_open) unzCloseCurrentFile(m_zip);
        if (m_zip) unzClose(m_zip);
    }
    PartUnpacker(const PartUnpacker&) = delete;
    PartUnpacker& operator=(const PartUnpacker&) = delete;

    bool started() const { return m_thread.joinable(); }
    // The next piece, good until the next call; false at the end. bad is
    // set on a piece cut short before bytes that are no UTF-8.
    bool next(QByteArrayView& piece, bool& bad)
    {
        const int slot = m_ring.next();
        if (slot < 0) return false;
        bad = m_valid[slot] < m_sizes[slot];
        piece = QByteArrayView(m_buffers[slot].constData(), m_valid[slot]);
        return true;
    }
    // Once next() has given false: whether the part unpacked to its end
    // with its checksum; whether it unpacked to more than the limit.
    bool whole() const { return m_whole; }
    bool tooLarge() const { return m_tooLarge; }
    qint64 limit() const { return m_limit; }

private:
    static constexpr int kPiece = 1 << 18;
    static constexpr size_t kBuffers = 4;

    void run()
    {
        for (;;) {
            const int slot = m_ring.waitFree();
            if (slot < 0) return;
            const int n = unzReadCurrentFile(m_zip, m_buffers[slot].data(), kPiece);
            m_unpacked += qMax(n, 0);
            const bool over = m_unpacked > m_limit;
            const qsizetype valid = n > 0 && !over ? m_utf8.check(QByteArrayView(m_buffers[slot].constData(), n)) : 0;
            if (n <= 0 || over) {
                const bool whole = n == 0 && unzCloseCurrentFile(m_zip) == UNZ_OK;
                m_open = n > 0;
                m_ring.finish(false, [&] {
                    m_whole = whole;
                    m_tooLarge = over;
                });
                return;
            }
            m_ring.publish([&] {
                m_sizes[slot] = n;
                m_valid[slot] = valid;
            });
            if (valid < n) return;
        }
    }

    unzFile m_zip;
    const qint64 m_limit = g_maxEntryBytes;
    qint64 m_unpacked = 0;
    bool m_open = false;
    bool m_tooLarge = false;
    std::thread m_thread;
    SlotRing<kBuffers> m_ring;
    QByteArray m_buffers[kBuffers];
    qsizetype m_sizes[kBuffers] = {};
    qsizetype m_valid[kBuffers] = {};
    Utf8Check m_utf8;
    bool m_whole = false;
};

// The rows of a part scanned on a thread of their own, beside the unpacking
// (a thread again) and beside the caller's work on the rows already given;
// they come in batches, in order.
class RowScanner {
public:
    struct Row {
        int number = 0;
        SheetCells cells;
    };
    struct Batch {
        std::vector<Row> rows;
        size_t size = 0;
        qsizetype bytes = 0;
    };

    RowScanner(const QString& fileName, const QString& sheet, const QString& part, const SharedStrings& shared)
        : m_fileName(fileName), m_sheet(sheet), m_part(part), m_shared(shared)
    {
        for (Batch& b : m_batches) b.rows.resize(kRows);
        m_thread = std::thread([this] { run(); });
    }
    ~RowScanner()
    {
        m_ring.stop();
        m_thread.join();
    }
    RowScanner(const RowScanner&) = delete;
    RowScanner& operator=(const RowScanner&) = delete;

    // The next batch, good until the next call; nullptr once the scan ended.
    const Batch* next()
    {
        const int slot = m_ring.next();
        return slot < 0 ? nullptr : &m_batches[slot];
    }
    // Once next() gave nullptr: how the scan ended, and for Refused, why.
    SheetScan::State state() const { return m_state; }
    QString refusal() const { return m_refusal; }

private:
    static constexpr size_t kRows = 256;
    static constexpr size_t kBatches = 4;
    // A batch goes once its rows hold this many bytes, however few they are.
    static constexpr qsizetype kBatchBytes = 4 * 1024 * 1024;

    // A batch to fill; nullptr once the reader stopped.
    Batch* take()
    {
        const int slot = m_ring.waitFree();
        if (slot < 0) return nullptr;
        Batch* b = &m_batches[slot];
        b->size = 0;
        b->bytes = 0;
        return b;
    }
    // Nothing thrown here leaves the thread: a fault ends the scan as a
    // refusal that names it, and the reader goes on to say so.
    void run()
    {
        Batch* batch = nullptr;
        auto state = SheetScan::State::Unsure;
        QString refusal;
        try {
            state = scan(batch, refusal);
        } catch (const std::bad_alloc&) {
            state = SheetScan::State::Refused;
            refusal = outOfMemoryText(m_fileName);
        } catch (const std::exception& e) {
            state = SheetScan::State::Refused;
            refusal = failedText(m_fileName, e.what());
        } catch (...) {
            state = SheetScan::State::Refused;
            refusal = failedText(m_fileName, "");
        }
        m_ring.finish(batch && batch->size > 0, [&] {
            m_state = state;
            m_refusal = refusal;
        });
    }
    SheetScan::State scan(Batch*& batch, QString& refusal)
    {
        const CellsFn add = [&](int row, const SheetCells& cells) {
            if (!batch && !(batch = take())) return false;
            Row& r = batch->rows[batch->size++];
            r.number = row;
            r.cells.assign(cells);
            batch->bytes += cells.bytes();
            if (batch->size == kRows || batch->bytes >= kBatchBytes) {
                m_ring.publish([] {});
                batch = nullptr;
            }
            return true;
        };
        SheetScan scan(m_shared, add);
        PartUnpacker unpacker(m_fileName, m_part);
        if (unpacker.tooLarge()) {
            refusal = tooLargeText(m_fileName, m_part, unpacker.limit());
            return SheetScan::State::Refused;
        }
        if (!unpacker.started()) return SheetScan::State::Unsure;
        auto state = SheetScan::State::Reading;
        QByteArrayView piece;
        bool bad = false;
        while (state == SheetScan::State::Reading && unpacker.next(piece, bad)) {
            state = scan.feed(piece);
            if (bad && state == SheetScan::State::Reading) state = SheetScan::State::Unsure;
        }
        if (state == SheetScan::State::Reading && unpacker.tooLarge()) {
            refusal = tooLargeText(m_fileName, m_part, unpacker.limit());
            return SheetScan::State::Refused;
        }
        if (state == SheetScan::State::Reading) state = scan.finish(unpacker.whole());
        if (state == SheetScan::State::Refused) refusal = sheetRefusedText(m_fileName, m_sheet, scan.refusal());
        return state;
    }

    const QString m_fileName, m_sheet, m_part;
    const SharedStrings& m_shared;
    std::thread m_thread;
    SlotRing<kBatches> m_ring;
    Batch m_batches[kBatches];
    SheetScan::State m_state = SheetScan::State::Unsure;
    QString m_refusal;
};

} // namespace

namespace {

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
        RowScanner scanner(fileName, sheet.name, sheet.part, shared);
        bool stopped = false;
        while (!stopped) {
            const RowScanner::Batch* batch = scanner.next();
            if (!batch) break;
            for (size_t i = 0; i < batch->size && !stopped; ++i) {
                ++given;
                stopped = !fn(batch->rows[i].number, batch->rows[i].cells);
            }
        }
        state = stopped ? SheetScan::State::Stopped : scanner.state();
        if (state == SheetScan::State::Refused) {
            error = scanner.refusal();
            return false;
        }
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
