// The benchmarks of the main road on a large generated school library:
//   quira_bench [--smoke] [--cache DIR] [--sqlite3 PATH] [--only LIST]
// LIST is a comma list of startup, desk, import, ledger, stats, bulk. Prints a table of
// the program's times against the bare SQLite work on the same files.
#include "BulkBench.h"
#include "DeskBench.h"
#include "FileCache.h"
#include "Generator.h"
#include "ImportBench.h"
#include "LedgerBench.h"
#include "StartupBench.h"
#include "StatsBench.h"
#include "Workstation.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <cstdio>
#include <exception>
#include <sqlite3.h>

namespace {

// Reads /proc/cpuinfo and returns the text after the first colon of the first "model name" line,
// trimmed; "?" when the file cannot be opened or has no such line, as on systems without /proc.
QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("model name")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
    return QStringLiteral("?");
}

// Only the first line of /proc/meminfo is read. Its second field is a count in kB, divided by 1024
// twice into GB with one decimal: "MemTotal: 16318540 kB" gives "15.6 GB". A line with fewer than
// two fields gives "?".
QString memory()
{
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
    const QList<QByteArray> first = f.readLine().simplified().split(' ');
    return first.size() >= 2 ? QStringLiteral("%1 GB").arg(first[1].toDouble() / 1024 / 1024, 0, 'f', 1)
                             : QStringLiteral("?");
}

QString ms(double v) { return QString::number(v, 'f', v < 10 ? 2 : (v < 100 ? 1 : 0)); }

