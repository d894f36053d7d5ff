/*
 * Times bulk actions of the library program against bare sqlite3 work on the same data, and
 * returns one Result per action. Bench builds a work folder with copies of the program and data
 * files, runs the build's schema step once, and snapshots the data as a base copy and as a
 * separate bare copy. run() describes each action as a Case: a program side driven through a
 * Workstation's TDM and a bare side using the sqlite3 shell or the C API through lite.
 * Bench::measure runs both sides per run, restores both copies from the base before each run of a
 * destructive case, and derives a verdict from the time, ratio, memory or longest-statement goal.
 * The work files run() writes are all made before any case is measured.
 */
#include "BulkBench.h"

#include "FileCache.h"
#include "Lite.h"
#include "PeakMemory.h"
#include "Workstation.h"
#include "catalogue/BookExchange.h"
#include "catalogue/StockCheckPage.h"
#include "circulation/LoanList.h"
#include "circulation/RegisterRebuild.h"
#include "circulation/U_kashibo.h"
#include "circulation/U_kashiboDEL.h"
#include "circulation/YearChange.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Mylib.h"
#include "platform/Shell.h"
#include "platform/Sql.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace BulkBench {
namespace {

// ---- bare counterparts --------------------------------------------------------

double shell(const QString& sqlite3, const QStringList& args, const QString& outFile = {})
{
    // The time runs from process start to exit, so it includes the shell's startup and, when
    // outFile is set, the writing of its output to that file.
    QProcess p;
    if (!outFile.isEmpty()) p.setStandardOutputFile(outFile);
    QElapsedTimer t;
    t.start();
    p.start(sqlite3, args);
    // The wait is capped at 900000 ms (15 minutes); a timeout or a nonzero exit code throws with
    // whatever the shell wrote to stderr.
    if (!p.waitForFinished(900000) || p.exitCode() != 0)
        throw std::runtime_error("sqlite3 failed: " + p.readAllStandardError().toStdString());
    // The time is taken before stderr is read, so reading it is not counted.
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const QByteArray err = p.readAllStandardError();
    // Any stderr output counts as a failure even when the exit code is 0; only its first 400 bytes
    // go into the message.
    if (!err.isEmpty()) throw std::runtime_error("sqlite3 complained: " + err.left(400).toStdString());
    return ms;
}

double shellCsv(const QString& sqlite3, const QString& db, const QString& sql, const QString& out)
{
    // With -header the first CSV line holds the column names, which is why the ExcelToTable bare
    // .import passes --skip 1 on this output.
    return shell(sqlite3, {QStringLiteral("-csv"), QStringLiteral("-header"), db, sql}, out);
}

// An empty table made as the named one is: its definition and its indexes
// under the new name, for sqlite3's .import into the same table.
void createEmptyLike(const QString& file, const QString& table, const QString& copy)
{
    lite::Db db(file);
    QStringList statements;
    {
        // ORDER BY type = 'index' sorts the table row (0) before the index rows (1), so the copy's
        // CREATE TABLE runs before any index refers to it. Rows with NULL sql, which SQLite keeps
        // for its automatic indexes, are left out.
        lite::Stmt q(db, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1 AND sql IS NOT NULL "
                         "ORDER BY type = 'index'");
        q.bind(1, table);
        // Matches the "ON table (" part of an index definition, with or without quotes around the
        // name, so that only the indexed table is renamed.
        const QRegularExpression onTable(QStringLiteral("\\bON\\s+\"?%1\"?\\s*\\(").arg(table),
                                         QRegularExpression::CaseInsensitiveOption);
        while (q.step()) {
            QString sql = q.text(2);
            if (q.text(0) == QLatin1String("table")) {
                // Only the leading CREATE TABLE and its name are replaced; for table Book and copy
                // BookX the statement starts "CREATE TABLE BookX" and keeps the original column
                // list and key.
                sql.replace(QRegularExpression(QStringLiteral("^CREATE TABLE\\s+\"?%1\"?").arg(table),
                                               QRegularExpression::CaseInsensitiveOption),
                            QStringLiteral("CREATE TABLE %1").arg(copy));
            } else {
                // Index names share one namespace per database, so each copied index gets the
                // copy's name as a prefix: index idx on Book becomes "BookX_idx" and does not
                // clash with the original.
                sql.replace(QRegularExpression(QStringLiteral("^CREATE INDEX\\s+\"?%1\"?").arg(q.text(1)),
                                               QRegularExpression::CaseInsensitiveOption),
                            QStringLiteral("CREATE INDEX \"%1_%2\"").arg(copy, q.text(1)));
                sql.replace(onTable, QStringLiteral("ON %1 (").arg(copy));
            }
            statements << sql;
        }
    }
    // The statements run only after the reading statement's scope has closed, so the query over
    // sqlite_master is finished before the schema changes.
    for (const QString& sql : std::as_const(statements)) db.exec(sql);
}

void rawStatements(const QString& file, const QStringList& statements)
{
    lite::Db db(file);
    // BEGIN IMMEDIATE takes the write lock at the start, and all statements land in one commit,
    // which matches the program side's single transaction.
    db.exec("BEGIN IMMEDIATE");
    for (const QString& s : statements) db.exec(s);
    db.exec("COMMIT");
}

// ---- the actions ---------------------------------------------------------------

const QString kLoanCsvSql = QStringLiteral(
    "Select Book.Book_ID,kashibo.autoID,Book.syomei2,name.seito_No,name.name,kashiFlg,kashidashibi,henkyakuyotei,"
    "henkyakubi,Book.seikyu,Book.yobi1_ID From kashibo  Left join Book On kashibo.Book_ID=Book.Book_ID"
    "  Left join name On kashibo.name_ID=name.name_ID  Order By autoID DESC");
// Column list and order differ from kLoanCsvSql; the sorted-first-page bare case wraps this query
// as a subquery and orders it by syomei2.
const QString kLoanListSql = QStringLiteral(
    "Select kashibo.autoID,Book.Book_ID,Name.Name_ID,henkyakuyotei,kashiFlg, name.seito_No,name.name,Book.syomei2,"
    "kashidashibi,henkyakubi,   Book.seikyu,Book.yobi1_ID  From kashibo  Left join Book On kashibo.Book_ID=Book.Book_ID"
    "  Left join name On kashibo.name_ID=name.name_ID  Order By autoID DESC");
// Column list of the book exchange file. The changed-file setup replaces the text " biko," in it,
// so that column must stay preceded by a space and followed by a comma.
const QString kExchangeColumns = QStringLiteral(
    "BOOK_ID, tourokubi, syomei1, syomei2, syomei3, cyosya1, cyosya2, cyosya3, cyosya4, syuppansya, syuppannen, "
    "ookisa, pageSuu, kakaku, seikyu, biko, NDC_ID, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF, yoyakuF, kintaiF, "
    "heikaF, tenkenF, haikiF, key1, key2, ISBN, yobi1_ID, yobi2_ID, yobi3_ID, yobi4_ID, yobi5_ID, haiki_date, URL, "
    "kenmei1");
// Bare counterpart of the register rebuild. Each UPDATE writes only the rows whose value differs
// (IS NOT also covers NULLs), so on an agreeing register nothing is written. The unary + in
// "+book_ID" and "+name_ID" stops SQLite from using an index on that column for the term.
const QStringList kRebuild{
    QStringLiteral("UPDATE kashibo SET seitoNo=name.seito_No FROM name WHERE kashibo.name_ID=name.name_ID "
                   "AND kashibo.seitoNo IS NOT name.seito_No"),
    QStringLiteral("UPDATE book SET kashidashiF=0 WHERE kashidashiF IS NOT 0 AND book_ID NOT IN "
                   "(SELECT book_ID FROM kashibo WHERE kashiFlg='1' AND +book_ID IS NOT NULL)"),
    QStringLiteral("UPDATE book SET kashidashiF=1 WHERE kashidashiF IS NOT 1 AND book_ID IN "
                   "(SELECT book_ID FROM kashibo WHERE kashiFlg='1' AND +book_ID IS NOT NULL)"),
    QStringLiteral("UPDATE book SET yoyakuF=0 WHERE yoyakuF IS NOT 0 AND book_ID NOT IN "
                   "(SELECT book_ID FROM yoyaku WHERE book_ID IS NOT NULL)"),
    QStringLiteral("UPDATE book SET yoyakuF=1 WHERE yoyakuF IS NOT 1 AND book_ID IN (SELECT book_ID FROM yoyaku WHERE book_ID IS NOT NULL)"),
    QStringLiteral("UPDATE name SET mihenkyakuSU=open.cnt FROM (SELECT name_ID, COUNT(*) AS cnt FROM kashibo WHERE kashiFlg = '1' "
                   "GROUP BY +name_ID) AS open WHERE name.name_ID=open.name_ID AND name.mihenkyakuSU IS NOT open.cnt"),
    QStringLiteral("UPDATE name SET mihenkyakuSU=0 WHERE mihenkyakuSU IS NOT 0 AND name_ID NOT IN "
                   "(SELECT name_ID FROM kashibo WHERE kashiFlg = '1' AND +name_ID IS NOT NULL)")};

// One measured action. Either program or timedProgram is set. program is timed as a whole by
// measure; timedProgram returns the time of only the part it chooses. bare always returns its own
// time.
struct Case {
    Result result;
    double withinMs = 0;     // absolute goal on the program's median; 0 for none
    long memoryMb = 0;       // goal on the peak; 0 for none
    bool destructive = false;  // each run on fresh copies
    std::function<void(TDM&)> prepare;   // once before the runs, not timed
    std::function<void(TDM&)> program;
    std::function<double(TDM&)> timedProgram;   // instead of program: returns its own time
    std::function<double()> bare;   // returns its own time
    // Largest peak in MB seen across all runs of this case.
    long peak = 0;
    // A shared pointer because the Case is copied into the list and the timedProgram lambda keeps
    // its own copy of the pointer; both then read and write the same value, which holds the
    // maximum over all runs.
    std::shared_ptr<double> longestRead;   // set by the program: its longest statement, ms
};

class Bench {
public:
    // Wipes any earlier work folder, so every Bench starts from fresh copies of HM.db3 and the
    // main file. The schema step runs in its own scope, so its Workstation is gone before base.db3
    // and bare.db3 are copied from the result. Every later restore comes from base.db3.
    explicit Bench(const Input& in) : m_in(in)
    {
        m_prog = in.workFolder + QStringLiteral("/prog/");
        m_data = in.workFolder + QStringLiteral("/data/");
        m_base = in.workFolder + QStringLiteral("/base.db3");
        m_bare = in.workFolder + QStringLiteral("/bare.db3");
        QDir(in.workFolder).removeRecursively();
        QDir().mkpath(m_prog);
        QDir().mkpath(m_data);
        FileCache::copy(in.programFolder + QStringLiteral("/HM.db3"), m_prog + QStringLiteral("HM.db3"));
        FileCache::copy(in.mainFile, mainFile());
        {
            // The schema step of this build (indexes it adds) before anything is measured.
            Workstation ws(m_prog, m_data);
            ws.schemaSteps();
        }
        FileCache::copy(mainFile(), m_base);
        FileCache::copy(m_base, m_bare);
    }
    // The whole work folder, including the CSV, xlsx and helper files run() writes there, is
    // removed when the Bench ends.
    ~Bench() { QDir(m_in.workFolder).removeRecursively(); }

