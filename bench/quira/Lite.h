#pragma once
// The bare SQLite side of every comparison: a connection and prepared
// statements over the sqlite3 C API, with no Qt in between.
#include <sqlite3.h>

#include <QString>
#include <QVariant>
#include <string>

namespace lite {

class Db {
public:
    explicit Db(const QString& file);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs SQL text (several statements allowed); throws std::runtime_error.
    void exec(const char* sql);
    void exec(const QString& sql) { exec(sql.toUtf8().constData()); }

private:
    sqlite3* m_db = nullptr;
};

// One prepared statement; bind by position from 1, step, read columns.
class Stmt {
public:
    Stmt(Db& db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, qint64 v);
    Stmt& bind(int i, double v);
    Stmt& bind(int i, const char* text, int size = -1);
    Stmt& bind(int i, const QString& text);
    Stmt& bind(int i, const std::string& text) { return bind(i, text.c_str(), int(text.size())); }
    Stmt& bindNull(int i);
    // True while a row is there; throws on an error.
    bool step();
    // Steps to the end, reading every column of every row as the caller would.
    int drain();
    void reset();
    qint64 int64(int col) const { return sqlite3_column_int64(m_stmt, col); }
    QString text(int col) const;
    int changes() const { return sqlite3_changes(m_db); }
    int parameterCount() const { return sqlite3_bind_parameter_count(m_stmt); }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace lite
