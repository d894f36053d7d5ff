/*
 * Owns a raw SQLite connection: a failed open leaves the handle null with the reason kept, and the
 * destructor closes any handle left.
 */
#include "platform/SqliteConnection.h"

#include <QFile>
#include <sqlite3.h>

SqliteConnection::SqliteConnection(const QString& file, int flags)
{
    const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

SqliteConnection::SqliteConnection(const QString& file, Reading) : SqliteConnection(file, SQLITE_OPEN_READWRITE)
{
    if (!m_db) return;
    const int rc = sqlite3_exec(m_db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(rc);
}

void SqliteConnection::fail(int rc)
{
    // A failed open may still give a handle, whose message is more specific than the text for the
    // code alone.
    m_error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
    m_code = rc;
    sqlite3_close(m_db);
    m_db = nullptr;
}

SqliteConnection::~SqliteConnection() { sqlite3_close(m_db); }
