#include "platform/Sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace Sql {

QStringList splitStatements(const QString& script)
{
    QStringList out;
    QString cur;
    QChar quote;
    bool lineComment = false;
    for (int i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (lineComment) {
            if (c == u'\n') lineComment = false;
            continue;
        }
        // Inside a quote every character is kept, ';' and '--' included; a doubled quote ('it''s')
        // closes and at once reopens it, so the statement stays whole.
        if (!quote.isNull()) {
            cur += c;
            if (c == quote) quote = QChar();
            continue;
        }
        // A '--' outside quotes drops the rest of the line, its newline included, from the
        // statement text.
        if (c == u'-' && i + 1 < script.size() && script[i + 1] == u'-') {
            lineComment = true;
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            cur += c;
            continue;
        }
        if (c == u';') {
            // Statements are trimmed and empty ones skipped, so ';;' or a trailing ';' adds
            // nothing; the last statement needs no ';'.
            if (!cur.trimmed().isEmpty()) out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}

bool Error::isRowError() const
{
    // Masking with 0xff turns an extended code into its primary one: SQLITE_CONSTRAINT_UNIQUE
    // (2067) counts as SQLITE_CONSTRAINT (19).
    switch (m_code & 0xff) {
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

static Error failure(const QSqlQuery& q, const QString& sql)
{
    // The SQL follows the driver's text; a native code that is not a number becomes 0.
    return Error(q.lastError().text() + QStringLiteral("\n") + sql, q.lastError().nativeErrorCode().toInt());
}

void runScript(QSqlDatabase db, const QString& script)
{
    for (const QString& stmt : splitStatements(script)) {
        QSqlQuery q(db);
        if (!q.exec(stmt)) throw failure(q, stmt);
    }
}

QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw failure(q, sql);
    // Values bind by position, the first to the first '?'.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw failure(q, sql);
    return q;
}

QSqlQuery execNamed(QSqlDatabase db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw failure(q, sql);
    for (auto it = values.begin(); it != values.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw failure(q, sql);
    return q;
}

QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = exec(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QVariant dateValue(const QDate& d)
{
    // An invalid date binds as a string-typed value without text instead of a formatted date.
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(QMetaType(QMetaType::QString));
}

QVariant dayAfter(const QDate& last) { return dateValue(last.isValid() ? last.addDays(1) : last); }

QVariant dateTimeValue(const QDateTime& dt)
{
    return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        : QVariant(QMetaType(QMetaType::QString));
}

namespace {

// Reads 1 to `most` digits at `i`; -1 when there is none.
int digits(QStringView s, qsizetype& i, int most)
{
    int value = 0;
    int n = 0;
    // Stops after `most` digits: "12345" with most 4 gives 1234 and leaves i at the '5'.
    while (i < s.size() && n < most && s[i] >= u'0' && s[i] <= u'9') {
        value = value * 10 + (s[i].unicode() - u'0');
        ++i;
        ++n;
    }
    return n ? value : -1;
}

bool skip(QStringView s, qsizetype& i, std::initializer_list<char16_t> separators)
{
    if (i >= s.size()) return false;
    for (char16_t c : separators)
        if (s[i] == c) {
            ++i;
            return true;
        }
    return false;
}

struct Stamp {
    QDate date;
    QTime time;
    bool valid = false;
};

// Stored dates are read cell by cell in long printouts: the text is taken
// apart directly, without trying formats or asking for a time zone. Takes
// "yyyy-M-d" with "-" or "/", then optionally " " or "T" and "H:m[:s[.fff]]".
Stamp parseStamp(QStringView s)
{
    s = s.trimmed();
    qsizetype i = 0;
    const qsizetype yearStart = i;
    const int y = digits(s, i, 4);
    // The year must have exactly 4 digits; month and day take 1 or 2.
    if (y < 0 || i - yearStart != 4 || !skip(s, i, {u'-', u'/'})) return {};
    const int m = digits(s, i, 2);
    if (m < 0 || !skip(s, i, {u'-', u'/'})) return {};
    const int d = digits(s, i, 2);
    // QDate rejects an impossible month or day, such as month 13.
    const QDate date(y, m, d);
    if (d < 0 || !date.isValid()) return {};
    // A date alone reads as midnight.
    if (i == s.size()) return {date, QTime(0, 0), true};
    if (!skip(s, i, {u' ', u'T'})) return {};
    const int h = digits(s, i, 2);
    if (h < 0 || !skip(s, i, {u':'})) return {};
    const int min = digits(s, i, 2);
    int sec = 0;
    if (min < 0) return {};
    if (skip(s, i, {u':'})) {
        sec = digits(s, i, 2);
        if (sec < 0) return {};
        if (skip(s, i, {u'.'}))
            while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') ++i;
    }
    const QTime time(h, min, sec);
    // Anything left over, such as a zone suffix "Z" or "+09:00", makes the whole text invalid.
    if (i != s.size() || !time.isValid()) return {};
    return {date, time, true};
}

} // namespace

QDateTime toDateTime(const QVariant& v)
{
    if (v.isNull()) return {};
    // Values the driver already typed as dates are passed on without parsing.
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
    const Stamp st = parseStamp(v.toString());
    return st.valid ? QDateTime(st.date, st.time) : QDateTime();
}

QDate toDate(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    const Stamp st = parseStamp(v.toString());
    return st.valid ? st.date : QDate();
}

int toInt(const QVariant& v)
{
    if (v.isNull()) return 0;
    bool ok = false;
    // Tried in order: "12" gives 12, "3.7" gives 3 (truncated), "true" gives 1, "abc" gives 0.
    const int i = v.toString().trimmed().toInt(&ok);
    if (ok) return i;
    const double d = v.toDouble(&ok);
    if (ok) return int(d);
    const QString s = v.toString().trimmed().toLower();
    return s == QStringLiteral("true") ? 1 : 0;
}

bool tableExists(QSqlDatabase db, const QString& table)
{
    // COLLATE NOCASE matches the name regardless of case.
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                  {table}).toInt() > 0;
}

QStringList columns(QSqlDatabase db, const QString& table)
{
    QStringList out;
    // The table name is bound as a value, so it needs no quoting.
    QSqlQuery q = exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    while (q.next()) out << q.value(0).toString();
    return out;
}

bool hasColumn(QSqlDatabase db, const QString& table, const QString& column)
{
    for (const QString& c : columns(db, table))
        if (c.compare(column, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString declaredType(QSqlDatabase db, const QString& table, const QString& column)
{
    QSqlQuery q = exec(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
    while (q.next())
        if (q.value(0).toString().compare(column, Qt::CaseInsensitive) == 0) return q.value(1).toString();
    return {};
}

QString quoteIdentifier(const QString& name)
{
    QString n = name;
    // A quote inside is doubled: a"b becomes "a""b".
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

sqlite3* handle(const QSqlDatabase& db)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    // Only an SQLite driver's handle has the type name "sqlite3*"; any other gives null.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

bool inTransaction(QSqlDatabase db)
{
    if (!db.isOpen()) return false;
    sqlite3* h = handle(db);
    // Autocommit is off exactly while a transaction is open.
    return h && !sqlite3_get_autocommit(h);
}

Held held(QSqlDatabase db)
{
    Held h;
    if (!db.isOpen()) return h;
    sqlite3* c = handle(db);
    if (!c) return h;
    h.transaction = !sqlite3_get_autocommit(c);
    // Walks every prepared statement of the connection; busy ones have been stepped and not yet
    // reset or run to their end.
    for (sqlite3_stmt* st = sqlite3_next_stmt(c, nullptr); st; st = sqlite3_next_stmt(c, st))
        if (sqlite3_stmt_busy(st)) h.statements << QString::fromUtf8(sqlite3_sql(st));
    return h;
}

bool rollbackOpen(QSqlDatabase db)
{
    if (!inTransaction(db)) return false;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return true;
}

bool storeRow(QSqlDatabase db, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const Error& e) {
        // Errors that concern the whole action propagate unchanged.
        if (!e.isRowError()) throw;
        // A conflict clause of the table (ON CONFLICT ROLLBACK) may have
        // ended the transaction with the row.
        if (!inTransaction(db)) throw transactionEnded(e);
        return false;
    }
}

Error transactionEnded(const Error& cause)
{
    return Error(cause.message() + QStringLiteral("\n書き込みが途中で取り消されましたので、処理を中止しました。"));
}

// The write lock is taken at the start, so that a second workstation waits
// (busy time-out) instead of failing half way through.
Transaction::Transaction(QSqlDatabase db) : m_db(db)
{
    QSqlQuery q(m_db);
    // When the write lock cannot be had, this throws; the constructor then never finishes, so the
    // destructor never runs.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw Error(q.lastError().text(), q.lastError().nativeErrorCode().toInt());
    m_open = true;
}

Transaction::~Transaction()
{
    if (m_open) QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void Transaction::commit()
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT"))) {
        // Taken from the failed COMMIT before the ROLLBACK runs.
        const Error err(q.lastError().text(), q.lastError().nativeErrorCode().toInt());
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        // Marked closed, so the destructor does not roll back a second time.
        m_open = false;
        throw err;
    }
    m_open = false;
}

namespace {
// 256 × 1024 KiB, that is 256 MiB.
qint64 g_largeCacheKiB = 256 * 1024;

// One number a pragma reports, or an invalid value; never throws: the cache
// size only tunes speed.
QVariant pragmaValue(QSqlDatabase db, const QString& name)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("PRAGMA ") + name) && q.next() ? q.value(0) : QVariant();
}
} // namespace

void LargeWriteCache::setSizeKiB(qint64 kib) { g_largeCacheKiB = kib; }

LargeWriteCache::LargeWriteCache(QSqlDatabase db) : m_db(db)
{
    const QVariant previous = pragmaValue(db, QStringLiteral("cache_size"));
    const qint64 pageSize = pragmaValue(db, QStringLiteral("page_size")).toLongLong();
    if (!previous.isValid() || pageSize <= 0) return;
    // cache_size counts KiB when negative, pages when positive.
    const qint64 size = previous.toLongLong();
    // cache_size -2000 gives 2000 KiB; 500 pages of 4096 bytes also give 500 × 4096 / 1024 = 2000
    // KiB.
    const qint64 kib = size < 0 ? -size : size * pageSize / 1024;
    // With size 0 this always returns, since kib is never negative; m_previous stays invalid and
    // nothing is restored.
    if (g_largeCacheKiB <= kib) return;   // never smaller than it is
    QSqlQuery q(db);
    // The negative value asks for KiB; m_previous is set only when the change took, so the
    // destructor undoes only its own change.
    if (q.exec(QStringLiteral("PRAGMA cache_size = %1").arg(-g_largeCacheKiB))) m_previous = previous;
}

LargeWriteCache::~LargeWriteCache()
{
    // The raw earlier value, sign included, comes back, keeping its unit of pages or KiB.
    if (m_previous.isValid()) QSqlQuery(m_db).exec(QStringLiteral("PRAGMA cache_size = %1").arg(m_previous.toLongLong()));
}

} // namespace Sql