    QString mainFile() const { return m_data + QStringLiteral("QuiraData.db3"); }
    QString bareFile() const { return m_bare; }
    QString file(const QString& name) const { return m_in.workFolder + u'/' + name; }
    const Input& in() const { return m_in; }

    // prepare runs once in its own Workstation, and any messages it raised are taken so they
    // cannot fail a later check. In each run the program gets a fresh Workstation with its
    // messages taken first. The PeakMeter lives only across the program, and the bare side runs
    // after that Workstation is gone.
    void measure(Case& c, int runs)
    {
        if (c.prepare) {
            Workstation ws(m_prog, m_data);
            c.prepare(ws.dm());
            Workstation::takeMessages();
        }
        for (int r = 0; r < runs; ++r) {
            // Destructive cases change the data, so both the program's file and the bare file are
            // restored from base before every run. This keeps all runs and both sides on identical
            // data.
            if (c.destructive) {
                FileCache::copy(m_base, mainFile());
                FileCache::copy(m_base, m_bare);
            }
            {
                Workstation ws(m_prog, m_data);
                Workstation::takeMessages();
                PeakMeter meter;
                // timedProgram is preferred when set; otherwise the whole program call is wrapped
                // in timed.
                c.result.program.add(c.timedProgram ? c.timedProgram(ws.dm()) : timed([&] { c.program(ws.dm()); }));
                c.peak = qMax(c.peak, meter.peakMb());
            }
            c.result.bare.add(c.bare());
        }
        // The notes are joined with "; " in this order: the case's own note, the longest statement
        // when one is tracked, then the peak. For example: "check file attached; peak +35 MB".
        QStringList notes;
        if (!c.result.note.isEmpty()) notes << c.result.note;
        if (c.longestRead) notes << QStringLiteral("longest statement %1 ms").arg(*c.longestRead, 0, 'f', 0);
        notes << QStringLiteral("peak +%1 MB").arg(c.peak);
        c.result.note = notes.join(QStringLiteral("; "));
        // A verdict is set only when a time or memory goal exists. Each unset goal passes. The
        // ratio goal applies only when result.limit is above 0. The memory goal is strict: a peak
        // equal to memoryMb fails. For example, withinMs 2000, a median of 1800 and limit 0 give
        // verdict 1.
        if (c.withinMs > 0 || c.memoryMb > 0) {
            const bool timeOk = c.withinMs <= 0 || c.result.program.median() <= c.withinMs;
            const bool ratioOk = c.result.limit <= 0 || c.result.ratio() <= c.result.limit;
            const bool memoryOk = c.memoryMb <= 0 || c.peak < c.memoryMb;
            c.result.verdict = timeOk && ratioOk && memoryOk ? 1 : 0;
        }
        // A tracked longest statement replaces any earlier verdict. 999 ms gives 1 and 1200 ms
        // gives 0, whatever the time and ratio were.
        if (c.longestRead) c.result.verdict = *c.longestRead < 1000 ? 1 : 0;
    }

private:
    Input m_in;
    QString m_prog, m_data, m_base, m_bare;
};

void expect(bool ok, const std::string& what)
{
    // Throws, so a failed check ends the whole measurement rather than just the case.
    if (!ok) throw std::runtime_error(what);
}

// Runs a one-value query and converts the value with toInt.
int count(QSqlDatabase db, const QString& sql) { return Sql::scalar(db, sql).toInt(); }

// The lending register editor as a librarian drives it before sorting: a book
// number and then a user number searched, the open loans ticked, the search
// cleared and all loans shown again. Then the column's title is clicked twice
// (ascending, descending); the time is the slower click until its first page
// is painted.
double registerColumnClicks(TDM& dm, const QString& field)
{
    // The search steps before the timing fill the editor as a librarian leaves it. Only the two
    // sort clicks fall inside the timed lambdas.
    Tkashibo w(dm);
    w.show();
    w.bookSearch()->setText(QStringLiteral("12345"));
    w.BookSearchEnter();
    w.userSearch()->setText(QStringLiteral("10101"));
    w.UserSearchEnter();
    w.onLoanOnly()->button(0)->click();
    w.ClearClick();
    w.onLoanOnly()->button(1)->click();
    QCoreApplication::processEvents();
    auto* model = static_cast<DataSetModel*>(w.grid()->model());
    // The grid column is found by its dataset field name, compared case-insensitively; if several
    // columns match, the last one wins. -1 means none matched and throws.
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (w.list()->fields()[model->fieldOf(c)].name.compare(field, Qt::CaseInsensitive) == 0) column = c;
    expect(column >= 0, "the register has no column " + field.toStdString());
    double slowest = 0;
    // The first click sorts ascending and the second descending; each is timed on its own, and
    // only the slower of the two is returned.
    for (int click = 0; click < 2; ++click) {
        slowest = qMax(slowest, timed([&] {
            // Emitting sectionClicked directly stands in for a mouse click on the header. repaint
            // paints the viewport synchronously, so the time includes painting the first sorted
            // page.
            emit w.grid()->horizontalHeader()->sectionClicked(column);
            w.grid()->viewport()->repaint();
            QCoreApplication::processEvents();
        }));
        expect(model->rowCount() > 0, "the sorted register shows no row");
    }
    w.reject();
    return slowest;
}


// The longest any statement of the connection ran (first step to its end or
// reset: the time it held the file's shared lock) while the meter lived.
class LongestStatement {
public:
    // Installs a profile callback on the connection's sqlite3 handle. SQLite keeps one trace
    // callback per connection, so this replaces any trace set earlier. The meter must end before
    // the connection closes.
    explicit LongestStatement(const QSqlDatabase& db) : m_handle(Sql::handle(db))
    {
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_PROFILE, &LongestStatement::traced, this);
    }
    // A mask of 0 with a null callback turns tracing off again, so the callback never sees a
    // destroyed meter.
    ~LongestStatement() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    double ms() const { return m_ms; }

private:
    static int traced(unsigned, void* self, void*, void* ns)
    {
        auto* me = static_cast<LongestStatement*>(self);
        // For SQLITE_TRACE_PROFILE the last argument points to the statement's run time in
        // nanoseconds: 2,500,000 ns becomes 2.5 ms. Only the maximum is kept.
        me->m_ms = qMax(me->m_ms, double(*static_cast<sqlite3_int64*>(ns)) / 1e6);
        return 0;
    }
    sqlite3* m_handle;
    double m_ms = 0;
};

