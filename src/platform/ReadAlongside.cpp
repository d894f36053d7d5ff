#include "platform/ReadAlongside.h"

#include "platform/Sql.h"

#include <QDir>
#include <QSqlError>
#include <QUrl>
#include <atomic>

namespace {

QString connectionName()
{
    static std::atomic<int> n{0};
    return QStringLiteral("read-alongside-%1").arg(++n);
}

// SQLite's URI of a file that is opened read-write but never created: a file
// gone from the share meanwhile must not come back empty. The path has no
// authority part ("file:///x", "file:////server/share/x" for a share).
QString existingFileUri(const QString& file)
{
    const QString path = QDir::fromNativeSeparators(file);
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(path, "/:"));
    return (path.startsWith(u'/') ? QStringLiteral("file://") : QStringLiteral("file:///")) + encoded +
           QStringLiteral("?mode=rw");
}

} // namespace

ReadAlongside::ReadAlongside(const QSqlDatabase& db, std::function<void(QSqlDatabase)> read)
{
    const QString file = db.databaseName();
    const qint64 busyMs = Sql::scalar(db, QStringLiteral("PRAGMA busy_timeout")).toLongLong();
    m_thread = std::thread([this, file, busyMs, read = std::move(read)] {
        const QString name = connectionName();
        try {
            QSqlDatabase own = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // Read-write with query_only: a read-only connection cannot roll
            // back the hot journal a workstation that died left, and fails
            // as if the folder's permissions were wrong.
            own.setDatabaseName(existingFileUri(file));
            own.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
            if (!own.open()) throw Sql::Error(own.lastError().text());
            Sql::exec(own, QStringLiteral("PRAGMA query_only = ON"));
            read(own);
        } catch (...) {
            m_error = std::current_exception();
        }
        QSqlDatabase::removeDatabase(name);
    });
}

ReadAlongside::~ReadAlongside()
{
    if (m_thread.joinable()) m_thread.join();
}

void ReadAlongside::wait()
{
    if (m_thread.joinable()) m_thread.join();
    if (m_error) std::rethrow_exception(std::exchange(m_error, nullptr));
}
