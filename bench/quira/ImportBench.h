#pragma once
// CSV import of new books and new borrowers into the large file through the
// program's import (the borrower register's "CSV入力" window action for
// borrowers, the keyed table import for books), against the sqlite3
// shell's `.import` of the same file into the same table of a copy.
#include "Samples.h"

#include <QVector>

namespace ImportBench {

struct Input {
    QString programFolder;   // generated program folder to copy
    QString mainFile;        // generated main database to copy
    QString booksCsv, borrowersCsv;
    int books, borrowers;    // rows already in the file
    int importBooks, importBorrowers;
    QString workFolder;      // scratch space for the copies
    QString sqlite3Shell;
};

QVector<Result> run(const Input& in, int runs);

} // namespace ImportBench
