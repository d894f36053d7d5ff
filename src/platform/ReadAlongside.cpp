#include "platform/ReadAlongside.h"

#include "platform/Sql.h"

#include <QSqlError>
#include <atomic>

namespace {

QString connectionName()
{
    static std::atomic<int> n{0};
    return QStringLiteral("read-alongside-%1").arg(++n);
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
            own.setDatabaseName(file);
            own.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
            if (!own.open()) throw Sql::Error(own.lastError().text());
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
