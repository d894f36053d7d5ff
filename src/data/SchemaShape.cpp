/*
 * Reduces CREATE statements to a form in which comments, case, blanks and quotes around plain
 * names no longer differ. withoutComments strips comments and collapses whitespace, copying quoted
 * parts whole. normalise then lower-cases all but string literals, unquotes plain names and keeps
 * a space only between words. table cuts the column list out of a CREATE TABLE, splits it at
 * top-level commas and files each piece as a constraint or a named column, keeping compared and
 * original text; parsed is set only when every piece was understood.
 */
#include "data/SchemaShape.h"

#include <QRegularExpression>

namespace SchemaShape {
namespace {

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The end of a quoted part that opens at `at` (with ' " ` or [), just past
// its closing quote; a doubled quote stands inside it.
qsizetype quotedEnd(const QString& s, qsizetype at)
{
    // Square brackets close with ], other quotes with themselves; only the latter double to
    // escape, so 'it''s' is one literal.
    const QChar open = s[at];
    const QChar close = open == u'[' ? QChar(u']') : open;
    qsizetype i = at + 1;
    while (i < s.size()) {
        if (s[i] == close) {
            if (close != u']' && i + 1 < s.size() && s[i + 1] == close) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    // An unclosed quote runs to the end of the text.
    return s.size();
}

bool opensQuote(QChar c) { return c == u'\'' || c == u'"' || c == u'`' || c == u'['; }

// The text without comments, its whitespace runs made one space.
QString withoutComments(const QString& s)
{
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        if (opensQuote(s[i])) {
            const qsizetype end = quotedEnd(s, i);
            out += s.mid(i, end - i);
            i = end;
        } else if (s.mid(i, 2) == QLatin1String("--")) {
            while (i < s.size() && s[i] != u'\n') ++i;
            // The line comment is dropped up to its newline; a space stands in so the words on
            // either side do not merge.
            out += u' ';
        } else if (s.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = end < 0 ? s.size() : end + 2;
            out += u' ';
        } else {
            out += s[i].isSpace() ? QChar(u' ') : s[i];
            ++i;
        }
    }
    // simplified trims the ends and also collapses whitespace runs inside quoted parts.
    return out.simplified();
}

// The compared form of a piece already without comments.
QString normalise(const QString& s)
{
    // Only names of ASCII letters, digits and underscores lose their quotes: "Title" becomes
    // title, while "my col" keeps its quotes, lower-cased.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString out;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == u'\'') {   // a literal keeps its case
            const qsizetype end = quotedEnd(s, i);
            out += s.mid(i, end - i);
            i = end;
        } else if (opensQuote(c)) {   // a quoted name: plain names lose their quotes
            const qsizetype end = quotedEnd(s, i);
            const QString inner = s.mid(i + 1, end - i - 2);
            out += plainName.match(inner).hasMatch() ? inner.toLower() : s.mid(i, end - i).toLower();
            i = end;
        } else if (c == u' ') {
            // A space counts only between two words.
            const QChar before = out.isEmpty() ? QChar() : out.back();
            const QChar after = i + 1 < s.size() ? s[i + 1] : QChar();
            // E.g. "varchar (10)" becomes "varchar(10)" while "not null" keeps its space; a word
            // before a quoted name keeps it too.
            if (isWordChar(before) && (isWordChar(after) || opensQuote(after))) out += u' ';
            else if ((before == u'\'' || before == u'"' || before == u'`' || before == u']') && isWordChar(after))
                out += u' ';
            ++i;
        } else {
            out += c.toLower();
            ++i;
        }
    }
    return out;
}

// Splits at the commas outside parentheses and quotes.
QStringList splitTopLevel(const QString& s)
{
    // Quoted parts are skipped whole, so a default such as '(a,b)' does not split; an empty input
    // gives one empty part.
    QStringList parts;
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < s.size();) {
        if (opensQuote(s[i])) {
            i = quotedEnd(s, i);
            continue;
        }
        if (s[i] == u'(') ++depth;
        else if (s[i] == u')') --depth;
        else if (s[i] == u',' && depth == 0) {
            parts << s.mid(start, i - start).trimmed();
            start = i + 1;
        }
        ++i;
    }
    parts << s.mid(start).trimmed();
    return parts;
}

// The first name of a column definition and where the rest begins.
QString leadingName(const QString& s, qsizetype& rest)
{
    // A quoted name comes back without its quotes and in its case; an unquoted one ends at the
    // first non-word character.
    if (s.isEmpty()) return {};
    if (opensQuote(s[0])) {
        rest = quotedEnd(s, 0);
        return s.mid(1, rest - 2);
    }
    rest = 0;
    while (rest < s.size() && isWordChar(s[rest])) ++rest;
    return s.left(rest);
}

bool isTableConstraint(const QString& norm)
{
    // Tested on the normalised text, so "PRIMARY   KEY" is recognised.
    for (const char* head : {"constraint ", "primary key", "unique", "check", "foreign key"})
        if (norm.startsWith(QLatin1String(head))) return true;
    return false;
}

} // namespace

QString normalised(const QString& sql) { return normalise(withoutComments(sql)); }

Table table(const QString& createSql)
{
    Table t;
    const QString s = withoutComments(createSql);
    // The column list: from the first parenthesis outside quotes to its match.
    qsizetype open = -1;
    // Quoted parts are skipped, so a table name like "a(b)" is not taken for the column list.
    for (qsizetype i = 0; i < s.size() && open < 0;) {
        if (opensQuote(s[i])) i = quotedEnd(s, i);
        else if (s[i] == u'(') open = i;
        else ++i;
    }
    // With no parenthesis, e.g. CREATE TABLE t AS SELECT 1, the result stays unparsed.
    if (open < 0) return t;
    qsizetype close = -1;
    int depth = 0;
    for (qsizetype i = open; i < s.size() && close < 0;) {
        if (opensQuote(s[i])) {
            i = quotedEnd(s, i);
            continue;
        }
        if (s[i] == u'(') ++depth;
        else if (s[i] == u')' && --depth == 0) close = i;
        ++i;
    }
    if (close < 0) return t;
    // Whatever follows the list, such as WITHOUT ROWID, is kept as the tail.
    const QString tail = s.mid(close + 1).trimmed();
    t.tail = {normalise(tail), tail};
    for (const QString& part : splitTopLevel(s.mid(open + 1, close - open - 1))) {
        const QString norm = normalise(part);
        // An empty piece, as from a doubled or trailing comma, stops with parsed still false.
        if (norm.isEmpty()) return t;
        if (isTableConstraint(norm)) {
            t.constraints.append({norm, part});
            continue;
        }
        qsizetype rest = 0;
        const QString name = leadingName(part, rest);
        if (name.isEmpty()) return t;
        const QString def = part.mid(rest).trimmed();
        // Columns are keyed by lower-cased name while order keeps the spelling as written; the
        // definition excludes the name.
        t.columns.insert(name.toLower(), {normalise(def), def});
        t.order << name;
    }
    t.parsed = true;
    return t;
}

} // namespace SchemaShape
