#pragma once
// Makes the desk's flags and counts on books and borrowers agree again with
// the lending register and the reservation queue, and stores each borrower's
// present user number in his loans. The caller owns the transaction.
#include <QSqlDatabase>

namespace RegisterRebuild {

// Runs every statement of the rebuild on the database. Throws Sql::Error at
// the first failing one.
void apply(QSqlDatabase db);

} // namespace RegisterRebuild
