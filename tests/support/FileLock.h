#pragma once
// Another workstation's connection holding a database file under its
// exclusive lock, as a long write does: no other connection reads or writes
// the file until release() or the end of the scope.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

class FileLock {
public:
    explicit FileLock(const QString& file) : m_name(QStringLiteral("file-lock-%1").arg(quintptr(this)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        m_held = QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
        EXPECT_TRUE(m_held);
    }
    ~FileLock()
    {
        release();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return m_held; }
    void release()
    {
        if (m_held) QSqlQuery(QSqlDatabase::database(m_name, false)).exec(QStringLiteral("ROLLBACK"));
        m_held = false;
    }

private:
    QString m_name;
    bool m_held = false;
};
