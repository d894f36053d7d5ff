#include "platform/RichText.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <QFile>
#include <QFont>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextEdit>
#include <vector>

namespace RichText {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 'B' gives 11. Any other non-hex character gives -1, and then the \'hh escape adds nothing.
int hexValue(char c)
{
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups whose content is not text of the document.
bool isDestination(const QByteArray& word)
{
    // Checked only for the word that opens its group. A match sets skip, so nothing in that group
    // or in groups nested inside it reaches the text.
    static const char* const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "header", "footer",
                                          "headerl", "headerr", "footerl", "footerr", "object", "listtable",
                                          "listoverridetable", "rsidtbl", "generator", "themedata", "latentstyles"};
    for (const char* s : skipped)
        if (word == s) return true;
    return false;
}

class Reader {
public:
    explicit Reader(const QByteArray& rtf) : m_in(rtf) {}

    Document run()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos++];
            if (c == '{') {
                openGroup();
                continue;
            }
            if (c == '}') {
                flushBytes();
                closeGroup();
                continue;
            }
            if (c == '\\') {
                controlWord();
                continue;
            }
            state().firstInGroup = false;
            if (c == '\r' || c == '\n') continue;
            if (skipFallback()) continue;
            addByte(c);
        }
        // The last bytes are flushed before the trailing \par is checked. write("a") ends in \par,
        // so read sees "a\n" and returns "a", and a round trip keeps the text.
        flushBytes();
        // The rich-edit box ends its last paragraph with \par too.
        if (m_endsWithPar && m_text.endsWith(u'\n')) m_text.chop(1);
        return {m_text, m_size};
    }

private:
    struct State {
        bool skip = false;         // inside a group that is no text
        int unicodeSkip = 1;       // \ucN: characters of fallback after \uN
        bool firstInGroup = false;
        // openGroup compares whole states to decide whether a group may share the entry below it.
        bool operator==(const State&) const = default;
    };
    // The states of the enclosing groups, each with the number of groups in
    // a row that opened on it: groups nested without a change between them
    // take one entry, not one each.
    struct Saved {
        State state;
        qint64 groups = 0;
    };

    State& state() { return m_state; }

    // Trace of "{{{" from the start: the first group pushes the outer state. The second pushes the
    // state with firstInGroup set. The third equals that entry, so its count becomes 2. Deep
    // nesting without changes stays at one entry.
    void openGroup()
    {
        if (!m_saved.empty() && m_saved.back().state == m_state) ++m_saved.back().groups;
        else m_saved.push_back({m_state, 1});
        m_state.firstInGroup = true;
    }
    void closeGroup()
    {
        if (m_saved.empty()) return;   // a "}" too many closes nothing
        m_state = m_saved.back().state;
        if (--m_saved.back().groups == 0) m_saved.pop_back();
    }

    // Reads the letters, an optional '-', the digits and one space delimiter. A backslash at the
    // very end of the input is ignored. A '-' with no digits leaves hasNumber false.
    void controlWord()
    {
        if (m_pos >= m_in.size()) return;
        const char c = m_in[m_pos];
        if (!isLetter(c)) {
            ++m_pos;
            controlSymbol(c);
            return;
        }
        QByteArray word;
        while (m_pos < m_in.size() && isLetter(m_in[m_pos])) word += m_in[m_pos++];
        bool hasNumber = false;
        bool negative = false;
        long number = 0;
        if (m_pos < m_in.size() && m_in[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        while (m_pos < m_in.size() && isDigit(m_in[m_pos])) {
            hasNumber = true;
            // Once number reaches 1000000, further digits are read but not added. The value
            // therefore stays at or below 9999999 and never overflows.
            if (number < 1000000) number = number * 10 + (m_in[m_pos] - '0');
            ++m_pos;
        }
        if (negative) number = -number;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') ++m_pos;   // the delimiter belongs to the word
        const bool first = state().firstInGroup;
        state().firstInGroup = false;
        // firstInGroup is cleared first, so only the word that opens a group can mark it as
        // skipped.
        if (first && isDestination(word)) state().skip = true;
        apply(word, hasNumber, number);
    }

    // Like a control word, a symbol clears firstInGroup, so "\*" marks a group only when it comes
    // first, as in "{\*\foo ...}".
    void controlSymbol(char c)
    {
        const bool first = state().firstInGroup;
        state().firstInGroup = false;
        switch (c) {
        case '*':
            if (first) state().skip = true;   // an optional destination we do not know
            return;
        case '\'': {
            // With fewer than two bytes left, nothing is consumed. Otherwise both are consumed
            // even when invalid. \'8a adds byte 8*16+10 = 138, unless that byte is a fallback
            // character.
            if (m_pos + 2 > m_in.size()) return;
            const int hi = hexValue(m_in[m_pos]);
            const int lo = hexValue(m_in[m_pos + 1]);
            m_pos += 2;
            if (hi < 0 || lo < 0) return;
            if (skipFallback()) return;
            addByte(char(hi * 16 + lo));
            return;
        }
        case '\\':
        case '{':
        case '}':
            if (!skipFallback()) addByte(c);
            return;
        case '~':
            addText(QString(QChar(0x00A0)));
            return;
        case '_':
            addText(QString(QChar(0x2011)));
            return;
        case '\r':
        case '\n':
            paragraph();   // "\" before a line end is a \par
            return;
        default:
            return;
        }
    }

    void apply(const QByteArray& word, bool hasNumber, long number)
    {
        if (word == "par" || word == "line") {
            paragraph();
            return;
        }
        if (word == "bin" && hasNumber) {
            // The N raw bytes after \binN are jumped over unread. A jump past the end simply ends
            // run().
            m_pos += qMax(0L, number);
        } else if (word == "uc" && hasNumber) {
            state().unicodeSkip = int(qMax(0L, number));
        } else if (word == "u" && hasNumber) {
            const long unit = number < 0 ? number + 65536 : number;
            addText(QString(QChar(char16_t(unit))));
            m_fallbackLeft = state().unicodeSkip;
        } else if (word == "tab") {
            addText(QStringLiteral("\t"));
        } else if (word == "fs" && hasNumber && !state().skip && m_size == 0 && number > 0) {
            // \fs counts half points, so \fs21 gives 10.5. Only the first positive one outside a
            // skipped group counts, because m_size is nonzero after it.
            m_size = number / 2.0;
        } else if (word == "emdash") {
            addText(QString(QChar(0x2014)));
        } else if (word == "endash") {
            addText(QString(QChar(0x2013)));
        } else if (word == "bullet") {
            addText(QString(QChar(0x2022)));
        }
    }

    // Characters that stand in for the \uN just read are dropped.
    bool skipFallback()
    {
        if (m_fallbackLeft <= 0) return false;
        --m_fallbackLeft;
        return true;
    }

    void paragraph()
    {
        if (state().skip) return;
        addText(QStringLiteral("\n"));
        m_endsWithPar = true;
    }

    // Bytes wait in m_bytes so that a two-byte character decodes whole. Clearing m_endsWithPar
    // means a \par counts only when nothing follows it.
    void addByte(char b)
    {
        if (state().skip) return;
        m_bytes += b;
        m_endsWithPar = false;
    }

    void addText(const QString& s)
    {
        if (state().skip) return;
        flushBytes();
        m_text += s;
        m_endsWithPar = false;
    }

    // Bytes of the document's code page, two of which may make one character.
    void flushBytes()
    {
        if (m_bytes.isEmpty()) return;
        m_text += Text::decodeCp932(m_bytes);
        m_bytes.clear();
    }

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    State m_state;
    std::vector<Saved> m_saved;
    QByteArray m_bytes;
    QString m_text;
    double m_size = 0;
    int m_fallbackLeft = 0;
    bool m_endsWithPar = false;
};

// "\r\n", a lone '\r' and '\n' each become one \par.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        const char16_t u = ch.unicode();
        if (u == '\n') {
            out += "\\par\r\n";
        } else if (u == '\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') continue;
            out += "\\par\r\n";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else {
            const QByteArray cp = ch.isSurrogate() ? QByteArray() : Text::encodeCp932(QString(ch));
            if (!cp.isEmpty() && cp != "?") {
                for (char b : cp) out += "\\'" + QByteArray::number(uchar(b), 16).rightJustified(2, '0');
            } else {
                // RTF numbers UTF-16 units as signed 16-bit values.
                out += "\\u" + QByteArray::number(int(qint16(u))) + '?';
            }
        }
    }
    return out;
}

} // namespace

