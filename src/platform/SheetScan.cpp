/*
 * Reads a sheet part's rows from its raw bytes, handed over in pieces. feed appends each piece to
 * a pending buffer, and scan walks that buffer through the Start, Prolog, Content and After
 * phases. In each step a handler either consumes a whole construct or asks to wait for more bytes.
 * Tags, comments and text are checked against a narrow subset of XML, and anything outside it
 * turns the state to Unsure without reading further. Start and end tags go to onStart and onEnd,
 * which follow the row, c, v, is and t elements to gather each cell's text into SheetCells and
 * hand every finished row to the callback.
 */
#include "platform/SheetScan.h"

#include "platform/Worksheet.h"

#include <cstring>

namespace Spreadsheet {

// Letters are read case-insensitively, and only the first three count: "bc12" gives 2·26+3 = 55
// and row 12. Returns false, leaving row and column untouched, when there is no letter or the rest
// is not a whole number.
bool parseReference(QStringView ref, int& row, int& column)
{
    int c = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char16_t u = ref[i].toUpper().unicode();
        if (u < 'A' || u > 'Z') break;
        if (i < 3) c = c * 26 + (u - 'A' + 1);   // "XFD" is the last column; more letters would overflow
    }
    // Four or more letters still succeed, with a column past the last one, which the column check
    // in onEnd leaves out.
    if (i > 3) c = kMaxColumns + 1;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (c == 0 || !ok) return false;
    row = r;
    column = c;
    return true;
}

QString numberText(double v) { return QString::number(v, 'g', 15); }

QString cellTooLongText(int row)
{
    // The message names the row and the character limit of one cell.
    return QStringLiteral("%1 行目に、1つのセルに入る文字数（%2 文字）を超える文字列があります。").arg(row).arg(kMaxCellText);
}

QString rowTooLargeText(int row)
{
    // The limit is shown in MiB, which is 16 for kMaxRowBytes.
    return QStringLiteral("%1 行目の文字が多すぎます（1行に %2 MB まで）。").arg(row).arg(kMaxRowBytes / (1024 * 1024));
}

QString SheetCells::text(int index) const
{
    // A skipped column, or a column past the last cell, yields a null QString rather than an empty
    // one.
    const QByteArrayView bytes = utf8(index);
    return bytes.isEmpty() ? QString() : QString::fromUtf8(bytes);
}

void SheetCells::clear()
{
    m_bytes.clear();
    m_spans.clear();
    m_live = 0;
}

// Every new text is appended to m_bytes and only its span is set, so a replaced cell's old bytes
// stay behind until compact. The limit check comes before any change, so a refused put leaves the
// row as it was.
bool SheetCells::put(int column, QByteArrayView text)
{
    const size_t index = size_t(column - 1);
    const qsizetype replaced = index < m_spans.size() ? m_spans[index].size : 0;
    // m_live counts only the bytes of current texts: replacing a 10-byte cell with a 4-byte one
    // changes it by −6.
    if (m_live - replaced + text.size() > kMaxRowBytes) return false;
    // Columns skipped so far become empty spans: putting column 3 into an empty row makes spans 0
    // and 1 empty and appends span 2.
    if (m_spans.size() < index) m_spans.resize(index);
    const Span span{qsizetype(m_bytes.size()), text.size()};
    m_bytes.append(text.data(), text.size());
    if (m_spans.size() == index) m_spans.push_back(span);
    else m_spans[index] = span;
    m_live += text.size() - replaced;
    // The bytes of replaced cells go once they outweigh the live ones.
    if (replaced > 0 && qsizetype(m_bytes.size()) > 2 * m_live + 4096) compact();
    return true;
}

// Copies each span's bytes, in column order, into a fresh string and repoints the span, dropping
// bytes no span refers to. Empty spans copy nothing.
void SheetCells::compact()
{
    std::string bytes;
    bytes.reserve(size_t(m_live));
    for (Span& s : m_spans) {
        const qsizetype at = qsizetype(bytes.size());
        bytes.append(m_bytes.data() + s.at, size_t(s.size));
        s.at = at;
    }
    m_bytes.swap(bytes);
}

