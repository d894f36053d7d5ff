#pragma once
// Restoring the main database from a backup file. The live file is never
// replaced on disk: other workstations keep it open, and a file renamed over
// it would leave them writing into the old, unlinked one. The backup's pages
// are copied into the live database through SQLite's online backup instead,
// under the live database's write lock, so every connection sees the
// restored data at its next read.
#include <QString>

namespace MainRestore {

// True when the file opens as an SQLite database without creating or
// changing anything, passes integrity_check and holds the program's main
// tables; otherwise false with the reason in *why.
bool usable(const QString& file, QString* why = nullptr);

// Copies every page of the file into the live database file `liveFile`,
// replacing its whole content in one write transaction. Its own connection
// waits for the write lock up to busyTimeoutMs, so no dataset of the
// program's connection may hold the file meanwhile (the caller closes them).
// The file is checked with usable() first; a file that fails leaves the live
// data as it was. Throws Sql::Error on any failure.
void restoreInto(const QString& liveFile, const QString& file, int busyTimeoutMs);

} // namespace MainRestore
