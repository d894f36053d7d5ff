#include "platform/Files.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <filesystem>
#include <system_error>
#include <vector>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Files {
namespace {

QString withSlashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

fs::path toPath(const QString& path) { return fs::path(withSlashes(path).toStdString()); }

// True when the path child is base itself or lies below it, by their names.
bool below(const fs::path& child, const fs::path& base)
{
    auto ci = child.begin();
    for (auto bi = base.begin(); bi != base.end(); ++bi, ++ci) {
        if (bi->empty()) continue;   // trailing separator
        if (ci == child.end() || *ci != *bi) return false;
    }
    return true;
}

// True when child is base itself or lies below it, links resolved.
bool isInside(const fs::path& child, const fs::path& base)
{
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(child, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(base, ec);
    if (ec) return false;
    return below(c, b);
}

// Would copying source to target overwrite anything that is not a folder?
// The source is seen through its links, the target as it lies: a link in
// the way is replaced, never written through.
bool wouldReplace(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    const fs::file_status t = fs::symlink_status(target, ec);
    if (!fs::exists(t)) return false;
    const fs::file_status s = fs::status(source, ec);
    if (!fs::is_directory(s) || !fs::is_directory(t)) return true;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        if (wouldReplace(it->path(), target / it->path().filename())) return true;
    return false;
}

// A link is read through: what it points to is copied as files and folders.
// The folders being copied (by their real place) are kept, so that a link
// back to one of them, or into the copy being made, fails the copy instead
// of copying without end.
class TreeCopy {
public:
    TreeCopy(const fs::path& targetRoot, const std::function<bool(const QString&)>& skip)
        : m_targetRoot(targetRoot), m_skip(skip)
    {
    }

    bool copy(const fs::path& source, const fs::path& target)
    {
        std::error_code ec;
        const fs::file_status s = fs::status(source, ec);   // through links
        if (ec) return false;                                // a link to nothing
        if (fs::is_regular_file(s)) return copyFile(source, target);
        if (!fs::is_directory(s)) return false;   // devices, pipes: not ours to copy
        const fs::path real = fs::canonical(source, ec);
        if (ec || below(real, m_targetRoot)) return false;
        for (const fs::path& open : m_open)
            if (open == real) return false;
        if (!makeFolder(target)) return false;
        m_open.push_back(real);
        bool all = true;
        fs::directory_iterator it(source, ec);
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (m_skip && m_skip(QString::fromStdString(it->path().string()))) continue;
            if (!copy(it->path(), target / it->path().filename())) all = false;
        }
        m_open.pop_back();
        return all && !ec;
    }

private:
    // A link in the target's place goes, so nothing is written through it.
    static bool clearLink(const fs::path& target)
    {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec))) return true;
        return fs::remove(target, ec) && !ec;
    }

    static bool copyFile(const fs::path& source, const fs::path& target)
    {
        if (!clearLink(target)) return false;
        std::error_code ec;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }

    static bool makeFolder(const fs::path& target)
    {
        if (!clearLink(target)) return false;
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(target, ec))) return true;
        fs::create_directory(target, ec);
        return !ec;
    }

    fs::path m_targetRoot;
    std::function<bool(const QString&)> m_skip;
    std::vector<fs::path> m_open;
};

} // namespace

bool makeFolders(const QString& path)
{
    try {
        const QString p = withSlashes(path);
        bool created = false;
        for (qsizetype i = p.indexOf(QLatin1Char('/')); i >= 0; i = p.indexOf(QLatin1Char('/'), i + 1)) {
            std::error_code ec;
            if (fs::create_directory(toPath(p.left(i + 1)), ec) && !ec) created = true;
        }
        return created;
    } catch (...) {
        return false;
    }
}

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
#ifdef Q_OS_UNIX
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    std::error_code ec;
    const bool same = fs::equivalent(toPath(a), toPath(b), ec);
    return !ec && same;
#endif
}

