#pragma once
// A SQLite file layer for tests that passes everything to the system's own
// layer, except that a chosen write to a chosen file fails as a full disk, a
// read-only file or an I/O error would make it fail. Installed as the
// default layer, so that the connections opened after it use it.
//
//   FaultyVfs::install();
//   MainDbFolder folder;                       // connections opened now
//   FaultyVfs::failWrite(QStringLiteral("QuiraData.db3"), 5, FaultyVfs::Fault::IoError);
//   ... the action: its 5th write to the main file or its journal fails ...
//   FaultyVfs::clear();
#include <QString>

namespace FaultyVfs {

enum class Fault { Full, ReadOnly, IoError };

// Registers the layer as the default one (once per process).
void install();
// From now on, the n-th write (1 for the next one) to a file whose name
// ends with `fileName` (its journal included) fails with the fault; the
// writes after it succeed again, so that the rollback can put the file back.
// n 0: the writes are only counted.
void failWrite(const QString& fileName, int n, Fault fault);
// The writes to the chosen file since failWrite.
int writes();
// No more failures, no file watched.
void clear();
// Whether the chosen write has failed since failWrite.
bool failed();

} // namespace FaultyVfs
