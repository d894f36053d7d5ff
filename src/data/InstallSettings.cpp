/*
 * Reads installation settings from an INI file in the program folder, opening it again on every
 * read so that edits made while the program runs take effect. address adds a message that names
 * the missing section and key, and openManual joins two such addresses into a manual's web
 * address.
 */
#include "data/InstallSettings.h"

#include "platform/Dialogs.h"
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

QString InstallSettings::address(const QString& key) const
{
    const QString text = value(key).toString().trimmed();
    if (text.isEmpty()) {
        // For "Maker/Site" the message names section Maker and key Site. A key without a slash
        // gives -1, so left(-1) and mid(0) both give the whole key.
        const qsizetype slash = key.indexOf(u'/');
        Dialogs::information(QStringLiteral("この操作に使うウェブのアドレスが設定されていないため、実行できません。\r\n"
                                            "設定ファイル %1 の [%2] に %3= を書き加えてください。")
                                 .arg(m_fileName, key.left(slash), key.mid(slash + 1)));
    }
    return text;
}

void InstallSettings::openManual(const QString& key) const
{
    const QString site = address(QStringLiteral("Maker/Site"));
    // Returning here means a missing site address is reported once, without a second message about
    // the manual key.
    if (site.isEmpty()) return;
    const QString file = address(QStringLiteral("Manuals/") + key);
    if (!file.isEmpty()) Shell::openUrl(site + QStringLiteral("/Tosyo/") + file);
}
