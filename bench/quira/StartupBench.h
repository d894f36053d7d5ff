#pragma once
// Start-up on the large file: the schema steps of both databases (MakeHead,
// MakeTBL) in a fresh process with the files dropped from the page cache,
// against the bare run of the same creation scripts; and their share of
// the whole cold start of that process.
#include "Samples.h"

#include <QVector>

namespace StartupBench {

// Parent side: spawns `self` in its child modes.
QVector<Result> run(const QString& self, const QString& programFolder, const QString& dataFolder, int runs);

// Child side: prints the milliseconds of the measured part; returns the exit code.
int child(const QString& mode, const QString& programFolder, const QString& dataFolder);

} // namespace StartupBench
