#include "platform/XlsxWriter.h"

#include "platform/Worksheet.h"

#include <QDateTime>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <vector>
#include <zlib.h>

namespace Spreadsheet {
namespace {

// The sheet XML goes to the workers in pieces of about this size; a piece
// has room beyond it for the longest cell (32767 characters of at most 7
// bytes each once escaped), so a cell never has to wait for a new piece.
constexpr size_t kPiece = 1 << 20;
constexpr size_t kPieceRoom = kPiece + (256 << 10);
// Each piece is primed with the last window of the one before, so that
// splitting costs next to nothing in size.
constexpr size_t kWindow = 32768;
// Measured on the 227 MB sheet of the whole book table: level 2 deflates
// it as fast as level 1 (0.9 s on one core) and 5% smaller, level 3 takes
// a third longer for 4% more, the default level three times as long.
constexpr int kLevel = 2;
// Without zip64 no size or offset may pass 32 bits.
constexpr quint64 kZipLimit = 0xFFFFFFFFull;

// A piece of a part: fixed room, filled from the front.
class Bytes {
public:
    Bytes() = default;
    explicit Bytes(size_t capacity) : m_data(new char[capacity]), m_capacity(capacity) {}
    const char* data() const { return m_data.get(); }
    size_t size() const { return m_size; }
    size_t room() const { return m_capacity - m_size; }
    char* end() { return m_data.get() + m_size; }
    void setEnd(const char* end) { m_size = size_t(end - m_data.get()); }
    void clear() { m_size = 0; }

private:
    std::unique_ptr<char[]> m_data;
    size_t m_capacity = 0;
    size_t m_size = 0;
};

char* put(char* p, std::string_view s)
{
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

char* putInt(char* p, long long n) { return std::to_chars(p, p + 24, n).ptr; }

// Column 28 → "AB".
char* putColumn(char* p, int column)
{
    char letters[4];
    int n = 0;
    for (; column > 0; column = (column - 1) / 26) letters[n++] = char('A' + (column - 1) % 26);
    while (n > 0) *p++ = letters[--n];
    return p;
}

char* putHex4(char* p, unsigned c)
{
    static const char digits[] = "0123456789ABCDEF";
    *p++ = '_';
    *p++ = 'x';
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = digits[(c >> shift) & 15];
    *p++ = '_';
    return p;
}

// The most bytes putEscaped makes of one UTF-16 unit.
constexpr size_t kMaxEscaped = 7;

// Text as escaped UTF-8. Characters XML 1.0 cannot hold become Excel's
// _xHHHH_, as the writer before this one stored them; a carriage return
// goes as a reference, since a parser turns a bare one into a line feed.
// A lone surrogate becomes '?', as Qt's own conversion makes it.
char* putEscaped(char* p, QStringView text, bool attribute)
{
    const char16_t* u = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = u[i];
        if (c < 0x80) {
            if (c >= 0x20) {
                switch (c) {
                case u'<': p = put(p, "&lt;"); break;
                case u'>': p = put(p, "&gt;"); break;
                case u'&': p = put(p, "&amp;"); break;
                case u'"':
                    if (attribute) p = put(p, "&quot;");
                    else *p++ = '"';
                    break;
                default: *p++ = char(c);
                }
            } else if ((c == u'\t' || c == u'\n') && !attribute) {
                *p++ = char(c);
            } else if (c == u'\r') {
                p = put(p, "&#13;");
            } else {
                p = putHex4(p, c);
            }
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            const char32_t cp = QChar::surrogateToUcs4(c, u[++i]);
            *p++ = char(0xF0 | (cp >> 18));
            *p++ = char(0x80 | ((cp >> 12) & 0x3F));
            *p++ = char(0x80 | ((cp >> 6) & 0x3F));
            *p++ = char(0x80 | (cp & 0x3F));
        } else if (QChar::isSurrogate(c)) {
            *p++ = '?';
        } else if (c >= 0xFFFE) {
            p = putHex4(p, c);
        } else {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    return p;
}

std::string escaped(const QString& text, bool attribute = true)
{
    std::string out(size_t(text.size()) * kMaxEscaped, '\0');
    out.resize(size_t(putEscaped(out.data(), text, attribute) - out.data()));
    return out;
}

// The width stored for a width in characters: Excel adds the cell padding
// (5 pixels at a digit width of 7) and keeps 1/256 of a character.
double storedWidth(double characters)
{
    characters = std::clamp(characters, 0.0, 255.0);
    const int pixels = characters < 1 ? int(characters * 12 + 0.5) : int(characters * 7 + 0.5) + 5;
    return double(int(pixels / 7.0 * 256.0)) / 256.0;
}

std::string numberString(double value)
{
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Raw deflate of one piece of a part, primed with the bytes before it; the
// last piece ends the stream, the others end on a byte boundary (a sync
// flush) so that the pieces join as they are. False when zlib fails.
bool deflatePiece(const char* in, size_t size, std::string_view window, bool last, std::string& out)
{
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool ok = window.empty() ||
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(window.data()), uInt(window.size())) == Z_OK;
    out.resize(deflateBound(&z, uLong(size)) + 64);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z.avail_in = uInt(size);
    size_t done = 0;
    while (ok) {
        z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
        z.avail_out = uInt(out.size() - done);
        const int r = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        done = out.size() - z.avail_out;
        if (r == Z_STREAM_ERROR) ok = false;
        else if (last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
        else out.resize(out.size() * 2);
    }
    deflateEnd(&z);
    out.resize(ok ? done : 0);
    return ok;
}

void le16(std::string& s, unsigned v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

void le32(std::string& s, quint64 v)
{
    le16(s, unsigned(v & 0xFFFF));
    le16(s, unsigned((v >> 16) & 0xFFFF));
}

// A zip file written front to back; each entry's header gets its sizes
// once the entry is complete. Any failed write, seek or close, or a size
// beyond what a zip file without zip64 holds, fails the file.
class ZipOut {
public:
    explicit ZipOut(const QString& fileName) : m_file(std::fopen(QFile::encodeName(fileName).constData(), "wb"))
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDate date = now.date();
        const QTime time = now.time();
        m_date = unsigned(std::max(date.year() - 1980, 0) << 9 | date.month() << 5 | date.day());
        m_time = unsigned(time.hour() << 11 | time.minute() << 5 | time.second() / 2);
        m_ok = m_file != nullptr;
    }
    ~ZipOut()
    {
        if (m_file) std::fclose(m_file);
    }
    bool ok() const { return m_ok; }
    // Closes the file of an entry given up.
    void abandon()
    {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        m_ok = false;
    }

    void beginEntry(const QByteArray& name)
    {
        m_entries.push_back({name, m_offset, 0, 0, 0});
        std::string header;
        le32(header, 0x04034b50);
        le16(header, 20);   // version needed: deflate
        le16(header, 0);    // flags
        le16(header, 8);    // deflated
        le16(header, m_time);
        le16(header, m_date);
        le32(header, 0);    // crc, sizes: set at endEntry
        le32(header, 0);
        le32(header, 0);
        le16(header, unsigned(name.size()));
        le16(header, 0);
        header += name.toStdString();
        write(header.data(), header.size());
        m_entryStart = m_offset;
    }
    void write(const char* data, size_t size)
    {
        if (!m_ok) return;
        if (size > 0 && std::fwrite(data, 1, size, m_file) != size) m_ok = false;
        m_offset += size;
        if (m_offset > kZipLimit) m_ok = false;
    }
    void endEntry(uLong crc, quint64 size)
    {
        Entry& e = m_entries.back();
        e.crc = crc;
        e.packed = m_offset - m_entryStart;
        e.size = size;
        if (e.packed > kZipLimit || e.size > kZipLimit || m_offset > kZipLimit) m_ok = false;
        if (!m_ok) return;
        std::string sizes;
        le32(sizes, e.crc);
        le32(sizes, e.packed);
        le32(sizes, e.size);
        m_ok = fseeko(m_file, off_t(e.offset + 14), SEEK_SET) == 0 &&
            std::fwrite(sizes.data(), 1, sizes.size(), m_file) == sizes.size() &&
            fseeko(m_file, off_t(m_offset), SEEK_SET) == 0;
    }
    // The central directory, then the file closed.
    bool close()
    {
        const quint64 start = m_offset;
        std::string dir;
        for (const Entry& e : m_entries) {
            le32(dir, 0x02014b50);
            le16(dir, 20);   // made by
            le16(dir, 20);   // needed
            le16(dir, 0);
            le16(dir, 8);
            le16(dir, m_time);
            le16(dir, m_date);
            le32(dir, e.crc);
            le32(dir, e.packed);
            le32(dir, e.size);
            le16(dir, unsigned(e.name.size()));
            le16(dir, 0);   // extra
            le16(dir, 0);   // comment
            le16(dir, 0);   // disk
            le16(dir, 0);   // internal attributes
            le32(dir, 0);   // external attributes
            le32(dir, e.offset);
            dir += e.name.toStdString();
        }
        write(dir.data(), dir.size());
        std::string end;
        le32(end, 0x06054b50);
        le16(end, 0);
        le16(end, 0);
        le16(end, unsigned(m_entries.size()));
        le16(end, unsigned(m_entries.size()));
        le32(end, dir.size());
        le32(end, start);
        le16(end, 0);
        write(end.data(), end.size());
        if (m_offset > kZipLimit || m_entries.size() > 0xFFFF) m_ok = false;
        if (m_file) {
            if (std::fflush(m_file) != 0) m_ok = false;
            if (std::fclose(m_file) != 0) m_ok = false;
            m_file = nullptr;
        }
        return m_ok;
    }

private:
    struct Entry {
        QByteArray name;
        quint64 offset;
        uLong crc;
        quint64 packed;
        quint64 size;
    };
    std::FILE* m_file;
    bool m_ok = false;
    quint64 m_offset = 0;
    quint64 m_entryStart = 0;
    unsigned m_time = 0;
    unsigned m_date = 0;
    std::vector<Entry> m_entries;
};

// One zip entry deflated in pieces on the pool's threads while the caller
// fills the next piece. Finished pieces are written in order; at most a
// few are out at a time, so memory stays flat whatever the part's size.
class DeflatedEntry {
public:
    DeflatedEntry(ZipOut& zip, QThreadPool& pool, const QByteArray& name)
        : m_zip(zip), m_pool(pool), m_maxOut(size_t(pool.maxThreadCount()) + 2)
    {
        m_zip.beginEntry(name);
        m_current = Bytes(kPieceRoom);
    }
    ~DeflatedEntry()
    {
        for (Out& out : m_out) out.done.wait();
    }

    // Room for at least need bytes (need at most kPieceRoom - kPiece).
    char* room(size_t need)
    {
        if (m_current.room() < need) handOff(false);
        return m_current.end();
    }
    void wrote(const char* end)
    {
        m_current.setEnd(end);
        if (m_current.size() >= kPiece) handOff(false);
    }
    void append(std::string_view s) { wrote(put(room(s.size()), s)); }
    // Ends the entry with its checksum and sizes.
    void finish()
    {
        handOff(true);
        while (!m_out.empty()) writeFront();
        m_zip.endEntry(m_crc, m_size);
    }
    // Whether zlib failed on a piece.
    bool failed() const { return m_failed; }

private:
    struct Piece {
        Bytes input;
        std::string window;
        bool last = false;
        std::string output;
        uLong crc = 0;
        bool ok = false;
    };
    struct Out {
        std::shared_ptr<Piece> piece;
        std::future<void> done;
    };

    void handOff(bool last)
    {
        // Once the file has failed the rest of the part is only let go.
        if (!m_zip.ok() || m_size > kZipLimit) {
            m_current.clear();
            return;
        }
        auto piece = std::make_shared<Piece>();
        piece->input = std::move(m_current);
        piece->window = m_window;
        piece->last = last;
        const size_t size = piece->input.size();
        m_window.append(piece->input.data() + size - std::min(size, kWindow), std::min(size, kWindow));
        if (m_window.size() > kWindow) m_window.erase(0, m_window.size() - kWindow);
        if (last && m_out.empty()) {   // a small part: deflated here at once
            deflate(*piece);
            m_out.push_back({piece, readyFuture()});
            writeFront();
            return;
        }
        auto promise = std::make_shared<std::promise<void>>();
        m_out.push_back({piece, promise->get_future()});
        m_pool.start([piece, promise] {
            deflate(*piece);
            promise->set_value();
        });
        // The oldest pieces are written as soon as they are ready; when too
        // many are out the caller waits for the oldest, one piece's time.
        while (!m_out.empty() && (m_out.size() >= m_maxOut || frontReady())) writeFront();
        if (!last) m_current = takeFree();
    }
    bool frontReady() const
    {
        return m_out.front().done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    static void deflate(Piece& piece)
    {
        piece.crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(piece.input.data()),
                          uInt(piece.input.size()));
        piece.ok = deflatePiece(piece.input.data(), piece.input.size(), piece.window, piece.last, piece.output);
    }
    static std::future<void> readyFuture()
    {
        std::promise<void> promise;
        promise.set_value();
        return promise.get_future();
    }
    void writeFront()
    {
        Out out = std::move(m_out.front());
        m_out.pop_front();
        out.done.wait();
        Piece& piece = *out.piece;
        if (!piece.ok) m_failed = true;
        m_zip.write(piece.output.data(), piece.output.size());
        m_crc = crc32_combine(m_crc, piece.crc, z_off_t(piece.input.size()));
        m_size += piece.input.size();
        piece.input.clear();
        m_free.push_back(std::move(piece.input));
    }
    Bytes takeFree()
    {
        if (m_free.empty()) return Bytes(kPieceRoom);
        Bytes bytes = std::move(m_free.back());
        m_free.pop_back();
        return bytes;
    }

    ZipOut& m_zip;
    QThreadPool& m_pool;
    const size_t m_maxOut;
    Bytes m_current;
    std::string m_window;
    std::deque<Out> m_out;
    std::vector<Bytes> m_free;
    uLong m_crc = crc32(0, nullptr, 0);
    quint64 m_size = 0;
    bool m_failed = false;
};

const char kXmlHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char kPackageRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string styles()
{
    return std::string(kXmlHead) + "<styleSheet xmlns=\"" + kMainNs +
        "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "</styleSheet>";
}

std::string contentTypes(int sheets)
{
    std::string s = std::string(kXmlHead) +
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    for (int n = 1; n <= sheets; ++n)
        s += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(n) +
            ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
    return s + "</Types>";
}

std::string packageRels()
{
    return std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\"><Relationship Id=\"rId1\" Type=\"" +
        kRelNs + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
}

std::string workbook(const std::vector<std::string>& names)
{
    std::string s = std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
        "\"><bookViews><workbookView/></bookViews><sheets>";
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        s += "<sheet name=\"" + names[i] + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    }
    return s + "</sheets></workbook>";
}

std::string workbookRels(size_t sheets)
{
    std::string s = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
    for (size_t i = 1; i <= sheets; ++i) {
        const std::string n = std::to_string(i);
        s += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    }
    const std::string styles = std::to_string(sheets + 1);
    return s + "<Relationship Id=\"rId" + styles + "\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/></Relationships>";
}

} // namespace

struct XlsxWriter::Impl {
    Impl(const QString& fileName, int sheets)
        : target(fileName), part(fileName + QStringLiteral(".part")), sheetCount(sheets), zip(part)
    {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        if (!zip.ok()) return;
        small("[Content_Types].xml", contentTypes(sheetCount));
        small("_rels/.rels", packageRels());
    }

    // A small part deflated at once.
    void small(const char* name, const std::string& xml)
    {
        DeflatedEntry entry(zip, pool, name);
        for (size_t at = 0; at < xml.size(); at += kPiece)
            entry.append(std::string_view(xml).substr(at, kPiece));
        entry.finish();
        failed = failed || entry.failed();
    }

    void endSheet()
    {
        if (!sheet) return;
        sheet->append(row > 0 ? "</row></sheetData>" : "</sheetData>");
        sheet->append("<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\""
                      " footer=\"0.3\"/></worksheet>");
        sheet->finish();
        failed = failed || sheet->failed();
        sheet.reset();
    }

    // Room for a cell of n characters, its row started when it is a new one;
    // false for a cell out of order.
    bool startCell(int r, int column, size_t n, char*& p)
    {
        if (!sheet || r < row || (r == row && column <= lastColumn) || r < 1 || r > kMaxRows || column < 1 ||
            column > kMaxColumns)
            return false;
        p = sheet->room(n * kMaxEscaped + 160);   // with the row and cell tags
        if (r != row) {
            if (row > 0) p = put(p, "</row>");
            p = putInt(put(p, "<row r=\""), r);
            p = put(p, "\">");
            row = r;
        }
        lastColumn = column;
        p = putInt(putColumn(put(p, "<c r=\""), column), r);
        return true;
    }

    QString target;
    QString part;
    int sheetCount;
    QThreadPool pool;
    ZipOut zip;
    std::unique_ptr<DeflatedEntry> sheet;
    std::vector<std::string> names;   // escaped
    std::set<QString> folded;
    int row = 0;
    int lastColumn = 0;
    bool failed = false;
    bool finished = false;
};

XlsxWriter::XlsxWriter(const QString& fileName, int sheets) : d(std::make_unique<Impl>(fileName, sheets)) {}

XlsxWriter::~XlsxWriter()
{
    if (d->finished) return;
    d->sheet.reset();
    d->zip.abandon();
    QFile::remove(d->part);
}

bool XlsxWriter::isOpen() const { return d->zip.ok() && !d->finished; }

bool XlsxWriter::validSheetName(const QString& name)
{
    if (name.isEmpty() || name.size() > 31 || name.startsWith(u'\'') || name.endsWith(u'\'')) return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() < 0x20 || QStringView(u"[]:*?/\\").contains(c);
    });
}

bool XlsxWriter::beginSheet(const QString& name, const std::map<int, double>& widths)
{
    if (d->finished || !validSheetName(name) || int(d->names.size()) >= d->sheetCount ||
        !d->folded.insert(name.toCaseFolded()).second)
        return false;
    d->endSheet();
    d->names.push_back(escaped(name));
    d->row = 0;
    d->lastColumn = 0;
    const std::string partName = "xl/worksheets/sheet" + std::to_string(d->names.size()) + ".xml";
    d->sheet = std::make_unique<DeflatedEntry>(d->zip, d->pool, QByteArray::fromStdString(partName));
    std::string head = std::string(kXmlHead) + "<worksheet xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs +
        "\"><sheetViews><sheetView" + (d->names.size() == 1 ? " tabSelected=\"1\"" : "") +
        " workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    bool cols = false;
    for (const auto& [column, characters] : widths) {
        if (column < 1 || column > kMaxColumns) continue;
        if (!cols) head += "<cols>";
        cols = true;
        const std::string c = std::to_string(column);
        head += "<col min=\"" + c + "\" max=\"" + c + "\" width=\"" + numberString(storedWidth(characters)) + '"' +
            (characters == 8.43 ? "" : " customWidth=\"1\"") + "/>";
    }
    if (cols) head += "</cols>";
    head += "<sheetData>";
    d->sheet->append(head);
    return true;
}

bool XlsxWriter::text(int row, int column, QStringView text)
{
    if (text.isEmpty()) return d->sheet != nullptr;
    char* p = nullptr;
    if (!d->startCell(row, column, size_t(text.size()), p)) return false;
    const char16_t first = text.front().unicode();
    const char16_t last = text.back().unicode();
    auto space = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    p = put(p, space(first) || space(last) ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                           : "\" t=\"inlineStr\"><is><t>");
    p = putEscaped(p, text, false);
    d->sheet->wrote(put(p, "</t></is></c>"));
    return true;
}

bool XlsxWriter::numberText(int row, int column, QStringView text)
{
    char* p = nullptr;
    if (!d->startCell(row, column, size_t(text.size()), p)) return false;
    p = put(p, "\"><v>");
    for (QChar c : text) *p++ = char(c.unicode());
    d->sheet->wrote(put(p, "</v></c>"));
    return true;
}

bool XlsxWriter::number(int row, int column, double value)
{
    if (!std::isfinite(value)) return false;   // no cell holds it
    const std::string digits = numberString(value);
    return numberText(row, column, QString::fromLatin1(digits.data(), qsizetype(digits.size())));
}

bool XlsxWriter::finish()
{
    if (d->finished) return false;
    d->endSheet();
    const bool allSheets = int(d->names.size()) == d->sheetCount && d->sheetCount > 0;
    if (allSheets && d->zip.ok()) {
        d->small("xl/workbook.xml", workbook(d->names));
        d->small("xl/_rels/workbook.xml.rels", workbookRels(d->names.size()));
        d->small("xl/styles.xml", styles());
    }
    const bool written = d->zip.close() && allSheets && !d->failed;
    d->finished = true;
    // rename(2) replaces the target in one step: the name never stands free
    // for another process to take or to sweep away in between.
    const QByteArray part = QFile::encodeName(d->part);
    if (!written || std::rename(part.constData(), QFile::encodeName(d->target).constData()) != 0) {
        QFile::remove(d->part);
        return false;
    }
    return true;
}

} // namespace Spreadsheet
