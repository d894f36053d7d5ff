#include "data/MySQLite.h"

#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"
#include "platform/XlsxReader.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <charconv>
#include <cstring>
#include <sqlite3.h>

namespace MySQLite {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// How a field's value is written and read. Integers, floats and
// auto-increment keys are written bare; everything else between quotes.
enum class Kind { Integer, LargeInteger, Float, AutoInc, Boolean, Date, Text };

bool isBare(Kind k) { return k == Kind::Integer || k == Kind::Float || k == Kind::AutoInc; }
bool isNumber(Kind k) { return isBare(k) || k == Kind::LargeInteger; }

struct Column {
    int field = 0;
    QString name;
    QString label;
    int width = 0;
    bool visible = true;
    bool calculated = false;
    Kind kind = Kind::Text;
};

Kind kindOf(const QString& declared, int metaType)
{
    const QString d = declared.trimmed().toUpper();
    if (d.isEmpty()) {
        // An expression column: judge by what the driver saw.
        if (metaType == QMetaType::Int || metaType == QMetaType::LongLong || metaType == QMetaType::UInt)
            return Kind::Integer;
        if (metaType == QMetaType::Double) return Kind::Float;
        if (metaType == QMetaType::Bool) return Kind::Boolean;
        return Kind::Text;
    }
    if (d.contains(QLatin1String("AUTOINC"))) return Kind::AutoInc;
    if (d.startsWith(QLatin1String("BOOL")) || d == QLatin1String("BIT")) return Kind::Boolean;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) return Kind::Date;
    if (d.startsWith(QLatin1String("BIGINT")) || d.startsWith(QLatin1String("INT64")) || d.startsWith(QLatin1String("LARGEINT")))
        return Kind::LargeInteger;
    if (d.contains(QLatin1String("INT")) || d == QLatin1String("WORD")) return Kind::Integer;
    if (d.startsWith(QLatin1String("REAL")) || d.startsWith(QLatin1String("FLOAT")) || d.startsWith(QLatin1String("DOUBLE"))
        || d.startsWith(QLatin1String("MONEY")) || d.startsWith(QLatin1String("CURRENCY")))
        return Kind::Float;
    return Kind::Text;
}

// Declared types of the dataset's stored columns by lower-case name. The
// driver reduces SMALLINT or DATETIME to text, so they are read from SQLite.
QHash<QString, QString> declaredTypes(const TDataSet& ds)
{
    QHash<QString, QString> types;
    QSqlDatabase db = ds.database();
    if (!ds.tableName().isEmpty()) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {ds.tableName()});
        while (q.next()) types.insert(q.value(0).toString().toLower(), q.value(1).toString());
        return types;
    }
    sqlite3* h = Sql::handle(db);
    if (!h) return types;
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = ds.sql().toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK || !stmt) return types;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const char* decl = sqlite3_column_decltype(stmt, i);
        types.insert(QString::fromUtf8(sqlite3_column_name(stmt, i)).toLower(), decl ? QString::fromUtf8(decl) : QString());
    }
    sqlite3_finalize(stmt);
    return types;
}

