// Value kinds of a dataset's columns, the columns themselves, and values
// to and from the text the files and sheets hold.
#include "data/MySQLite.h"
#include "data/TableValues.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <sqlite3.h>

namespace MySQLite {
namespace detail {
namespace {

// Maps a declared column type to a Kind, testing rules in order so the first match wins. For
// example, "BIGINT" reaches LargeInteger before the INT test would make it Integer, "TIMESTAMP"
// lands on Date, "SMALLINT" on Integer, and anything unmatched on Text.
Kind kindOf(const QString& declared, int metaType)
{
    const QString d = declared.trimmed().toUpper();
    // Only an empty declared type falls back on the driver's metatype. A declared but unknown type
    // never does.
    if (d.isEmpty()) {
        // An expression column: judge by what the driver saw.
        if (metaType == QMetaType::Int || metaType == QMetaType::LongLong || metaType == QMetaType::UInt)
            return Kind::Integer;
        if (metaType == QMetaType::Double) return Kind::Float;
        if (metaType == QMetaType::Bool) return Kind::Boolean;
        return Kind::Text;
    }
    // Tested first, so "INTEGER AUTOINCREMENT" gives AutoInc rather than Integer.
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
    // Keys are lower-cased to match the lookup by lower-cased field name in columnsOf.
    if (!ds.tableName().isEmpty()) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {ds.tableName()});
        while (q.next()) types.insert(q.value(0).toString().toLower(), q.value(1).toString());
        return types;
    }
    // For a query, the SQL is prepared but never stepped, just to read each result column's
    // declared type. An expression column has no declared type and is stored as empty, so kindOf
    // judges it by metatype. If the handle or the prepare fails, the map is empty and every column
    // is judged that way.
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
    // Only a table can number itself. A query dataset never gets AutoInc.
    if (ds.tableName().isEmpty()) return false;
    QSqlDatabase db = ds.database();
    const QString sql = Sql::scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                                    {ds.tableName()}).toString();
    // Two tests are combined: the CREATE text mentions AUTOINCREMENT anywhere, and the named
    // column is part of the primary key (pk > 0).
    if (!sql.contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive)) return false;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, pk FROM pragma_table_info(?)"), {ds.tableName()});
    while (q.next())
        if (q.value(1).toInt() > 0 && q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The kind's name, as shown inside fromText's error message. The three whole-number kinds share
// one name.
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

// Accepts "yyyy/m/d" or "yyyy-m-d", optionally followed by "h:mm[:ss]" after a space or "T".
// Returns a null QVariant when the text fails the pattern or names an impossible date such as
// 2024/2/30.
QVariant dateFromText(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Missing seconds capture as empty text, and toInt gives 0 for them. "2024/6/1 9:05" becomes
    // 9:05:00.
    const QTime t = m.captured(4).isEmpty() ? QTime(0, 0)
                                            : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid()) return {};
    // A midnight time, given or implied, is stored as a plain date. "2024-06-01 00:00" is stored
    // exactly like "2024-06-01".
    return t == QTime(0, 0) ? Sql::dateValue(d) : Sql::dateTimeValue(QDateTime(d, t));
}

} // namespace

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
        // Calculated fields are always Text, whatever the driver reports for them.
        c.kind = f.calculated ? Kind::Text : kindOf(declared.value(f.name.toLower()), f.type);
        // Only the first field can become AutoInc, and only when it already reads as Integer.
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
    // Splits on commas or semicolons, trims each part, drops a trailing ASC or DESC, and keeps
    // only names the dataset knows, spelled as its field spells them. For example, "tourokubi
    // DESC; BOOK_ID" gives tourokubi and BOOK_ID.
    for (QString part : ds.orderBy().split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        part.remove(QRegularExpression(QStringLiteral("\\s+(ASC|DESC)$"), QRegularExpression::CaseInsensitiveOption));
        const int f = ds.fieldIndex(part);
        if (f >= 0) keys << ds.fields()[f].name;
    }
    // The primary key is consulted only when no order column matched and the dataset is a table.
    // Its columns come in key order.
    if (!keys.isEmpty() || ds.tableName().isEmpty()) return keys;
    QSqlQuery q = Sql::exec(ds.database(), QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"),
                            {ds.tableName()});
    while (q.next()) keys << q.value(0).toString();
    return keys;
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
        // An empty-text value reads as null. Anything else is "True" when Sql::toInt gives
        // nonzero.
        if (v.toString().isEmpty()) return {};
        return Sql::toInt(v) != 0 ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Date: {
        QString fixed;
        // A stored date string takes the fast digit path. Other values go through QDateTime, whose
        // " H:mm:ss" hour has no leading zero, as fixedDateText writes it. For example, 09:05 is
        // written as " 9:05:00".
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
    // Text values, and any value whose number or date conversion failed, are written as Qt's own
    // string form.
    return v.toString();
}

// Text of a file or a cell into the field's type. Empty text gives null in
// number, date and flag fields; a thousands separator in a number is dropped.
Converted fromText(const QString& raw, Kind kind, const QString& fieldName)
{
    // Text is returned untrimmed and never fails.
    if (kind == Kind::Text) return {raw, {}};
    QString text = raw.trimmed();
    // Commas are dropped before the emptiness test. So "1,234" gives 1234, and "," alone gives
    // null.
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
        // Any case-insensitive prefix counts. "t" or "TR" give 1, "f" gives 0, and "yes" fails.
        // Empty text never reaches here.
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
    // The message quotes the untrimmed raw text, the field name and the kind's name.
    return {QVariant(), QStringLiteral("'%1' は %2 の%3として読めません。").arg(raw, fieldName, kindName(kind))};
}

// Returns the first case-insensitive match as a pointer into cols. The pointer is valid only while
// that vector is unchanged.
const Column* columnNamed(const QVector<Column>& cols, const QString& name)
{
    for (const Column& c : cols)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QVector<Column> written(const QVector<Column>& all, bool visibleOnly)
{
    QVector<Column> cols;
    for (const Column& c : all)
        if (!visibleOnly || c.visible) cols.push_back(c);
    return cols;
}

// Closing and reopening reads fresh fields for the table. The dataset is left closed afterwards,
// whether or not it was open before.
QVector<Column> tableColumns(TDataSet& ds)
{
    if (ds.tableName().isEmpty()) throw Sql::Error(QStringLiteral("表ではないデータには書き込めません。"));
    ds.Close();
    ds.Open();
    const QVector<Column> cols = columnsOf(ds);
    ds.Close();
    return cols;
}

} // namespace detail

using namespace detail;

// With an unknown metatype, an empty declared type gives Text. The value is always assigned, and
// is null when conversion fails. The returned text is empty on success.
QString valueFromText(const QString& text, const QString& declaredType, const QString& fieldName, QVariant& value)
{
    const Converted c = fromText(text, kindOf(declaredType, QMetaType::UnknownType), fieldName);
    value = c.value;
    return c.error;
}

} // namespace MySQLite
