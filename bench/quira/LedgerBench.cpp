/*
 * Runs the separate report_bench program once per run on the main file and parses one result line
 * from its standard output. bare_ms becomes the bare sample and layout_ms the program sample.
 * Pages come from the last run; peak memory is the highest over all runs, shown in whole MB by
 * integer division, so 150000 kB reads as 146 MB.
 */
#include "LedgerBench.h"

#include <QProcess>
#include <QRegularExpression>
#include <stdexcept>

namespace LedgerBench {

QVector<Result> run(const QString& reportBench, const QString& mainFile, int rows, int runs)
{
    Result r{QStringLiteral("ledger: lay out %1 rows").arg(rows), {}, {}, QStringLiteral("time, peak memory"), 0, {}};
    long peakKb = 0;
    int pages = 0;
    static const QRegularExpression re(QStringLiteral("bare_ms=([0-9.]+) layout_ms=([0-9.]+) pages=([0-9]+) peak_kb=([0-9]+)"));
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(reportBench, {QStringLiteral("--db"), mainFile, QString::number(rows)});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            throw std::runtime_error("report_bench failed: " + p.readAllStandardError().toStdString());
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(p.readAllStandardOutput()));
        if (!m.hasMatch()) throw std::runtime_error("report_bench printed no result");
        r.bare.add(m.captured(1).toDouble());
        r.program.add(m.captured(2).toDouble());
        pages = m.captured(3).toInt();
        peakKb = qMax(peakKb, m.captured(4).toLong());
    }
    r.note = QStringLiteral("%1 pages, peak memory %2 MB").arg(pages).arg(peakKb / 1024);
    return {r};
}

} // namespace LedgerBench
