#pragma once
// Another workstation commits while each message of the program is up: a
// message shown inside a transaction or over an unfinished read would keep
// that commit waiting past its busy timeout.
#include "platform/Sql.h"
#include "support/OtherWorkstation.h"
#include "support/ScriptedDialogs.h"

#include <QSqlDatabase>
#include <QStringList>
#include <functional>

class CommitWhileShown {
public:
    // `db` is the program's main connection; the other workstation opens its
    // file. `alsoAt` runs first at each message (what is stored by then).
    CommitWhileShown(ScriptedDialogs& dialogs, QSqlDatabase db,
                     std::function<void(const Dialogs::Message&)> alsoAt = {})
        : m_file(db.databaseName())
    {
        Sql::exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS Other (n INTEGER)"));
        dialogs.whenShown([this, alsoAt](const Dialogs::Message& m) {
            if (alsoAt) alsoAt(m);
            ++m_tries;
            const QString failure = otherConnectionCommits(m_file);
            if (!failure.isEmpty()) m_refused << m.text + QStringLiteral(" -> ") + failure;
        });
    }
    // Messages shown (each one a commit tried).
    int tries() const { return m_tries; }
    // The messages during which the other workstation could not commit.
    QStringList refused() const { return m_refused; }
    std::string refusedText() const { return m_refused.join(QStringLiteral(" | ")).toStdString(); }

private:
    QString m_file;
    int m_tries = 0;
    QStringList m_refused;
};