// Storage more than twice what other needs, plus 64 KiB of bytes or 1024 spans, is released before
// the copy, so the copy allocates about what it needs.
void SheetCells::assign(const SheetCells& other)
{
    // A slot that once held a large row does not keep its room for good.
    if (m_bytes.capacity() > 2 * other.m_bytes.size() + 65536) std::string().swap(m_bytes);
    if (m_spans.capacity() > 2 * other.m_spans.size() + 1024) std::vector<Span>().swap(m_spans);
    m_bytes = other.m_bytes;
    m_spans = other.m_spans;
    m_live = other.m_live;
}

namespace {

// What a run of bytes is read as.
enum class Run { Text, Attribute, Comment };

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
// Names scanned with this include ':', so they carry their prefix; plainName checks the colon
// afterwards.
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':'; }

// The length of the UTF-8 character at p, 0 when it is not one XML allows.
int utf8Length(const unsigned char* p, const unsigned char* end)
{
    // Lead bytes below 0xC2 (continuations and overlong two-byte forms) and above 0xF4 fail. The
    // second byte's range is narrowed after 0xE0, 0xED, 0xF0 and 0xF4, which shuts out overlong
    // forms, surrogates and code points past U+10FFFF. A sequence cut short by end also gives 0.
    const unsigned char b = p[0];
    auto follows = [&](int i, unsigned char lo, unsigned char hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
    if (b < 0xC2) return 0;
    if (b < 0xE0) return follows(1, 0x80, 0xBF) ? 2 : 0;
    if (b < 0xF0) {
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;
        if (!follows(1, lo, hi) || !follows(2, 0x80, 0xBF)) return 0;
        if (b == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;   // U+FFFE, U+FFFF
        return 3;
    }
    if (b < 0xF5) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
        return follows(1, lo, hi) && follows(2, 0x80, 0xBF) && follows(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Writes c as one to four UTF-8 bytes chosen by its range. It is only called with characters from
// entity, which has already checked them.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The characters XML 1.0 allows: tab, line feed, carriage return, and the ranges that leave out
// other controls, surrogates, U+FFFE and U+FFFF.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character an entity reference (the bytes between '&' and ';') stands
// for; false for any but the predefined ones and character references.
bool entity(QByteArrayView name, char32_t& c)
{
    if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "amp") c = '&';
    else if (name == "quot") c = '"';
    else if (name == "apos") c = '\'';
    else if (name.size() >= 2 && name[0] == '#') {
        // "#x41" and "#65" both give 'A'. Only a lowercase x marks hex, so "#X41" fails.
        const bool hex = name[1] == 'x';
        const qsizetype first = hex ? 2 : 1;
        // At most eight digits keep v within char32_t; isXmlChar then rejects anything past
        // U+10FFFF.
        if (name.size() <= first || name.size() - first > 8) return false;
        char32_t v = 0;
        for (qsizetype i = first; i < name.size(); ++i) {
            const char d = name[i];
            int digit = -1;
            if (d >= '0' && d <= '9') digit = d - '0';
            else if (hex && d >= 'a' && d <= 'f') digit = d - 'a' + 10;
            else if (hex && d >= 'A' && d <= 'F') digit = d - 'A' + 10;
            if (digit < 0) return false;
            v = v * (hex ? 16 : 10) + char32_t(digit);
        }
        if (!isXmlChar(v)) return false;
        c = v;
    } else {
        return false;
    }
    return true;
}

// Checks the bytes [p, end) and, when out is given, appends their characters
// with the references replaced. False for whatever the scan leaves to the
// full reader: a control character, a carriage return (line ends are
// normalised there), bytes that are no UTF-8, an unknown entity.
bool decode(const char* p, const char* end, Run kind, std::string* out)
{
    // copied marks the first byte not yet copied to out, so runs without references are appended
    // in one piece, at a reference or at the end.
    const char* copied = p;
    while (p < end) {
        // Eight printable ASCII bytes with nothing to look at: taken at once.
        if (end - p >= 8) {
            quint64 x;
            std::memcpy(&x, p, 8);
            constexpr quint64 ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            auto zeroIn = [](quint64 v) { return (v - ones) & ~v & highs; };
            // Flags bytes below 0x20 and bytes equal to '&', '<' or ']'; OR-ing in x itself adds
            // every byte with its high bit set. Anything flagged among the eight sends this step
            // to the byte-by-byte checks below.
            const quint64 special = ((x - ones * 0x20) & ~x) | zeroIn(x ^ (ones * '&')) | zeroIn(x ^ (ones * '<'))
                | zeroIn(x ^ (ones * ']'));
            if (((x | special) & highs) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char b = static_cast<unsigned char>(*p);
        if (b >= 0x20 && b < 0x80) {
            // In comments '&' is a plain byte. Elsewhere it must start a reference ended by a ';'
            // a few bytes on, which leaves room for "#x" and eight hex digits.
            if (b == '&' && kind != Run::Comment) {
                const char* stop = p + 1;
                while (stop < end && stop - p < 12 && *stop != ';') ++stop;
                char32_t c = 0;
                if (stop >= end || *stop != ';' || !entity(QByteArrayView(p + 1, stop - p - 1), c)) return false;
                if (out) {
                    out->append(copied, p - copied);
                    appendUtf8(*out, c);
                }
                p = copied = stop + 1;
                continue;
            }
            // A '<' inside an attribute value is left to the full reader.
            if (b == '<' && kind == Run::Attribute) return false;
            // "]]>" may not stand in text; a lone ']' passes.
            if (b == ']' && kind == Run::Text && end - p >= 3 && p[1] == ']' && p[2] == '>') return false;
            ++p;
        } else if (b < 0x80) {
            if (b != '\t' && b != '\n') return false;
            if (kind == Run::Attribute && out) return false;   // normalised to a space there
            ++p;
        } else {
            // Any non-ASCII byte must begin a whole, allowed UTF-8 character inside [p, end).
            const int n = utf8Length(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end));
            if (n == 0) return false;
            p += n;
        }
    }
    // Copies the tail after the last reference, or the whole run when there was none.
    if (out) out->append(copied, p - copied);
    return true;
}

// A run of one to nine ASCII digits as a number; -1 otherwise.
int digits(QByteArrayView s)
{
    // Nine digits stay below 2^31, so v cannot overflow: "0012" gives 12, while "" and "1e3" give
    // -1.
    if (s.isEmpty() || s.size() > 9) return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

int toInt(QByteArrayView s)
{
    const int v = digits(s);
    // Other text goes through QString::toInt, which gives 0 when it fails.
    return v >= 0 ? v : QString::fromUtf8(s).toInt();
}

QByteArrayView view(const std::string& s) { return QByteArrayView(s.data(), qsizetype(s.size())); }

// Whether a name is the given one.
template <size_t N>
bool is(QByteArrayView name, const char (&literal)[N])
{
    // N counts the literal's terminating NUL, so is(name, "row") compares exactly three bytes.
    return name.size() == qsizetype(N - 1) && std::memcmp(name.data(), literal, N - 1) == 0;
}

// Whether a number's text is already written as numberText writes its
// value: no sign but a minus, no leading or trailing zero, no exponent,
// at most fifteen significant digits and no more than three zeros after
// the point before the first digit of a number below one.
bool isNumberText(QByteArrayView s)
{
    // "12", "-3.25" and "0.0001" pass. "012", "1.50", "+1", "1e5" and "0.00001" fail, the last
    // because numberText writes it with an exponent.
    qsizetype i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const qsizetype intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == '0') || intDigits > 15) return false;
    const bool zero = s[intStart] == '0';
    if (i == s.size()) return !(zero && intStart > 0);   // "-0" is written so but not read so
    if (s[i] != '.') return false;
    const qsizetype fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    // A point must have digits after it, and the last of them must not be zero.
    if (i != s.size() || i == fracStart || s[i - 1] == '0') return false;
    if (!zero) return intDigits + (i - fracStart) <= 15;
    qsizetype lead = fracStart;
    while (s[lead] == '0') ++lead;
    // "0.000123" has three leading zeros and three significant digits, so it passes.
    return lead - fracStart <= 3 && i - lead <= 15;
}

bool startsWith(const char* p, const char* end, const char* what)
{
    // Compares only when enough bytes remain, so a short buffer gives false.
    const size_t n = std::strlen(what);
    return size_t(end - p) >= n && std::memcmp(p, what, n) == 0;
}

// The closing '>' of the tag starting at p, quotes minded; nullptr when it
// has not come yet.
const char* tagEnd(const char* p, const char* end)
{
    // A '>' inside a quoted attribute value does not end the tag; a quote opens only outside
    // another quote.
    char quote = 0;
    for (; p < end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return p;
        }
    }
    // nullptr lets startTag wait for the next piece.
    return nullptr;
}

// Names are a few letters: looked through byte by byte.
qsizetype colonOf(QByteArrayView name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i] == ':') return i;
    return -1;
}

