#pragma once
// Restoring the main database from a backup file. The live file is never
// replaced on disk: other workstations keep it open, and a file renamed over
// it would leave them writing into the old, unlinked one. The backup's pages
// are copied into the live database through SQLite's online backup instead,
// under the live database's write lock, so every connection sees the
// restored data at its next read.
#include "platform/Sql.h"

#include <QString>

class MainRestore {
public:
    // Checks the backup file, opened read-only for the check and closed
    // again (never creating it; a file left with a hot journal is refused
    // rather than rolled back, as one copied in the middle of a write): its
    // header must keep the rollback journal (a file switched to WAL is
    // refused), it must pass quick_check, bring the tables that hold the
    // data, and once the program's schema step has run over its layout hold
    // every table and column of a fresh database and no rule of its own:
    // each column's type and constraints, each table constraint and each
    // index of the program's tables is one a fresh database has or one the
    // schema step gives an older file; tables, views and triggers the
    // program does not make are refused. The layout is checked before the
    // pages, whose check would evaluate the file's own rules row by row.
    // Its text must be UTF-8, and each counting key (AUTOINCREMENT) must
    // have room for a billion more rows.
    explicit MainRestore(const QString& file);
    ~MainRestore();
    Q_DISABLE_COPY(MainRestore)

    bool usable() const { return m_why.isEmpty(); }
    // Why the file cannot be restored; empty when it can.
    QString why() const { return m_why; }

    // Copies the file into the live database file, replacing its whole
    // content in one write transaction. The file is read again into a work
    // copy first, in a folder of WorkCopies, and the work copy is what is
    // checked, in full (integrity_check and everything above), right
    // before it is copied: the chosen file may have changed since it was
    // checked. What another tool leaves in a file besides the program's
    // tables does not come along: the planner's statistics (sqlite_stat*)
    // are dropped; page size, auto-vacuum, default_cache_size and the
    // bytes reserved per page become those of a new library of this
    // program, and user_version and application_id 0. The chosen file
    // itself is never changed. Its own connection waits for the write lock
    // up to busyTimeoutMs, so no dataset of the program's connection may
    // hold the file meanwhile (the caller closes them). Throws Sql::Error;
    // on any failure the live data stays, and when the work copy failed
    // its check usable() is false and why() says why.
    void into(const QString& liveFile, int busyTimeoutMs);

private:
    // Notes why the work copy is refused and gives the error to throw.
    Sql::Error refused(const QString& why);

    QString m_file;
    QString m_why;
};