// An INTEGER PRIMARY KEY declared AUTOINCREMENT also numbers itself.
bool declaredAutoIncrement(const TDataSet& ds, const QString& column)
{
    if (ds.tableName().isEmpty()) return false;
    QSqlDatabase db = ds.database();
    const QString sql = Sql::scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                                    {ds.tableName()}).toString();
    if (!sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) return false;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, pk FROM pragma_table_info(?)"), {ds.tableName()});
    while (q.next())
        if (q.value(1).toInt() > 0 && q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The fields of an open dataset with their kinds.
QVector<Column> columnsOf(const TDataSet& ds)
{
    const QHash<QString, QString> declared = declaredTypes(ds);
    QVector<Column> cols;
    const auto& fields = ds.fields();
    for (int i = 0; i < fields.size(); ++i) {
        const TDataSet::Field& f = fields[i];
        Column c;
        c.field = i;
        c.name = f.name;
        c.label = f.label.isEmpty() ? f.name : f.label;
        c.width = f.width;
        c.visible = f.visible;
        c.calculated = f.calculated;
        c.kind = f.calculated ? Kind::Text : kindOf(declared.value(f.name.toLower()), f.type);
        if (i == 0 && c.kind == Kind::Integer && declaredAutoIncrement(ds, f.name)) c.kind = Kind::AutoInc;
        cols.push_back(c);
    }
    return cols;
}

// Columns that identify a row: the order columns the caller set, else the
// primary key.
QStringList keyColumns(const TDataSet& ds)
{
    QStringList keys;
    for (QString part : ds.orderBy().split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        part.remove(QRegularExpression(QStringLiteral("\\s+(ASC|DESC)$"), QRegularExpression::CaseInsensitiveOption));
        const int f = ds.fieldIndex(part);
        if (f >= 0) keys << ds.fields()[f].name;
    }
    if (!keys.isEmpty() || ds.tableName().isEmpty()) return keys;
    QSqlQuery q = Sql::exec(ds.database(), QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
                            {ds.tableName()});
    while (q.next()) keys << q.value(0).toString();
    return keys;
}

// One code unit of text read as UTF-16 or as UTF-8 bytes.
char16_t unit(QChar c) { return c.unicode(); }
char16_t unit(char c) { return char16_t(uchar(c)); }

void put(QString& out, char c) { out.append(QLatin1Char(c)); }
void put(QByteArray& out, char c) { out.append(c); }
void put(QString& out, const char* text, qsizetype n) { out.append(QLatin1StringView(text, n)); }
void put(QByteArray& out, const char* text, qsizetype n) { out.append(text, n); }

// Appends the digits of a whole number, as QString::number writes them.
template <class Out>
void appendNumber(Out& line, qlonglong n)
{
    char digits[24];
    int at = sizeof digits;
    unsigned long long u = n < 0 ? 0ULL - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
    do {
        digits[--at] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (n < 0) digits[--at] = '-';
    put(line, digits + at, qsizetype(sizeof digits - at));
}

// A date stored in its fixed form ("2024-06-10", "2024-06-10 13:05:00",
// a fraction after the seconds) as the files write it, straight from its
// digits: an export meets millions of them. False for any other form. The
// text is a QStringView or the UTF-8 bytes of a QByteArrayView.
template <class View, class Out>
bool fixedDateText(View s, Out& out)
{
    const qsizetype n = s.size();
    if (!(n == 10 || n == 19 || (n > 19 && unit(s[19]) == u'.'))) return false;
    if ((unit(s[4]) != u'-' && unit(s[4]) != u'/') || (unit(s[7]) != u'-' && unit(s[7]) != u'/')) return false;
    bool digits = true;
    auto number = [&s, &digits](qsizetype at, int len) {
        int value = 0;
        for (qsizetype i = at; i < at + len; ++i) {
            const char16_t c = unit(s[i]);
            if (c < u'0' || c > u'9') digits = false;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!digits || !QDate(y, m, d).isValid()) return false;
    int h = 0, mi = 0, sec = 0;
    if (n > 10) {
        if ((unit(s[10]) != u' ' && unit(s[10]) != u'T') || unit(s[13]) != u':' || unit(s[16]) != u':') return false;
        h = number(11, 2);
        mi = number(14, 2);
        sec = number(17, 2);
        if (!digits || !QTime(h, mi, sec).isValid()) return false;
    }
    out.reserve(out.size() + 19);
    out.append(s.sliced(0, 4));
    put(out, '/');
    out.append(s.sliced(5, 2));
    put(out, '/');
    out.append(s.sliced(8, 2));
    if (h != 0 || mi != 0 || sec != 0) {
        put(out, ' ');
        appendNumber(out, h);
        put(out, ':');
        out.append(s.sliced(14, 2));
        put(out, ':');
        out.append(s.sliced(17, 2));
    }
    return true;
}

// Text form of a value: shortest numbers, "yyyy/MM/dd" dates with the time
// only when it is not midnight, "True"/"False", empty for null.
QString valueText(const QVariant& v, Kind kind)
{
    if (v.isNull()) return {};
    bool ok = false;
    switch (kind) {
    case Kind::Integer:
    case Kind::LargeInteger:
    case Kind::AutoInc: {
        const qlonglong n = v.toLongLong(&ok);
        if (ok) return QString::number(n);
        break;
    }
    case Kind::Float: {
        const double d = v.toDouble(&ok);
        if (ok) return QString::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case Kind::Boolean:
        if (v.toString().isEmpty()) return {};
        return Sql::toInt(v) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Date: {
        QString fixed;
        if (v.typeId() == QMetaType::QString && fixedDateText(QStringView(v.toString()), fixed)) return fixed;
        const QDateTime dt = Sql::toDateTime(v);
        if (!dt.isValid()) break;
        QString s = dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        if (dt.time() != QTime(0, 0)) s += dt.time().toString(QStringLiteral(" H:mm:ss"));
        return s;
    }
    case Kind::Text:
        break;
    }
    return v.toString();
}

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

QVector<Column> written(const QVector<Column>& all, bool visibleOnly)
{
    QVector<Column> cols;
    for (const Column& c : all)
        if (!visibleOnly || c.visible) cols.push_back(c);
    return cols;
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

// ---- reading -------------------------------------------------------------

struct Converted {
    QVariant value;
    QString error;   // empty when the text fitted
};

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Integer:
    case Kind::LargeInteger:
    case Kind::AutoInc: return QStringLiteral("整数");
    case Kind::Float: return QStringLiteral("数値");
    case Kind::Boolean: return QStringLiteral("真偽値");
    case Kind::Date: return QStringLiteral("日付");
    case Kind::Text: break;
    }
    return QStringLiteral("文字列");
}

QVariant dateFromText(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t = m.captured(4).isEmpty() ? QTime(0, 0)
                                            : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid()) return {};
    return t == QTime(0, 0) ? Sql::dateValue(d) : Sql::dateTimeValue(QDateTime(d, t));
}

// Text of a file or a cell into the field's type. Empty text gives null in
// number, date and flag fields; a thousands separator in a number is dropped.
Converted fromText(const QString& raw, Kind kind, const QString& fieldName)
{
    if (kind == Kind::Text) return {raw, {}};
    QString text = raw.trimmed();
    if (isNumber(kind)) text.remove(u',');
    if (text.isEmpty()) return {};
    bool ok = false;
    QVariant v;
    switch (kind) {
    case Kind::Integer:
    case Kind::LargeInteger:
    case Kind::AutoInc: {
        const qlonglong n = text.toLongLong(&ok);
        if (ok) v = n;
        break;
    }
    case Kind::Float: {
        const double d = text.toDouble(&ok);
        if (ok) v = d;
        break;
    }
    case Kind::Boolean:
        if (QStringLiteral("true").startsWith(text, Qt::CaseInsensitive)) v = 1;
        else if (QStringLiteral("false").startsWith(text, Qt::CaseInsensitive)) v = 0;
        ok = v.isValid();
        break;
    case Kind::Date:
        v = dateFromText(text);
        ok = v.isValid();
        break;
    case Kind::Text:
        break;
    }
    if (ok) return {v, {}};
    return {QVariant(), QStringLiteral("'%1' は %2 の%3として読めません。").arg(raw, fieldName, kindName(kind))};
}

QString conversionMessage(const QString& error)
{
    return QStringLiteral("変換エラー") + kCrLf + error + kCrLf + QStringLiteral("処理は継続しますが、読込ファイルを確認してください。");
}

// The key of a row as bound for a look-up: converted to the key column's
// type where it can be, so that the column's index serves.
QVariant keyValue(const QString& text, const Column* col)
{
    if (!col) return text;
    const Converted c = fromText(text, col->kind, col->name);
    return c.error.isEmpty() && !c.value.isNull() ? c.value : QVariant(text);
}

const Column* columnNamed(const QVector<Column>& cols, const QString& name)
{
    for (const Column& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QSqlQuery prepared(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    return q;
}

// Finds the rowid of the row whose key columns hold the given values,
// within the table's filter.
class KeyFinder {
public:
    KeyFinder(const TDataSet& ds, const QVector<Column>& cols, const QStringList& keys)
        : m_filterValues(ds.filterValues())
    {
        QStringList terms;
        for (const QString& k : keys) {
            terms << Sql::quoteIdentifier(k) + QStringLiteral("=?");
            m_keyCols << columnNamed(cols, k);
        }
        if (!ds.filter().isEmpty()) terms << u'(' + ds.filter() + u')';
        m_query = std::make_unique<Sql::Statement>(
            ds.database(), QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1")
                               .arg(Sql::quoteIdentifier(ds.tableName()), terms.join(QStringLiteral(" AND "))));
    }

    // -1 when no row has the key.
    qint64 find(const QStringList& keyTexts)
    {
        int i = 0;
        for (; i < m_keyCols.size(); ++i) m_query->bind(i, keyValue(keyTexts.value(i), m_keyCols[i]));
        for (const QVariant& v : m_filterValues) m_query->bind(i++, v);
        const qint64 rowid = m_query->step() ? m_query->int64(0) : -1;
        m_query->reset();
        return rowid;
    }

private:
    QVector<const Column*> m_keyCols;
    QVariantList m_filterValues;
    std::unique_ptr<Sql::Statement> m_query;
};

// Whether a column of this declared type keeps values as they come (SQLite's
// rules of affinity: no INT, CHAR, CLOB, TEXT, REAL, FLOA or DOUB; BLOB or
// nothing).
bool withoutAffinity(const QString& declared)
{
    const QString d = declared.toUpper();
    for (const char* word : {"INT", "CHAR", "CLOB", "TEXT"})
        if (d.contains(QLatin1String(word))) return false;
    return d.contains(QLatin1String("BLOB")) || d.trimmed().isEmpty();
}

// Whether the table has triggers, whose work an update left out would miss.
bool hasTriggers(QSqlDatabase db, const QString& table)
{
    return Sql::scalar(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM sqlite_master WHERE type='trigger' AND tbl_name=? "
                                          "COLLATE NOCASE) + (SELECT COUNT(*) FROM sqlite_temp_master WHERE type='trigger' "
                                          "AND tbl_name=? COLLATE NOCASE)"),
                       {table, table})
               .toLongLong() > 0;
}

// Prepared INSERT and UPDATE over a fixed list of columns.
class RowWriter {
public:
    // skipSame: an update that would store what the row holds writes
    // nothing (SQLite rewrites the row and its index entries even then); a
    // column compares as the column would store the value.
    RowWriter(QSqlDatabase db, const QString& table, const QStringList& columns, bool skipSame = false) : m_db(db)
    {
        const QString t = Sql::quoteIdentifier(table);
        QStringList quotedCols, marks, sets, differs;
        for (int i = 0; i < columns.size(); ++i) {
            const QString c = Sql::quoteIdentifier(columns[i]);
            quotedCols << c;
            marks << QStringLiteral("?");
            sets << c + QStringLiteral("=?%1").arg(i + 1);
            QString differ = QStringLiteral("%1 IS NOT ?%2 COLLATE BINARY").arg(c).arg(i + 1);
            // A column without affinity stores a value as it comes: 5 and 5.0 compare equal there
            // but are stored apart.
            if (skipSame && withoutAffinity(Sql::declaredType(db, table, columns[i])))
                differ += QStringLiteral(" OR typeof(%1) <> typeof(?%2)").arg(c).arg(i + 1);
            differs << differ;
        }
        m_insert = std::make_unique<Sql::Statement>(
            db, columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(t, quotedCols.join(u','), marks.join(u',')));
        QString where = QStringLiteral("rowid=?%1").arg(columns.size() + 1);
        if (skipSame && !hasTriggers(db, table)) where += QStringLiteral(" AND (%1)").arg(differs.join(QStringLiteral(" OR ")));
        if (!columns.isEmpty())
            m_update = std::make_unique<Sql::Statement>(db, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(t, sets.join(u','), where));
        m_count = int(columns.size());
    }

    // Both return the database's message when the row alone was refused (a
    // key it repeats, a value its column cannot hold), empty when it was
    // stored; any other failure is thrown (Sql::storeRow).
    QString insert(const QVariantList& values) { return run(*m_insert, values, -1); }
    QString update(qint64 rowid, const QVariantList& values)
    {
        return m_count == 0 ? QString() : run(*m_update, values, rowid);
    }

    // The same with the values bound by the caller straight into the
    // statement for the row (rowid -1: a new row); nullptr when an update
    // has no column to set.
    Sql::Statement* statementFor(qint64 rowid) { return rowid < 0 ? m_insert.get() : m_update.get(); }
    QString runBound(qint64 rowid)
    {
        Sql::Statement* q = statementFor(rowid);
        if (!q) return {};
        if (rowid >= 0) q->bindInt64(m_count, rowid);
        return execute(*q);
    }

private:
    QString run(Sql::Statement& q, const QVariantList& values, qint64 rowid)
    {
        for (int i = 0; i < m_count; ++i) q.bind(i, values.value(i));
        if (rowid >= 0) q.bind(m_count, rowid);
        return execute(q);
    }

    QString execute(Sql::Statement& q)
    {
        QString refused;
        const bool stored = Sql::storeRow(m_db, [&] {
            try {
                q.step();
            } catch (const Sql::Error& e) {
                refused = e.message();
                throw;
            }
        });
        q.reset();
        return stored ? QString() : refused;
    }

    QSqlDatabase m_db;
    std::unique_ptr<Sql::Statement> m_insert, m_update;
    int m_count = 0;
};

QVector<Column> tableColumns(TDataSet& ds)
{
    if (ds.tableName().isEmpty()) throw Sql::Error(QStringLiteral("表ではないデータには書き込めません。"));
    ds.Close();
    ds.Open();
    const QVector<Column> cols = columnsOf(ds);
    ds.Close();
    return cols;
}

QString badLineMessage()
{
    return QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。");
}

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
        QList<QStringView> views;
        if (!reader.next(views) || views.isEmpty()) return -1;
        const int valueCount = int(views.size());
        QString lastGoodId = views.front().toString();
        prepare(valueCount);
        bool badShown = false;
        QString ids;
        RunProgress progress(QStringLiteral("CSVファイルを読み込んでいます。"));
        QStringList left;   // lines left out, with the reason
        int stored = 0;
        for (int line = 1; reader.next(views); ++line) {
            progress.step();
            // A quoted value without its closing quote has taken the rest of
            // its line: the line is as bad as one with a value too many.
            if (views.size() != valueCount || reader.unclosed()) {
                if (!badShown) Dialogs::showMessage(badLineMessage());
                badShown = true;
                ids += lastGoodId + QStringLiteral("   ");
                continue;
            }
            QStringList values;
            values.reserve(views.size());
            for (QStringView v : std::as_const(views)) values << v.toString();
            lastGoodId = values.value(0);
            QString refused = Text::unreadable(values.join(u',')) ? QStringLiteral("読み取れない文字があります") : QString();
            if (refused.isEmpty() && m_options.prepareLine) m_options.prepareLine(values);
            if (refused.isEmpty() && m_options.refuseLine) refused = m_options.refuseLine(values);
            if (!refused.isEmpty()) {
                left << QStringLiteral("%1行目：%2").arg(line + 1).arg(refused);
                continue;
            }
            if (store(values, line + 1)) ++stored;
        }
        if (badShown) Dialogs::showMessage(QStringLiteral("問題が考えられるところのID番号：\n\r") + ids);
        if (!left.isEmpty())
            Dialogs::showMessage(QStringLiteral("次の行は読み込みませんでした。\r\n") + left.join(QStringLiteral("\r\n")));
        return stored;
    }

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
                Dialogs::information(conversionMessage(v.error));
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

// ---- merging -------------------------------------------------------------

// Walks the rows of a source dataset: a table through its own forward-only
// query (a large source is not held in memory), a query through the dataset.
class SourceRows {
public:
    explicit SourceRows(TDataSet& ds) : m_ds(ds)
    {
        if (ds.tableName().isEmpty()) {
            ds.First();
            return;
        }
        QString sql = QStringLiteral("SELECT * FROM ") + Sql::quoteIdentifier(ds.tableName());
        if (!ds.filter().isEmpty()) sql += QStringLiteral(" WHERE ") + ds.filter();
        if (!ds.orderBy().isEmpty()) sql += QStringLiteral(" ORDER BY ") + ds.orderBy();
        m_query = prepared(ds.database(), sql);
        for (int i = 0; i < ds.filterValues().size(); ++i) m_query.bindValue(i, ds.filterValues()[i]);
        if (!m_query.exec()) throw Sql::Error(m_query.lastError().text());
        m_table = true;
    }

    bool next()
    {
        if (m_table) return m_query.next();
        if (m_started) m_ds.Next();
        m_started = true;
        return !m_ds.Eof();
    }

    int indexOf(const QString& name) const
    {
        return m_table ? m_query.record().indexOf(name) : m_ds.fieldIndex(name);
    }
    QVariant value(int index) const { return m_table ? m_query.value(index) : m_ds.value(index); }

private:
    TDataSet& m_ds;
    QSqlQuery m_query;
    bool m_table = false;
    bool m_started = false;
};

// The target's key when it is the table's INTEGER PRIMARY KEY, "" otherwise.
QString rowidKey(const TDataSet& target, const QString& key)
{
    QSqlQuery q = Sql::exec(target.database(), QStringLiteral("SELECT name, type FROM pragma_table_info(?) WHERE pk > 0"),
                            {target.tableName()});
    QString name;
    int keys = 0;
    while (q.next()) {
        ++keys;
        if (q.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) name = q.value(0).toString();
    }
    return keys == 1 && name.compare(key, Qt::CaseInsensitive) == 0 ? name : QString();
}

// Whether a statement of another dataset is still reading on the connection.
bool readingElsewhere(QSqlDatabase db)
{
    sqlite3* h = Sql::handle(db);
    for (sqlite3_stmt* st = h ? sqlite3_next_stmt(h, nullptr) : nullptr; st; st = sqlite3_next_stmt(h, st))
        if (sqlite3_stmt_busy(st)) return true;
    return false;
}

// Two whole tables keyed by the target's INTEGER PRIMARY KEY, in files of
// their own: the source file is attached to the target's connection and the
// rows go across in two statements. A row the target refuses is left out,
// as in the row by row merge. False when the tables do not allow it.
bool mergeAttached(TDataSet& source, TDataSet& target, const QStringList& names, const QString& key, bool overwrite)
{
    if (source.tableName().isEmpty() || !source.filter().isEmpty() || !target.filter().isEmpty()) return false;
    const QString sourceFile = source.database().databaseName();
    QSqlDatabase db = target.database();
    if (sourceFile.isEmpty() || sourceFile == QLatin1String(":memory:") || sourceFile == db.databaseName()) return false;
    if (rowidKey(target, key).isEmpty() || !names.contains(key, Qt::CaseInsensitive)) return false;
    // Such a statement keeps the attached file's read lock past the commit,
    // and the file could not be detached again.
    if (readingElsewhere(db)) return false;
    const QString t = Sql::quoteIdentifier(target.tableName());
    const QString src = QStringLiteral("quira_merge.") + Sql::quoteIdentifier(source.tableName());
    QStringList cols, sets;
    for (const QString& n : names) {
        cols << Sql::quoteIdentifier(n);
        sets << Sql::quoteIdentifier(n) + QStringLiteral("=s.") + Sql::quoteIdentifier(n);
    }
    const QString k = Sql::quoteIdentifier(key);
    // The source's own cursor would keep its file's read lock, and the
    // commit over the attached file would wait for it.
    source.Close();
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS quira_merge"), {sourceFile});
    try {
        Sql::Transaction tx(db);
        if (overwrite)
            Sql::exec(db, QStringLiteral("UPDATE OR IGNORE main.%1 AS t SET %2 FROM %3 AS s WHERE t.%4=s.%4")
                              .arg(t, sets.join(u','), src, k));
        Sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 FROM %3 ORDER BY %4")
                          .arg(t, cols.join(u','), src, k));
        tx.commit();
    } catch (const std::exception&) {
        Sql::exec(db, QStringLiteral("DETACH DATABASE quira_merge"));
        throw;
    }
    Sql::exec(db, QStringLiteral("DETACH DATABASE quira_merge"));
    return true;
}

bool merge(TDataSet& source, TDataSet& target, bool overwrite)
{
    try {
        source.Close();
        source.Open();
        const QVector<Column> srcCols = columnsOf(source);
        const QVector<Column> tgtCols = tableColumns(target);
        QStringList names;
        for (const Column& c : tgtCols)
            if (!c.calculated && columnNamed(srcCols, c.name) && !columnNamed(srcCols, c.name)->calculated) names << c.name;
        const QStringList keys = keyColumns(target).mid(0, 1);
        if (srcCols.isEmpty() || keys.isEmpty()) throw Sql::Error(QStringLiteral("キー列がありません。"));
        // The key comes from the source column named like the target's key
        // (the first column when the source has none of that name).
        const Column* named = columnNamed(srcCols, keys.front());
        const Column srcKey = named ? *named : srcCols.front();
        if (named && mergeAttached(source, target, names, keys.front(), overwrite)) {
            source.Close();
            return true;
        }

        QSqlDatabase db = target.database();
        Sql::Transaction tx(db);
        {
            KeyFinder finder(target, tgtCols, keys);
            RowWriter writer(db, target.tableName(), names);
            SourceRows rows(source);
            QVector<int> from;
            for (const QString& n : names) from << rows.indexOf(columnNamed(srcCols, n)->name);
            const int keyIndex = rows.indexOf(srcKey.name);
            while (rows.next()) {
                QVariantList values;
                for (int i : from) values << rows.value(i);
                const qint64 rowid = finder.find({valueText(rows.value(keyIndex), srcKey.kind)});
                // A row the target refuses is left out; the merge goes on.
                if (rowid < 0) writer.insert(values);
                else if (overwrite) writer.update(rowid, values);
            }
        }
        tx.commit();
        source.Close();
        return true;
    } catch (const std::exception&) {
        source.Close();
        target.Close();
        return false;
    }
}

bool startFailed()
{
    Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    return false;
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
    }
    if (mode == 0 && stored <= 0)
        Dialogs::showMessage(stored < 0 ? QStringLiteral("見出し行がありませんので、読み込みを中止しました。\r\nデータは変更していません。")
                                        : QStringLiteral("読み込める行がありませんでしたので、読み込みを中止しました。\r\nデータは変更していません。"));
    return qMax(stored, 0);
}

