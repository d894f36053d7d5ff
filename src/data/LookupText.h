#pragma once
// Reading the answers of the online look-ups as text: values cut out between
// tags or marks of an answer consumed from the front, key values of a JSON
// text, and the encoding of every value put into a request.
#include <QByteArray>
#include <QString>

namespace LookupText {

// UTF-8; A-Z, a-z, 0-9, "@" and ! $ ' ( ) * - . _ kept; a blank becomes "+";
// every other byte "%" and two upper-case hexadecimal digits.
QByteArray encodeQueryValue(const QString& value);

// A copy of an answer that the readers consume from the front, so repeated
// calls return successive occurrences. Searches are case-sensitive.
class Cursor {
public:
    explicit Cursor(const QString& text) : m_text(text) {}

    // Back to the whole answer.
    void reset() { m_pos = 0; }
    // Text of a tag ("<dc:title>") up to its end tag ("</dc:title>"). A
    // missing tag or end tag gives "" and consumes nothing.
    QString tag(const QString& tag);
    // Text between a start mark and an end mark, consumed as tag() does.
    QString between(const QString& start, const QString& end);
    // tag() after an anchor: consumes up to the anchor's first character
    // first; a missing anchor gives "".
    QString tagAfter(const QString& anchor, const QString& tag);
    // A JSON-like key value: the text after the first `"key":"` up to the
    // next double quote; consumes up to the end of the pattern. A missing
    // key gives "" and consumes nothing.
    QString key(const QString& key);
    // As key(), with an explicit pattern.
    QString afterPattern(const QString& pattern);

    bool contains(const QString& text) const { return m_text.indexOf(text, m_pos) >= 0; }
    QString rest() const { return m_text.mid(m_pos); }

private:
    QString m_text;
    qsizetype m_pos = 0;
};

// The end tag of a tag: "<dc:title>" gives "</dc:title>".
QString endTag(const QString& tag);

// Keeps only the characters in `keep` (ASCII only: full-width forms dropped).
QString keepOnly(const QString& text, const QString& keep);

// Splits an author text at "/" into four authors: the first three before
// each "/", the fourth everything after the third.
void splitAuthors(const QString& text, QString (&authors)[4]);

} // namespace LookupText
