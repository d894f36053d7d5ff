// Reading CSV text: the record reader, and ImportCSV storing a file's lines
// into a table in one transaction.
#include "data/MySQLite.h"
#include "data/TableValues.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Progress.h"
#include "platform/Sql.h"
#include "platform/Text.h"

#include <QFileInfo>

namespace MySQLite {
using namespace detail;
namespace {

QString conversionMessage(const QString& error)
{
    return QStringLiteral("変換エラー") + kCrLf + error + kCrLf + QStringLiteral("処理は継続しますが、読込ファイルを確認してください。");
}

QString badLineMessage()
{
    return QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。");
}

// Said once for a file with bytes its encoding cannot read, before the lines
// left out for them: the cause is the file's character code, not each line.
QString encodingMessage()
{
    return QStringLiteral("ファイルの中に、文字コードを読み取れない文字がありました。\r\n"
                          "ファイルを文字コード「UTF-8」または「Shift_JIS」で保存し直してから、もう一度読み込んでください。");
}

// A bad line is named by its line in the file, with the ID of the last good
// line before it, cut short: a long first value must not fill the box.
QString badLineEntry(int lineNo, const QString& lastGoodId)
{
    constexpr int kShownId = 20;
    const QString oneLine = lastGoodId.simplified();   // a quoted value may hold line breaks
    const QString id = oneLine.size() > kShownId ? oneLine.left(kShownId) + QStringLiteral("…") : oneLine;
    return QStringLiteral("%1行目（直前の正しい行のID：%2）").arg(lineNo).arg(id);
}

// The line of the file at which each record starts, counting CR LF, CR and
// LF as the reader does: a quoted value may run over several lines.
class LineCounter {
public:
    explicit LineCounter(QStringView text) : m_text(text) {}
    int lineAt(qsizetype pos)
    {
        for (; m_pos < pos && m_pos < m_text.size(); ++m_pos) {
            const QChar c = m_text[m_pos];
            if (c == u'\n' || (c == u'\r' && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != u'\n'))) ++m_line;
        }
        return m_line;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// What a run has to say, shown once its transaction has ended: a box shown
// inside it would hold the file for as long as nobody answers.
struct Note {
    bool information = false;   // the conversion box: "情報" with its icon
    QString text;
};

// One run of ImportCSV: the lines of the file into the table.
class CsvImport {
public:
    CsvImport(TDataSet& ds, int mode, const ImportOptions& options)
        : m_ds(ds), m_mode(mode), m_options(options), m_cols(tableColumns(ds))
    {
    }

    // The number of data lines stored; -1 when the file has no heading line.
    // The lines are read one at a time from the text, never held as lists.
    int run(QStringView text)
    {
        CsvReader reader(text);
        LineCounter lines(text);
        QList<QStringView> views;
        if (!reader.next(views) || views.isEmpty()) return -1;
        const int valueCount = int(views.size());
        QString lastGoodId = views.front().toString();
        prepare(valueCount);
        bool badShown = false;
        bool unreadableSeen = false;
        Text::ShortList bad;    // where bad lines are
        RunProgress progress(QStringLiteral("CSVファイルを読み込んでいます。"));
        Text::ShortList left;   // lines left out, with the reason
        int stored = 0;
        for (qsizetype start = reader.position(); reader.next(views); start = reader.position()) {
            progress.step();
            const int lineNo = lines.lineAt(start);
            // A quoted value without its closing quote has taken the rest of
            // its line: the line is as bad as one with a value too many.
            if (views.size() != valueCount || reader.unclosed()) {
                if (!badShown) m_notes.push_back({false, badLineMessage()});
                badShown = true;
                bad.add(badLineEntry(lineNo, lastGoodId));
                continue;
            }
            QStringList values;
            values.reserve(views.size());
            for (QStringView v : std::as_const(views)) values << v.toString();
            lastGoodId = values.value(0);
            QString refused;
            if (Text::unreadable(values.join(u','))) {
                refused = QStringLiteral("読み取れない文字があります");
                unreadableSeen = true;
            }
            if (refused.isEmpty() && m_options.prepareLine) m_options.prepareLine(values);
            if (refused.isEmpty() && m_options.refuseLine) refused = m_options.refuseLine(values);
            if (!refused.isEmpty()) {
                left.add(QStringLiteral("%1行目：%2").arg(lineNo).arg(refused));
                continue;
            }
            if (store(values, lineNo)) ++stored;
        }
        if (badShown) m_notes.push_back({false, QStringLiteral("問題が考えられるところのID番号：\n\r") + bad.text()});
        if (unreadableSeen) m_notes.push_back({false, encodingMessage()});
        if (!left.isEmpty())
            m_notes.push_back({false, QStringLiteral("次の行は読み込みませんでした。\r\n") + left.text()});
        return stored;
    }