// The register editor sorted by a column (one title click, ascending, not
// timed), then: the navigator's last row, a row in the middle (the scroll
// bar dragged there), and a cell of that row corrected and the row found
// again after the list is read anew. The time is of the three together;
// the longest statement among them goes to longest.
double registerSortedFarRows(TDM& dm, const QString& field, double& longest)
{
    Tkashibo w(dm);
    w.show();
    QCoreApplication::processEvents();
    auto* model = static_cast<DataSetModel*>(w.grid()->model());
    int column = -1;
    for (int c = 0; c < model->columnCount(); ++c)
        if (w.list()->fields()[model->fieldOf(c)].name.compare(field, Qt::CaseInsensitive) == 0) column = c;
    expect(column >= 0, "the register has no column " + field.toStdString());
    // The sort click happens before the meter and the timing start, so the sort's own statements
    // count toward neither.
    emit w.grid()->horizontalHeader()->sectionClicked(column);
    QCoreApplication::processEvents();
    LongestStatement meter(dm.mainDb());
    const double ms = timed([&] {
        w.NavigatorClick(Tkashibo::Nav::Last);
        w.grid()->viewport()->repaint();
        QCoreApplication::processEvents();
        expect(w.list()->RecNo() + 1 == w.list()->RecordCount(), "the editor is not on its last row");
        const int middle = w.list()->RecordCount() / 2;
        // setCurrentIndex moves the editor's record and scrollTo brings the row into view,
        // standing in for dragging the scroll bar. For 9 rows, middle is 9 / 2 = 4.
        w.grid()->setCurrentIndex(model->index(middle, column));
        w.grid()->scrollTo(model->index(middle, column));
        w.grid()->viewport()->repaint();
        QCoreApplication::processEvents();
        expect(w.list()->RecNo() == middle, "the editor is not on the middle row");
        const QVariant id = w.list()->value(QStringLiteral("autoID"));
        // The return date written as it is: the list is read anew and the row found again.
        expect(w.EditCell(middle, QStringLiteral("henkyakuyotei"), w.list()->value(QStringLiteral("henkyakuyotei"))),
               "the cell was not taken");
        // Next must land on middle + 1, so the edited row is still at the middle position after
        // the re-read. Prior then goes back to it, and its autoID must equal the one saved before
        // the edit.
        w.NavigatorClick(Tkashibo::Nav::Next);
        w.grid()->viewport()->repaint();
        QCoreApplication::processEvents();
        expect(w.list()->RecNo() == middle + 1, "the editor did not find its row again");
        w.NavigatorClick(Tkashibo::Nav::Prior);
        expect(w.list()->value(QStringLiteral("autoID")) == id, "the row found again is another");
    });
    // longest refers to the value the case's shared pointer holds, so it collects the maximum over
    // all runs.
    longest = qMax(longest, meter.ms());
    w.reject();
    return ms;
}

} // namespace

