#pragma once
// Repairs of the main database offered by the main menu: rebuilding every
// index, and rebuilding the lending register's table with all its loans.
// Both throw Sql::Error with the database's message when a step fails.
#include <QSqlDatabase>

namespace Repair {

// REINDEX of every table the database lists, in its order (SQLite's own
// tables included).
void reindexAll(QSqlDatabase db);

// Creates the table kashibo anew from the creation script and copies every
// loan into it, column by name, with its record number; the counter of
// record numbers keeps its value. One transaction: a failure leaves the
// register as it was.
void rebuildKashibo(QSqlDatabase db);

} // namespace Repair
