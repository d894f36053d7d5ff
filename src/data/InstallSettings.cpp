#include "data/InstallSettings.h"

#include "platform/Shell.h"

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

void InstallSettings::openManual(const QString& key) const
{
    const QString site = value(QStringLiteral("Maker/Site")).toString().trimmed();
    const QString file = value(QStringLiteral("Manuals/") + key).toString().trimmed();
    if (!site.isEmpty() && !file.isEmpty()) Shell::openUrl(site + QStringLiteral("/Tosyo/") + file);
}
