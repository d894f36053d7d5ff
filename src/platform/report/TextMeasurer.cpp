/*
 * Measures text in millimetres and breaks it into lines. A Font lazily fills a table of advances
 * indexed by UTF-16 code unit, measured on a 720 dpi image, and TextMeasurer::font shares one Font
 * among all QFonts with the same key. wrap walks each paragraph between line feeds, summing
 * advances, and breaks at the last position canBreakBefore allows.
 */
#include "platform/report/TextMeasurer.h"

#include <QImage>

namespace report {

namespace {
// Glyphs are measured on a 720 dpi device (10 pixels a point) so that
// rounding to whole pixels stays far below what a printout shows.
constexpr double kDpi = 720.0;
constexpr double kMmPerPixel = 25.4 / kDpi;

const QPaintDevice* measuringDevice()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        // 720 / 0.0254 is about 28346.5 dots per metre; adding 0.5 rounds it to 28347.
        i.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
        i.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
        return i;
    }();
    return &image;
}

bool isWide(QChar c)
{
    const char16_t u = c.unicode();
    // Code units from 0x2E80 upward count as wide, except two ranges; surrogate halves never do.
    return u >= 0x2E80 && !(u >= 0xFF61 && u <= 0xFF9F) && !(u >= 0xD800 && u <= 0xDFFF);
}

// Characters a line must not start with (1), and ones it must not end with (2).
quint8 breakClass(QChar c)
{
    static const std::vector<quint8> table = [] {
        std::vector<quint8> t(0x10000, 0);
        for (QChar ch : QStringLiteral("、。，．・：；？！ー）」』】〕｝〉》ぁぃぅぇぉっゃゅょァィゥェォッャュョ.,:;!?)]}%"))
            t[ch.unicode()] = 1;
        for (QChar ch : QStringLiteral("（「『【〔｛〈《([{")) t[ch.unicode()] = 2;
        return t;
    }();
    return table[c.unicode()];
}
bool noBreakBefore(QChar c) { return breakClass(c) == 1; }
bool noBreakAfter(QChar c) { return breakClass(c) == 2; }

bool canBreakBefore(const QString& s, qsizetype i)
{
    // Needs 0 < i < size. A surrogate pair is never split and the two punctuation classes override
    // everything else; otherwise a break follows a space, or sits next to a wide character, so
    // Latin words stay whole.
    const QChar prev = s.at(i - 1);
    const QChar cur = s.at(i);
    if (cur.isLowSurrogate()) return false;
    if (noBreakBefore(cur) || noBreakAfter(prev)) return false;
    if (prev == u' ' || prev == u'\u3000') return true;
    return isWide(prev) || isWide(cur);
}
} // namespace

TextMeasurer::Font::Font(const QFont& font)
    : m_metrics(font, measuringDevice()), m_advance(0x10000, -1.0f),
      m_lineHeight(m_metrics.lineSpacing() * kMmPerPixel)
{
}

double TextMeasurer::Font::advance(QChar c)
{
    float& a = m_advance[c.unicode()];
    if (a < 0) a = float(m_metrics.horizontalAdvance(c) * kMmPerPixel);
    return a;
}

double TextMeasurer::Font::width(QStringView text, double letterSpacing)
{
    double w = 0;
    // Spacing follows every character, the last included: three 2 mm characters at 0.5 spacing
    // give 7.5 mm.
    for (QChar c : text) w += advance(c) + letterSpacing;
    return w;
}

TextMeasurer::Font& TextMeasurer::font(const QFont& font)
{
    // The unique_ptr keeps each Font at a fixed address while the map grows, so returned
    // references stay valid.
    const std::string key = font.key().toStdString();
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) found = m_fonts.emplace(key, std::make_unique<Font>(font)).first;
    return *found->second;
}

int TextMeasurer::wrap(Font& font, double letterSpacing, const QString& text, double widthMm, QString& out)
{
    out.clear();
    int lines = 0;
    qsizetype paraStart = 0;
    while (true) {
        qsizetype paraEnd = text.indexOf(u'\n', paraStart);
        if (paraEnd < 0) paraEnd = text.size();
        // A carriage return before the line feed is not part of the line.
        const qsizetype contentEnd = paraEnd > paraStart && text.at(paraEnd - 1) == u'\r' ? paraEnd - 1 : paraEnd;
        qsizetype lineStart = paraStart;
        double lineWidth = 0;
        if (font.width(QStringView(text).mid(paraStart, contentEnd - paraStart), letterSpacing) <= widthMm + 1e-6)
            lineStart = contentEnd;   // the whole paragraph fits: nothing to break
        else
            lineStart = paraStart;
        qsizetype lastBreak = -1;
        if (lineStart == contentEnd) {
            out += QStringView(text).mid(paraStart, contentEnd - paraStart);
            ++lines;
            if (paraEnd >= text.size()) break;
            out += u'\n';
            paraStart = paraEnd + 1;
            continue;
        }
        for (qsizetype i = paraStart; i < contentEnd; ++i) {
            const QChar c = text.at(i);
            if (i > lineStart && canBreakBefore(text, i)) lastBreak = i;
            const double a = font.advance(c) + letterSpacing;
            // Overflow breaks only after at least one character on the line, so a character wider
            // than widthMm still gets a line; a space never breaks and is trimmed instead.
            if (lineWidth + a > widthMm + 1e-6 && i > lineStart && c != u' ') {
                // The last allowed break is preferred; failing that, the line breaks before the
                // overflowing character, stepping back over a low surrogate to keep a pair
                // together.
                qsizetype breakAt = lastBreak > lineStart ? lastBreak : i;
                if (text.at(breakAt).isLowSurrogate()) --breakAt;
                if (breakAt <= lineStart) breakAt = i;
                qsizetype lineEnd = breakAt;
                while (lineEnd > lineStart && text.at(lineEnd - 1) == u' ') --lineEnd;
                out += QStringView(text).mid(lineStart, lineEnd - lineStart);
                out += u'\n';
                ++lines;
                lineStart = breakAt;
                while (lineStart < contentEnd && text.at(lineStart) == u' ') ++lineStart;
                lastBreak = -1;
                // The characters from the new start up to i carry over and are measured again; if
                // skipped spaces moved the start past i, the loop resumes there.
                lineWidth = font.width(QStringView(text).mid(lineStart, i - lineStart), letterSpacing);
                if (i < lineStart) {
                    i = lineStart - 1;
                    continue;
                }
            }
            lineWidth += a;
        }
        out += QStringView(text).mid(lineStart, contentEnd - lineStart);
        ++lines;
        if (paraEnd >= text.size()) break;
        out += u'\n';
        paraStart = paraEnd + 1;
    }
    return lines;
}

} // namespace report
