/*
 * Turns a value typed or read into the form its column stores, choosing a converter by the Kind
 * derived from the column's declared SQLite type. Each converter rewrites the QVariant in place
 * and returns false rather than throwing. check wraps normalise: on failure it restores the typed
 * value and throws Refused, whose message names the caption and the kind expected.
 */
#include "platform/ColumnCheck.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>

namespace ColumnCheck {
namespace {

// Full-width digits typed with the input method read as digits.
QString halfWidthDigits(QString text)
{
    // Shifts U+FF10..U+FF19 down to '0'..'9', so "１２" becomes "12". Other characters stay, and the
    // result is trimmed.
    for (QChar& c : text)
        if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) c = QChar(u'0' + (c.unicode() - 0xFF10));
    return text.trimmed();
}

bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

// Integer types widen to qlonglong and a bool becomes 1 or 0. A double passes only when finite,
// whole and at most 9e15 in magnitude: 3.0 gives 3, 3.5 fails. Text must be 1 to 18 digits after
// widening the digits, so a sign, an inner space or a 19th digit fails.
bool wholeNumber(QVariant& value)
{
    bool ok = false;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        value = value.toLongLong();
        return true;
    case QMetaType::Bool:
        value = value.toBool() ? 1 : 0;
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9e15) return false;
        value = qlonglong(d);
        return true;
    }
    default: break;
    }
    if (!isText(value)) return false;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString text = halfWidthDigits(value.toString());
    if (!digits.match(text).hasMatch()) return false;
    value = text.toLongLong(&ok);
    return ok;
}

bool number(QVariant& value)
{
    bool ok = false;
    double d = 0;
    if (isText(value)) {
        // The look-ups give prices with group separators ("1,650").
        QString text = halfWidthDigits(value.toString());
        text.remove(u',').remove(u'，');
        text.replace(u'．', u'.');
        static const QRegularExpression plain(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
        if (!plain.match(text).hasMatch()) return false;
        d = text.toDouble(&ok);
    } else {
        d = value.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d)) return false;
    value = d;
    return true;
}

bool date(QVariant& value)
{
    if (value.typeId() == QMetaType::QDate) {
        if (!value.toDate().isValid()) return false;
        value = Sql::dateValue(value.toDate());
        return true;
    }
    if (value.typeId() == QMetaType::QDateTime) {
        if (!value.toDateTime().isValid()) return false;
        value = Sql::dateTimeValue(value.toDateTime());
        return true;
    }
    if (!isText(value)) return false;
    // The form the windows show ("2020/04/01") and the stored one ("2020-04-01"),
    // a stored time of day allowed.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.\\d{1,3})?)?)?$"));
    const QRegularExpressionMatch m = re.match(halfWidthDigits(value.toString()));
    if (!m.hasMatch()) return false;
    // "2020/13/45" matches the pattern, but QDate is invalid for out-of-range parts, so the check
    // below refuses it. Missing seconds read as 0.
    const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    const QTime t = m.captured(5).isEmpty() ? QTime(0, 0)
                                            : QTime(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
    if (!d.isValid() || !t.isValid()) return false;
    value = m.captured(5).isEmpty() ? Sql::dateValue(d) : Sql::dateTimeValue(QDateTime(d, t));
    return true;
}

// Text accepts true or false in any case, 0, 1 or -1, with -1 read as 1; "yes" is refused. Numbers
// go through wholeNumber, so 2.0 becomes 1 and 2.5 is refused.
bool flag(QVariant& value)
{
    if (isText(value)) {
        const QString text = value.toString().trimmed();
        if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) value = 1;
        else if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) value = 0;
        else if (text == QLatin1String("0")) value = 0;
        else if (text == QLatin1String("1") || text == QLatin1String("-1")) value = 1;
        else return false;
        return true;
    }
    if (!wholeNumber(value)) return false;
    value = value.toLongLong() != 0 ? 1 : 0;
    return true;
}

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Integer: return QStringLiteral("整数（半角数字）");
    case Kind::Number: return QStringLiteral("数値");
    case Kind::Date: return QStringLiteral("日付（例 2000/01/01）");
    case Kind::Flag: return QStringLiteral("フラグ（0 または 1）");
    case Kind::Text: break;
    }
    return QStringLiteral("文字列");
}

} // namespace

// The order of the tests decides: "DATETIME" is a date before any INT test, and any type
// containing INT counts as an integer. An unmatched or empty type is text.
Kind kindOf(const QString& declared)
{
    const QString d = declared.trimmed().toUpper();
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) return Kind::Date;
    if (d.startsWith(QLatin1String("BOOL")) || d == QLatin1String("BIT")) return Kind::Flag;
    if (d.contains(QLatin1String("INT")) || d == QLatin1String("WORD") || d.startsWith(QLatin1String("AUTOINC")))
        return Kind::Integer;
    if (d.startsWith(QLatin1String("REAL")) || d.startsWith(QLatin1String("FLOA")) || d.startsWith(QLatin1String("DOUB"))
        || d.startsWith(QLatin1String("NUMERIC")) || d.startsWith(QLatin1String("DECIMAL"))
        || d.startsWith(QLatin1String("MONEY")) || d.startsWith(QLatin1String("CURRENCY")))
        return Kind::Number;
    return Kind::Text;
}

// The first CHAR(n) counts, in any case and with spaces inside the parentheses: "varchar ( 20 )"
// gives 20.
int widthOf(const QString& declared)
{
    static const QRegularExpression width(QStringLiteral("CHAR\\s*\\(\\s*(\\d+)\\s*\\)"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = width.match(declared);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// A failed prepare or exec gives an empty hash. TDataSet::loadFields then reads every column as
// Text.
QHash<QString, Kind> kindsOf(QSqlDatabase db, const QString& table)
{
    QHash<QString, Kind> kinds;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"))) return kinds;
    q.addBindValue(table);
    if (!q.exec()) return kinds;
    while (q.next()) kinds.insert(q.value(0).toString().toLower(), kindOf(q.value(1).toString()));
    return kinds;
}

bool normalise(QVariant& value, Kind kind)
{
    if (kind == Kind::Text || value.isNull()) return true;
    if (isText(value) && value.toString().trimmed().isEmpty()) {
        value = QVariant();
        return true;
    }
    switch (kind) {
    case Kind::Integer: return wholeNumber(value);
    case Kind::Number: return number(value);
    case Kind::Date: return date(value);
    case Kind::Flag: return flag(value);
    case Kind::Text: break;
    }
    return true;
}

QString refusal(const QString& caption, const QVariant& value, Kind kind)
{
    return QStringLiteral("「%1」の値 '%2' は%3として正しくありません。\r\n入力し直してください。")
        .arg(caption, value.toString(), kindName(kind));
}

// Restoring the copy leaves the caller's value exactly as typed whenever Refused is thrown.
void check(QVariant& value, Kind kind, const QString& field, const QString& caption)
{
    const QVariant typed = value;
    if (normalise(value, kind)) return;
    value = typed;
    throw Refused(field, refusal(caption.isEmpty() ? field : caption, typed, kind));
}

} // namespace ColumnCheck
