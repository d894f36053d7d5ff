#include "data/InstallSettings.h"

#include <QSettings>

InstallSettings::InstallSettings(const QString& programFolder)
    : m_fileName(programFolder + QStringLiteral("Quira.ini"))
{
}

QVariant InstallSettings::value(const QString& key, const QVariant& defaultValue) const
{
    const QSettings ini(m_fileName, QSettings::IniFormat);
    return ini.value(key, defaultValue);
}