    const QList<Note>& notes() const { return m_notes; }

private:
    void prepare(int valueCount)
    {
        QStringList names;
        for (const Column& c : m_cols) {
            if (c.calculated || !c.visible || c.field >= valueCount) continue;
            if (c.field == 0 && c.kind == Kind::AutoInc) continue;   // the table numbers it
            m_fill.push_back(c);
            names << c.name;
        }
        QSqlDatabase db = m_ds.database();
        m_writer = std::make_unique<RowWriter>(db, m_ds.tableName(), names);
        if (m_mode > 0) {
            const QStringList keys = keyColumns(m_ds).mid(0, m_mode);
            if (keys.isEmpty()) throw Sql::Error(QStringLiteral("%1 にキー列がありません。").arg(m_ds.tableName()));
            m_finder = std::make_unique<KeyFinder>(m_ds, m_cols, keys);
        }
    }

    QVariantList converted(const QStringList& values)
    {
        QVariantList out;
        for (const Column& c : m_fill) {
            const Converted v = fromText(values.value(c.field), c.kind, c.name);
            if (!v.error.isEmpty() && !m_conversionShown) {
                m_notes.push_back({true, conversionMessage(v.error)});
                m_conversionShown = true;
            }
            out << v.value;
        }
        return out;
    }

    bool store(const QStringList& values, int lineNo)
    {
        qint64 rowid = -1;
        if (m_finder) {
            rowid = m_finder->find(values.mid(0, m_mode));
            // A filtered table only takes updates of the rows it shows.
            if (rowid < 0 && !m_ds.filter().isEmpty()) return false;
        }
        const QVariantList row = converted(values);
        const QString err = rowid >= 0 ? m_writer->update(rowid, row) : m_writer->insert(row);
        if (!err.isEmpty()) throw Sql::Error(QStringLiteral("%1行目を書き込めません。\r\n%2").arg(lineNo).arg(err));
        return true;
    }

