#pragma once
// The actions that write many rows of the shared main file in one
// transaction, each run through its real window as the user runs it, for
// the tests that fail or kill them half way: the file and the rows each
// needs, and the run itself (every question answered Yes, every file chooser
// given the prepared file).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class TDM;
class ScriptedDialogs;

namespace WriteActions {

// 3000 books, 300 borrowers in three grades, 400 open and 1500 returned
// loans (some with an old user number), 30 reservations; consistent.
void seed(QSqlDatabase db);

// Every action: "marc", "bookCsv", "bulkFinal", "master", "borrowerCsv",
// "excel", "merge", "year1", "year2", "bookDeletion", "loanDeletion",
// "borrowerDeletion".
QStringList names();
// Whether the action adds rows (a full file can stop it by its page limit).
bool adds(const QString& name);

// What the action reads, put in place on a seeded main file: rows of its
// own and its input file in `folder`.
void prepare(const QString& name, TDM& dm, const QString& folder);
// Runs the prepared action through its window.
void run(const QString& name, TDM& dm, ScriptedDialogs& dialogs, const QString& folder);

} // namespace WriteActions