Document read(const QByteArray& rtf) { return Reader(rtf).run(); }

QByteArray write(const QString& text, double pointSize)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg932\\deff0\\deflang1033\\deflangfe1041"
                     "{\\fonttbl{\\f0\\fnil\\fcharset128 MS UI Gothic;}}\r\n"
                     "\\viewkind4\\uc1\\pard\\f0";
    // Point size 10.5 gives \fs21, which read() turns back into 10.5.
    if (pointSize > 0) out += "\\fs" + QByteArray::number(qRound(pointSize * 2));
    // The space ends the last header control word, so text starting with a letter or digit does
    // not join \f0 or \fsN.
    out += ' ';
    out += escaped(text);
    out += "\\par\r\n}\r\n";
    return out;
}

bool load(QTextEdit& box, const QString& fileName)
{
    QFile file(fileName);
    // A file that cannot be opened returns false before the box is touched.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = file.readAll();
    if (!bytes.trimmed().startsWith("{\\rtf")) {
        // A memo typed in a text editor, or saved as HTML by an earlier build
        // of this program: its text is kept.
        QStringDecoder utf8(QStringConverter::Utf8);
        QString text = utf8.decode(bytes);
        // Bytes that are not valid UTF-8 are decoded again with Text::decode.
        if (utf8.hasError()) text = Text::decode(bytes);
        if (Qt::mightBeRichText(text)) {
            // The HTML goes through the box only to get its plain text. The setPlainText below
            // replaces it.
            box.setHtml(text);
            text = box.toPlainText();
        }
        box.setPlainText(text);
        return true;
    }
    const Document doc = read(bytes);
    // Without an \fs, the box keeps its current font.
    if (doc.pointSize > 0) {
        QFont font = box.font();
        font.setPointSizeF(doc.pointSize);
        box.setFont(font);
    }
    box.setPlainText(doc.text);
    return true;
}

QString save(const QTextEdit& box, const QString& fileName)
{
    QSaveFile file(fileName);
    // The return value is empty only when both the open and Files::commit succeed.
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    file.write(write(box.toPlainText(), box.font().pointSizeF()));
    if (!Files::commit(file)) return file.errorString();
    return {};
}

} // namespace RichText
