#pragma once
// A connection of a test's own to a database file, opened as the next
// workstation opens it and removed when done, so that no handle of the
// check outlives it.
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Opens `file` under the connection name `name` (with Qt's connect options,
// if any) and runs `use` on it, opened or not (db.isOpen() tells); then
// closes and removes the connection.
inline void withOwnConnection(const QString& file, const QString& name,
                              const std::function<void(QSqlDatabase& db)>& use, const QString& options = {})
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (!options.isEmpty()) db.setConnectOptions(options);
        db.open();
        use(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
