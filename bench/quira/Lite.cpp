/*
 * Wraps the sqlite3 C API for the bare side of each comparison. Db opens and closes one
 * connection; Stmt prepares one statement on it, binds by position, steps and reads columns. Every
 * failure becomes a std::runtime_error that carries the SQL text. A Stmt keeps the raw handle of
 * its Db, so the Db must outlive every Stmt made on it.
 */
#include "Lite.h"

#include <stdexcept>

namespace lite {

Db::Db(const QString& file)
{
    if (sqlite3_open(file.toUtf8().constData(), &m_db) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot open ") + file.toStdString());
    // A statement meeting a lock held by another connection waits up to 10 s before failing as
    // busy.
    sqlite3_busy_timeout(m_db, 10000);
}

Db::~Db() { sqlite3_close_v2(m_db); }

void Db::exec(const char* sql)
{
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // sqlite3_exec may leave err null, so a fixed word stands in for the message.
        const std::string msg = err ? err : "error";
        sqlite3_free(err);
        throw std::runtime_error(msg + "\n" + sql);
    }
}

Stmt::Stmt(Db& db, const char* sql) : m_db(db.handle())
{
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + "\n" + sql);
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

Stmt& Stmt::bind(int i, qint64 v)
{
    sqlite3_bind_int64(m_stmt, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, double v)
{
    sqlite3_bind_double(m_stmt, i, v);
    return *this;
}

Stmt& Stmt::bind(int i, const char* text, int size)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the QString overload's temporary
    // UTF-8 buffer may be freed as it returns.
    sqlite3_bind_text(m_stmt, i, text, size, SQLITE_TRANSIENT);
    return *this;
}

Stmt& Stmt::bind(int i, const QString& text)
{
    const QByteArray u = text.toUtf8();
    return bind(i, u.constData(), int(u.size()));
}

Stmt& Stmt::bindNull(int i)
{
    sqlite3_bind_null(m_stmt, i);
    return *this;
}

bool Stmt::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + "\n" + sqlite3_sql(m_stmt));
}

int Stmt::drain()
{
    int rows = 0;
    while (step()) {
        // Every column is fetched as text and then discarded, so the bare side pays the same
        // conversion as a caller reading each value.
        for (int c = 0; c < sqlite3_column_count(m_stmt); ++c) sqlite3_column_text(m_stmt, c);
        ++rows;
    }
    return rows;
}

void Stmt::reset()
{
    // Both calls together make the next run start from the first row with every parameter back to
    // NULL.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

QString Stmt::text(int col) const
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col)),
                             sqlite3_column_bytes(m_stmt, col));
}

} // namespace lite
