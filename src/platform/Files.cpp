#include "platform/Files.h"

#include "platform/Dialogs.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace Files {
namespace {

QString withSlashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

fs::path toPath(const QString& path) { return fs::path(withSlashes(path).toStdString()); }

// True when child is base itself or lies below it.
bool isInside(const fs::path& child, const fs::path& base)
{
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(child, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(base, ec);
    if (ec) return false;
    auto ci = c.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ci) {
        if (bi->empty()) continue;   // trailing separator
        if (ci == c.end() || *ci != *bi) return false;
    }
    return true;
}

// Would copying source to target overwrite anything that is not a folder?
bool wouldReplace(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    const fs::file_status t = fs::symlink_status(target, ec);
    if (!fs::exists(t)) return false;
    const fs::file_status s = fs::symlink_status(source, ec);
    if (!fs::is_directory(s) || !fs::is_directory(t)) return true;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        if (wouldReplace(it->path(), target / it->path().filename())) return true;
    return false;
}

bool copyEntry(const fs::path& source, const fs::path& target)
{
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(source, ec);
    if (ec) return false;
    if (fs::is_symlink(s)) {
        if (fs::exists(fs::symlink_status(target, ec))) fs::remove(target, ec);
        fs::copy_symlink(source, target, ec);
        return !ec;
    }
    if (fs::is_regular_file(s)) {
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
        return !ec;
    }
    if (!fs::is_directory(s)) return false;   // devices, pipes: not ours to copy
    if (!fs::is_directory(fs::symlink_status(target, ec))) {
        fs::create_directory(target, ec);
        if (ec) return false;
    }
    bool all = true;
    fs::directory_iterator it(source, ec);
    if (ec) return false;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (!copyEntry(it->path(), target / it->path().filename())) all = false;
    }
    return all && !ec;
}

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

QString replaceQuestion()
{
    return QStringLiteral("コピー先に同じ名前のファイルがあります。置き換えますか？");
}

bool copyFolder(QWidget*, const QString& source, const QString& destination)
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
        if (fs::is_directory(fs::symlink_status(from, ec)) && isInside(toPath(dest), from)) return false;
        makeFolders(dest);
        if (!fs::is_directory(toPath(dest), ec)) return false;
        const fs::path target = toPath(dest) / from.filename();
        if (wouldReplace(from, target) && !Dialogs::ask(replaceQuestion(), Dialogs::Icon::Question)) return false;
        return copyEntry(from, target);
    } catch (...) {
        return false;
    }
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
