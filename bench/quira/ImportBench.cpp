/*
 * Times the program's CSV import of new books and new borrowers into a copy of the large database,
 * against the sqlite3 shell importing the same files into another copy. Each run copies the
 * program and main files afresh and opens a Workstation over them. It runs the schema steps, then
 * imports books through MySQLite::ImportCSV and borrowers through the TFNAME window's CSV action.
 * After each import, queued messages and the table's row count are checked. The shell imports
 * follow once the Workstation's scope has closed, and both results carry a 2x ratio limit.
 */
#include "ImportBench.h"

#include "FileCache.h"
#include "Workstation.h"
#include "circulation/U_FNAME.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Sql.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <stdexcept>

namespace ImportBench {
namespace {

// The table name is pasted into the SQL as given, so it must be a plain table name such as Book or
// Name.
int rows(QSqlDatabase db, const QString& table)
{
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void expect(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(what);
}

// The timer starts before the process starts, so the bare figure includes the shell's own launch
// and exit. --skip 1 drops the CSV's header line. Any text on standard error fails the run even
// when the exit code is 0, so an import that complained is never recorded as a time.
double shellImport(const QString& shell, const QString& db, const QString& csv, const QString& table)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(shell, {db, QStringLiteral(".import --csv --skip 1 '%1' %2").arg(csv, table)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        throw std::runtime_error("sqlite3 .import failed: " + p.readAllStandardError().toStdString());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray err = p.readAllStandardError();
    if (!err.isEmpty()) throw std::runtime_error("sqlite3 .import complained: " + err.left(400).toStdString());
    return ms;
}

} // namespace

QVector<Result> run(const Input& in, int runs)
{
    Result books{QStringLiteral("CSV import: %1 books").arg(in.importBooks), {}, {}, QStringLiteral("<= 2x"), 2.0, {}};
    Result borrowers{QStringLiteral("CSV import: %1 borrowers").arg(in.importBorrowers), {}, {}, QStringLiteral("<= 2x"),
                     2.0, {}};
    const QString prog = in.workFolder + QStringLiteral("/prog/");
    const QString data = in.workFolder + QStringLiteral("/data/");
    const QString bareFile = in.workFolder + QStringLiteral("/bare.db3");
    QDir().mkpath(data);
    QDir().mkpath(prog);
    // Fresh copies each run make the row checks exact: at full scale the book count must be 200000
    // + 100000 = 300000 after every import, never a growing total.
    for (int r = 0; r < runs; ++r) {
        FileCache::copy(in.programFolder + QStringLiteral("/HM.db3"), prog + QStringLiteral("HM.db3"));
        FileCache::copy(in.mainFile, data + QStringLiteral("QuiraData.db3"));
        FileCache::copy(in.mainFile, bareFile);
        {
            Workstation ws(prog, data);
            TDM& dm = ws.dm();
            ws.schemaSteps();
            books.program.add(timed([&] { MySQLite::ImportCSV(in.booksCsv, *dm.BOOK, 1); }));
            // A message from the program during the import counts as a failed import, not as a
            // slow one.
            if (!Workstation::takeMessages().isEmpty()) throw std::runtime_error("the book import showed a message");
            expect(rows(dm.mainDb(), QStringLiteral("Book")) == in.books + in.importBooks, "books missing after import");

            TFNAME window(dm);
            // Sets the file the window's CSV action is to open; this must happen before the click
            // that is timed.
            Workstation::setOpenFile(in.borrowersCsv);
            borrowers.program.add(timed([&] { window.CsvInClick(); }));
            if (!Workstation::takeMessages().isEmpty()) throw std::runtime_error("the borrower import showed a message");
            expect(rows(dm.mainDb(), QStringLiteral("Name")) == in.borrowers + in.importBorrowers,
                   "borrowers missing after import");
        }
        // Both shell imports go into the same bare copy, books first, as the program side does.
        books.bare.add(shellImport(in.sqlite3Shell, bareFile, in.booksCsv, QStringLiteral("Book")));
        borrowers.bare.add(shellImport(in.sqlite3Shell, bareFile, in.borrowersCsv, QStringLiteral("Name")));
    }
    books.note = QStringLiteral("keyed import (mode 1) into Book, one transaction");
    borrowers.note = QStringLiteral("borrower register's CSV入力, keyed by fixed number");
    QFile::remove(bareFile);
    return {books, borrowers};
}

} // namespace ImportBench
