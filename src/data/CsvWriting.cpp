// Writing tables and query results as CSV: the code page 932 writer of
// ExportTableCSV, and the UTF-8 writer of QueryToCSV and ExportTableCSVUTF8
// that streams the rows as the dataset's statement reads them.
#include "data/MySQLite.h"
#include "data/TableValues.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Progress.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"

#include <QFileInfo>
#include <QSaveFile>
#include <sqlite3.h>

namespace MySQLite {
using namespace detail;
namespace {

QString quoted(QString text)
{
    // A quote inside doubles, so the reader gives back the same text.
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString headerLine(const QVector<Column>& cols)
{
    QStringList parts;
    for (const Column& c : cols) parts << quoted(c.label);
    return parts.join(u',');
}

// The common values (null, whole numbers, dates in their stored form)
// appended to the line without a text of their own; false for the others,
// which go through valueText.
bool appendPlain(QString& line, const QVariant& v, Kind kind)
{
    const bool bare = isBare(kind);
    if (v.isNull()) {
        if (!bare) line += QLatin1StringView("\"\"");
        return true;
    }
    const int type = v.typeId();
    if ((kind == Kind::Integer || kind == Kind::LargeInteger || kind == Kind::AutoInc)
        && (type == QMetaType::LongLong || type == QMetaType::Int)) {
        if (!bare) line += u'"';
        appendNumber(line, v.toLongLong());
        if (!bare) line += u'"';
        return true;
    }
    if (kind == Kind::Date && type == QMetaType::QString) {
        line += u'"';
        if (fixedDateText(QStringView(v.toString()), line)) {
            line += u'"';
            return true;
        }
        line.chop(1);
    }
    return false;
}

// One value in its written form: bare or between quotes, a quote inside doubled.
void appendValue(QString& line, const QVariant& v, Kind kind)
{
    if (appendPlain(line, v, kind)) return;
    const QString t = valueText(v, kind);
    if (isBare(kind)) {
        line += t;
    } else if (t.contains(u'"')) {
        line += quoted(t);
    } else {
        line += u'"';
        line += t;
        line += u'"';
    }
}

QString recordLine(const TDataSet& ds, const QVector<Column>& cols)
{
    QString line;
    line.reserve(256);
    bool first = true;
    for (const Column& c : cols) {
        if (!first) line += u',';
        first = false;
        appendValue(line, ds.value(c.field), c.kind);
    }
    return line;
}

// True when SQLite's reading of the UTF-8 text as UTF-16, written out as
// UTF-8 again, gives the same bytes: well-formed, and none of the
// characters SQLite reads as U+FFFD (U+FFFE, U+FFFF).
bool readsBackTheSame(QByteArrayView text)
{
    const auto* p = reinterpret_cast<const uchar*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const uchar c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int len = 0;
        char32_t cp = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p < len) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp & 0xFFFE) == 0xFFFE) return false;
        p += len;
    }
    return true;
}

// A stored value of the row the statement is on, as the UTF-8 file writes
// it. Text, whole numbers and dates in their stored form go from SQLite's
// own bytes to the line; the rest takes recordLine's way, so the bytes are
// the same as through a QVariant.
void appendUtf8(QByteArray& line, const TDataSet& ds, sqlite3_stmt* st, const Column& c)
{
    const int col = ds.storedColumn(c.field);
    if (col >= 0) {
        switch (sqlite3_column_type(st, col)) {
        case SQLITE_NULL:
            if (!isBare(c.kind)) line += "\"\"";
            return;
        case SQLITE_INTEGER:
            if (c.kind == Kind::Integer || c.kind == Kind::LargeInteger || c.kind == Kind::AutoInc) {
                if (!isBare(c.kind)) line += '"';
                appendNumber(line, sqlite3_column_int64(st, col));
                if (!isBare(c.kind)) line += '"';
                return;
            }
            break;
        case SQLITE_TEXT: {
            const QByteArrayView text(reinterpret_cast<const char*>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
            if (c.kind == Kind::Text && readsBackTheSame(text)) {
                line += '"';
                if (text.contains('"')) {
                    for (char ch : text) {
                        if (ch == '"') line += '"';
                        line += ch;
                    }
                } else {
                    line += text;
                }
                line += '"';
                return;
            }
            if (c.kind == Kind::Date) {
                line += '"';
                if (fixedDateText(text, line)) {
                    line += '"';
                    return;
                }
                line.chop(1);
            }
            break;
        }
        default:
            break;
        }
    }
    QString piece;
    appendValue(piece, col >= 0 ? Sql::columnValue(st, col) : ds.value(c.field), c.kind);
    line += piece.toUtf8();
}

bool mayWrite(const QString& fileName)
{
    if (!QFileInfo::exists(fileName)) return true;
    return Dialogs::ask3(QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"), Dialogs::Icon::Warning)
        == Dialogs::Answer::Yes;
}

QString writeError(const QString& fileName, const QString& reason)
{
    return QStringLiteral("ファイル %1 に書き込めません。\r\n%2").arg(fileName, reason);
}

void openForWriting(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly)) throw Sql::Error(writeError(file.fileName(), file.errorString()));
}

