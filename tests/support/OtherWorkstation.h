#pragma once
// Another workstation's write on a shared file, to show that nothing here
// holds the file's shared lock: it needs a table "Other (n INTEGER)".
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Another workstation's write with half a second of busy timeout; empty when
// it committed. An unfinished statement of the dataset would hold the file's
// shared lock and keep the commit waiting.
inline QString otherConnectionCommits(const QString& file)
{
    const QString name = QStringLiteral("other-workstation");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=500"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery q(db);
            for (const char* sql : {"BEGIN IMMEDIATE", "INSERT INTO Other VALUES (1)", "COMMIT"})
                if (failure.isEmpty() && !q.exec(QString::fromLatin1(sql))) failure = q.lastError().text();
            if (!failure.isEmpty()) q.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}
