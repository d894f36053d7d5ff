#pragma once
// While it lives, a connection meets another workstation's lock at once
// instead of waiting out the busy time-out: what the user does on the way
// out of a window is tried once, and a file in use is said at once (the
// window then stays open with its work).
#include <QSqlDatabase>
#include <QtGlobal>

struct sqlite3;

class NoBusyWait {
public:
    explicit NoBusyWait(const QSqlDatabase& db);
    ~NoBusyWait();
    Q_DISABLE_COPY(NoBusyWait)

private:
    sqlite3* m_handle = nullptr;
    int m_previous = 0;
};