QByteArrayView prefixOf(QByteArrayView name)
{
    const qsizetype colon = colonOf(name);
    // "x:row" gives prefix "x" and local name "row"; "row" gives an empty prefix and itself.
    return colon < 0 ? QByteArrayView() : name.first(colon);
}

QByteArrayView localOf(QByteArrayView name)
{
    const qsizetype colon = colonOf(name);
    return colon < 0 ? name : name.sliced(colon + 1);
}

// A name of ASCII letters, digits, '-', '.', '_' and at most one colon
// inside it.
bool plainName(QByteArrayView name)
{
    if (name.isEmpty() || !isNameStart(name[0])) return false;
    const qsizetype colon = colonOf(name);
    // "x:row" passes; "x:", ":row", "a:b:c" and "x:1" fail.
    return colon < 0 || (colon + 1 < name.size() && colonOf(name.sliced(colon + 1)) < 0 && isNameStart(name[colon + 1]));
}

} // namespace

// Both are kept as references, so shared and fn must outlive the scan.
SheetScan::SheetScan(const SharedStrings& shared, const CellsFn& fn) : m_shared(shared), m_fn(fn) {}

void SheetScan::refuse(const QString& why)
{
    // Once the state is no longer Reading, feed and finish only return it, so the first refusal
    // stands.
    m_refusal = why;
    m_state = State::Refused;
}

