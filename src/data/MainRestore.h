#pragma once
// Restoring the main database from a backup file. The live file is never
// replaced on disk: other workstations keep it open, and a file renamed over
// it would leave them writing into the old, unlinked one. The backup's pages
// are copied into the live database through SQLite's online backup instead,
// under the live database's write lock, so every connection sees the
// restored data at its next read.
#include <QString>

#include <memory>

class SqliteConnection;

class MainRestore {
public:
    // Opens the backup file read-only (never creating it; a file left with
    // a hot journal is refused rather than rolled back) and checks it once:
    // its header must keep the rollback journal (a file switched to WAL is
    // refused), it must pass integrity_check, bring the tables that hold the
    // data, and once the program's schema step has run over its layout hold
    // every table and column of a fresh database and no rule of its own:
    // each column's type and constraints, each table constraint and each
    // index of the program's tables is one a fresh database has or one the
    // schema step gives an older file; tables, views and triggers the
    // program does not make are refused. The layout is checked before
    // integrity_check, which would evaluate the file's own rules row by row.
    // Its text must be UTF-8, and each counting key (AUTOINCREMENT) must
    // have room for a billion more rows.
    explicit MainRestore(const QString& file);
    ~MainRestore();
    Q_DISABLE_COPY(MainRestore)

    bool usable() const { return m_why.isEmpty(); }
    // Why the file cannot be restored; empty when it can.
    QString why() const { return m_why; }

    // Copies every page of the checked file into the live database file,
    // replacing its whole content in one write transaction. What another
    // tool leaves in a file besides the program's tables does not come
    // along: the planner's statistics (sqlite_stat*) are dropped, page size
    // and auto-vacuum become those of a new library of this program, and
    // user_version and application_id 0, in a work copy made first; the
    // chosen file itself is never changed. Its own
    // connection waits for the write lock up to busyTimeoutMs, so no dataset
    // of the program's connection may hold the file meanwhile (the caller
    // closes them). Throws Sql::Error; on any failure the live data stays.
    void into(const QString& liveFile, int busyTimeoutMs);

private:
    QString m_file;
    std::unique_ptr<SqliteConnection> m_source;   // the chosen file, read-only
    QString m_why;
};
