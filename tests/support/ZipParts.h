#pragma once
// Reading and rewriting the parts of a zip file, so that a test can hand the
// workbook reader parts as other programs write them.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
#include <minizip/unzip.h>
#include <minizip/zip.h>

// Every part of a zip file by name; false when it cannot be opened.
inline bool readZipParts(const QString& file, std::map<QString, QByteArray>& all)
{
    unzFile in = unzOpen64(QFile::encodeName(file).constData());
    if (!in) return false;
    for (int r = unzGoToFirstFile(in); r == UNZ_OK; r = unzGoToNextFile(in)) {
        char name[512];
        unzGetCurrentFileInfo64(in, nullptr, name, sizeof name, nullptr, 0, nullptr, 0);
        QByteArray data;
        unzOpenCurrentFile(in);
        char buffer[8192];
        for (int n; (n = unzReadCurrentFile(in, buffer, sizeof buffer)) > 0;) data.append(buffer, n);
        unzCloseCurrentFile(in);
        all[QString::fromUtf8(name)] = data;
    }
    unzClose(in);
    return true;
}

inline void writeZipParts(zipFile out, const std::map<QString, QByteArray>& parts)
{
    for (const auto& [name, data] : parts) {
        zipOpenNewFileInZip64(out, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(out, data.constData(), unsigned(data.size()));
        zipCloseFileInZip(out);
    }
}

// Rewrites the file with the given parts put in (replaced or added).
inline bool replaceZipParts(const QString& file, const std::map<QString, QByteArray>& parts)
{
    std::map<QString, QByteArray> all;
    if (!readZipParts(file, all)) return false;
    for (const auto& [name, data] : parts) all[name] = data;
    zipFile out = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    if (!out) return false;
    writeZipParts(out, all);
    return zipClose(out, nullptr) == ZIP_OK;
}
