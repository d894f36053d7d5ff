#pragma once
// A fresh temporary folder for one test, removed with it.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TempFolder {
public:
    TempFolder() { EXPECT_TRUE(m_dir.isValid()) << "no temporary folder"; }
    // The folder with a trailing "/".
    QString path() const { return m_dir.path() + QLatin1Char('/'); }
    // A file or folder inside it ("a/b.csv" → ".../a/b.csv").
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QDir dir() const { return QDir(m_dir.path()); }

private:
    QTemporaryDir m_dir;
};
