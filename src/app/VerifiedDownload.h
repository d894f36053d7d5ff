#pragma once
// Programs the main menu downloads and starts (the updater, the remote
// support tool) are started only when the file is exactly the one the
// installation names by its SHA-256.
#include <QString>

namespace VerifiedDownload {

// True when the file exists and its SHA-256 equals `sha256Hex` (hex, any
// letter case, blanks ignored). An empty expected value matches nothing.
bool matches(const QString& fileName, const QString& sha256Hex);

// Downloads the address into the file and checks it; a file that does not
// match is removed so that nothing starts it later. True when the file is
// there and matches.
bool fetch(const QString& url, const QString& fileName, const QString& sha256Hex);

} // namespace VerifiedDownload
