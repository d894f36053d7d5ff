#pragma once
// Runs a step of another workstation at one chosen moment of this program's
// work on a connection: just before a statement of the given text starts,
// or just after it has ended (for a COMMIT, once the file's locks are given
// up), the first time it runs.
//
//   std::optional<FileLock> other;
//   AtStatement hook(db, AtStatement::After, "COMMIT", [&] { other.emplace(file); });
//
// A statement whose text the program builds (an insert of the columns a row
// holds) is named by its beginning, with AtStatement::Prefix.
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <cstring>
#include <functional>
#include <sqlite3.h>

class AtStatement {
public:
    enum When { Before, After };
    enum Match { Exact, Prefix };

    AtStatement(const QSqlDatabase& db, When when, const char* sql, std::function<void()> then, Match match = Exact)
        : m_when(when), m_sql(sql), m_then(std::move(then)), m_match(match)
    {
        const QVariant v = db.driver()->handle();
        m_handle = *static_cast<sqlite3* const*>(v.constData());
        sqlite3_trace_v2(m_handle, when == Before ? SQLITE_TRACE_STMT : SQLITE_TRACE_PROFILE, &AtStatement::traced,
                         this);
    }
    ~AtStatement() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    AtStatement(const AtStatement&) = delete;
    AtStatement& operator=(const AtStatement&) = delete;
    bool ran() const { return m_ran; }

private:
    static int traced(unsigned, void* self, void* statement, void*)
    {
        auto* me = static_cast<AtStatement*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        const bool named = sql && (me->m_match == Exact ? sqlite3_stricmp(sql, me->m_sql) == 0
                                                        : sqlite3_strnicmp(sql, me->m_sql, int(strlen(me->m_sql))) == 0);
        if (!me->m_ran && named) {
            me->m_ran = true;
            me->m_then();
        }
        return 0;
    }

    When m_when;
    const char* m_sql;
    std::function<void()> m_then;
    Match m_match = Exact;
    sqlite3* m_handle = nullptr;
    bool m_ran = false;
};
