/*
 * readBytes returns an empty array for a file it cannot open; writeBytes truncates, so no old tail
 * remains, and fails the test when it cannot open.
 */
#pragma once
// Whole files as bytes, for byte-exact comparisons.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
