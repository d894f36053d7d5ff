#pragma once
// The book ledger of the report engine laid out over the Book rows of the
// large file (time and peak memory, in a process of its own), against the
// bare reading of the same rows.
#include "Samples.h"

#include <QVector>

namespace LedgerBench {

QVector<Result> run(const QString& reportBench, const QString& mainFile, int rows, int runs);

} // namespace LedgerBench
