#pragma once
// A file that opens but cannot be read, as a file held by a spreadsheet
// program on Windows fails the reading even for the superuser: a link to
// the process's own memory, whose first bytes lie in no mapping.
#include <QFile>
#include <QString>

inline bool makeUnreadableFile(const QString& path) { return QFile::link(QStringLiteral("/proc/self/mem"), path); }
