#include "data/MainBackup.h"

#include <QFile>
#include <QStringList>
#include <sqlite3.h>

namespace MainBackup {
namespace {

// Pages per step: between steps other workstations may commit. A commit
// makes the copy start over, so after a few restarts the rest is copied in
// one step, holding off writers (up to their busy time-out) until it is done.
constexpr int kPagesPerStep = 1024;
constexpr int kRestarts = 3;

// Closes a connection when it goes out of scope.
struct Connection {
    sqlite3* db = nullptr;
    Connection(const QString& file, int flags)
    {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, flags, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db); }
    Q_DISABLE_COPY(Connection)
};

QString errorText(int rc) { return QString::fromUtf8(sqlite3_errstr(rc)); }

int copyPages(sqlite3_backup* backup)
{
    int restarts = 0;
    int copied = 0;
    while (true) {
        const int rc = sqlite3_backup_step(backup, restarts < kRestarts ? kPagesPerStep : -1);
        if (rc != SQLITE_OK) return rc;   // SQLITE_DONE once whole
        const int now = sqlite3_backup_pagecount(backup) - sqlite3_backup_remaining(backup);
        if (now < copied) ++restarts;
        copied = now;
    }
}

} // namespace

QString snapshot(const QString& liveFile, const QString& copyFile, int busyTimeoutMs)
{
    // Read-only and never creating: a missing or unreadable file fails here.
    Connection source(liveFile, SQLITE_OPEN_READONLY);
    if (!source.db) return QStringLiteral("データベースを開けません。");
    QFile::remove(copyFile);
    Connection target(copyFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!target.db) return QStringLiteral("コピー先にファイルを作れません。");
    sqlite3_busy_timeout(source.db, busyTimeoutMs);
    sqlite3_busy_timeout(target.db, busyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(target.db, "main", source.db, "main");
    if (!backup) return QString::fromUtf8(sqlite3_errmsg(target.db));
    const int rc = copyPages(backup);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return errorText(rc);
    if (finished != SQLITE_OK) return errorText(finished);
    return {};
}

QString integrityOf(const QString& file)
{
    Connection db(file, SQLITE_OPEN_READONLY);
    if (!db.db) return QStringLiteral("データベースを開けません。");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db.db));
    QStringList found;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return errorText(rc);
    return found.join(u'\n');
}

} // namespace MainBackup