// Prints one Markdown table row per result, in the order the benchmarks added them.
void print(const QVector<Result>& results)
{
    std::printf("\n| benchmark | program ms (median) | bare ms (median) | ratio | spread ± | target | met | note |\n");
    std::printf("|---|---:|---:|---:|---:|---|---|---|\n");
    for (const Result& r : results) {
        // The spread column shows the larger of the two sample spreads as a percentage, so 0.05
        // prints as 5%.
        const double spread = qMax(r.program.spread(), r.bare.spread());
        std::printf("| %s | %s | %s | %.2fx | %.0f%% | %s | %s | %s |\n", qPrintable(r.name),
                    qPrintable(ms(r.program.median())), qPrintable(ms(r.bare.median())), r.ratio(), 100 * spread,
                    qPrintable(r.target), r.met() ? "yes" : "NO", qPrintable(r.note));
    }
    // Flushes so that the table has reached a pipe or file before the working copies are removed.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so the program's windows can be
    // made without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The clock is fixed at 9:00 on the generator's day, so every run sees the same date as the
    // generated loans.
    Clock::setFixed(QDateTime(Generator::today(), QTime(9, 0)));

    const QStringList args = app.arguments();
    // The startup benchmark is given this executable's path. A call with exactly "--child" and
    // three more arguments runs StartupBench::child and returns its result before any option is
    // parsed.
    if (args.size() == 5 && args[1] == QLatin1String("--child")) return StartupBench::child(args[2], args[3], args[4]);

    QCommandLineParser cli;
    cli.addHelpOption();
    cli.addOption({QStringLiteral("smoke"), QStringLiteral("Small data, few repetitions (a few seconds).")});
    cli.addOption({QStringLiteral("cache"), QStringLiteral("Folder of the generated data."), QStringLiteral("dir"),
                   QDir::current().filePath(QStringLiteral("bench-cache"))});
    cli.addOption({QStringLiteral("sqlite3"), QStringLiteral("The sqlite3 shell."), QStringLiteral("path"),
                   QStandardPaths::findExecutable(QStringLiteral("sqlite3"))});
    cli.addOption({QStringLiteral("only"), QStringLiteral("Comma list: startup,desk,import,ledger,stats,bulk."),
                   QStringLiteral("list"), QStringLiteral("startup,desk,import,ledger,stats,bulk")});
    cli.addOption({QStringLiteral("work"),
                   QStringLiteral("Folder of this run's working copies (default: beside the data); "
                                  "runs sharing one data folder need one each."),
                   QStringLiteral("dir")});
    cli.process(app);
    const Scale scale = cli.isSet(QStringLiteral("smoke")) ? Scale::smoke() : Scale::full();
    // Each benchmark below is chosen by an exact match in this list, so an unknown or space-padded
    // name is ignored without a message.
    const QStringList only = cli.value(QStringLiteral("only")).split(u',');
    // Data for each scale lives in its own subfolder of the cache, so smoke and full data never
    // overwrite each other.
    const QString root = QDir(cli.value(QStringLiteral("cache"))).absoluteFilePath(scale.name);

    try {
        std::printf("machine: %d cores (nproc), %s, %s RAM; SQLite %s\n", QThread::idealThreadCount(),
                    qPrintable(cpuModel()), qPrintable(memory()), sqlite3_libversion());
        Generator gen(scale, root + QStringLiteral("/gen"));
        // ensure() returns true only when it had to generate the data; the time printed covers
        // both generating and finding the data ready.
        const double genMs = timed([&] {
            if (gen.ensure()) std::printf("generated ");
        });
        std::printf("data (%s): %d books, %d borrowers, %d loans (%d open), %d reservations; ready in %.1f s\n",
                    qPrintable(scale.name), scale.books, scale.borrowers, scale.loans, scale.openLoans,
                    scale.reservations, genMs / 1000);
        std::fflush(stdout);

        // A working copy: the benchmarks lend, return and upgrade.
        const QString work = cli.isSet(QStringLiteral("work")) ? QDir(cli.value(QStringLiteral("work"))).absolutePath()
                                                                : root + QStringLiteral("/work");
        const QString prog = work + QStringLiteral("/prog/");
        const QString data = work + QStringLiteral("/data/");
        // The working folder is wiped and refilled on every run because the benchmarks change
        // their copies. The generated data is only read from here on.
        QDir(work).removeRecursively();
        QDir().mkpath(prog);
        QDir().mkpath(data);
        FileCache::copy(gen.programFolder() + QStringLiteral("HM.db3"), prog + QStringLiteral("HM.db3"));
        FileCache::copy(gen.mainFile(), data + QStringLiteral("QuiraData.db3"));
        // A second, untouched copy of the work database is kept for the desk benchmark's bare SQL
        // side.
        FileCache::copy(gen.programFolder() + QStringLiteral("HM.db3"), work + QStringLiteral("/bare-HM.db3"));
        { Workstation ws(prog, data); }   // points the copy's settings at the copy

        QVector<Result> results;
        // Results always follow this fixed order, whatever order --only lists.
        if (only.contains(QLatin1String("startup")))
            results += StartupBench::run(app.applicationFilePath(), prog, data, scale.startupRuns);
        if (only.contains(QLatin1String("desk")))
            results += DeskBench::run(prog, data, work + QStringLiteral("/bare-HM.db3"), scale.deskRuns);
        if (only.contains(QLatin1String("import"))) {
            ImportBench::Input in{gen.programFolder(), gen.mainFile(), gen.booksCsv(), gen.borrowersCsv(),
                                  scale.books, scale.borrowers, scale.importBooks, scale.importBorrowers,
                                  work + QStringLiteral("/import"), cli.value(QStringLiteral("sqlite3"))};
            // The shell is checked only when a benchmark that uses it is chosen.
            if (in.sqlite3Shell.isEmpty()) throw std::runtime_error("no sqlite3 shell found");
            results += ImportBench::run(in, scale.importRuns);
        }
        if (only.contains(QLatin1String("bulk"))) {
            BulkBench::Input in{gen.programFolder(), gen.mainFile(), scale.books, scale.loans,
                                work + QStringLiteral("/bulk"), cli.value(QStringLiteral("sqlite3"))};
            if (in.sqlite3Shell.isEmpty()) throw std::runtime_error("no sqlite3 shell found");
            results += BulkBench::run(in, scale.importRuns);
        }
        if (only.contains(QLatin1String("ledger")))
            results += LedgerBench::run(app.applicationDirPath() + QStringLiteral("/report_bench"),
                                        data + QStringLiteral("QuiraData.db3"), scale.ledgerRows, scale.ledgerRuns);
        if (only.contains(QLatin1String("stats"))) results += StatsBench::run(prog, data, scale.statsRuns);
        print(results);
        // Only reached on success; after an exception the working copies stay on disk.
        QDir(work).removeRecursively();
    } catch (const std::exception& e) {
        // Any failure prints one line to stderr and exits with 1, with no table printed.
        std::fprintf(stderr, "quira_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
