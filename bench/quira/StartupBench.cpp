/*
 * Measures the schema steps at start-up by re-running this executable as a child, with both
 * database files evicted from the page cache first. In program mode the child connects through TDM
 * and times TMakeTable's MakeHead and MakeTBL; in bare mode it times the same scripts through
 * lite::Db. The parent reads each child's printed time and also clocks the whole child process. It
 * judges the program steps' median share of that cold start against 10%.
 */
#include "StartupBench.h"

#include "FileCache.h"
#include "Lite.h"
#include "Workstation.h"
#include "data/MainSchema.h"
#include "data/U_MakeTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>
#include <stdexcept>

namespace StartupBench {
namespace {

struct ChildRun {
    double measuredMs = 0;
    double wallMs = 0;
};

// Eviction comes before each spawn, so every child reads both files from disk. The measured time
// is the child's only standard output, parsed as one number; anything else fails the run.
ChildRun spawn(const QString& self, const QString& mode, const QString& prog, const QString& data)
{
    FileCache::evict(data + QStringLiteral("QuiraData.db3"));
    FileCache::evict(prog + QStringLiteral("HM.db3"));
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(self, {QStringLiteral("--child"), mode, prog, data});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        throw std::runtime_error("start-up child failed: " + p.readAllStandardError().toStdString());
    ChildRun r;
    // The wall time spans process creation to exit, the whole cold start the share is taken of.
    r.wallMs = double(t.nsecsElapsed()) / 1e6;
    bool ok = false;
    r.measuredMs = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    if (!ok) throw std::runtime_error("start-up child printed no time");
    return r;
}

} // namespace

QVector<Result> run(const QString& self, const QString& prog, const QString& data, int runs)
{
    Result steps{QStringLiteral("start-up: MakeHead + MakeTBL (cold)"), {}, {}, QStringLiteral("< 10% of cold start"), 0, {}};
    Samples wall;
    spawn(self, QStringLiteral("program"), prog, data);   // the first run may still upgrade the copy
    for (int r = 0; r < runs; ++r) {
        const ChildRun p = spawn(self, QStringLiteral("program"), prog, data);
        steps.program.add(p.measuredMs);
        wall.add(p.wallMs);
        steps.bare.add(spawn(self, QStringLiteral("bare"), prog, data).measuredMs);
    }
    // The share is a ratio of medians: 120 ms of steps in a 1500 ms cold start gives 8.0%, which
    // meets the target. A zero wall median gives a share of 0, which also counts as met.
    const double share = wall.median() > 0 ? steps.program.median() / wall.median() : 0;
    steps.note = QStringLiteral("%1% of a cold start of %2 ms (process start to schema done)")
                     .arg(100 * share, 0, 'f', 1)
                     .arg(wall.median(), 0, 'f', 0);
    steps.verdict = share < 0.10 ? 1 : 0;
    return {steps};
}

int child(const QString& mode, const QString& prog, const QString& data)
{
    double ms = 0;
    if (mode == QLatin1String("program")) {
        // The connection is made in the program folder. If dm.SetDatabase() fails the child exits
        // with 2, which the parent reports as a failed child.
        QDir::setCurrent(prog);
        TDM dm;
        if (!dm.SetDatabase()) return 2;
        ms = timed([&] {
            TMakeTable t(dm);
            t.MakeHead();
            t.MakeTBL();
        });
    } else {
        lite::Db hm(prog + QStringLiteral("HM.db3"));
        lite::Db main(data + QStringLiteral("QuiraData.db3"));
        // As the program's connection step does, read the schema before the clock starts.
        hm.exec("SELECT COUNT(*) FROM sqlite_master");
        main.exec("SELECT COUNT(*) FROM sqlite_master");
        ms = timed([&] {
            hm.exec(TMakeTable::workScript());
            main.exec(MainSchema::script());
        });
    }
    // Exactly one number with three decimals on its own line, which spawn trims and parses.
    std::printf("%.3f\n", ms);
    return 0;
}

} // namespace StartupBench
