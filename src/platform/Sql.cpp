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
        if (!quote.isNull()) {
            cur += c;
            if (c == quote) quote = QChar();
            continue;
        }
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
            if (!cur.trimmed().isEmpty()) out << cur.trimmed();
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}

static QString describe(const QSqlQuery& q, const QString& sql)
{
    return q.lastError().text() + QStringLiteral("\n") + sql;
}

void runScript(QSqlDatabase db, const QString& script)
{
    for (const QString& stmt : splitStatements(script)) {
        QSqlQuery q(db);
        if (!q.exec(stmt)) throw Error(describe(q, stmt));
    }
}

QSqlQuery exec(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw Error(describe(q, sql));
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw Error(describe(q, sql));
    return q;
}

QSqlQuery execNamed(QSqlDatabase db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) throw Error(describe(q, sql));
    for (auto it = values.begin(); it != values.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw Error(describe(q, sql));
    return q;
}

QVariant scalar(QSqlDatabase db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q = exec(db, sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QVariant dateValue(const QDate& d)
{
    return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant(QMetaType(QMetaType::QString));
}

QVariant dateTimeValue(const QDateTime& dt)
{
    return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                        : QVariant(QMetaType(QMetaType::QString));
}

QDateTime toDateTime(const QVariant& v)
{
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
    QString s = v.toString().trimmed();
    if (s.isEmpty()) return {};
    s.replace(u'/', u'-');
    s.replace(u'T', u' ');
    const int dot = s.indexOf(u'.');
    if (dot > 0) s.truncate(dot);
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d H:m:s", "yyyy-M-d"}) {
        QDateTime dt = QDateTime::fromString(s, QLatin1String(f));
        if (dt.isValid()) return dt;
    }
    return {};
}

QDate toDate(const QVariant& v) { return toDateTime(v).date(); }

int toInt(const QVariant& v)
{
    if (v.isNull()) return 0;
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    if (ok) return i;
    const double d = v.toDouble(&ok);
    if (ok) return int(d);
    const QString s = v.toString().trimmed().toLower();
    return s == QStringLiteral("true") ? 1 : 0;
}

bool tableExists(QSqlDatabase db, const QString& table)
{
    return scalar(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE"),
                  {table}).toInt() > 0;
}

QStringList columns(QSqlDatabase db, const QString& table)
{
    QStringList out;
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
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

bool inTransaction(QSqlDatabase db)
{
    if (!db.isOpen() || !db.driver()) return false;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return false;
    sqlite3* h = *static_cast<sqlite3* const*>(v.constData());
    return h && !sqlite3_get_autocommit(h);
}

bool rollbackOpen(QSqlDatabase db)
{
    if (!inTransaction(db)) return false;
    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    return true;
}

// The write lock is taken at the start, so that a second workstation waits
// (busy time-out) instead of failing half way through.
Transaction::Transaction(QSqlDatabase db) : m_db(db)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) throw Error(q.lastError().text());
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
        const QString err = q.lastError().text();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        m_open = false;
        throw Error(err);
    }
    m_open = false;
}

} // namespace Sql
