#pragma once
// A table of a file from elsewhere (a stock-check file, another data file to
// merge, a backup to restore) is read only when it is an ordinary table
// whose every column is stored: a view, a virtual table or a generated
// column would run the file's own expressions for each row read, without
// bound and possibly inside a write transaction on the shared file.
#include <QSqlDatabase>
#include <QString>

namespace StoredTable {

// Why `table` of the database `schema` ("main" or the name of an attached
// file; a fixed name, never one from input) is no such table, in words for
// the user; empty when it is one. Reads only the schema, never a row.
QString flaw(QSqlDatabase db, const QString& schema, const QString& table);

} // namespace StoredTable
