#pragma once
// The lending desk on the large file, through its window: a borrower card
// scanned, five books scanned through the whole order of checks, the five
// lent, one returned. Each step is set against the same work written by
// hand over the sqlite3 C API on the same files.
#include "Samples.h"

#include <QVector>

namespace DeskBench {

// Runs on a working copy (program folder and data folder) of the generated
// files; the bare side keeps its work list in a work database of its own.
QVector<Result> run(const QString& programFolder, const QString& dataFolder, const QString& bareWorkFile, int runs);

} // namespace DeskBench
