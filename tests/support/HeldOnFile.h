#pragma once
// What a connection holds on its database file at this moment: the text of
// every statement begun and not yet finished, and "(transaction)" for an open
// transaction. Empty when another workstation could commit.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>
#include <sqlite3.h>

inline QStringList heldOnFile(const QSqlDatabase& db)
{
    QStringList held;
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3* h = v.isValid() ? *static_cast<sqlite3* const*>(v.constData()) : nullptr;
    if (!h) return held;
    for (sqlite3_stmt* st = sqlite3_next_stmt(h, nullptr); st; st = sqlite3_next_stmt(h, st))
        if (sqlite3_stmt_busy(st)) held << QString::fromUtf8(sqlite3_sql(st));
    if (!sqlite3_get_autocommit(h)) held << QStringLiteral("(transaction)");
    return held;
}
