#include "app/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Installation {

QString workTemplate()
{
    // The template's folder relative to the program's, fixed by the install layout.
    const QString file = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(QUIRA_TEMPLATE_DIR "/HM.db3"));
    return QFileInfo::exists(file) ? QDir::cleanPath(file) : QString();
}

QString iconFile()
{
    const QString file = QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral(QUIRA_ICON_DIR "/quira.svg"));
    return QFileInfo::exists(file) ? QDir::cleanPath(file) : QString();
}

QString userProgramFolder()
{
    const QString configured = qEnvironmentVariable("QUIRA_PROGRAM_DIR");
    return configured.isEmpty() ? QDir::home().filePath(QStringLiteral("Quira")) : configured;
}

QString enterProgramFolder(const QString& folder, const QString& templateFile)
{
    const QString failure =
        QStringLiteral("プログラムフォルダ「%1」に作業用データベースを用意できませんでした。").arg(folder);
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral("."))) return failure;
    const QString target = dir.filePath(QStringLiteral("HM.db3"));
    if (!QFileInfo::exists(target)) {
        // Copied under a name of its own and renamed, so that a failed copy
        // leaves no half file and a second start at the same moment keeps
        // the first one's database.
        const QString part = target + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
        QFile::remove(part);
        const bool copied = QFile::copy(templateFile, part) &&
                            QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                            QFile::rename(part, target);
        QFile::remove(part);
        if (!copied && !QFileInfo::exists(target)) return failure;
    }
    return QDir::setCurrent(dir.absolutePath()) ? QString() : failure;
}

} // namespace Installation
