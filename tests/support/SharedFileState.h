#pragma once
// What another workstation finds in the shared data file: its size, the
// journal mode its header sets, its schema and every row of every table.
// Two states compare equal when a refused action left the file as it was.
#include "platform/Sql.h"
#include "support/OwnConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <ostream>

struct SharedFileState {
    qint64 size = -1;
    QByteArray versions;   // header bytes 18 and 19: 1 1 for the rollback journal, 2 2 for WAL
    QString journalMode;
    QStringList schema;
    QStringList rows;

    bool operator==(const SharedFileState&) const = default;
};

inline void PrintTo(const SharedFileState& s, std::ostream* os)
{
    *os << "size " << s.size << ", versions " << s.versions.toHex().toStdString() << ", journal "
        << s.journalMode.toStdString() << ", " << s.schema.size() << " schema entries, " << s.rows.size() << " rows";
}

// Read through a connection of its own, read-only, as the next workstation would.
inline SharedFileState sharedFileState(const QString& file)
{
    SharedFileState s;
    s.size = QFileInfo(file).size();
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) s.versions = f.read(20).mid(18, 2);
    f.close();
    withOwnConnection(file, QStringLiteral("shared-file-state"), [&](QSqlDatabase& db) {
        if (!db.isOpen()) return;
        s.journalMode = Sql::scalar(db, QStringLiteral("PRAGMA journal_mode")).toString();
        QStringList tables;
        QSqlQuery m = Sql::exec(db, QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
        while (m.next()) {
            s.schema << m.value(0).toString() + u'|' + m.value(1).toString() + u'|' + m.value(2).toString();
            if (m.value(0).toString() == u"table") tables << m.value(1).toString();
        }
        m.finish();
        for (const QString& table : tables) {
            QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Sql::quoteIdentifier(table)));
            while (q.next()) {
                QStringList cells{table};
                for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
                s.rows << cells.join(u'|');
            }
        }
    }, QStringLiteral("QSQLITE_OPEN_READONLY"));
    return s;
}
