#pragma once
// Runs a step of another workstation at one chosen moment: just after the
// next COMMIT of a connection has ended its transaction, before the program
// runs its next statement.
//
//   std::optional<FileLock> other;
//   AfterNextCommit hook(db, [&] { other.emplace(file); });
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <functional>
#include <sqlite3.h>

class AfterNextCommit {
public:
    AfterNextCommit(const QSqlDatabase& db, std::function<void()> then) : m_then(std::move(then))
    {
        const QVariant v = db.driver()->handle();
        m_handle = *static_cast<sqlite3* const*>(v.constData());
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_PROFILE, &AfterNextCommit::traced, this);
    }
    ~AfterNextCommit() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    AfterNextCommit(const AfterNextCommit&) = delete;
    AfterNextCommit& operator=(const AfterNextCommit&) = delete;
    bool ran() const { return m_ran; }

private:
    // The profile event comes when a statement has run to its end: for a
    // COMMIT, once the file's locks are given up.
    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* me = static_cast<AfterNextCommit*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (!me->m_ran && sql && sqlite3_stricmp(sql, "COMMIT") == 0 && sqlite3_get_autocommit(me->m_handle)) {
            me->m_ran = true;
            me->m_then();
        }
        return 0;
    }

    sqlite3* m_handle = nullptr;
    std::function<void()> m_then;
    bool m_ran = false;
};
