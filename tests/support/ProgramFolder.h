#pragma once
// A temporary program folder with the installed work database, made the
// current folder (as the program starts), and a data folder beside it.
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QString>

// Puts the work database the build installs into a program folder.
inline void installWorkDatabase(const QString& programFolder)
{
    const QString target = QDir(programFolder).filePath(QStringLiteral("HM.db3"));
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUIRA_BUILD_DIR "/HM.db3"), target));
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

class ProgramFolder {
public:
    ProgramFolder()
    {
        m_saved = QDir::currentPath();
        QDir().mkpath(program());
        QDir().mkpath(data());
        installWorkDatabase(program());
        QDir::setCurrent(program());
    }
    ~ProgramFolder() { QDir::setCurrent(m_saved); }

    QString program() const { return m_root.path() + QStringLiteral("prog/"); }
    QString data() const { return m_root.path() + QStringLiteral("data/"); }
    QString root() const { return m_root.path(); }

private:
    TempFolder m_root;
    QString m_saved;
};
