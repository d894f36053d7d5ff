#pragma once
// A raw SQLite connection of its own, closed when it goes out of scope: for
// the copies between whole files (backup, restore) that run below QtSql.
#include <QString>

struct sqlite3;

class SqliteConnection {
public:
    // Opens `file` with SQLite's open flags (without SQLITE_OPEN_CREATE no
    // file is ever made); when that fails, get() is null and error() and
    // code() say why.
    SqliteConnection(const QString& file, int flags);
    // Opens an existing `file` to read it only. A read-only open cannot roll
    // back the hot journal a workstation that died in the middle of a write
    // left beside the file, and fails as if permissions were wrong; so the
    // connection is opened read-write (never creating) with query_only on:
    // SQLite may put the file back as the journal says, this connection
    // never writes. A file this account may only read is opened read-only.
    struct Reading {};
    SqliteConnection(const QString& file, Reading);
    ~SqliteConnection();
    Q_DISABLE_COPY(SqliteConnection)

    sqlite3* get() const { return m_db; }
    explicit operator bool() const { return m_db != nullptr; }
    QString error() const { return m_error; }
    int code() const { return m_code; }

private:
    void fail(int rc);

    sqlite3* m_db = nullptr;
    QString m_error;
    int m_code = 0;
};