bool MergeNewRows(TDataSet& source, TDataSet& target) { return merge(source, target, false); }

bool MergeRows(TDataSet& source, TDataSet& target) { return merge(source, target, true); }

// A cell of the sheet bound as fromText converts its text, straight from
// its UTF-8 where the text is of the plain forms a sheet of the program's
// own holds, through fromText otherwise. False when it does not fit.
class CellBinder {
public:
    static bool bind(Sql::Statement& st, int index, QByteArrayView utf8, const Column& col)
    {
        if (col.kind == Kind::Text) {
            st.bindUtf8(index, utf8);
            return true;
        }
        const QByteArrayView text = trimmedAscii(utf8);
        if (text.isEmpty() && isAscii(utf8)) {
            st.bindNull(index);
            return true;
        }
        if (isAscii(text) && !text.contains(',') && bindPlain(st, index, text, col.kind)) return true;
        const Converted v = fromText(QString::fromUtf8(utf8), col.kind, col.name);
        if (!v.error.isEmpty()) {
            st.bindNull(index);
            return false;
        }
        st.bind(index, v.value);
        return true;
    }

private:
    static bool isAscii(QByteArrayView s)
    {
        for (char c : s)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
        return true;
    }
    // Without the white space QString::trimmed takes away, as far as it is ASCII.
    static QByteArrayView trimmedAscii(QByteArrayView s)
    {
        auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (!s.isEmpty() && space(s.front())) s = s.sliced(1);
        while (!s.isEmpty() && space(s.back())) s.chop(1);
        return s;
    }
    static bool allDigits(QByteArrayView s)
    {
        if (s.isEmpty()) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    }
    // True when bound; false leaves the text to fromText.
    static bool bindPlain(Sql::Statement& st, int index, QByteArrayView text, Kind kind)
    {
        switch (kind) {
        case Kind::Integer:
        case Kind::LargeInteger:
        case Kind::AutoInc: {
            const bool minus = text.front() == '-';
            const QByteArrayView digits = minus ? text.sliced(1) : text;
            if (!allDigits(digits) || digits.size() > 18) return false;
            qint64 v = 0;
            for (char c : digits) v = v * 10 + (c - '0');
            st.bindInt64(index, minus ? -v : v);
            return true;
        }
        case Kind::Float: {
            // Digits with at most one point inside: read exactly as QString::toDouble reads them.
            const QByteArrayView body = text.front() == '-' ? text.sliced(1) : text;
            const qsizetype point = body.indexOf('.');
            if (body.size() > 24 || !allDigits(point < 0 ? body : body.first(point))
                || (point >= 0 && !allDigits(body.sliced(point + 1))))
                return false;
            double v = 0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            if (ec != std::errc() || end != text.data() + text.size()) return false;
            st.bindDouble(index, v);
            return true;
        }
        case Kind::Boolean:
            if (prefixOf(text, "true")) st.bindInt64(index, 1);
            else if (prefixOf(text, "false")) st.bindInt64(index, 0);
            else return false;
            return true;
        case Kind::Date: {
            // yyyy/M/d or yyyy-M-d, without a time.
            const qsizetype first = text.indexOf(text.size() > 4 ? text[4] : '/');
            if (text.size() < 8 || first != 4 || (text[4] != '/' && text[4] != '-')) return false;
            const qsizetype second = text.indexOf(text[4], 5);
            if (second < 6 || second > 7 || text.size() - second - 1 < 1 || text.size() - second - 1 > 2) return false;
            const QByteArrayView y = text.first(4), m = text.sliced(5, second - 5), d = text.sliced(second + 1);
            if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return false;
            const QDate date(y.toInt(), m.toInt(), d.toInt());
            if (!date.isValid() || date.year() < 1000) return false;
            st.bind(index, Sql::dateValue(date));
            return true;
        }
        case Kind::Text:
            break;
        }
        return false;
    }
    // Whether text, not empty, begins word case-insensitively.
    static bool prefixOf(QByteArrayView text, const char* word)
    {
        const qsizetype n = qsizetype(std::strlen(word));
        if (text.size() > n) return false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        return true;
    }
};

