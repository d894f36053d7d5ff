#pragma once
// Text clean-up and encodings shared by every window: half-width forms,
// commas and spaces, splitting of CSV and TAB lines into value slots, and the
// code page 932 / UTF-8 / UTF-16 conversions of the files we read and write.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Text {

// Flags of mapString; only the half-width mapping is needed.
enum MapFlag : unsigned { HalfWidth = 0x00400000 };

// Maps the whole text (no length limit) with the given flags.
QString mapString(const QString& text, unsigned flags);

// Full-width ASCII and the ideographic space to ASCII, katakana and the
// Japanese punctuation 。「」、・ー to their half-width forms (a voiced kana
// becomes two characters: ガ → ｶﾞ); hiragana, kanji and the rest unchanged.
QString toHalfWidth(const QString& text);

// Every "," becomes a blank.
QString commaToSpace(const QString& text);
// Drops every half-width blank and every full-width space (U+3000).
QString removeSpaces(const QString& text);

// Drops every double quote, then splits at every ",". Value k is appended to
// values[k]; the list grows when it has too few slots. A quoted comma splits.
void splitCsvLine(const QString& line, QStringList& values);
// Splits at every TAB, quotes stay; slotCount is not used.
void splitTabLine(const QString& line, QStringList& values, int slotCount = 0);

// What a decoder puts for bytes that are no character of the encoding.
inline constexpr char16_t kUnreadable = u'\uFFFD';
// True when decoding met bytes it could not read: such text is not stored.
bool unreadable(const QString& text);

// File encodings.
enum class Encoding { Cp932, Utf8Bom, Utf16LeBom };

// Decodes by byte-order mark (UTF-8, UTF-16LE, UTF-16BE); without one the
// bytes are UTF-16 when they hold zero bytes, UTF-8 when they are valid
// UTF-8, else code page 932 (Windows-31J). Bytes not valid in the encoding
// become kUnreadable.
QString decode(const QByteArray& bytes);
QString decodeCp932(const QByteArray& bytes);
// Characters code page 932 lacks become "?".
QByteArray encodeCp932(const QString& text);
// The bytes of the text in the encoding, byte-order mark included.
QByteArray encode(const QString& text, Encoding encoding);

// How many entries a message box lists before it only counts the rest.
// Twenty lines, with the sentence above them and the OK button below, keep
// the box within a 1366x768 screen less its title bar and task bar (about
// 400 pixels of 698); fifty lines made a box 786 pixels tall, its button
// below the screen.
inline constexpr int kListedLines = 20;

// The entries of one message that lists what a run left out or refused: the
// first `shown` entries are kept and the rest only counted ("ほか N 件"), so
// that a file of thousands of refused lines gives a box that fits on the
// screen, and is listed in little memory. One entry a line by default;
// entries run together on wrapping lines (numbers separated by blanks) may
// keep more, as long as they wrap to about kListedLines lines.
class ShortList {
public:
    explicit ShortList(int shown = kListedLines) : m_shown(shown) {}
    void add(const QString& line);
    bool isEmpty() const { return m_count == 0; }
    qsizetype count() const { return m_count; }
    // The kept entries joined by `separator`, then "ほか N 件" for the others.
    QString text(const QString& separator = QStringLiteral("\r\n")) const;

private:
    int m_shown;
    QStringList m_lines;
    qsizetype m_count = 0;
};

// The same shortening of a list already gathered: its first `shown` entries
// joined by `separator`, then "ほか N 件" for the others.
QString shortList(const QStringList& entries, const QString& separator = QStringLiteral("\r\n"),
                  int shown = kListedLines);

} // namespace Text
