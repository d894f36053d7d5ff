#pragma once
// A statement prepared once on the connection's own SQLite handle, for loops
// over many rows: binding and reading through QtSql cost more than the work
// of the statement itself on a large file.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

struct sqlite3;
struct sqlite3_stmt;

namespace Sql {

class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds as the QtSql driver binds, positions from 0.
    void bind(int index, const QVariant& v);
    // Binds each named value (":PM1" ...) the statement uses, as text.
    void bindNamedText(const QVariantMap& values);
    // Binds one named value as bind() does, if the statement uses the name.
    void bindNamed(const QString& name, const QVariant& v);
    // True when a row came; throws on an error after resetting.
    bool step();
    // Runs a statement that returns no row; false when it failed. Keeps the
    // bound values for the next run.
    bool run();
    // Ready for the next row, its values cleared.
    void reset();
    qint64 int64(int column) const;
    // A column of the current row as the QtSql driver reads it: a whole
    // number as qint64, a null as a null text.
    QVariant value(int column) const;
    sqlite3_stmt* get() const { return m_stmt; }

private:
    void bindText(int i, const QString& text);

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace Sql