// Lines of a code page 932 CSV file gathered into blocks, each encoded and
// written as it fills, so an export of millions of rows holds one block,
// never the file.
class CsvOut {
public:
    explicit CsvOut(QFileDevice& file) : m_file(file) { m_block.reserve(kBlock + 4096); }
    void line(const QString& text)
    {
        m_block += text;
        m_block += kCrLf;
        if (m_block.size() >= kBlock) flush();
    }
    void flush()
    {
        if (m_block.isEmpty()) return;
        const QByteArray bytes = Text::encodeCp932(m_block);
        m_block.resize(0);
        if (m_file.write(bytes) != bytes.size()) throw Sql::Error(writeError(m_file.fileName(), m_file.errorString()));
    }

private:
    static constexpr qsizetype kBlock = 1 << 18;   // characters
    QFileDevice& m_file;
    QString m_block;
};

// The UTF-8 file with its byte-order mark, its lines built in place in a
// block that is written as it fills.
class Utf8Out {
public:
    explicit Utf8Out(QFileDevice& file) : m_file(file)
    {
        m_block.reserve(kBlock + 4096);
        m_block += "\xEF\xBB\xBF";
    }
    // The line being built.
    QByteArray& block() { return m_block; }
    void endLine()
    {
        m_block += "\r\n";
        if (m_block.size() >= kBlock) flush();
    }
    void flush()
    {
        if (m_block.isEmpty()) return;
        if (m_file.write(m_block) != m_block.size()) throw Sql::Error(writeError(m_file.fileName(), m_file.errorString()));
        m_block.resize(0);
    }

private:
    static constexpr qsizetype kBlock = 1 << 19;   // bytes
    QFileDevice& m_file;
    QByteArray m_block;
};

// The columns named in order first, the others after them as they were.
QVector<Column> ordered(QVector<Column> cols, const QStringList& order)
{
    QVector<Column> out;
    for (const QString& name : order)
        for (int i = 0; i < cols.size(); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0) {
                out.push_back(cols.takeAt(i));
                break;
            }
    return out + cols;
}

// The UTF-8 writer: rows written as the dataset's statement reads them,
// into a file that replaces the old one only once it is complete.
bool writeStreamed(TDataSet& ds, const QString& fileName, bool visibleOnly, const QStringList& order = {})
{
    if (!mayWrite(fileName)) return false;
    if (!ds.Active()) ds.Open();
    const QVector<Column> cols = ordered(written(columnsOf(ds), visibleOnly), order);
    QSaveFile file(fileName);
    openForWriting(file);
    try {
        Utf8Out out(file);
        RunProgress progress(QStringLiteral("CSVファイルに出力しています。"));
        out.block() += headerLine(cols).toUtf8();
        out.endLine();
        ds.forEachStatementRow([&](sqlite3_stmt* st) {
            QByteArray& line = out.block();
            for (qsizetype i = 0; i < cols.size(); ++i) {
                if (i > 0) line += ',';
                appendUtf8(line, ds, st, cols[i]);
            }
            out.endLine();
            progress.step();
            return true;
        });
        out.flush();
    } catch (const std::exception&) {
        ds.Close();
        throw;
    }
    ds.Close();
    if (!Files::commit(file)) throw Sql::Error(writeError(fileName, file.errorString()));
    return true;
}

} // namespace

bool QueryToCSV(TDataSet& query, const QString& fileName, const QStringList& fieldOrder)
{
    return writeStreamed(query, fileName, true, fieldOrder);
}

void ExportTableCSVUTF8(TDataSet& table, const QString& fileName) { writeStreamed(table, fileName, false); }

void ExportTableCSV(TDataSet& table, const QString& fileName)
{
    if (!mayWrite(fileName)) return;
    if (!table.Active()) table.Open();
    // Written beside its place and put there only when whole: a failure
    // leaves the earlier file as it was.
    QSaveFile file(fileName);
    openForWriting(file);
    const QVector<Column> cols = columnsOf(table);
    try {
        CsvOut out(file);
        RunProgress progress(QStringLiteral("CSVファイルに出力しています。"));
        out.line(headerLine(cols));
        table.forEachRow([&] {
            out.line(recordLine(table, cols));
            progress.step();
            return true;
        });
        out.flush();
    } catch (const std::exception&) {
        table.Close();
        throw;
    }
    table.Close();
    if (!Files::commit(file)) throw Sql::Error(writeError(fileName, file.errorString()));
}

} // namespace MySQLite