// Whether the text gathered for the cell stays within a cell's characters,
// counted as the full reader counts them (UTF-16 units).
bool SheetScan::rawFits()
{
    if (m_raw.size() <= size_t(kMaxCellText)) return true;   // no unit takes less than a byte
    // Counting resumes where the last call stopped, so text gathered in several runs is counted
    // once. Each lead byte adds one unit, and a four-byte lead adds two (a surrogate pair): 39000
    // bytes of three-byte characters make 13000 units.
    for (; m_rawCounted < m_raw.size(); ++m_rawCounted) {
        const auto b = static_cast<unsigned char>(m_raw[m_rawCounted]);
        if ((b & 0xC0) != 0x80) m_rawUnits += b >= 0xF0 ? 2 : 1;
    }
    return m_rawUnits <= kMaxCellText;
}

SheetScan::State SheetScan::feed(QByteArrayView piece)
{
    if (m_state != State::Reading) return m_state;
    // Consumed bytes are dropped only when the next piece comes. An unfinished tag or text left by
    // the last scan then sits at the front and is scanned again together with the new bytes.
    if (m_done > 0) {
        m_pending.remove(0, m_done);
        m_done = 0;
    }
    m_pending.append(piece.data(), piece.size());
    scan();
    // A cell holds at most 32767 characters: bytes piling up without the
    // end of a tag or a text are no sheet of a spreadsheet program, and are
    // not held here.
    if (m_state == State::Reading && m_pending.size() - m_done > kMostPending) unsure();
    return m_state;
}