QString replaceQuestion()
{
    return QStringLiteral("コピー先に同じ名前のファイルがあります。置き換えますか？");
}

bool copyFolder(QWidget*, const QString& source, const QString& destination,
                const std::function<bool(const QString&)>& skip)
{
    try {
        QString dest = withSlashes(destination);
        if (!dest.endsWith(QLatin1Char('/'))) dest += QLatin1Char('/');
        QString src = withSlashes(source);
        while (src.size() > 1 && src.endsWith(QLatin1Char('/'))) src.chop(1);
        const fs::path from = toPath(src);
        std::error_code ec;
        if (src.isEmpty() || !fs::exists(fs::symlink_status(from, ec))) return false;
        // Copying a folder into itself would never end.
        if (fs::is_directory(fs::status(from, ec)) && isInside(toPath(dest), from)) return false;
        makeFolders(dest);
        if (!fs::is_directory(toPath(dest), ec)) return false;
        const fs::path target = toPath(dest) / from.filename();
        if (wouldReplace(from, target) && !Dialogs::ask(replaceQuestion(), Dialogs::Icon::Question)) return false;
        return TreeCopy(fs::canonical(toPath(dest), ec) / from.filename(), skip).copy(from, target);
    } catch (...) {
        return false;
    }
}

bool readWhole(const QString& fileName, QByteArray& bytes, QString* error)
{
    bytes.clear();
    QFile file(fileName);
    if (file.size() > kMaxWholeFileBytes) {
        // A file of another kind chosen by mistake (a video, a disk image)
        // is refused before its bytes fill the memory.
        if (error)
            *error = QStringLiteral("ファイル %1 は大きすぎるため読めません（%2 MB まで）。")
                         .arg(QDir::toNativeSeparators(fileName))
                         .arg(kMaxWholeFileBytes / (1024 * 1024));
        return false;
    }
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        if (file.error() == QFileDevice::NoError && file.atEnd()) return true;
        bytes.clear();
    }
    if (error)
        *error = QStringLiteral("ファイル %1 を読めません。\r\n%2").arg(QDir::toNativeSeparators(fileName), file.errorString());
    return false;
}

bool commit(QSaveFile& file)
{
    // Not committed, the temporary file goes with the QSaveFile; its error
    // text stays for the message.
    if (!file.flush()) return false;
    return file.commit();
}

bool replaceWith(const QString& work, const QString& target)
{
    std::error_code ec;
    fs::rename(toPath(work), toPath(target), ec);   // replaces the target at once
    if (!ec) return true;
    fs::remove(toPath(work), ec);
    return false;
}

bool removeTree(const QString& path)
{
    try {
        // remove_all takes a link away as a link, at the top as below it:
        // nothing outside the given place is touched.
        std::error_code ec;
        fs::remove_all(toPath(path), ec);
        return !ec;
    } catch (...) {
        return false;
    }
}

namespace {

#ifdef Q_OS_UNIX
// The process's umask, read where the system tells it without changing it
// (another thread may be making a file); else set and put back at once.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}
#endif

} // namespace

bool giveUsualMode(const QString& file)
{
#ifdef Q_OS_UNIX
    return ::chmod(QFile::encodeName(file).constData(), mode_t(0666) & ~currentUmask()) == 0;
#else
    Q_UNUSED(file);
    return true;
#endif
}

void shareWithFolderGroup(const QString& folder, const QString& file)
{
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !(st.st_mode & S_IWGRP)) return;
    const mode_t mask = ::umask(0);
    ::umask(mask & ~mode_t(S_IRGRP | S_IWGRP));
    const QByteArray name = QFile::encodeName(file);
    if (::stat(name.constData(), &st) == 0 && st.st_uid == ::geteuid() && !(st.st_mode & S_IWGRP))
        ::chmod(name.constData(), (st.st_mode & 07777) | S_IRGRP | S_IWGRP);
#else
    Q_UNUSED(folder);
    Q_UNUSED(file);
#endif
}

} // namespace Files
