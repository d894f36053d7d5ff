/*
 * Implements the look-up text helpers: percent-encoding of request values, a Cursor whose readers
 * share one position that a successful read moves forward (a failed read leaves it), filtering
 * characters, and splitting author text.
 */
#include "data/LookupText.h"

namespace LookupText {

QByteArray encodeQueryValue(const QString& value)
{
    static const QByteArray kept = QByteArrayLiteral("@!$'()*-._");
    QByteArray out;
    for (const char c : value.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || kept.contains(c)) {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            // Each byte is written as two upper-case hex digits, so 0x0A gives "a", padded to
            // "0a", then "%0A"; a multi-byte UTF-8 character gives several such triples.
            out += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        }
    }
    return out;
}

QString endTag(const QString& tag) { return QStringLiteral("</") + tag.mid(1); }

QString Cursor::tag(const QString& tag) { return between(tag, endTag(tag)); }

QString Cursor::between(const QString& start, const QString& end)
{
    const qsizetype s = m_text.indexOf(start, m_pos);
    if (s < 0) return {};
    const qsizetype from = s + start.size();
    const qsizetype e = m_text.indexOf(end, from);
    if (e < 0) return {};
    // The position stops at the start of the value, not past the end mark, so a later read may
    // still find text inside this value.
    m_pos = from;
    return m_text.mid(from, e - from);
}

QString Cursor::tagAfter(const QString& anchor, const QString& tag)
{
    const qsizetype a = m_text.indexOf(anchor, m_pos);
    if (a < 0) return {};
    m_pos = a + 1;
    return this->tag(tag);
}

QString Cursor::key(const QString& key)
{
    return afterPattern(u'"' + key + QStringLiteral("\":\""));
}

QString Cursor::afterPattern(const QString& pattern)
{
    const qsizetype s = m_text.indexOf(pattern, m_pos);
    if (s < 0) return {};
    m_pos = s + pattern.size();
    qsizetype e = m_text.indexOf(u'"', m_pos);
    // Without a closing quote, the value runs to the end of the text.
    if (e < 0) e = m_text.size();
    return m_text.mid(m_pos, e - m_pos);
}

QString keepOnly(const QString& text, const QString& keep)
{
    QString out;
    for (const QChar c : text)
        if (keep.contains(c)) out += c;
    return out;
}

void splitAuthors(const QString& text, QString (&authors)[4])
{
    QString rest = text;
    for (int i = 0; i < 3; ++i) {
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) {
            authors[i] = rest;
            for (int j = i + 1; j < 4; ++j) authors[j].clear();
            return;
        }
        authors[i] = rest.left(slash);
        rest = rest.mid(slash + 1);
    }
    // Text beyond the third slash stays whole: "A/B/C/D/E" gives "D/E" as the fourth author.
    authors[3] = rest;
}

} // namespace LookupText
