#include "data/MainBackup.h"

#include "platform/SqliteConnection.h"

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
    // Never creating: a missing or unreadable file fails here. Reading only,
    // yet able to roll back what a workstation that died left half written.
    SqliteConnection source(liveFile, SqliteConnection::Reading{});
    if (!source) return QStringLiteral("データベースを開けません。");
    QFile::remove(copyFile);
    SqliteConnection target(copyFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!target) return QStringLiteral("コピー先にファイルを作れません。");
    sqlite3_busy_timeout(source.get(), busyTimeoutMs);
    sqlite3_busy_timeout(target.get(), busyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
    if (!backup) return QString::fromUtf8(sqlite3_errmsg(target.get()));
    const int rc = copyPages(backup);
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return errorText(rc);
    if (finished != SQLITE_OK) return errorText(finished);
    return {};
}

namespace {

QString checkOf(const QString& file, const char* pragma)
{
    SqliteConnection db(file, SQLITE_OPEN_READONLY);
    if (!db) return QStringLiteral("データベースを開けません。");
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), pragma, -1, &stmt, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db.get()));
    QStringList found;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) return errorText(rc);
    return found.join(u'\n');
}

} // namespace

QString integrityOf(const QString& file) { return checkOf(file, "PRAGMA integrity_check"); }
QString structureOf(const QString& file) { return checkOf(file, "PRAGMA quick_check"); }

} // namespace MainBackup
