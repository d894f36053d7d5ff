/*
 * Zeroes the connection's SQLite busy time-out for the object's life, restoring the value read
 * beforehand; a closed database is left alone.
 */
#include "platform/NoBusyWait.h"

#include "platform/Sql.h"

#include <sqlite3.h>

NoBusyWait::NoBusyWait(const QSqlDatabase& db) : m_handle(db.isOpen() ? Sql::handle(db) : nullptr)
{
    if (!m_handle) return;
    m_previous = Sql::scalar(db, QStringLiteral("PRAGMA busy_timeout")).toInt();
    sqlite3_busy_timeout(m_handle, 0);
}

NoBusyWait::~NoBusyWait()
{
    if (m_handle) sqlite3_busy_timeout(m_handle, m_previous);
}
