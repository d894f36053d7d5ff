#pragma once
// Everything below a folder as it lies, links as links: each entry's
// relative path with its kind and its bytes (a link: its target), to
// compare a folder before and after an action byte for byte.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

inline QMap<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    const QDir base(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);   // links are listed, not entered
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = base.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            entries[name] = "link:" + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            entries[name] = "folder";
        } else {
            QFile f(info.filePath());
            entries[name] = f.open(QIODevice::ReadOnly) ? "file:" + f.readAll() : QByteArray("unreadable");
        }
    }
    return entries;
}
