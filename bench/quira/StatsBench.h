#pragma once
// Statistics, ledgers and printouts on ten years of loans: each window from
// its run button to its preview (first page, and the whole document) or its
// filled table, against the bare SQL of the same result on the same file.
#include "Samples.h"

#include <QString>
#include <QVector>

namespace StatsBench {

QVector<Result> run(const QString& programFolder, const QString& dataFolder, int runs);

} // namespace StatsBench
