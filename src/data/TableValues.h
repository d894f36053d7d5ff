#pragma once
// Internal to the MySQLite units (CSV writing and reading, merging, sheets):
// a dataset's columns with the kinds their values are written and read as,
// values to and from text (TableValues.cpp), and finding and writing rows
// by key (TableRows.cpp). Callers use data/MySQLite.h.
#include "platform/DataSet.h"
#include "platform/SqlStatement.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVector>
#include <memory>

namespace MySQLite::detail {

inline const QString kCrLf = QStringLiteral("\r\n");

// How a field's value is written and read. Integers, floats and
// auto-increment keys are written bare; everything else between quotes.
enum class Kind { Integer, LargeInteger, Float, AutoInc, Boolean, Date, Text };

inline bool isBare(Kind k) { return k == Kind::Integer || k == Kind::Float || k == Kind::AutoInc; }
inline bool isNumber(Kind k) { return isBare(k) || k == Kind::LargeInteger; }

struct Column {
    int field = 0;
    QString name;
    QString label;
    int width = 0;
    bool visible = true;
    bool calculated = false;
    Kind kind = Kind::Text;
};

// The fields of an open dataset with their kinds.
QVector<Column> columnsOf(const TDataSet& ds);
// The columns of a table to write into, read by opening it once; throws
// when the dataset is no table.
QVector<Column> tableColumns(TDataSet& ds);
// Columns that identify a row: the order columns the caller set, else the
// primary key.
QStringList keyColumns(const TDataSet& ds);
const Column* columnNamed(const QVector<Column>& cols, const QString& name);
// The columns written: all, or the visible ones.
QVector<Column> written(const QVector<Column>& all, bool visibleOnly);

// Text form of a value: shortest numbers, "yyyy/MM/dd" dates with the time
// only when it is not midnight, "True"/"False", empty for null.
QString valueText(const QVariant& v, Kind kind);

struct Converted {
    QVariant value;
    QString error;   // empty when the text fitted
};

// Text of a file or a cell into the field's type. Empty text gives null in
// number, date and flag fields; a thousands separator in a number is dropped.
Converted fromText(const QString& raw, Kind kind, const QString& fieldName);

// ---- the written form of whole numbers and dates, for valueText and the writers

// One code unit of text read as UTF-16 or as UTF-8 bytes.
inline char16_t unit(QChar c) { return c.unicode(); }
inline char16_t unit(char c) { return char16_t(uchar(c)); }

inline void put(QString& out, char c) { out.append(QLatin1Char(c)); }
inline void put(QByteArray& out, char c) { out.append(c); }
inline void put(QString& out, const char* text, qsizetype n) { out.append(QLatin1StringView(text, n)); }
inline void put(QByteArray& out, const char* text, qsizetype n) { out.append(text, n); }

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

// ---- rows by key (TableRows.cpp)

// Finds the rowid of the row whose key columns hold the given values,
// within the table's filter.
class KeyFinder {
public:
    KeyFinder(const TDataSet& ds, const QVector<Column>& cols, const QStringList& keys);

    // -1 when no row has the key.
    qint64 find(const QStringList& keyTexts);

private:
    QVector<const Column*> m_keyCols;
    QVariantList m_filterValues;
    std::unique_ptr<Sql::Statement> m_query;
};

// Prepared INSERT and UPDATE over a fixed list of columns.
class RowWriter {
public:
    // skipSame: an update that would store what the row holds writes
    // nothing (SQLite rewrites the row and its index entries even then); a
    // column compares as the column would store the value.
    RowWriter(QSqlDatabase db, const QString& table, const QStringList& columns, bool skipSame = false);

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
    QString runBound(qint64 rowid);

private:
    QString run(Sql::Statement& q, const QVariantList& values, qint64 rowid);
    QString execute(Sql::Statement& q);

    QSqlDatabase m_db;
    std::unique_ptr<Sql::Statement> m_insert, m_update;
    int m_count = 0;
};

} // namespace MySQLite::detail
