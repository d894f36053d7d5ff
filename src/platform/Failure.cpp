/*
 * Turns raw failure texts into a kind of failure and one Japanese sentence. kindOf looks for a
 * table phrase in the lowercased text, with the first hit winning, and falls back to a list of
 * English error words for Other. plain walks a message line by line. rawStart finds where a line's
 * raw text begins; the part before it, and lines without raw text, stay as the program's own
 * lines. English lines that follow a raw one join the detail. The detail a box shows sits in one
 * process-wide slot that setShownDetail fills and shownDetail reads.
 */
#include "platform/Failure.h"

#include <QRegularExpression>
#include <QStringList>

namespace Failure {
namespace {

// Phrases are tried in array order, and the first one the text contains wins. Any phrase beats the
// error words, so "unable to open database file" is NotFound, not Other.
struct Phrase {
    const char* text;
    Kind kind;
};

// SQLite's messages for its result codes and the system's for errno, as
// QSqlError::text() and QFile::errorString() carry them.
const Phrase kPhrases[] = {
    {"database is locked", Kind::Locked},
    {"database table is locked", Kind::Locked},
    {"database schema is locked", Kind::Locked},
    {"resource temporarily unavailable", Kind::Locked},
    {"device or resource busy", Kind::Locked},
    {"readonly database", Kind::ReadOnly},
    {"read-only database", Kind::ReadOnly},
    {"read-only file system", Kind::ReadOnly},
    {"permission denied", Kind::ReadOnly},
    {"access denied", Kind::ReadOnly},
    {"operation not permitted", Kind::ReadOnly},
    {"database or disk is full", Kind::Full},
    {"no space left on device", Kind::Full},
    {"disk quota exceeded", Kind::Full},
    {"file too large", Kind::Full},
    {"unable to open database file", Kind::NotFound},
    {"no such file or directory", Kind::NotFound},
    {"file not found", Kind::NotFound},
    {"does not exist", Kind::NotFound},
    {"disk image is malformed", Kind::Damaged},
    {"file is not a database", Kind::Damaged},
    {"file is encrypted or is not a database", Kind::Damaged},
    {"database corruption", Kind::Damaged},
};

// Words of a raw error text that has no known phrase.
const QRegularExpression& errorWords()
{
    // Built once. The word boundaries keep a word such as "errors" from matching "error".
    static const QRegularExpression re(
        QStringLiteral("\\b(error|unable to|failed|failure|cannot|could not|couldn't|no such|constraint|"
                       "syntax|mismatch|not an error|interrupted|i/o)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isJapanese(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
           (u >= 0xFF00 && u <= 0xFFEF);
}

bool isPath(const QString& line)
{
    return line.startsWith(u'/') || line.startsWith(u'\\') || line.startsWith(u'~') ||
           (line.size() > 2 && line[1] == u':' && line[2] == u'\\');
}

bool hasJapanese(const QString& line)
{
    for (QChar c : line)
        if (isJapanese(c)) return true;
    return false;
}

} // namespace

Kind kindOf(const QString& raw)
{
    const QString lower = raw.toLower();
    for (const Phrase& p : kPhrases)
        if (lower.contains(QLatin1String(p.text))) return p.kind;
    // The words are matched on the original text without regard to case. None means the text is
    // the program's own.
    return errorWords().match(raw).hasMatch() ? Kind::Other : Kind::None;
}

QString sentence(Kind kind)
{
    // Kind::None falls through to an empty string; plain returns before it would ask for that.
    switch (kind) {
    case Kind::Locked:
        return QStringLiteral("ほかのパソコンまたはほかの画面がデータを使用中のため、処理できませんでした。"
                              "しばらく待ってから、もう一度実行してください。");
    case Kind::ReadOnly:
        return QStringLiteral("データフォルダまたはファイルに書き込む権限がないため、処理できませんでした。"
                              "フォルダとファイルの書き込み権限を確認してください。");
    case Kind::Full:
        return QStringLiteral("ディスクの空き容量が足りないため、処理できませんでした。"
                              "空き容量を増やしてから、もう一度実行してください。");
    case Kind::NotFound:
        return QStringLiteral("ファイルまたはフォルダが見つからないため、処理できませんでした。"
                              "データパス名とファイルの場所を確認してください。");
    case Kind::Damaged:
        return QStringLiteral("データファイルが壊れているため、処理できませんでした。"
                              "バックアップからデータを復元してください。");
    case Kind::Other:
        return QStringLiteral("データの読み書き中にエラーが発生したため、処理を中断しました。");
    case Kind::None: break;
    }
    return {};
}

namespace {

// Where the raw error text of a line begins: at the first run of characters
// other than Japanese that names a failure ("database is locked"); what
// follows it (Qt's driver text, in whatever language) belongs to it. -1 when
// the line holds none.
qsizetype rawStart(const QString& line)
{
    // For a line of Japanese text followed by ": disk I/O error", the run after the Japanese text
    // is Other, and cut skips ": " so that the raw text starts at "disk". Runs that name no
    // failure, such as "CSV", are passed over.
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && isJapanese(line[i])) ++i;
        const qsizetype runStart = i;
        while (i < line.size() && !isJapanese(line[i])) ++i;
        if (i > runStart && kindOf(line.mid(runStart, i - runStart)) != Kind::None) {
            qsizetype cut = runStart;
            while (cut < line.size() && (line[cut].isSpace() || QStringLiteral(":;,-").contains(line[cut]))) ++cut;
            return cut;
        }
    }
    return -1;
}

} // namespace

Plain plain(const QString& message)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Kind kind = Kind::None;
    QStringList own;
    QStringList raw;
    for (const QString& line : text.split(u'\n')) {
        const QString trimmed = line.trimmed();
        const qsizetype cut = rawStart(line);
        if (cut >= 0) {
            const Kind k = kindOf(line.mid(cut));
            // A specific kind is kept once found; only None or Other give way to a later line. So
            // "disk I/O error" followed by "database is locked" yields Locked.
            if (kind == Kind::None || kind == Kind::Other) kind = k;
            const QString head = line.left(cut).trimmed();
            if (!head.isEmpty()) own << head;
            raw << line.mid(cut).trimmed();
        } else if (!raw.isEmpty() && !trimmed.isEmpty() && !hasJapanese(trimmed) && !isPath(trimmed)) {
            raw << trimmed;   // the statement that failed, after its error
        } else if (!trimmed.isEmpty()) {
            own << trimmed;
        }
    }
    // With no raw text anywhere, the message comes back as it was, with no sentence added and an
    // empty detail.
    if (kind == Kind::None) return {message, {}};
    own << sentence(kind);
    return {own.join(QStringLiteral("\r\n")), raw.join(u'\n')};
}

namespace {
QString& detailSlot()
{
    // One slot for the whole process, empty until it is set.
    static QString detail;
    return detail;
}
} // namespace

QString shownDetail() { return detailSlot(); }
void setShownDetail(const QString& detail) { detailSlot() = detail; }

} // namespace Failure