SheetScan::State SheetScan::finish(bool whole)
{
    if (m_state != State::Reading) return m_state;
    // Done needs the whole part, the root element closed and every byte consumed. Trailing
    // whitespace is consumed in the After phase, but an unfinished construct left pending makes
    // the result Unsure.
    const bool rest = m_done < m_pending.size();
    m_state = whole && m_phase == Phase::After && !rest ? State::Done : State::Unsure;
    return m_state;
}

void SheetScan::scan()
{
    // Each handler either moves p past a whole construct and returns true, or returns false to
    // wait. In that case p goes back to where the step began, and m_done records only what was
    // consumed.
    const char* p = m_pending.constData() + m_done;
    const char* const end = m_pending.constData() + m_pending.size();
    while (m_state == State::Reading && p < end) {
        const char* at = p;
        bool more = false;
        switch (m_phase) {
        case Phase::Start:
            // Six bytes are enough to tell "<?xml" followed by whitespace apart from a part
            // without a declaration.
            if (end - p < 6) {
                more = true;
            } else if (startsWith(p, end, "<?xml") && isSpace(p[5])) {
                const char* close = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
                if (!close) {
                    more = true;
                    break;
                }
                // Only the declarations spreadsheet programs write.
                const QByteArray decl = QByteArray(p, close - p + 1).replace('\'', '"');
                static const char* const known[] = {
                    "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
                    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>",
                    "<?xml version=\"1.0\" standalone=\"yes\"?>"};
                bool ok = false;
                for (const char* k : known) ok = ok || decl == k;
                if (!ok) unsure();
                p = close + 1;
                m_phase = Phase::Prolog;
            } else {
                // Without a declaration, the part starts with its prolog at once.
                m_phase = Phase::Prolog;
            }
            break;
        case Phase::Prolog:
        case Phase::After:
            more = !prolog(p, end);
            break;
        case Phase::Content:
            more = !content(p, end);
            break;
        }
        if (more) {
            p = at;
            break;
        }
    }
    m_done = p - m_pending.constData();
}

// Between the declaration and the root element, or after the root element:
// false when the next piece must come first.
bool SheetScan::prolog(const char*& p, const char* end)
{
    // Whitespace is taken one byte per step.
    if (isSpace(*p)) {
        ++p;
        return true;
    }
    // After the root, only whitespace is read here; a comment, an instruction or text after it
    // goes to the full reader, as does text before the root.
    if (m_phase == Phase::After || *p != '<') {
        unsure();
        return true;
    }
    // Four bytes are needed to tell "<!--" apart from a start tag.
    if (end - p < 4) return false;
    if (startsWith(p, end, "<!--")) return comment(p, end);
    if (!isNameStart(p[1])) {
        unsure();   // a document type, an instruction
        return true;
    }
    return startTag(p, end);
}

bool SheetScan::content(const char*& p, const char* end)
{
    // Text runs to the next '<'. Without one in the buffer the text may go on in the next piece,
    // so nothing is consumed yet. Text that decode refuses makes the scan unsure.
    if (*p != '<') {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
        if (!lt) return false;
        if (!text(p, lt)) unsure();
        p = lt;
        return true;
    }
    if (end - p < 4) return false;
    if (p[1] == '/') return endTag(p, end);
    if (p[1] == '!' && startsWith(p, end, "<!--")) return comment(p, end);
    if (!isNameStart(p[1])) {
        unsure();   // character data sections, instructions
        return true;
    }
    return startTag(p, end);
}

