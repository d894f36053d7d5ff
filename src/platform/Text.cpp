#include "platform/Text.h"

#include <QHash>
#include <QStringConverter>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <memory>
#include <optional>

namespace Text {
namespace {

// Full-width → half-width, built from Unicode's own <narrow>/<wide>
// decompositions so that the table cannot drift from the standard.
QHash<char16_t, QString> buildHalfWidthTable()
{
    QHash<char16_t, QString> table;
    for (char16_t c = 0xFF01; c <= 0xFF5E; ++c) table.insert(c, QString(QChar(char16_t(c - 0xFF01 + 0x21))));
    table.insert(0x3000, QStringLiteral(" "));
    // Half-width katakana and punctuation U+FF61..U+FF9F name their full-width form.
    for (char16_t h = 0xFF61; h <= 0xFF9F; ++h) {
        const QString full = QChar(h).decomposition();
        if (full.size() == 1) table.insert(full.at(0).unicode(), QString(QChar(h)));
    }
    // The spacing voiced marks ゛゜ decompose to a blank plus the combining mark.
    table.insert(0x309B, QString(QChar(0xFF9E)));
    table.insert(0x309C, QString(QChar(0xFF9F)));
    // Voiced and semi-voiced katakana: base kana + mark, when the base has a half-width form.
    for (char16_t k = 0x30A1; k <= 0x30FA; ++k) {
        const QString d = QChar(k).decomposition();
        if (d.size() != 2 || table.contains(k)) continue;
        const auto base = table.constFind(d.at(0).unicode());
        const auto mark = table.constFind(d.at(1).unicode());
        if (base != table.constEnd() && mark != table.constEnd()) table.insert(k, *base + *mark);
    }
    return table;
}

const QHash<char16_t, QString>& halfWidthTable()
{
    static const QHash<char16_t, QString> table = buildHalfWidthTable();
    return table;
}

void markUnreadable(const void*, UConverterToUnicodeArgs* args, const char*, int32_t, UConverterCallbackReason reason,
                    UErrorCode* err)
{
    if (reason > UCNV_IRREGULAR) return;   // reset, close, clone
    static const UChar mark = kUnreadable;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &mark, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's "windows-31j" is ibm-943_P15A-2003: 0x8160 ↔ U+FF5E (～), 0x815F ↔ U+FF3C,
// as Windows maps them (plain Shift_JIS tables give U+301C instead).
Converter openCp932()
{
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open("windows-31j", &status));
    if (U_FAILURE(status)) return nullptr;
    ucnv_setSubstChars(c.get(), "?", 1, &status);
    // Bytes that are no character of the code page read as the replacement
    // character (ICU would give U+001A for some), so readers can find them.
    ucnv_setToUCallBack(c.get(), markUnreadable, nullptr, nullptr, nullptr, &status);
    return c;
}

// UTF-16 written without a byte-order mark: text in code page 932 or UTF-8
// never holds a zero byte, while UTF-16 has one in every ASCII character
// (commas, digits, line ends), always on the side of the high byte. A stray
// zero in another file does not make that pattern.
std::optional<QStringConverter::Encoding> utf16WithoutBom(const QByteArray& bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 != 0) return std::nullopt;
    qsizetype evenZeros = 0, oddZeros = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\0') ++(i % 2 ? oddZeros : evenZeros);
    const qsizetype units = bytes.size() / 2;
    const auto pattern = [units](qsizetype high, qsizetype low) { return high > 0 && high * 8 >= units && low * 4 <= high; };
    if (pattern(oddZeros, evenZeros)) return QStringConverter::Utf16LE;
    if (pattern(evenZeros, oddZeros)) return QStringConverter::Utf16BE;
    return std::nullopt;
}

QString withoutBom(const QByteArray& bytes, int bomLength, QStringConverter::Encoding e)
{
    auto decoder = QStringDecoder(e, QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes).sliced(bomLength));
}

} // namespace

QString mapString(const QString& text, unsigned flags)
{
    if (!(flags & HalfWidth)) return text;
    const auto& table = halfWidthTable();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const auto it = table.constFind(c.unicode());
        if (it == table.constEnd()) out.append(c);
        else out.append(*it);
    }
    return out;
}

QString toHalfWidth(const QString& text) { return mapString(text, HalfWidth); }

QString commaToSpace(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char(' '));
    return out;
}

QString removeSpaces(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    out.remove(QChar(0x3000));
    return out;
}

namespace {
void splitAt(const QString& line, QChar separator, QStringList& values, bool dropQuotes)
{
    int k = 0;
    if (values.isEmpty()) values.append(QString());
    for (QChar c : line) {
        if (dropQuotes && c == QLatin1Char('"')) continue;
        if (c == separator) {
            ++k;
            if (values.size() <= k) values.append(QString());
            continue;
        }
        values[k].append(c);
    }
}
} // namespace

void splitCsvLine(const QString& line, QStringList& values) { splitAt(line, QLatin1Char(','), values, true); }

void splitTabLine(const QString& line, QStringList& values, int)
{
    splitAt(line, QLatin1Char('\t'), values, false);
}

QString decodeCp932(const QByteArray& bytes)
{
    Converter c = openCp932();
    if (!c || bytes.isEmpty()) return {};
    std::u16string out(size_t(bytes.size()) * 2 + 2, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(c.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status)) return {};
    return QString::fromUtf16(out.data(), n);
}

QByteArray encodeCp932(const QString& text)
{
    Converter c = openCp932();
    if (!c || text.isEmpty()) return {};
    QByteArray out(text.size() * 2 + 2, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(c.get(), out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    if (U_FAILURE(status)) return {};
    out.truncate(n);
    return out;
}

QString decode(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return withoutBom(bytes, 3, QStringConverter::Utf8);
    if (bytes.startsWith("\xFF\xFE")) return withoutBom(bytes, 2, QStringConverter::Utf16LE);
    if (bytes.startsWith("\xFE\xFF")) return withoutBom(bytes, 2, QStringConverter::Utf16BE);
    if (const auto utf16 = utf16WithoutBom(bytes)) return withoutBom(bytes, 0, *utf16);
    // Text tools write UTF-8 without a mark. Code page 932 text that holds
    // kana or kanji is practically never valid UTF-8, and text of plain
    // ASCII reads alike either way.
    auto utf8 = QStringDecoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return decodeCp932(bytes);
}

QByteArray encode(const QString& text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Cp932: return encodeCp932(text);
    case Encoding::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LeBom: {
        auto encoder = QStringEncoder(QStringConverter::Utf16LE, QStringEncoder::Flag::Stateless);
        return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
    }
    }
    return {};
}

} // namespace Text

namespace Text {

bool unreadable(const QString& text) { return text.contains(QChar(kUnreadable)); }

void ShortList::add(const QString& line)
{
    if (m_lines.size() < m_shown) m_lines << line;
    ++m_count;
}

QString ShortList::text(const QString& separator) const
{
    QStringList lines = m_lines;
    if (m_count > m_lines.size()) lines << QStringLiteral("ほか %1 件").arg(m_count - m_lines.size());
    return lines.join(separator);
}

QString shortList(const QStringList& entries, const QString& separator, int shown)
{
    ShortList list(shown);
    for (const QString& entry : entries) list.add(entry);
    return list.text(separator);
}

} // namespace Text
