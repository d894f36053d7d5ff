/*
 * Copies files for the bench, drops a file from the page cache, and reads the peak memory of
 * finished child processes.
 */
#include "FileCache.h"

#include <QFile>
#include <fcntl.h>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace FileCache {

void copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    if (!QFile::copy(from, to)) throw std::runtime_error("cannot copy " + from.toStdString() + " to " + to.toStdString());
    // The copy gets owner read and write permissions, so a copy made from a read-only source can
    // still be written.
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void evict(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    // A file that cannot be opened is skipped without error.
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

long childPeakKb()
{
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    // RUSAGE_CHILDREN reports the largest peak among waited-for children, not the peak of the
    // latest child.
    return u.ru_maxrss;
}

} // namespace FileCache