bool SheetScan::comment(const char*& p, const char* end)
{
    // rest begins after "<!--"; the search for "-->" runs over the whole comment again on each
    // piece until the close arrives.
    const QByteArrayView rest(p + 4, end - p - 4);
    const qsizetype close = rest.indexOf("-->");
    if (close < 0) return false;
    const QByteArrayView body = rest.first(close);
    // XML forbids "--" inside a comment and a '-' right before "-->".
    if (body.contains("--") || body.endsWith('-') || !decode(body.data(), body.data() + body.size(), Run::Comment, nullptr))
        unsure();
    p = rest.data() + close + 3;
    return true;
}

bool SheetScan::endTag(const char*& p, const char* end)
{
    // The first '>' ends an end tag, since an end tag holds no quotes.
    const char* close = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
    if (!close) return false;
    const char* nameEnd = p + 2;
    while (nameEnd < close && isNameChar(*nameEnd)) ++nameEnd;
    QByteArrayView name(p + 2, nameEnd - p - 2);
    // Only whitespace may follow the name; any other byte empties name, which fails the check
    // below.
    for (const char* s = nameEnd; s < close; ++s)
        if (!isSpace(*s)) name = {};
    // m_open holds the open names back to back, and m_openAt holds where each starts. After
    // <worksheet><sheetData> these are "worksheetsheetData" and 0, 9, so "</sheetData>" must match
    // the nine bytes from 9.
    const size_t top = m_openAt.empty() ? 0 : m_openAt.back();
    if (m_openAt.empty() || name.isEmpty() || size_t(name.size()) != m_open.size() - top ||
        std::memcmp(m_open.data() + top, name.data(), size_t(name.size())) != 0) {
        unsure();
        return true;
    }
    p = close + 1;
    m_open.resize(top);
    m_openAt.pop_back();
    onEnd(localOf(name));
    // Closing the root moves the scan to the After phase.
    if (m_openAt.empty()) m_phase = Phase::After;
    return true;
}

bool SheetScan::startTag(const char*& p, const char* end)
{
    // The search starts after '<' and minds quotes; while the '>' has not come, the tag waits for
    // the next piece.
    const char* close = tagEnd(p + 1, end);
    if (!close) return false;
    // "/>" makes an empty element, and its name and attributes then end before the '/'.
    const bool empty = close[-1] == '/';
    const char* const stop = empty ? close - 1 : close;
    const char* s = p + 1;
    while (s < stop && isNameChar(*s)) ++s;
    const QByteArrayView name(p + 1, s - p - 1);
    // Any start tag outside Content is the root, the only element on which namespace declarations
    // are accepted.
    const bool root = m_phase != Phase::Content;
    m_attributes.clear();
    while (s < stop) {
        // Each attribute must follow whitespace; a byte that is neither part of a name nor
        // whitespace makes the scan unsure.
        if (!isSpace(*s)) return unsure(), true;
        while (s < stop && isSpace(*s)) ++s;
        if (s == stop) break;
        const char* a = s;
        while (s < stop && isNameChar(*s)) ++s;
        const QByteArrayView attr(a, s - a);
        while (s < stop && isSpace(*s)) ++s;
        if (s == stop || *s != '=') return unsure(), true;
        ++s;
        while (s < stop && isSpace(*s)) ++s;
        if (s == stop || (*s != '"' && *s != '\'')) return unsure(), true;
        // The value ends at the next quote of the same kind, so the other kind may stand inside
        // it.
        const char* closing = static_cast<const char*>(std::memchr(s + 1, *s, size_t(stop - s - 1)));
        if (!closing || !plainName(attr)) return unsure(), true;
        const QByteArrayView value(s + 1, closing - s - 1);
        if (!decode(value.data(), value.data() + value.size(), Run::Attribute, nullptr)) return unsure(), true;
        for (const Attribute& other : m_attributes)
            if (other.name == attr || localOf(other.name) == localOf(attr)) return unsure(), true;
        const QByteArrayView prefix = prefixOf(attr);
        if (prefix == "xmlns") {
            // Namespace declarations are only taken from the root and may not be empty; their
            // prefixes are recorded for the rest of the part.
            if (!root || value.isEmpty()) return unsure(), true;
            m_prefixes.emplace_back(localOf(attr).toByteArray());
        } else if (!prefix.isEmpty() && prefix != "xml") {
            bool known = false;
            for (const QByteArray& k : m_prefixes) known = known || k == prefix;
            // On the root a prefix may be declared by a later attribute, so its check waits until
            // the loop ends.
            if (!known && !root) return unsure(), true;
        }
        m_attributes.push_back({attr, value});
        s = closing + 1;
    }
    if (!plainName(name)) return unsure(), true;
    // Prefixes used on the root itself are checked once all of its
    // declarations are known.
    auto declared = [this](QByteArrayView prefix) {
        if (prefix.isEmpty()) return true;
        for (const QByteArray& k : m_prefixes)
            if (k == prefix) return true;
        return false;
    };
    // An element name's prefix must be one declared on the root; unprefixed names always pass.
    if (!declared(prefixOf(name))) return unsure(), true;
    if (root) {
        for (const Attribute& a : m_attributes) {
            const QByteArrayView prefix = prefixOf(a.name);
            if (prefix != "xmlns" && prefix != "xml" && !declared(prefix)) return unsure(), true;
        }
    }
    p = close + 1;
    m_phase = Phase::Content;
    // The handlers see only local names, so a prefixed <x:row> counts as a row.
    onStart(localOf(name), m_attributes);
    if (!empty) {
        // Records where the name starts in m_open, for endTag to match against.
        m_openAt.push_back(m_open.size());
        m_open.append(name.data(), size_t(name.size()));
    } else if (m_state == State::Reading) {
        onEnd(localOf(name));
        if (m_openAt.empty()) m_phase = Phase::After;
    }
    return true;
}

