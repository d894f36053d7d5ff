#pragma once
// Restoring the main database from a backup file. The live file is never
// replaced on disk: other workstations keep it open, and a file renamed over
// it would leave them writing into the old, unlinked one. The backup's pages
// are copied into the live database through SQLite's online backup instead,
// under the live database's write lock, so every connection sees the
// restored data at its next read.
#include <QSqlDatabase>
#include <QString>

namespace MainRestore {

// True when the file opens as an SQLite database without creating or
// changing anything, passes integrity_check and holds the program's main
// tables; otherwise false with the reason in *why.
bool usable(const QString& file, QString* why = nullptr);

// Copies every page of the file into the database of the open connection
// `live`, replacing its whole content in one write transaction. The file is
// checked with usable() first; a file that fails leaves the live data as it
// was. Throws Sql::Error on any failure.
void restoreInto(QSqlDatabase live, const QString& file);

} // namespace MainRestore
