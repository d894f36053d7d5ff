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
#include <minizip/unzip.h>
#include <mutex>
#include <thread>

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
bool cellValue(const QString& type, const QString& raw, const QStringList& shared, Worksheet::Cell& cell)
{
    cell = {};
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
    return cell.isNumber || !cell.text.isEmpty();
}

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
    Worksheet::Cell cell;
    if (has && cellValue(type, raw, shared, cell)) sheet.putCell(r, c, std::move(cell));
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
            Worksheet::Cell cell;
            if (m_has && cellValue(m_type, m_raw, m_shared, cell) && m_column >= 1 && m_column <= kMaxColumns) {
                while (m_cells.size() < m_column - 1) m_cells << QString();
                if (m_cells.size() == m_column - 1) m_cells << cell.text;
                else m_cells[m_column - 1] = cell.text;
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
            const int last = qMin(a.value(QLatin1String("max")).toInt(), kMaxColumns);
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
    QStringList texts;
    return readFirstSheetCells(fileName, [&](int row, const SheetCells& cells) {
        texts.resize(cells.size());
        for (int i = 0; i < cells.size(); ++i) texts[i] = cells.text(i);
        return fn(row, texts);
    }, error);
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
        m_open = m_zip && unzLocateFile(m_zip, part.toUtf8().constData(), 2) == UNZ_OK &&
                 unzOpenCurrentFile(m_zip) == UNZ_OK;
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
    // with its checksum.
    bool whole() const { return m_whole; }

private:
    static constexpr int kPiece = 1 << 18;
    static constexpr size_t kBuffers = 4;

    void run()
    {
        for (;;) {
            const int slot = m_ring.waitFree();
            if (slot < 0) return;
            const int n = unzReadCurrentFile(m_zip, m_buffers[slot].data(), kPiece);
            const qsizetype valid = n > 0 ? m_utf8.check(QByteArrayView(m_buffers[slot].constData(), n)) : 0;
            if (n <= 0) {
                const bool whole = n == 0 && unzCloseCurrentFile(m_zip) == UNZ_OK;
                m_open = false;
                m_ring.finish(false, [&] { m_whole = whole; });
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
    bool m_open = false;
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
    };

    RowScanner(const QString& fileName, const QString& part, const QStringList& shared)
        : m_fileName(fileName), m_part(part), m_shared(shared)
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
    // Once next() gave nullptr: how the scan ended.
    SheetScan::State state() const { return m_state; }

private:
    static constexpr size_t kRows = 256;
    static constexpr size_t kBatches = 4;

    // A batch to fill; nullptr once the reader stopped.
    Batch* take()
    {
        const int slot = m_ring.waitFree();
        if (slot < 0) return nullptr;
        Batch* b = &m_batches[slot];
        b->size = 0;
        return b;
    }
    void run()
    {
        Batch* batch = nullptr;
        const CellsFn add = [&](int row, const SheetCells& cells) {
            if (!batch && !(batch = take())) return false;
            Row& r = batch->rows[batch->size++];
            r.number = row;
            r.cells = cells;
            if (batch->size == kRows) {
                m_ring.publish([] {});
                batch = nullptr;
            }
            return true;
        };
        SheetScan scan(m_shared, add);
        auto state = SheetScan::State::Unsure;
        {
            PartUnpacker unpacker(m_fileName, m_part);
            if (unpacker.started()) {
                state = SheetScan::State::Reading;
                QByteArrayView piece;
                bool bad = false;
                while (state == SheetScan::State::Reading && unpacker.next(piece, bad)) {
                    state = scan.feed(piece);
                    if (bad) state = SheetScan::State::Unsure;
                }
                if (state == SheetScan::State::Reading) state = scan.finish(unpacker.whole());
            }
        }
        m_ring.finish(batch && batch->size > 0, [&] { m_state = state; });
    }

    const QString m_fileName, m_part;
    const QStringList m_shared;
    std::thread m_thread;
    SlotRing<kBatches> m_ring;
    Batch m_batches[kBatches];
    SheetScan::State m_state = SheetScan::State::Unsure;
};

} // namespace

bool readFirstSheetCells(const QString& fileName, const CellsFn& fn, QString& error)
{
    g_lastScanned = false;
    Zip zip(fileName);
    QStringList shared;
    std::vector<SheetEntry> list;
    if (!openWorkbook(zip, fileName, shared, list, error)) return false;
    const QString part = list.front().part;
    auto state = SheetScan::State::Unsure;
    qint64 given = 0;
    if (g_scanEnabled) {
        RowScanner scanner(fileName, part, shared);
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
    }
    g_lastScanned = state == SheetScan::State::Done || state == SheetScan::State::Stopped;
    if (g_lastScanned) return true;
    // The scan was unsure: the full XML reader reads the part from its
    // start and decides, the rows already given left out.
    SheetCells cells;
    const RowFn rest = [&](int row, const QStringList& texts) {
        if (given > 0) return --given, true;
        cells.clear();
        for (int i = 0; i < texts.size(); ++i)
            if (!texts[i].isEmpty()) cells.put(i + 1, texts[i].toUtf8());
        return fn(row, cells);
    };
    RowReader rows(shared, rest);
    const bool read = zip.stream(part, [&rows](const QByteArray& piece) { return rows.feed(piece); });
    if (!read || rows.broken()) {
        error = QStringLiteral("シート %1 を読めません: %2").arg(list.front().name, fileName);
        return false;
    }
    return true;
}

void setSheetScanEnabled(bool enabled) { g_scanEnabled = enabled; }

bool lastReadWasScanned() { return g_lastScanned; }

} // namespace Spreadsheet