bool SheetScan::text(const char* from, const char* to)
{
    // Inside phonetic runs, or outside v and t elements, the text is only checked, never kept.
    if (m_skip > 0 || !m_collect) return decode(from, to, Run::Text, nullptr);
    if (!decode(from, to, Run::Text, &m_raw)) return false;
    // Text past a cell's limit ends the scan as Refused, and the message names the row.
    if (!rawFits()) refuse(cellTooLongText(m_row));
    return true;
}

// Only unprefixed one-letter names such as r or t match, and the first match is decoded into value
// with references replaced. Returns false only when that decoding fails; a missing attribute gives
// true, with has false and value empty.
bool SheetScan::attributeValue(const std::vector<Attribute>& attributes, char name, std::string& value, bool& has)
{
    value.clear();
    has = false;
    for (const Attribute& a : attributes) {
        if (a.name.size() != 1 || a.name[0] != name) continue;
        has = true;
        return decode(a.value.data(), a.value.data() + a.value.size(), Run::Attribute, &value);
    }
    return true;
}

// As the full reader's row reader: the names alone decide, wherever the
// elements stand.
void SheetScan::onStart(QByteArrayView local, const std::vector<Attribute>& attributes)
{
    // Inside rPh or phoneticPr every start deepens the skip and every end in onEnd lessens it, so
    // nested elements are passed over whole.
    if (m_skip > 0) {
        ++m_skip;
        return;
    }
    bool has = false;
    if (is(local, "row")) {
        if (!attributeValue(attributes, 'r', m_scratch, has)) return unsure();
        // A missing or non-positive r continues from the last row: a row without r after row 7
        // becomes row 8.
        const int r = toInt(view(m_scratch));
        m_row = r > 0 ? r : m_row + 1;
        // Column numbering restarts, so a c without r in a new row is column 1.
        m_column = 0;
        m_cells.clear();
    } else if (is(local, "c")) {
        if (!attributeValue(attributes, 'r', m_scratch, has)) return unsure();
        int r = m_row;
        // A c without r takes the column after the last cell.
        int c = m_column + 1;
        if (has) {
            // "AB12": letters, then digits.
            size_t letters = 0;
            while (letters < m_scratch.size() && m_scratch[letters] >= 'A' && m_scratch[letters] <= 'Z') ++letters;
            const int number = digits(view(m_scratch).sliced(qsizetype(letters)));
            // This path takes uppercase references of one to three letters and up to nine digits:
            // "AB12" gives column 1·26+2 = 28 and row 12.
            if (letters >= 1 && letters <= 3 && number >= 0) {
                int column = 0;
                for (size_t i = 0; i < letters; ++i) column = column * 26 + (m_scratch[i] - 'A' + 1);
                r = number;
                c = column;
            } else {
                // Other forms go to parseReference; when it fails, r and c keep their defaults.
                parseReference(QString::fromUtf8(view(m_scratch)), r, c);
            }
        }
        m_column = c;
        // The type is kept as decoded text for cellText; a missing t leaves it empty.
        if (!attributeValue(attributes, 't', m_type, has)) return unsure();
        // Each cell starts with no gathered text and no value.
        m_raw.clear();
        m_rawCounted = 0;
        m_rawUnits = 0;
        m_has = false;
    } else if (is(local, "v") || is(local, "is")) {
        // v and is both mark that the cell has a value. Only v collects directly; an inline
        // string's text comes from its t elements.
        m_has = true;
        m_collect = is(local, "v");
    } else if (is(local, "t")) {
        // t collects wherever it stands, since the element names alone decide.
        m_collect = true;
    } else if (is(local, "rPh") || is(local, "phoneticPr")) {
        // Phonetic guides are skipped with everything inside them, so their t text never joins the
        // cell.
        m_skip = 1;
    }
}