bool ExcelToTable(const QString& fileName, TDataSet& table)
{
    auto app = Spreadsheet::Application::create();
    if (!app) return startFailed();
    QString error;
    auto unreadable = [&] {
        app->quit();
        return Sql::Error(QStringLiteral("ファイル %1 を読めません。\r\n%2").arg(fileName, error));
    };
    // Whether the file can be read at all, before the table is touched.
    int firstRow = 0;
    if (!Spreadsheet::readFirstSheetRows(fileName, [&](int r, const QStringList&) { firstRow = r; return false; }, error))
        throw unreadable();
    const QVector<Column> cols = tableColumns(table);
    QVector<Column> fill;
    QStringList names;
    for (const Column& c : cols)
        if (c.visible && !c.calculated) {
            fill << c;
            names << c.name;
        }
    const QStringList keys = keyColumns(table).mid(0, 1);
    if (keys.isEmpty()) throw Sql::Error(QStringLiteral("%1 にキー列がありません。").arg(table.tableName()));

    QSqlDatabase db = table.database();
    Sql::LargeWriteCache cache(db);   // every row of a large table rewritten without spilling pages mid-way
    Sql::Transaction tx(db);
    {
        KeyFinder finder(table, cols, keys);
        RowWriter writer(db, table.tableName(), names, true);
        auto store = [&](const std::function<QString(int column)>& cell) {
            const QString key = cell(1);
            if (key.isEmpty()) return;
            QVariantList values;
            bool ok = true;
            for (int i = 0; i < fill.size(); ++i) {
                const Converted v = fromText(cell(i + 1), fill[i].kind, fill[i].name);
                ok = ok && v.error.isEmpty();
                values << v.value;
            }
            if (ok) {
                const qint64 rowid = finder.find({key});
                ok = (rowid < 0 ? writer.insert(values) : writer.update(rowid, values)).isEmpty();
            }
            // Column 1 is what the row's first field was given.
            if (!ok) Dialogs::showMessage(key);
        };
        RunProgress progress(QStringLiteral("Excelファイルを読み込んでいます。"));
        if (firstRow <= 1) {
            // The usual sheet, its labels in row 1: the rows are stored as
            // they are read, the sheet is never held whole.
            // Each cell is bound straight from the sheet's bytes. A failure
            // of the database stops the reading and is thrown after it.
            std::exception_ptr failed;
            const bool read = Spreadsheet::readFirstSheetCells(fileName, [&](int r, const Spreadsheet::SheetCells& cells) {
                progress.step();
                if (r < 2 || cells.utf8(0).isEmpty()) return true;
                const QString key = cells.text(0);
                try {
                    const qint64 rowid = finder.find({key});
                    Sql::Statement* st = writer.statementFor(rowid);
                    bool ok = true;
                    if (st) {
                        for (int i = 0; i < fill.size(); ++i) ok = CellBinder::bind(*st, i, cells.utf8(i), fill[i]) && ok;
                        ok = ok ? writer.runBound(rowid).isEmpty() : (st->reset(), false);
                    }
                    if (!ok) Dialogs::showMessage(key);
                    return true;
                } catch (...) {
                    failed = std::current_exception();
                    return false;
                }
            }, error);
            if (failed) {
                app->quit();
                std::rethrow_exception(failed);
            }
            if (!read) throw unreadable();
        } else {
            // A sheet starting lower down counts its rows as the used range does.
            Spreadsheet::Workbook* book = app->openWorkbook(fileName, &error);
            Spreadsheet::Worksheet* sheet = book ? book->worksheet(1) : nullptr;
            if (!sheet) throw unreadable();
            const int rowCount = sheet->usedRowCount();
            for (int r = 2; r <= rowCount; ++r) store([sheet, r](int column) { return sheet->value(r, column); });
        }
    }
    tx.commit();
    app->quit();
    return true;
}

