#pragma once
// The actions over whole tables on the large file: opening the book window,
// the exports (CSV and spreadsheet), the imports and the merge, the stock
// check, the register rebuild, the title sort of the lending register and
// the deletions by period and by school year. Each runs through the
// program's own routine or window handler against its bare counterpart on
// the same data: the sqlite3 shell writing or importing the same rows, or
// the same statements through the C API. Notes give the program's peak
// memory above what it held before the action.
#include "Samples.h"

#include <QVector>

namespace BulkBench {

struct Input {
    QString programFolder;   // generated program folder to copy
    QString mainFile;        // generated main database
    int books = 0, loans = 0;
    QString workFolder;      // scratch space
    QString sqlite3Shell;
};

QVector<Result> run(const Input& in, int runs);

} // namespace BulkBench