void SheetScan::onEnd(QByteArrayView local)
{
    if (m_skip > 0) {
        --m_skip;
        return;
    }
    if (is(local, "v") || is(local, "t")) {
        m_collect = false;
    } else if (is(local, "c")) {
        QByteArrayView text;
        // A cell is put only when it had v or is, its text is not empty and its column lies within
        // the sheet. Columns past kMaxColumns are dropped without notice.
        if (m_has && cellText(text) && m_column >= 1 && m_column <= kMaxColumns && !m_cells.put(m_column, text))
            refuse(rowTooLargeText(m_row));
    } else if (is(local, "row")) {
        // Rows without any kept cell are not reported; a false from the callback stops the scan.
        if (!m_cells.isEmpty() && !m_fn(m_row, m_cells)) m_state = State::Stopped;
        m_cells.clear();
    }
}

// The cell's text as Worksheet keeps it; false for a cell without a value.
bool SheetScan::cellText(QByteArrayView& out)
{
    // Shared strings are viewed in m_shared and other text in m_raw or m_text, so out stays valid
    // until the next cell changes them.
    out = {};
    const QByteArrayView raw = view(m_raw);
    const QByteArrayView type = view(m_type);
    if (is(type, "s")) {
        // An index out of range gives an empty view, and so no cell.
        const int index = toInt(raw);
        out = m_shared.utf8(index);
    } else if (is(type, "b")) {
        // Any raw text other than "1" reads as FALSE.
        out = is(raw, "1") ? QByteArrayView("TRUE") : QByteArrayView("FALSE");
    } else if (type.isEmpty() || is(type, "n")) {
        // Text already in numberText's form keeps its bytes, which skips the round trip through
        // double.
        if (isNumberText(raw)) {
            out = raw;
            return true;
        }
        bool ok = false;
        // Other text is parsed and rewritten: "1.50" becomes "1.5" and "1e3" becomes "1000".
        const double number = QString::fromUtf8(raw).toDouble(&ok);
        if (!ok) {
            // Text that is no number is kept as written, and gives no cell when it is empty.
            out = raw;
            return !out.isEmpty();
        }
        // m_text holds the rewritten text, so the returned view outlives this call.
        m_text = numberText(number).toStdString();
        out = view(m_text);
        return true;
    } else {
        out = raw;   // str, inlineStr, e, d
    }
    return !out.isEmpty();
}

} // namespace Spreadsheet
