#pragma once
// While it lives, the system's temporary folder (QDir::tempPath(), TMPDIR)
// is a folder of the test's own, so that what the program leaves there can
// be listed; child processes started meanwhile inherit it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

class TempPathOverride {
public:
    explicit TempPathOverride(const QString& folder)
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_saved(qgetenv("TMPDIR"))
    {
        QDir().mkpath(folder);
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TempPathOverride()
    {
        if (m_had) qputenv("TMPDIR", m_saved);
        else qunsetenv("TMPDIR");
    }
    TempPathOverride(const TempPathOverride&) = delete;
    TempPathOverride& operator=(const TempPathOverride&) = delete;

    // The folders of whole copies of the library in the temporary folder.
    static QStringList workCopyFolders()
    {
        return QDir(QDir::tempPath()).entryList({QStringLiteral("quira-copy-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

private:
    bool m_had;
    QByteArray m_saved;
};
