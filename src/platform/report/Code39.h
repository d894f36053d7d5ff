#pragma once
// Code 39 bar patterns from zint: start/stop characters, no check character,
// wide elements twice the narrow one. The report draws the bars itself as
// vectors so that they stay sharp in PDF and print.
#include <QString>
#include <QVector>

namespace report {

class Code39 {
public:
    // Widths of bars and spaces in narrow units (1 or 2), alternating and
    // starting with a bar; empty when zint cannot encode the text.
    static QVector<quint8> bars(const QString& data);
    // Total width in narrow units of a pattern.
    static int modules(const QVector<quint8>& bars);
    // The narrow bar at scale 1: one layout unit of 1/96 inch, in mm.
    static constexpr double kNarrowMm = 25.4 / 96.0;
};

} // namespace report