QVector<Result> run(const Input& in, int runs)
{
    // The Bench must come first: its constructor wipes and rebuilds the work folder that every
    // path below points into.
    Bench bench(in);
    // Spreadsheets are not opened on the desktop.
    Shell::ScopedHook noDesktop([](const Shell::Call&) { return true; });
    const QString shellPath = in.sqlite3Shell;
    const QString csvOut = bench.file(QStringLiteral("out.csv"));
    const QString bareOut = bench.file(QStringLiteral("bare.csv"));
    const QString xlsxOut = bench.file(QStringLiteral("out.xlsx"));
    const QString booksLabel = QString::number(in.books);
    const QString loansLabel = QString::number(in.loans);
    QVector<Case> cases;

    {
        Case c;
        c.result = {QStringLiteral("book window: open, move to the last book"), {}, {}, QStringLiteral("< 2 s, flat"), 0, {}};
        c.withinMs = 2000;
        // The whole close, reopen and move to the last book is timed as one program call.
        c.program = [](TDM& dm) {
            dm.BOOK->Close();
            dm.BOOK->Open();
            dm.BOOK->Last();
            expect(dm.BOOK->RecNo() >= 0, "no last book");
        };
        c.bare = [&bench] {
            return timed([&] {
                lite::Db db(bench.bareFile());
                lite::Stmt first(db, "SELECT rowid, * FROM BOOK ORDER BY BOOK_ID LIMIT 256");
                first.drain();
                lite::Stmt n(db, "SELECT COUNT(*) FROM BOOK");
                n.step();
                const qint64 rows = n.int64(0);
                // Bare equivalent of the book window: the first 256 rows, the row count, and the
                // final page by OFFSET. For example, 1000 rows give offset 744; fewer than 256
                // rows are clamped to offset 0.
                lite::Stmt last(db, QStringLiteral("SELECT rowid, * FROM BOOK ORDER BY BOOK_ID LIMIT 256 OFFSET %1")
                                        .arg(qMax<qint64>(0, rows - 256)).toUtf8().constData());
                last.drain();
            });
        };
        c.result.note = QStringLiteral("count, first and last page");
        cases << c;
    }
    {
        // The register editor opened on every loan, newest first, then the
        // navigator's "last": the count, and the oldest loans as the reverse
        // order's first page; the time of the click until it is painted.
        Case c;
        c.result = {QStringLiteral("register editor: last row of %1 loans").arg(loansLabel), {}, {}, QStringLiteral("< 1 s"), 0, {}};
        c.withinMs = 1000;
        c.timedProgram = [](TDM& dm) {
            Tkashibo w(dm);
            w.show();
            QCoreApplication::processEvents();
            // Only the Last click and its painting are timed; opening the editor and the checks
            // after the timing are not.
            const double ms = timed([&] {
                w.NavigatorClick(Tkashibo::Nav::Last);
                w.grid()->viewport()->repaint();
                QCoreApplication::processEvents();
            });
            expect(w.list()->RecNo() + 1 == w.list()->RecordCount(), "the editor is not on its last row");
            // The editor lists loans newest first, so its last row must carry the smallest autoID.
            expect(w.list()->text(QStringLiteral("autoID"))
                       == Sql::scalar(dm.mainDb(), QStringLiteral("SELECT MIN(autoID) FROM kashibo")).toString(),
                   "the last row is not the oldest loan");
            w.reject();
            return ms;
        };
        c.bare = [&bench] {
            return timed([&] {
                lite::Db db(bench.bareFile());
                lite::Stmt n(db, "SELECT COUNT(*) FROM kashibo");
                n.step();
                lite::Stmt last(db, "SELECT kashibo.autoID, Book.syomei2, name.name FROM kashibo LEFT JOIN Book ON "
                                    "kashibo.Book_ID = Book.Book_ID LEFT JOIN name ON kashibo.name_ID = name.name_ID "
                                    "ORDER BY autoID LIMIT 256");
                last.drain();
            });
        };
        c.result.note = QStringLiteral("count, then the last page");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("list page CSV: %1 books").arg(booksLabel), {}, {}, QStringLiteral("<= 2x, < 200 MB"), 2.0, {}};
        c.memoryMb = 200;
        c.program = [csvOut](TDM& dm) {
            // The file is removed first, so each run writes a new file rather than adding to the
            // previous one.
            QFile::remove(csvOut);
            auto list = TDataSet::table(dm.mainConnection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
            // The calculated column isbn2 only repeats the ISBN text, but the export then has to
            // evaluate a calculated field for every row.
            list->defineCalculated(QStringLiteral("isbn2"), [](const TDataSet& ds) { return QVariant(ds.text(QStringLiteral("ISBN"))); });
            MySQLite::ExportTableCSV(*list, csvOut);
        };
        c.bare = [&bench, shellPath, bareOut] {
            return shellCsv(shellPath, bench.bareFile(), QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"), bareOut);
        };
        c.result.note = QStringLiteral("code page 932, a calculated column");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("TableToExcel: %1 books").arg(booksLabel), {}, {}, QStringLiteral("< 200 MB"), 0, {}};
        c.memoryMb = 200;
        c.program = [xlsxOut](TDM& dm) {
            auto table = TDataSet::table(dm.mainConnection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
            table->Open();
            expect(MySQLite::TableToExcel(*table, xlsxOut), "TableToExcel failed");
        };
        c.bare = [&bench, shellPath, bareOut] {
            return shellCsv(shellPath, bench.bareFile(), QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"), bareOut);
        };
        c.result.note = QStringLiteral("bare: the same rows as CSV");
        cases << c;
    }
    // Run on the table it has just written, the reading finds every row as
    // the sheet holds it; on the generated table every row changes (empty
    // texts are stored as empty texts, not nulls, for one).
    for (const bool rewritten : {false, true}) {
        Case c;
        c.result = {QStringLiteral("ExcelToTable: %1 books%2").arg(booksLabel, rewritten ? QStringLiteral(", each rewritten") : QString()),
                    {}, {}, QStringLiteral("< 200 MB"), 0, {}};
        c.memoryMb = 200;
        c.destructive = rewritten;
        // Run alone (QUIRA_BULK_ONLY), the files the export rows leave are made here.
        c.prepare = [xlsxOut, &bench, shellPath, bareOut](TDM& dm) {
            // The xlsx and bare CSV are normally left by the TableToExcel case, which uses the
            // same paths; they are made here only when missing. prepare runs before the timed
            // runs.
            if (!QFile::exists(xlsxOut)) {
                auto table = TDataSet::table(dm.mainConnection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
                table->Open();
                expect(MySQLite::TableToExcel(*table, xlsxOut), "TableToExcel failed");
            }
            if (!QFile::exists(bareOut))
                shellCsv(shellPath, bench.bareFile(), QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"), bareOut);
        };
        c.program = [xlsxOut](TDM& dm) {
            auto table = TDataSet::table(dm.mainConnection(), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
            expect(MySQLite::ExcelToTable(xlsxOut, *table), "ExcelToTable failed");
            // measure takes the messages before each program run, so anything taken here was
            // raised by ExcelToTable itself.
            expect(Workstation::takeMessages().isEmpty(), "ExcelToTable showed a message");
        };
        // The bare: the same rows as CSV imported into the same table, an empty
        // one made as Book is, with its key and indexes.
        c.bare = [&bench, shellPath, bareOut] {
            // Only the shell's .import is timed. Making BookX before and dropping it after are
            // outside that time, and the drop lets the next run create the table again.
            createEmptyLike(bench.bareFile(), QStringLiteral("Book"), QStringLiteral("BookX"));
            // --skip 1 drops the header line that shellCsv's -header wrote into bare.csv.
            const double ms = shell(shellPath, {bench.bareFile(), QStringLiteral(".import --csv --skip 1 '%1' BookX").arg(bareOut)});
            lite::Db db(bench.bareFile());
            db.exec("DROP TABLE BookX");
            return ms;
        };
        c.result.note = rewritten ? QStringLiteral("the file TableToExcel wrote read into the generated table, every row changed; "
                                                   "bare: .import of the same rows as CSV into an empty Book")
                                  : QStringLiteral("the file TableToExcel wrote, every row read, none changed after the first run; "
                                                   "bare: .import of the same rows as CSV into an empty Book");
        cases << c;
    }
    // The book search's grid to Excel: the issue's size (about 45,000 hits,
    // titles holding の among the first quarter of the book numbers) against
    // the time goal, and every title holding の (about 170,000) for memory.
    struct GridSearch {
        QString label;
        QString sql;
        bool timeGoal;
    };
    const QString titlesHolding = QStringLiteral("SELECT * FROM Book WHERE syomei2 LIKE '%の%'");
    const GridSearch gridSearches[] = {
        {QStringLiteral("a quarter of the book numbers"),
         titlesHolding + QStringLiteral(" AND BOOK_ID <= %1 ORDER BY BOOK_ID").arg(qint64(in.books) * 53150 / 200000), true},
        {QStringLiteral("every book"), titlesHolding + QStringLiteral(" ORDER BY BOOK_ID"), false},
    };
    for (const GridSearch& g : gridSearches) {
        Case c;
        c.result = {QStringLiteral("grid to Excel: book search, %1").arg(g.label), {}, {},
                    g.timeGoal ? QStringLiteral("< 2 s") : QStringLiteral("< 200 MB"), 0, {}};
        // Each search gets exactly one goal: the quarter search has the time goal, and the
        // all-books search has the memory goal.
        if (g.timeGoal) c.withinMs = 2000;
        else c.memoryMb = 200;
        const QString sql = g.sql;
        c.program = [sql](TDM& dm) {
            auto hits = TDataSet::query(dm.mainConnection(), sql);
            hits->Open();
            DataSetModel model(hits.get());
            QTableView view;
            view.setModel(&model);
            // The program's questions are answered Yes while GridToExcel runs, and Ok is set again
            // afterward for the cases that follow.
            Workstation::setAnswer(Dialogs::Answer::Yes);
            expect(GridToExcel(&view), "GridToExcel failed");
            Workstation::setAnswer(Dialogs::Answer::Ok);
        };
        // The bare side writes the same query's rows as CSV, so both sides produce the same row
        // set.
        c.bare = [&bench, shellPath, bareOut, sql] { return shellCsv(shellPath, bench.bareFile(), sql, bareOut); };
        c.result.note = QStringLiteral("titles holding の; bare: the same rows as CSV");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("lending register CSV: %1 loans").arg(loansLabel), {}, {}, QStringLiteral("<= 2x, < 200 MB"), 2.0, {}};
        c.memoryMb = 200;
        c.program = [csvOut](TDM& dm) {
            QFile::remove(csvOut);
            auto q = TDataSet::query(dm.mainConnection(), kLoanCsvSql);
            q->Open();
            MySQLite::QueryToCSV(*q, csvOut);
        };
        // Both sides run the same query text, and the bare side writes it with the shell's CSV
        // output.
        c.bare = [&bench, shellPath, bareOut] { return shellCsv(shellPath, bench.bareFile(), kLoanCsvSql, bareOut); };
        c.result.note = QStringLiteral("join of three tables, UTF-8");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("table export: kashibo, %1 rows").arg(loansLabel), {}, {}, QStringLiteral("<= 2x, < 200 MB"), 2.0, {}};
        c.memoryMb = 200;
        c.program = [csvOut](TDM& dm) {
            QFile::remove(csvOut);
            auto t = TDataSet::table(dm.mainConnection(), QStringLiteral("kashibo"));
            MySQLite::ExportTableCSVUTF8(*t, csvOut);
        };
        // The bare side gives no ORDER BY, matching a plain dump of the table.
        c.bare = [&bench, shellPath, bareOut] {
            return shellCsv(shellPath, bench.bareFile(), QStringLiteral("SELECT * FROM kashibo"), bareOut);
        };
        c.result.note = QStringLiteral("as the all-data export writes each table");
        cases << c;
    }
    const QString exchangeCsv = bench.file(QStringLiteral("Book.CSV"));
    const QString changedCsv = bench.file(QStringLiteral("BookChanged.CSV"));
    {
        // The exchange file of every book, as the book exchange writes it.
        Workstation ws(bench.file(QStringLiteral("prog/")), bench.file(QStringLiteral("data/")));
        // Made once before any case runs, in a Workstation on the same prog and data folders the
        // Bench uses, so the file reflects the unchanged base data.
        auto q = TDataSet::query(ws.dm().mainConnection(),
                                 QStringLiteral("Select %1 From BOOK Order By Book_ID").arg(kExchangeColumns));
        q->Open();
        MySQLite::QueryToCSV(*q, exchangeCsv);
        // The same books from another school: every line differs in its remark.
        QString changed = kExchangeColumns;
        // ifnull turns a NULL remark into the bare suffix, so every line of the changed file
        // differs from the database, including books without a remark.
        changed.replace(QStringLiteral(" biko,"), QStringLiteral(" ifnull(biko, '') || '（交換）' AS biko,"));
        auto c = TDataSet::query(ws.dm().mainConnection(), QStringLiteral("Select %1 From BOOK Order By Book_ID").arg(changed));
        c->Open();
        MySQLite::QueryToCSV(*c, changedCsv);
    }
    // The catalogue's own file changes nothing; the changed one rewrites every book.
    for (const bool changes : {false, true}) {
        const QString file = changes ? changedCsv : exchangeCsv;
        Case c;
        c.result = {QStringLiteral("book exchange CSV in: %1 books%2").arg(booksLabel, changes ? QStringLiteral(", each changed") : QString()),
                    {}, {}, QStringLiteral("<= 2x"), 2.0, {}};
        // Only the changed file rewrites books, so only that variant needs fresh copies for each
        // run.
        c.destructive = changes;
        c.program = [file](TDM& dm) {
            BookExchange exchange(dm);
            exchange.ReadBookCsv(file);
            expect(Workstation::takeMessages().isEmpty(), "the book exchange import showed a message");
        };
        c.bare = [&bench, shellPath, file] {
            // BookX does not exist here, so the sqlite3 shell's .import creates it and takes the
            // column names from the first line. It is dropped afterward so the next run starts the
            // same way.
            const double ms = shell(shellPath, {bench.bareFile(), QStringLiteral(".import --csv '%1' BookX").arg(file)});
            lite::Db db(bench.bareFile());
            db.exec("DROP TABLE BookX");
            return ms;
        };
        c.result.note = changes ? QStringLiteral("every line an upsert that rewrites its book; bare: .import into a new table")
                                : QStringLiteral("every line an upsert by number, none changes; bare: .import into a new table");
        cases << c;
    }
    const QString mergeSource = bench.file(QStringLiteral("Quirabook.db3"));
    {
        FileCache::copy(bench.mainFile(), mergeSource);
        lite::Db db(mergeSource);
        // Every even BOOK_ID is moved up by 10000000, so half the books come in under new numbers
        // and the odd ones match existing books. This gives the label's in.books / 2 new books.
        db.exec("UPDATE Book SET BOOK_ID = BOOK_ID + 10000000 WHERE BOOK_ID % 2 = 0");
    }
    {
        Case c;
        c.result = {QStringLiteral("book exchange merge: %1 new of %2").arg(in.books / 2).arg(booksLabel), {}, {},
                    QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.destructive = true;
        c.program = [mergeSource](TDM& dm) {
            BookExchange exchange(dm);
            // The merge source is handed to Workstation::setOpenFile before MergeClick, which
            // reads it in place of a chosen file.
            Workstation::setOpenFile(mergeSource);
            exchange.MergeClick();
            Workstation::takeMessages();
        };
        c.bare = [&bench, mergeSource] {
            return timed([&] {
                lite::Db db(bench.bareFile());
                db.exec(QStringLiteral("ATTACH DATABASE '%1' AS src").arg(mergeSource));
                // INSERT OR IGNORE skips the rows whose key already exists, so only the moved even
                // books are added, all in one transaction.
                db.exec("BEGIN IMMEDIATE; INSERT OR IGNORE INTO main.Book SELECT * FROM src.Book; COMMIT; DETACH DATABASE src");
            });
        };
        c.result.note = QStringLiteral("add only, the book window reopened");
        cases << c;
    }
    const QString checkFile = bench.file(QStringLiteral("ChkData.db3"));
    {
        QFile::remove(checkFile);
        lite::Db db(checkFile);
        db.exec("CREATE TABLE chkTBL (book_ID INTEGER)");
        // The check table holds every book number in order plus two numbers that are not in Book,
        // so the unknown-number path has rows to report.
        db.exec(QStringLiteral("ATTACH DATABASE '%1' AS m; INSERT INTO chkTBL SELECT BOOK_ID FROM m.Book ORDER BY BOOK_ID;"
                               "INSERT INTO chkTBL VALUES (99999991),(99999992); DETACH DATABASE m")
                    .arg(bench.mainFile()));
    }
    {
        Case c;
        c.result = {QStringLiteral("stock check: read %1 numbers").arg(booksLabel), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.destructive = true;
        c.program = [checkFile](TDM& dm) {
            StockCheckPage page(dm);
            Workstation::setOpenFile(checkFile);
            page.ReadClick();
            Workstation::takeMessages();
            expect(count(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE tenkenF=1")) > 0, "nothing checked");
        };
        c.bare = [&bench, checkFile] {
            return timed([&] {
                lite::Db db(bench.bareFile());
                db.exec(QStringLiteral("ATTACH DATABASE '%1' AS c").arg(checkFile));
                // The bare side marks every listed book and then reads the numbers that match no
                // book, the two bare steps of the stock check.
                db.exec("BEGIN IMMEDIATE; UPDATE main.Book SET tenkenF=1 WHERE BOOK_ID IN (SELECT book_ID FROM c.chkTBL); COMMIT");
                lite::Stmt unknown(db, "SELECT book_ID FROM c.chkTBL AS k WHERE NOT EXISTS "
                                       "(SELECT 1 FROM main.Book AS b WHERE b.BOOK_ID = k.book_ID)");
                unknown.drain();
            });
        };
        c.result.note = QStringLiteral("check file attached");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("register rebuild: %1 loans").arg(loansLabel), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.destructive = true;
        c.program = [](TDM& dm) {
            QSqlDatabase db = dm.mainDb();
            // The rebuild runs under a larger write cache and one transaction, committed only when
            // apply returns.
            Sql::LargeWriteCache cache(db);
            Sql::Transaction tx(db);
            RegisterRebuild::apply(db);
            tx.commit();
        };
        c.bare = [&bench] { return timed([&] { rawStatements(bench.bareFile(), kRebuild); }); };
        c.result.note = QStringLiteral("nothing to change: the register agrees");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("lending register sorted by title, first page"), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.program = [](TDM& dm) {
            auto list = TDataSet::query(dm.mainConnection(), LoanList::select());
            list->setOrderedSelect(&LoanList::ordered);
            list->setOrderBy(QStringLiteral("syomei2 ASC"));
            list->Open();
            // Reads up to twenty rows and stops early at Eof on a short list.
            for (int i = 0; i < 20 && !list->Eof(); ++i) list->Next();
        };
        c.bare = [&bench] {
            return timed([&] {
                lite::Db db(bench.bareFile());
                // The same loan query is wrapped as a subquery and ordered by title, with LIMIT 20
                // matching the twenty rows the program reads.
                lite::Stmt first(db, QStringLiteral("SELECT * FROM (%1) ORDER BY syomei2 ASC LIMIT 20").arg(kLoanListSql).toUtf8().constData());
                first.drain();
            });
        };
        c.result.note = QStringLiteral("first twenty rows");
        cases << c;
    }
    // Every column of the register editor, clicked as in the window.
    for (const char* column : {"autoID", "Book_ID", "syomei2", "seito_No", "name", "kashiFlg", "kashidashibi",
                               "henkyakubi", "henkyakuyotei", "seikyu", "yobi1_ID"}) {
        const QString field = QString::fromLatin1(column);
        Case c;
        c.result = {QStringLiteral("register editor sorted by %1, first page").arg(field), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.timedProgram = [field](TDM& dm) { return registerColumnClicks(dm, field); };
        c.bare = [&bench, field] {
            double slowest = 0;
            // The connection is opened outside the timed lambdas. Each direction is timed
            // separately and the slower one is kept, as the program side keeps its slower click.
            lite::Db db(bench.bareFile());
            for (const char* direction : {" ASC", " DESC"}) {
                const QString sql = LoanList::ordered(LoanList::select(), field + QLatin1String(direction)) +
                                    QStringLiteral(" LIMIT 256");
                slowest = qMax(slowest, timed([&] {
                    lite::Stmt first(db, sql.toUtf8().constData());
                    first.drain();
                }));
            }
            return slowest;
        };
        c.result.note = QStringLiteral("after searches and the open-loan tick; slower of the two title clicks");
        cases << c;
    }
    // The far rows of the register sorted by a column of the loan, of the
    // book and of the borrower.
    for (const char* column : {"kashidashibi", "henkyakubi", "kashiFlg", "syomei2", "name", "yobi1_ID"}) {
        const QString field = QString::fromLatin1(column);
        Case c;
        c.result = {QStringLiteral("register editor sorted by %1: last, middle, corrected row").arg(field), {}, {},
                    QStringLiteral("longest statement < 1 s"), 0, {}};
        c.longestRead = std::make_shared<double>(0);
        // The lambda keeps its own copy of the shared pointer, so registerSortedFarRows writes the
        // maximum where measure reads it to set the verdict.
        c.timedProgram = [field, longest = c.longestRead](TDM& dm) { return registerSortedFarRows(dm, field, *longest); };
        c.bare = [&bench, field] {
            // The sorted register's last page by the reverse order, by the C API.
            lite::Db db(bench.bareFile());
            // DESC with LIMIT 256 returns the rows the ascending sort shows last.
            const QString sql = LoanList::ordered(LoanList::select(), field + QStringLiteral(" DESC")) + QStringLiteral(" LIMIT 256");
            return timed([&] {
                lite::Stmt last(db, sql.toUtf8().constData());
                last.drain();
            });
        };
        c.result.note = QStringLiteral("last row, the middle row, a cell corrected there and the row found again");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("period deletion: a year of loans"), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.destructive = true;
        c.program = [](TDM& dm) {
            TkashiboDEL window(dm);
            const auto dates = window.findChildren<QDateEdit*>();
            // The window must hold exactly two date edits; the first takes the start of the period
            // and the second its end.
            expect(dates.size() == 2, "the period window has no two dates");
            dates[0]->setDate(QDate(2015, 4, 1));
            dates[1]->setDate(QDate(2016, 3, 31));
            Workstation::setAnswer(Dialogs::Answer::Yes);
            window.RunClick();
            Workstation::setAnswer(Dialogs::Answer::Ok);
            Workstation::takeMessages();
        };
        c.bare = [&bench] {
            return timed([&] {
                // Text comparison against the day after the period's end takes in the whole of
                // 2016-03-31. Only loans whose kashiFlg is not 1 are deleted, all in one
                // transaction.
                rawStatements(bench.bareFile(), {QStringLiteral("DELETE FROM kashibo WHERE kashiFlg <> 1 AND "
                                                                "kashidashibi >= '2015-04-01' AND kashidashibi < '2016-04-01'")});
            });
        };
        c.result.note = QStringLiteral("by lending date");
        cases << c;
    }
    {
        Case c;
        c.result = {QStringLiteral("school-year change, step 1: leavers"), {}, {}, QStringLiteral("< 2 s"), 0, {}};
        c.withinMs = 2000;
        c.destructive = true;
        // The program gets the same pupil-number range, 10101 to 15045, that the bare statements
        // use.
        c.program = [](TDM& dm) { YearChange::deleteLeavers(dm.mainDb(), QStringLiteral("10101"), QStringLiteral("15045")); };
        c.bare = [&bench] {
            return timed([&] {
                rawStatements(bench.bareFile(),
                              {QStringLiteral("Delete From kashibo where (SeitoNo>='10101' and SeitoNo<='15045') and kashiFlg <> 1"),
                               QStringLiteral("Delete from Name where (Seito_No>='10101' and Seito_No<='15045') and mihenkyakuSU=0"),
                               QStringLiteral("Delete from yoyaku where (Seito_No>='10101' and Seito_No<='15045')")});
            });
        };
        c.result.note = QStringLiteral("one entry year");
        cases << c;
    }

    QVector<Result> results;
    // QUIRA_BULK_ONLY=text runs only the actions whose name holds the text
    // (or one of several texts split by "|").
    const QStringList only = qEnvironmentVariable("QUIRA_BULK_ONLY").split(u'|', Qt::SkipEmptyParts);
    for (Case& c : cases) {
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&c](const QString& t) { return c.result.name.contains(t); }))
            continue;
        std::printf("  bulk: %s\n", qPrintable(c.result.name));
        // Flushed so the progress line shows before a long measurement starts.
        std::fflush(stdout);
        bench.measure(c, runs);
        results << c.result;
    }
    // Results follow the order the cases were built, and filtered-out cases are absent.
    return results;
}

} // namespace BulkBench
