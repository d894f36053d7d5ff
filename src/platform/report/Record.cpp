/*
 * Reads fields of the current row by name through a shared index, and formats values as the report
 * prints them.
 */
#include "platform/report/Record.h"

#include <QDate>
#include <QDateTime>
#include <cmath>

namespace report {

QVariant Record::value(const QString& field) const
{
    // The name is lower-cased before the lookup, so only lower-case index keys match; an unknown
    // name or an index past the row's end gives null.
    const int i = m_index->value(field.toLower(), -1);
    return i >= 0 && i < m_values->size() ? m_values->at(i) : QVariant();
}

QString Record::text(const QString& field) const
{
    return format(value(field));
}

QString Record::format(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // Whole numbers below 1e15 print without decimals (12.0 as "12"); other values use 15
        // significant digits.
        if (std::floor(d) == d && std::fabs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    default:
        return v.toString();
    }
}

} // namespace report
