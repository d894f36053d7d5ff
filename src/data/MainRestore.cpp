#include "data/MainRestore.h"

#include "platform/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace MainRestore {
namespace {

// The tables without which a file is not this program's data.
const char* const kMainTables[] = {"Book", "Name", "kashibo", "yoyaku", "HKN"};

// A connection of its own, without SQLITE_OPEN_CREATE: opening never makes
// a file. Read-only, a backup left with a hot journal is refused rather
// than rolled back.
class Source {
public:
    explicit Source(const QString& file, int flags = SQLITE_OPEN_READONLY)
    {
        const QByteArray path = QFile::encodeName(file);
        if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) close();
    }
    ~Source() { close(); }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    sqlite3* handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("開けません。"); }

    // Every text of the statement's first column; false when it fails.
    bool column(const char* sql, QStringList& out) const
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }

private:
    void close()
    {
        if (m_db) sqlite3_close(m_db);
        m_db = nullptr;
    }
    sqlite3* m_db = nullptr;
};

bool refuse(QString* why, const QString& reason)
{
    if (why) *why = reason;
    return false;
}

} // namespace

bool usable(const QString& file, QString* why)
{
    if (!QFileInfo(file).isFile()) return refuse(why, QStringLiteral("ファイルがありません。"));
    Source source(file);
    if (!source.handle()) return refuse(why, source.error());
    QStringList result;
    if (!source.column("PRAGMA integrity_check", result)) return refuse(why, source.error());
    if (result != QStringList{QStringLiteral("ok")}) return refuse(why, result.join(u'\n'));
    QStringList tables;
    if (!source.column("SELECT lower(name) FROM sqlite_master WHERE type='table'", tables))
        return refuse(why, source.error());
    for (const char* table : kMainTables)
        if (!tables.contains(QString::fromLatin1(table).toLower()))
            return refuse(why, QStringLiteral("図書データのテーブル %1 がありません。").arg(QLatin1String(table)));
    return true;
}

void restoreInto(const QString& liveFile, const QString& file, int busyTimeoutMs)
{
    QString why;
    if (!usable(file, &why)) throw Sql::Error(why);
    Source source(file);
    if (!source.handle()) throw Sql::Error(source.error());
    Source target(liveFile, SQLITE_OPEN_READWRITE);
    if (!target.handle()) throw Sql::Error(target.error());
    sqlite3_busy_timeout(target.handle(), busyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (!backup) throw Sql::Error(target.error());
    // All pages in one step: the write lock is taken once (waiting through
    // the busy time-out) and held until the copy is committed.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw Sql::Error(QString::fromUtf8(sqlite3_errstr(rc)));
}

} // namespace MainRestore
