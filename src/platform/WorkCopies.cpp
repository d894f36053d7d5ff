#include "platform/WorkCopies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace WorkCopies {
namespace {

const QString kPrefix = QStringLiteral("quira-copy-");

// Whether a process of that id is running. A process of another account
// counts as running: its copies are not this account's to clear anyway.
bool running(qint64 pid)
{
    if (pid <= 0) return false;
    if (pid == QCoreApplication::applicationPid()) return true;
#ifdef Q_OS_WIN
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool alive = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return alive;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

// Whether the entry belongs to this account (every entry of a user's own
// temporary folder does on Windows).
bool ours(const QFileInfo& entry)
{
#ifdef Q_OS_WIN
    Q_UNUSED(entry);
    return true;
#else
    return entry.ownerId() == ::geteuid();
#endif
}

} // namespace

QString folderTemplate()
{
    return QDir(QDir::tempPath()).filePath(kPrefix + QString::number(QCoreApplication::applicationPid()) +
                                           QStringLiteral("-XXXXXX"));
}

int clearStale()
{
    int removed = 0;
    const QDir temp(QDir::tempPath());
    const QFileInfoList entries =
        temp.entryInfoList({kPrefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        // quira-copy-<pid>-XXXXXX
        const QString rest = entry.fileName().mid(kPrefix.size());
        bool ok = false;
        const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&ok);
        if (!ok || !ours(entry) || running(pid)) continue;
        if (QDir(entry.absoluteFilePath()).removeRecursively()) ++removed;
    }
    return removed;
}

} // namespace WorkCopies
