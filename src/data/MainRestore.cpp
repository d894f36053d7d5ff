#include "data/MainRestore.h"

#include "platform/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <sqlite3.h>

namespace {

// The tables without which a file is not this program's data.
const char* const kMainTables[] = {"Book", "Name", "kashibo", "yoyaku", "HKN"};

// Without SQLITE_OPEN_CREATE: opening never makes a file.
sqlite3* openFile(const QString& file, int flags)
{
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(file);
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) == SQLITE_OK) return db;
    sqlite3_close(db);
    return nullptr;
}

QString errorOf(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Every text of the statement's first column; false when it fails.
bool column(sqlite3* db, const char* sql, QStringList& out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

// Why the database is no sound file of this program; empty when it is.
QString flaw(sqlite3* db)
{
    QStringList result;
    if (!column(db, "PRAGMA integrity_check", result)) return errorOf(db);
    if (result != QStringList{QStringLiteral("ok")}) return result.join(u'\n');
    QStringList tables;
    if (!column(db, "SELECT lower(name) FROM sqlite_master WHERE type='table'", tables)) return errorOf(db);
    for (const char* table : kMainTables)
        if (!tables.contains(QString::fromLatin1(table).toLower()))
            return QStringLiteral("図書データのテーブル %1 がありません。").arg(QLatin1String(table));
    return {};
}

} // namespace

MainRestore::MainRestore(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        m_why = QStringLiteral("ファイルがありません。");
        return;
    }
    m_source = openFile(file, SQLITE_OPEN_READONLY);
    m_why = m_source ? flaw(m_source) : QStringLiteral("データベースとして開けません。");
}

MainRestore::~MainRestore() { sqlite3_close(m_source); }

void MainRestore::into(const QString& liveFile, int busyTimeoutMs)
{
    if (!usable()) throw Sql::Error(m_why);
    sqlite3* target = openFile(liveFile, SQLITE_OPEN_READWRITE);
    if (!target) throw Sql::Error(QStringLiteral("データベースを開けません。"));
    sqlite3_busy_timeout(target, busyTimeoutMs);
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", m_source, "main");
    if (!backup) {
        const QString error = errorOf(target);
        sqlite3_close(target);
        throw Sql::Error(error);
    }
    // All pages in one step: the write lock is taken once (waiting through
    // the busy time-out) and held until the copy is committed.
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    sqlite3_close(target);
    if (rc != SQLITE_DONE) throw Sql::Error(QString::fromUtf8(sqlite3_errstr(rc)));
}
