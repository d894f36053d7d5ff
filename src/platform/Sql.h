#pragma once
// Small helpers over QtSql that keep the database files right: one statement
// per exec, dates as text SQLite's DATE() reads, declared types from PRAGMA.
#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <stdexcept>

struct sqlite3;

namespace Sql {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    QString message() const { return m_message; }
    // SQLite's result code of the failure, 0 when it did not come from SQLite.
    int code() const { return m_code; }
    // The row's own failure: a constraint it breaks or a value its column
    // cannot hold. Anything else (a full disk, a read-only file, an I/O
    // error, a lock held past the time-out) concerns the whole action.
    bool isRowError() const;
private:
    QString m_message;
    int m_code = 0;
};

// Splits a script into complete statements (quotes and comments respected).
QStringList splitStatements(const QString& script);
// Runs every statement of a script; throws Sql::Error on the first failure.
void runScript(QSqlDatabase db, const QString& script);

// Prepares and runs one statement with positional or named values; throws on failure.
QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {});
QSqlQuery execNamed(QSqlDatabase db, const QString& sql, const QVariantMap& values);
// First column of the first row, or an invalid value.
QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values = {});

// Values stored as text: "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS".
QVariant dateValue(const QDate& d);
QVariant dateTimeValue(const QDateTime& dt);
// The end of a period of days, bound as the day after its last day: periods
// are asked as "column >= :first AND column < :dayAfter", which an index on
// the column serves and which holds whatever time a stored date may carry.
QVariant dayAfter(const QDate& last);
// Reads what existing files hold: ISO text with or without time or "T",
// "yyyy/MM/dd", Julian or Unix numbers are not expected.
QDate toDate(const QVariant& v);
QDateTime toDateTime(const QVariant& v);
// An empty integer or flag reads as 0.
int toInt(const QVariant& v);

bool tableExists(QSqlDatabase db, const QString& table);
QStringList columns(QSqlDatabase db, const QString& table);
bool hasColumn(QSqlDatabase db, const QString& table, const QString& column);
// The declared type of a column ("VARChar(20)"), empty when absent.
QString declaredType(QSqlDatabase db, const QString& table, const QString& column);
// Quotes an identifier read from the database, never typed input.
QString quoteIdentifier(const QString& name);

// True while a transaction is open on the connection.
// The SQLite handle under a QtSql connection (null when there is none).
sqlite3* handle(const QSqlDatabase& db);
bool inTransaction(QSqlDatabase db);
// What holds the file on the connection: an open transaction, and the SQL of
// every statement that has started and not yet finished (an unfinished
// SELECT keeps the shared lock).
struct Held {
    bool transaction = false;
    QStringList statements;
    bool any() const { return transaction || !statements.isEmpty(); }
};
Held held(QSqlDatabase db);
// Rolls back a transaction left open on the connection (an action that
// failed half way); true when there was one.
bool rollbackOpen(QSqlDatabase db);

// One row's write inside a transaction that holds a whole action (an
// import, a registration of many books). True when the row was stored;
// false when only that row was refused (isRowError), which the caller skips
// or lists. Any other error is thrown, and so is a refusal that ended the
// transaction: the rows after it would be stored one by one outside it, so
// the action must stop and roll back.
bool storeRow(QSqlDatabase db, const std::function<void()>& write);
// What is thrown when a row's refusal ended the transaction around it.
Error transactionEnded(const Error& cause);

// Write transaction that takes the write lock at its start and rolls back
// unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    void commit();
    Q_DISABLE_COPY(Transaction)
private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// A larger page cache on the connection while a write transaction changes a
// large part of the file (a year of loans deleted). With the default cache
// the changed pages no longer fit: each time the cache spills, SQLite syncs
// the journal and writes pages into the file, and a page changed again is
// written again. Journal mode and syncing stay as they are. Declared before
// the transaction, so that the old size comes back once it has ended.
class LargeWriteCache {
public:
    explicit LargeWriteCache(QSqlDatabase db);
    ~LargeWriteCache();
    Q_DISABLE_COPY(LargeWriteCache)
    // The size in KiB, 256 MiB unless set; 0 leaves every connection's cache
    // as it is (a test that needs pages written before the commit).
    static void setSizeKiB(qint64 kib);
private:
    QSqlDatabase m_db;
    QVariant m_previous;
};

} // namespace Sql
