/*
 * Validates a JSON document and rewrites it compactly while keeping its order. Reader walks the
 * text once with the single index m_i, descending by recursion through value, container, string
 * and number, and appends each accepted token to the output as it reads it. Blanks between tokens
 * are never copied. Any syntax error returns false at once, and compact then discards the partial
 * output.
 */
#include "data/OrderedJson.h"

namespace OrderedJson {
namespace {

class Reader {
public:
    explicit Reader(const QString& text) : m_s(text) {}

    // The whole text must be one value with only blanks around it; trailing text, e.g. "1 2",
    // fails.
    bool document(QString& out)
    {
        skipBlanks();
        if (!value(out, 0)) return false;
        skipBlanks();
        return m_i == m_s.size();
    }

private:
    // Bounds recursion so deeply nested input fails instead of exhausting the stack; each
    // container entered adds one level.
    static constexpr int maxDepth = 512;

    void skipBlanks()
    {
        while (m_i < m_s.size() && (m_s[m_i] == u' ' || m_s[m_i] == u'\t' || m_s[m_i] == u'\n' || m_s[m_i] == u'\r'))
            ++m_i;
    }
    // Structural characters are consumed here after skipping blanks, which is how blanks around
    // them vanish from the output.
    bool take(QChar c)
    {
        skipBlanks();
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // Exact comparison, so "True" or "tru" fail; letters right after the word are rejected by
    // whatever reads next.
    bool literal(const QString& word, QString& out)
    {
        if (m_s.mid(m_i, word.size()) != word) return false;
        m_i += word.size();
        out += word;
        return true;
    }

    // The first character picks the branch; anything else is tried as a number, which fails on an
    // unexpected character.
    bool value(QString& out, int depth)
    {
        if (depth > maxDepth) return false;
        skipBlanks();
        if (m_i >= m_s.size()) return false;
        const QChar c = m_s[m_i];
        if (c == u'{') return container(out, depth, u'{', u'}', true);
        if (c == u'[') return container(out, depth, u'[', u']', false);
        if (c == u'"') return string(out);
        if (c == u't') return literal(QStringLiteral("true"), out);
        if (c == u'f') return literal(QStringLiteral("false"), out);
        if (c == u'n') return literal(QStringLiteral("null"), out);
        return number(out);
    }

    // For objects each member needs a quoted key and a colon first. A comma must be followed by
    // another member, so "[1,]" fails when value meets the bracket.
    bool container(QString& out, int depth, QChar open, QChar close, bool object)
    {
        ++m_i;
        out += open;
        // An empty container such as "{ }" is written as "{}".
        if (take(close)) {
            out += close;
            return true;
        }
        while (true) {
            if (object) {
                skipBlanks();
                if (m_i >= m_s.size() || m_s[m_i] != u'"' || !string(out) || !take(u':')) return false;
                out += u':';
            }
            if (!value(out, depth + 1)) return false;
            if (take(close)) {
                out += close;
                return true;
            }
            if (!take(u',')) return false;
            out += u',';
        }
    }

    // Optional minus, digits, optional fraction and exponent; the text is copied exactly as
    // written, so "1.50e+3" stays as is.
    bool number(QString& out)
    {
        const qsizetype start = m_i;
        if (m_i < m_s.size() && m_s[m_i] == u'-') ++m_i;
        const auto digits = [this] {
            const qsizetype from = m_i;
            while (m_i < m_s.size() && m_s[m_i] >= u'0' && m_s[m_i] <= u'9') ++m_i;
            return m_i > from;
        };
        if (!digits()) return false;
        if (m_i < m_s.size() && m_s[m_i] == u'.') {
            ++m_i;
            if (!digits()) return false;
        }
        if (m_i < m_s.size() && (m_s[m_i] == u'e' || m_s[m_i] == u'E')) {
            ++m_i;
            if (m_i < m_s.size() && (m_s[m_i] == u'+' || m_s[m_i] == u'-')) ++m_i;
            if (!digits()) return false;
        }
        out += m_s.mid(start, m_i - start);
        return true;
    }

    bool hex4(char16_t& unit)
    {
        if (m_i + 4 > m_s.size()) return false;
        bool ok = false;
        // Exactly four characters are read as hex; the index advances even on failure, since
        // failure ends the parse.
        unit = char16_t(m_s.mid(m_i, 4).toUInt(&ok, 16));
        m_i += 4;
        return ok;
    }

    // Escapes are written back as the characters they stand for; only the
    // quote, the backslash and control characters stay escaped.
    bool string(QString& out)
    {
        ++m_i;
        out += u'"';
        while (m_i < m_s.size()) {
            const QChar c = m_s[m_i++];
            if (c == u'"') {
                out += u'"';
                return true;
            }
            // Raw control characters inside a string are not JSON and fail.
            if (c.unicode() < 0x20) return false;
            if (c != u'\\') {
                out += c;
                continue;
            }
            if (m_i >= m_s.size()) return false;
            const QChar e = m_s[m_i++];
            switch (e.unicode()) {
            case '"': out += QStringLiteral("\\\""); break;
            case '\\': out += QStringLiteral("\\\\"); break;
            case '/': out += u'/'; break;
            case 'b': out += QStringLiteral("\\b"); break;
            case 'f': out += QStringLiteral("\\f"); break;
            case 'n': out += QStringLiteral("\\n"); break;
            case 'r': out += QStringLiteral("\\r"); break;
            case 't': out += QStringLiteral("\\t"); break;
            case 'u': {
                char16_t unit = 0;
                if (!hex4(unit)) return false;
                if (unit == u'"') out += QStringLiteral("\\\"");
                else if (unit == u'\\') out += QStringLiteral("\\\\");
                else if (unit < 0x20) out += QStringLiteral("\\u%1").arg(int(unit), 4, 16, QLatin1Char('0'));
                else out += QChar(unit);
                break;
            }
            default: return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    const QString m_s;
    qsizetype m_i = 0;
};

} // namespace

std::optional<QString> compact(const QByteArray& utf8)
{
    QString out;
    // fromUtf8 replaces invalid byte sequences rather than rejecting them, so only JSON syntax
    // decides the result.
    if (!Reader(QString::fromUtf8(utf8)).document(out)) return std::nullopt;
    return out;
}

} // namespace OrderedJson
