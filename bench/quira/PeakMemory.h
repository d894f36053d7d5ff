#pragma once
// Peak resident memory of a piece of work above what the process held
// before it: the kernel's high-water mark, reset when the meter is made.
#include <QFile>
#include <QtGlobal>

inline long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

struct PeakMeter {
    long base = 0;
    PeakMeter()
    {
        QFile f(QStringLiteral("/proc/self/clear_refs"));
        if (f.open(QIODevice::WriteOnly)) f.write("5");   // resets the peak to the present size
        base = statusKb("VmRSS:");
    }
    long peakMb() const { return qMax(0L, statusKb("VmHWM:") - base) / 1024; }
};
