#pragma once
// File helpers of the bench: fresh copies and evicting a file from the
// operating system's page cache for cold starts.
#include <QString>

namespace FileCache {

// Copies, replacing the target. Throws std::runtime_error.
void copy(const QString& from, const QString& to);
// Writes the file's dirty pages out and drops it from the page cache.
void evict(const QString& file);
// Peak resident memory of a finished child, from the shell's time accounting.
long childPeakKb();

} // namespace FileCache
