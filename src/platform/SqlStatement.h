#pragma once
// A statement prepared once on the connection's own SQLite handle, for loops
// over many rows: binding and reading through QtSql cost more than the work
// of the statement itself on a large file.
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Sql {

// A column of the row a statement is on as the QtSql driver gives it: whole
// numbers as qlonglong, text as QString, null as a null QString.
QVariant columnValue(sqlite3_stmt* stmt, int column);

class Statement {
public:
    Statement(const QSqlDatabase& db, const QString& sql);
    ~Statement();
    Q_DISABLE_COPY(Statement)

    // Binds as the QtSql driver binds, positions from 0.
    void bind(int index, const QVariant& v);
    void bindText(int index, QStringView text);
    // Text already in UTF-8, bound without a copy: the bytes must stay until
    // the statement has run.
    void bindUtf8(int index, QByteArrayView utf8);
    void bindInt64(int index, qint64 value);
    void bindDouble(int index, double value);
    void bindNull(int index);
    // Binds each named value (":PM1" ...) the statement uses, as text.
    void bindNamedText(const QVariantMap& values);
    // Binds one named value as bind() does, if the statement uses the name.
    void bindNamed(const QString& name, const QVariant& v);
    // True when a row came; throws on an error after resetting.
    bool step();
    // Runs a statement that returns no row, keeping the bound values for the
    // next run. False when only this row was refused (Error::isRowError);
    // any other failure is thrown, as is a refusal that ended the
    // transaction the statement ran in.
    bool run();
    // Ready for the next row, its values cleared.
    void reset();
    qint64 int64(int column) const;
    int columnCount() const;
    // A column of the current row as the QtSql driver reads it.
    QVariant value(int column) const { return columnValue(m_stmt, column); }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    // The UTF-8 of each bound text, kept until that parameter is bound anew.
    std::vector<QByteArray> m_text;
};

} // namespace Sql
