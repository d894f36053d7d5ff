#pragma once
// A read of the shared file made in another thread, on a connection of its
// own that never writes, while this thread reads on: the two together take
// the time of the longer. The connection is opened and closed inside the
// thread, as Qt's connections must be. Whoever started it notes PRAGMA
// data_version (SliceReading) before and looks again after wait(): the read
// alongside lies between the two.
#include <QSqlDatabase>

#include <exception>
#include <functional>
#include <thread>

class ReadAlongside {
public:
    // `db` gives the file and the busy time-out; `read` gets the new connection.
    ReadAlongside(const QSqlDatabase& db, std::function<void(QSqlDatabase)> read);
    // Waits for the read; its error is then lost, so call wait() first.
    ~ReadAlongside();
    Q_DISABLE_COPY(ReadAlongside)

    // Until the read is done; then throws what it threw (Sql::Error when the
    // file could not be opened).
    void wait();

private:
    std::thread m_thread;
    std::exception_ptr m_error;
};
