#pragma once
// Copying the live main database for a backup. Other workstations may write
// while it runs; a byte copy of the file (and its journal) can then hold half
// a transaction. SQLite's online backup copies the pages of one committed
// state instead: the copy is that moment's data, or it fails.
#include <QString>

namespace MainBackup {

// Writes a copy of the database `liveFile` into `copyFile` (made anew).
// Waits for another workstation's lock up to busyTimeoutMs at each step.
// Returns why it failed; empty once the copy is whole.
QString snapshot(const QString& liveFile, const QString& copyFile, int busyTimeoutMs);

// The result of SQLite's integrity_check of a file opened read-only: "ok"
// for a sound database, else what it found.
QString integrityOf(const QString& file);

// The same for quick_check, which reads every page and checks the file's
// structure but not that each index matches its table: enough for a copy
// SQLite's own backup made (what it must catch is a copy cut short or
// torn), and seconds where integrity_check takes half a minute on a large
// library.
QString structureOf(const QString& file);

} // namespace MainBackup
