#pragma once
// Repeated measurements of one piece of work: median and spread.
#include <QElapsedTimer>
#include <QString>
#include <QVector>

class Samples {
public:
    void add(double ms) { m_ms.push_back(ms); }
    int count() const { return int(m_ms.size()); }
    double median() const;
    double min() const;
    double max() const;
    // Half the distance between the quartiles, as a share of the median.
    double spread() const;

private:
    double quantile(double q) const;
    QVector<double> m_ms;
};

// Times one call in milliseconds.
template <typename F>
double timed(F&& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return double(t.nsecsElapsed()) / 1e6;
}

// One line of the results table: the program's work against the bare work.
struct Result {
    QString name;
    Samples program;
    Samples bare;
    QString target;     // e.g. "<= 2.0x"
    double limit = 0;   // the ratio the target allows; 0 for none
    QString note;       // commits, memory, ...
    int verdict = -1;   // set when the target is not a ratio: 1 met, 0 missed
    double ratio() const { return bare.median() > 0 ? program.median() / bare.median() : 0; }
    bool met() const { return verdict >= 0 ? verdict == 1 : limit <= 0 || ratio() <= limit; }
};