    TDataSet& m_ds;
    int m_mode;
    const ImportOptions& m_options;
    QVector<Column> m_cols;
    QVector<Column> m_fill;
    std::unique_ptr<RowWriter> m_writer;
    std::unique_ptr<KeyFinder> m_finder;
    bool m_conversionShown = false;
    QList<Note> m_notes;
};

// The lines after the heading line that hold something, as ImportCSV reads them.
int dataLines(QStringView text)
{
    CsvReader reader(text);
    QList<QStringView> values;
    int lines = 0;
    if (!reader.next(values)) return 0;
    while (reader.next(values))
        if (!values.isEmpty()) ++lines;
    return lines;
}

} // namespace

bool CsvReader::next(QList<QStringView>& values)
{
    values.clear();
    m_unquoted.clear();
    m_unclosed = false;
    const QStringView text = m_text;
    const qsizetype n = text.size();
    qsizetype& pos = m_pos;
    if (pos >= n) return false;
    auto isEnd = [&](qsizetype i) { return i >= n || text[i] == u'\r' || text[i] == u'\n'; };
    auto skipLineEnd = [&] {
        if (pos < n && text[pos] == u'\r') ++pos;
        if (pos < n && text[pos] == u'\n') ++pos;
    };
    auto closingQuote = [&](qsizetype from) -> qsizetype {
        bool laterLine = false;
        for (qsizetype i = from; i < n; ++i) {
            if (text[i] == u'\r' || text[i] == u'\n') laterLine = true;
            if (text[i] != u'"') continue;
            if (i + 1 < n && text[i + 1] == u'"') {
                ++i;
                continue;
            }
            // On a later line only a quote that ends its value closes it;
            // any other opens a value of a later line, and this one never
            // closed: it ends at its own line, which is a bad one.
            if (laterLine && !isEnd(i + 1) && text[i + 1] != u',') return qsizetype(-1);
            return i;
        }
        return -1;
    };
    auto untilDelimiter = [&](qsizetype from) {
        qsizetype i = from;
        while (!isEnd(i) && text[i] != u',') ++i;
        return i;
    };
    if (isEnd(pos)) {   // an empty line has no value
        skipLineEnd();
        return true;
    }
    while (true) {
        if (pos < n && text[pos] == u'"') {
            const qsizetype close = closingQuote(pos + 1);
            qsizetype stop = close;
            if (close < 0) {   // no closing quote: the value runs to the end of its line
                m_unclosed = true;
                stop = pos + 1;
                while (!isEnd(stop)) ++stop;
            }
            const QStringView value = text.sliced(pos + 1, stop - pos - 1);
            if (value.contains(u'"')) {
                m_unquoted << value.toString().replace(QStringLiteral("\"\""), QStringLiteral("\""));
                values << QStringView(m_unquoted.back());
            } else {
                values << value;
            }
            pos = close < 0 ? stop : close + 1;
            if (!isEnd(pos) && text[pos] != u',') {   // text after the closing quote is a value of its own
                const qsizetype end = untilDelimiter(pos);
                values << text.sliced(pos, end - pos);
                pos = end;
            }
        } else {
            const qsizetype end = untilDelimiter(pos);
            values << text.sliced(pos, end - pos);
            pos = end;
        }
        if (pos < n && text[pos] == u',') {
            ++pos;
            continue;
        }
        skipLineEnd();
        return true;
    }
}

QList<QStringList> csvRecords(const QString& text)
{
    QList<QStringList> records;
    CsvReader reader(text);
    QList<QStringView> values;
    while (reader.next(values)) {
        QStringList record;
        record.reserve(values.size());
        for (QStringView v : values) record << v.toString();
        records << record;
    }
    return records;
}

int ImportCSV(const QString& fileName, TDataSet& table, int mode, const ImportOptions& options)
{
    if (!QFileInfo(fileName).isFile()) return 0;
    QByteArray bytes;
    QString unreadable;
    if (!Files::readWhole(fileName, bytes, &unreadable)) throw Sql::Error(unreadable);
    const QString text = Text::decode(bytes);
    bytes = QByteArray();
    if (options.acceptLines && !options.acceptLines(dataLines(text))) return 0;

    QSqlDatabase db = table.database();
    int stored = 0;
    QList<Note> notes;
    {
        CsvImport import(table, qBound(0, mode, 3), options);
        Sql::LargeWriteCache cache(db);   // a large file changes pages all over the table
        Sql::Transaction tx(db);
        // Emptying the table belongs to the same transaction: a failure later
        // in the file leaves the rows it had.
        if (mode == 0) Sql::exec(db, QStringLiteral("DELETE FROM ") + Sql::quoteIdentifier(table.tableName()));
        stored = import.run(text);
        // Replacing every row by nothing is never what a file meant: the
        // rows stay when no line could be stored or there is no heading line.
        if (mode != 0 || stored > 0) tx.commit();
        notes = import.notes();
    }
    for (const Note& note : std::as_const(notes)) {
        if (note.information) Dialogs::information(note.text);
        else Dialogs::showMessage(note.text);
    }
    if (mode == 0 && stored <= 0)
        Dialogs::showMessage(stored < 0 ? QStringLiteral("見出し行がありませんので、読み込みを中止しました。\r\nデータは変更していません。")
                                        : QStringLiteral("読み込める行がありませんでしたので、読み込みを中止しました。\r\nデータは変更していません。"));
    return qMax(stored, 0);
}

} // namespace MySQLite
