#pragma once
// Programs the main menu downloads and starts (the updater, the remote
// support tool) are started only when the file is exactly the one the
// installation names by its SHA-256.
#include <QString>

namespace VerifiedDownload {

// True when the file exists and its SHA-256 equals `sha256Hex` (hex, any
// letter case, blanks ignored). An empty expected value matches nothing.
bool matches(const QString& fileName, const QString& sha256Hex);

// Downloads the address under a temporary name beside the file, checks it,
// and only then puts it in the file's place: a download that fails or does
// not match is removed and leaves the file there as it was. True when the
// file is there and matches. A download stopped at its size limit puts the
// reason into *tooLarge.
bool fetch(const QString& url, const QString& fileName, const QString& sha256Hex, QString* tooLarge = nullptr);

} // namespace VerifiedDownload
