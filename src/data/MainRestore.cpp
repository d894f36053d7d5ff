#include "data/MainRestore.h"

#include "data/U_MakeTable.h"
#include "platform/Sql.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>
#include <sqlite3.h>

namespace {

// The tables that hold the data: a file must bring them itself. Any other
// table of the program a file of an earlier revision may lack, since the
// schema step makes it.
const char* const kMainTables[] = {"Book", "Name", "kashibo", "yoyaku", "HKN"};

// An empty database in memory, for as long as it lives.
class Scratch {
public:
    Scratch() : m_name(QStringLiteral("restore-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) throw Sql::Error(db.lastError().text());
    }
    ~Scratch()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

struct SchemaEntry {
    QString type, name, sql;
};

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

QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

// The tables, indexes, views and triggers of a file; false when it cannot be read.
bool schemaOf(sqlite3* db, QList<SchemaEntry>& out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.append({text(stmt, 0), text(stmt, 1), text(stmt, 2)});
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool holds(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

QStringList namesOf(QSqlDatabase db, const char* type)
{
    QStringList names;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite%'"),
                            {QString::fromLatin1(type)});
    while (q.next()) names << q.value(0).toString();
    return names;
}

// Why the file's layout is not one the program can work on; empty when it
// is. The file's tables, empty, are made in memory and the program's own
// schema step is run over them, as the next start would run it over the
// restored file; the result must hold every table and column of a fresh
// database made by the same step. Views and triggers the program does not
// make are refused: they would run inside the program's own statements.
QString layoutFlaw(const QList<SchemaEntry>& file)
{
    Scratch fresh, restored;
    TMakeTable::MakeSchema(fresh.db());
    for (const char* type : {"view", "trigger"}) {
        const QStringList ours = namesOf(fresh.db(), type);
        for (const SchemaEntry& e : file)
            if (e.type == QLatin1String(type) && !holds(ours, e.name))
                return QStringLiteral("このソフトが作らない%1「%2」があります。")
                    .arg(e.type == u"view" ? QStringLiteral("ビュー") : QStringLiteral("トリガー"), e.name);
    }
    QStringList tables;
    for (const SchemaEntry& e : file)
        if (e.type == u"table" && !e.name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)) tables << e.name;
    for (const char* table : kMainTables)
        if (!holds(tables, QLatin1String(table)))
            return QStringLiteral("図書データのテーブル %1 がありません。").arg(QLatin1String(table));
    const QString differs = QStringLiteral("図書データの構成がこのソフトのものと違います。\n");
    try {
        for (const SchemaEntry& e : file)
            if (e.type == u"table" && holds(tables, e.name)) Sql::exec(restored.db(), e.sql);
    } catch (const Sql::Error& e) {
        return differs + e.message();
    }
    // The step stops at what it cannot do (an index over a missing column);
    // a missing column names the cause best, so the columns are compared first.
    QString stepError;
    try {
        TMakeTable::MakeSchema(restored.db());
    } catch (const Sql::Error& e) {
        stepError = e.message();
    }
    for (const QString& table : namesOf(fresh.db(), "table")) {
        const QStringList have = Sql::columns(restored.db(), table);
        if (have.isEmpty()) return QStringLiteral("図書データのテーブル %1 がありません。").arg(table);
        for (const QString& column : Sql::columns(fresh.db(), table))
            if (!holds(have, column))
                return QStringLiteral("図書データのテーブル %1 に列 %2 がありません。").arg(table, column);
    }
    return stepError.isEmpty() ? QString() : differs + stepError;
}

// Why the database is no sound file of this program; empty when it is.
QString flaw(sqlite3* db)
{
    QStringList result;
    if (!column(db, "PRAGMA integrity_check", result)) return errorOf(db);
    if (result != QStringList{QStringLiteral("ok")}) return result.join(u'\n');
    QList<SchemaEntry> schema;
    if (!schemaOf(db, schema)) return errorOf(db);
    try {
        return layoutFlaw(schema);
    } catch (const Sql::Error& e) {
        return e.message();
    }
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
