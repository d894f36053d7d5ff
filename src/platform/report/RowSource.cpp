/*
 * Resolves field names to positions without regard to case, so value(name) reads the current row
 * through value(int); an unknown name gives an invalid QVariant.
 */
#include "platform/report/RowSource.h"

namespace report {

int RowSource::fieldIndex(const QString& name) const
{
    const QStringList names = fieldNames();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant RowSource::value(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? QVariant() : value(i);
}

} // namespace report
