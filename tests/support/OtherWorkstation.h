#pragma once
// Another workstation's write on a shared file, to show that nothing here
// holds the file's shared lock: it needs a table "Other (n INTEGER)".
#include "support/OwnConnection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Another workstation's write with half a second of busy timeout; empty when
// it committed. An unfinished statement of the dataset would hold the file's
// shared lock and keep the commit waiting.
inline QString otherConnectionCommits(const QString& file)
{
    QString failure;
    withOwnConnection(file, QStringLiteral("other-workstation"), [&](QSqlDatabase& db) {
        if (!db.isOpen()) {
            failure = db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        for (const char* sql : {"BEGIN IMMEDIATE", "INSERT INTO Other VALUES (1)", "COMMIT"})
            if (failure.isEmpty() && !q.exec(QString::fromLatin1(sql))) failure = q.lastError().text();
        if (!failure.isEmpty()) q.exec(QStringLiteral("ROLLBACK"));
    }, QStringLiteral("QSQLITE_BUSY_TIMEOUT=500"));
    return failure;
}