bool TableToExcel(TDataSet& table, const QString& fileName)
{
    if (!table.Active()) table.Open();
    if (table.IsEmpty()) {
        Dialogs::showMessage(QStringLiteral("出力対象レコードがありません。"));
        return false;
    }
    auto app = Spreadsheet::Application::create();
    if (!app) return startFailed();
    // The rows go straight into the file as the table's statement reads them.
    Spreadsheet::SheetWriter sheet(fileName);
    if (!sheet.isOpen()) throw Sql::Error(QStringLiteral("ファイル %1 に書き込めません。").arg(fileName));
    const QVector<Column> cols = written(columnsOf(table), true);
    for (int i = 0; i < cols.size(); ++i)
        if (cols[i].width > 0) sheet.setColumnWidth(i + 1, cols[i].width);
    for (int i = 0; i < cols.size(); ++i) sheet.setText(1, i + 1, cols[i].label);
    int row = 2;
    RunProgress progress(QStringLiteral("Excelファイルに出力しています。"));
    table.forEachRow([&] {
        bool ok = true;
        for (int i = 0; i < cols.size(); ++i)
            ok = sheet.setText(row, i + 1, valueText(table.value(cols[i].field), cols[i].kind)) && ok;
        if (!ok && !sheet.isOpen()) return false;   // the file failed: finish() says so
        if (!ok) Dialogs::showMessage(table.displayText(0));
        ++row;
        progress.step();
        return true;
    });
    if (!sheet.finish()) throw Sql::Error(QStringLiteral("ファイル %1 に書き込めません。").arg(fileName));
    table.First();
    if (!app->showFile(fileName)) Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    return true;
}

} // namespace MySQLite

namespace MySQLite {

QString valueFromText(const QString& text, const QString& declaredType, const QString& fieldName, QVariant& value)
{
    const Converted c = fromText(text, kindOf(declaredType, QMetaType::UnknownType), fieldName);
    value = c.value;
    return c.error;
}

} // namespace MySQLite
