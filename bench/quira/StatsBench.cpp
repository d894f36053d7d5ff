/*
 * Times the program's statistics, ledger and list windows on the large file against bare SQL that
 * reads the same rows. One Workstation runs the schema steps, and its school year must be 2024.
 * Each Row pairs a factory that builds a window, fills its fields and clicks run with bare
 * statements and a period bound as ?1 and ?2. For each run the bare side goes first and the window
 * second. preview() catches the window's dialog through Workstation's exec hook, waits for the
 * last page and records timings and memory. A row passes when its median first-page or table time
 * is under its goal.
 */
#include "StatsBench.h"

#include "Lite.h"
#include "PeakMemory.h"
#include "Workstation.h"
#include "circulation/DeskReports.h"
#include "circulation/U_Fkensaku.h"
#include "circulation/U_Fmihen.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "reports/U_Daicyo_HKN.h"
#include "reports/U_Daicyo_NDC.h"
#include "reports/U_Daicyo_NewBooks.h"
#include "reports/U_Daicyo_Prt.h"
#include "reports/U_Daicyo_ZGN.h"
#include "reports/U_Daicyo_haiki.h"
#include "reports/U_NDCbunruisu.h"
#include "reports/StatsGrid.h"
#include "reports/U_Syukei01.h"
#include "reports/U_Syukei02.h"
#include "reports/U_Syukei03.h"
#include "reports/U_Syukei04.h"
#include "reports/U_Syukei04B.h"
#include "reports/U_Syukei05.h"
#include "reports/U_Syukei05B.h"
#include "reports/U_Syukei06.h"
#include "reports/U_Syukei08.h"
#include "reports/U_kashidashisuu.h"
#include "reports/U_nobesu.h"
#include "platform/Sql.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <type_traits>

namespace StatsBench {
namespace {

// The periods: the last school year, and all ten.
struct Period {
    const char* name;
    QDate from, to;
};
// The periods are half-open once bound: kYear ends at 2024-03-31 and binds ?2 as 2024-04-01.
// kTenWeeks ends on 2024-06-09, the day before the due date the overdue row uses.
const Period kYear{"one year", QDate(2023, 4, 1), QDate(2024, 3, 31)};
const Period kTen{"ten years", QDate(2014, 4, 1), QDate(2024, 3, 31)};
const Period kTenWeeks{"10 weeks", QDate(2024, 4, 1), QDate(2024, 6, 9)};

// ISO date text, the form the bare SQL compares against as strings.
QByteArray iso(const QDate& d) { return d.toString(Qt::ISODate).toUtf8(); }

// Milliseconds with fractions from the timer's nanoseconds.
double since(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void expectQuiet(const QString& what)
{
    // Any message queued by the program fails the row, with all the messages joined by '|' in the
    // error.
    const QStringList m = Workstation::takeMessages();
    if (!m.isEmpty()) throw std::runtime_error(what.toStdString() + ": " + m.join(u'|').toStdString());
}

// One click of a run button that ends in a preview: the time until the
// preview is shown (its first page), then until its last page is there.
struct Shown {
    // -1 marks that the hook never ran; preview() checks first for this.
    double first = -1;
    double whole = -1;
    int pages = 0;
    long peakMb = 0;   // resident memory above the start, at its highest
    // With the outputs: printing (to a PDF file), PDF and spreadsheet-XML export of every page.
    double printMs = -1, pdfMs = -1, xmlMs = -1;
};

// Whether a preview is also printed and exported (the long documents).
bool g_outputs = false;

// Printing and both exports from a complete preview, into a folder of the run.
void outputs(report::ReportPreview& p, Shown& s)
{
    // The temporary folder and whatever is left in it are removed when dir leaves scope. The print
    // hook is given the printer, sends it to a PDF file in that folder and returns true, so
    // print() goes ahead without a dialog of its own.
    QTemporaryDir dir;
    const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
    report::ReportPreview::setPrintDialogHook([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        return true;
    });
    QElapsedTimer t;
    t.start();
    if (!p.print()) throw std::runtime_error("print failed");
    s.printMs = since(t);
    // The hook is cleared once printing is done, so a later print in another row gets no PDF
    // redirection.
    report::ReportPreview::setPrintDialogHook(nullptr);
    QFile::remove(printed);
    // Before each export the save file is set to its own name, and it is cleared at the end so no
    // later save in the run picks it up.
    Workstation::setSaveFile(dir.filePath(QStringLiteral("out.pdf")));
    t.restart();
    if (!p.exportPdf()) throw std::runtime_error("PDF export failed");
    s.pdfMs = since(t);
    QFile::remove(dir.filePath(QStringLiteral("out.pdf")));
    Workstation::setSaveFile(dir.filePath(QStringLiteral("out.xml")));
    t.restart();
    if (!p.exportXml()) throw std::runtime_error("XML export failed");
    s.xmlMs = since(t);
    Workstation::setSaveFile({});
}

// Sets an exec hook, then clicks. When the program runs a dialog, the hook records the time so far
// as first. For a ReportPreview it then pumps the event loop until complete(), and records pages
// and whole, then outputs when g_outputs is set. It returns Rejected, as if the dialog were
// closed, so the click can return. The meter is made before the click, so the peak counts from
// there, and the hook is removed before messages are checked.
Shown preview(const QString& what, const std::function<void()>& click)
{
    Shown s;
    QElapsedTimer t;
    const PeakMeter meter;
    Workstation::setOnExec([&](QDialog* d) {
        s.first = since(t);
        if (auto* p = qobject_cast<report::ReportPreview*>(d)) {
            while (!p->complete()) QCoreApplication::processEvents();
            s.pages = p->shownPages();
            s.whole = since(t);
            if (g_outputs) outputs(*p, s);
        } else {
            s.whole = since(t);
        }
        s.peakMb = meter.peakMb();
        return int(QDialog::Rejected);
    });
    t.start();
    click();
    Workstation::setOnExec(nullptr);
    expectQuiet(what);
    // A click that never reached a dialog leaves first at -1 and fails the row instead of
    // reporting a time.
    if (s.first < 0) throw std::runtime_error(what.toStdString() + ": no preview");
    return s;
}

// A window that fills a table or labels: the time of the click.
double filled(const QString& what, const std::function<void()>& click)
{
    // For windows that fill a table or labels: the measured time is that of the click alone, and
    // queued messages fail the row as in preview().
    QElapsedTimer t;
    t.start();
    click();
    const double ms = since(t);
    expectQuiet(what);
    return ms;
}

// The values of a bare statement: the period as ?1 (first day) and ?2 (the
// day after the last), then ?3 … of the row's own.
QVariantList periodValues(const Period& p, const QVariantList& more = {})
{
    // ?2 is the day after the last day, so the bare statements use a half-open range on ISO text.
    // kYear binds '2023-04-01' and '2024-04-01'; a one-day period on 2023-06-01 binds '2023-06-01'
    // and '2023-06-02'.
    return QVariantList{QString::fromLatin1(iso(p.from)), QString::fromLatin1(iso(p.to.addDays(1)))} + more;
}

// The bare SQL: statements prepared, values bound, every row read.
double bare(lite::Db& db, const QList<QByteArray>& sqls, const QVariantList& values)
{
    QElapsedTimer t;
    t.start();
    for (const QByteArray& sql : sqls) {
        lite::Stmt st(db, sql.constData());
        const int params = st.parameterCount();
        // parameterCount is the largest parameter index, so a master ledger that uses only ?3 and
        // ?4 still takes all four values in order, and a statement with no parameters takes none.
        // Each value is bound by its QVariant type: double, integer, or otherwise text.
        for (int i = 0; i < params && i < values.size(); ++i) {
            const QVariant& v = values[i];
            if (v.typeId() == QMetaType::Double) st.bind(i + 1, v.toDouble());
            else if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) st.bind(i + 1, v.toLongLong());
            else st.bind(i + 1, v.toString());
        }
        // Preparation, binding and reading every column of every row all fall inside the timing.
        st.drain();
    }
    return since(t);
}

// The loan-date range is half-open on text, and the borrower range matches the 00000 to 99999 the
// windows are given. Both are padded with spaces so they can sit between other pieces of SQL.
const QByteArray kLoanRange = " kashidashibi >= ?1 AND kashidashibi < ?2 ";
const QByteArray kBorrowers = " Seito_No >= '00000' AND Seito_No <= '99999' ";

// One line of the results table. The period and the extra values feed only the bare side. Three
// rows set withinMs to 1000, and any row at 1000 or below is also the one that may print and
// export.
struct Row {
    QString name;
    std::function<Shown()> program;   // first page (or filled table) and whole
    QList<QByteArray> sql;
    Period period;
    QVariantList more = {};   // ?3 … of the bare statements
    double withinMs = 2000;   // the goal on the first page (or the table)
};

} // namespace

QVector<Result> run(const QString& programFolder, const QString& dataFolder, int runs)
{
    Workstation ws(programFolder, dataFolder);
    ws.schemaSteps();
    TDM& dm = ws.dm();
    // The program's start takes the school year from the settings: under the
    // bench's clock (2024-06-10) it is 2024, ten weeks of loans so far.
    dm.SchoolYear = Sql::toInt(dm.headValue(QStringLiteral("nendo")));
    // Any other year stops the whole bench, because the current-year rows and loansByDay(2024) are
    // built around 2024.
    if (dm.SchoolYear != 2024) throw std::runtime_error("stats: the data's school year is not 2024");
    // A separate raw connection to the same main file, opened beside the program's own for the
    // bare statements.
    lite::Db db(dataFolder + QStringLiteral("QuiraData.db3"));

    // Returns one factory per row. Each call builds the window anew and destroys it on return, and
    // the period is copied in so the factory outlives this call. titles picks Tsyukei01, otherwise
    // Tsyukei02. The minimum is 1 and the first range choice is taken; for Tsyukei01, names picks
    // button 1 of the names group instead of button 0.
    const auto ranking = [&dm](bool titles, bool names, const Period& p) {
        return [&dm, titles, names, p] {
            std::unique_ptr<RankingWindow> w;
            if (titles) w = std::make_unique<Tsyukei01>(dm);
            else w = std::make_unique<Tsyukei02>(dm);
            w->FormShow();
            w->dateFrom()->setDate(p.from);
            w->dateTo()->setDate(p.to);
            w->minimum()->setValue(1);
            w->rangeChoice()->button(0)->setChecked(true);
            if (titles) w->names()->button(names ? 1 : 0)->setChecked(true);
            return preview(QStringLiteral("ranking"), [&] { w->Button1Click(); });
        };
    };
    const auto personal = [&dm](const Period& p) {
        // The borrower range 00000 to 99999 matches kBorrowers on the bare side.
        return [&dm, p] {
            TSyukei06 w(dm);
            w.FormActivate();
            w.userFrom()->setText(QStringLiteral("00000"));
            w.userTo()->setText(QStringLiteral("99999"));
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            return preview(QStringLiteral("personal record"), [&] { w.Button1Click(); });
        };
    };
    const auto classLoans = [&dm](const Period& p) {
        return [&dm, p] {
            Tsyukei03 w(dm);
            w.FormShow();
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            w.rangeChoice()->button(0)->setChecked(true);
            Shown s;
            // For a table window, first and whole are the same click time. An empty grid fails the
            // row, so a window that found nothing cannot pass on speed.
            s.first = s.whole = filled(QStringLiteral("class loans"), [&] { w.Button1Click(); });
            if (w.grid()->model()->rowCount() == 0) throw std::runtime_error("class loans: empty table");
            return s;
        };
    };
    const auto nobesu = [&dm](const Period& p) {
        return [&dm, p] {
            Tnobesu w(dm);
            w.FormShow();
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            Shown s;
            // The loan-count window's result is a label; an empty book figure fails the row.
            s.first = s.whole = filled(QStringLiteral("loan count"), [&] { w.Button1Click(); });
            if (w.books()->text().isEmpty()) throw std::runtime_error("loan count: no figure");
            return s;
        };
    };
    const auto ledger = [&dm] {
        TDaicyo_Prt w(dm);
        w.rangeKind()->button(0)->setChecked(true);
        // The radio handler is called by hand after the button is checked, so the window's range
        // fields follow the choice before the click. Book numbers 1 to 9999999 cover every book.
        w.RadioGroup1Click(0);
        w.discarded()->button(0)->setChecked(true);
        w.numberFrom()->setText(QStringLiteral("1"));
        w.numberTo()->setText(QStringLiteral("9999999"));
        return preview(QStringLiteral("ledger"), [&] { w.Button1Click(); });
    };
    const auto overdue = [&dm] {
        TFmihen w(dm);
        w.FormShow();
        // The due date 2024-06-10 matches the bare statement's bound of henkyakuyotei <
        // '2024-06-11'.
        w.dueDate()->setDate(QDate(2024, 6, 10));
        w.fromEdit()->setText(QStringLiteral("00000"));
        w.toEdit()->setText(QStringLiteral("99999"));
        return preview(QStringLiteral("overdue"), [&] { w.PrintClick(TFmihen::Kind::ClassPaged); });
    };
    const auto daily = [&dm](bool returned) {
        return [&dm, returned] {
            return preview(QStringLiteral("daily list"), [&] {
                // The ten weeks are passed twice, as dates and as slash-separated text, and the
                // report is shown directly instead of through a window's button.
                DeskReports::dailyList(dm, returned, kTenWeeks.from, kTenWeeks.to, QStringLiteral("2024/04/01"),
                                       QStringLiteral("2024/06/09"))
                    ->showReport();
            });
        };
    };

    const auto bookSearch = [&dm] {
        // The publisher search for "書" (about 57,000 books), then its printout.
        TFkensaku w(dm);
        // The search runs and then prints inside one timed click, so the figure covers both.
        w.RadioGroup1Click(TFkensaku::PublisherTitleAuthor);
        w.Edit8()->setText(QStringLiteral("書"));
        return preview(QStringLiteral("book search"), [&] {
            w.SearchRunClick();
            w.PrintClick();
        });
    };

    // The ledgers of a master (class, location, funding source): every code
    // of the master, all book numbers or the books registered in a period.
    const auto masterLedger = [&dm]<class W>(std::type_identity<W>, const Period* p, double codeFrom, double codeTo) {
        // A template lambda: the window type comes from the std::type_identity tag, so one body
        // serves the NDC, location and funding ledgers. A null period picks range kind 0 (all
        // books), otherwise kind 1 with its dates set. Codes are written with up to 15 significant
        // digits, so a code of 900.0 appears as "900" in the field.
        return [&dm, p, codeFrom, codeTo] {
            W w(dm);
            w.FormShow();
            const int kind = p ? 1 : 0;
            w.rangeKind()->button(kind)->setChecked(true);
            w.RadioGroup1Click(kind);
            w.discarded()->button(0)->setChecked(true);
            w.numberFrom()->setText(QStringLiteral("1"));
            w.numberTo()->setText(QStringLiteral("9999999"));
            if (p) {
                w.dateFrom()->setDate(p->from);
                w.dateTo()->setDate(p->to);
            }
            w.codeFrom()->setText(QString::number(codeFrom, 'g', 15));
            w.codeTo()->setText(QString::number(codeTo, 'g', 15));
            return preview(QStringLiteral("master ledger"), [&] { w.Button1Click(); });
        };
    };
    const auto newBooks = [&dm](const Period& p) {
        return [&dm, p] {
            TDaicyo_NewBooks w(dm);
            w.FormShow();
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            return preview(QStringLiteral("new books"), [&] { w.Button1Click(); });
        };
    };
    const auto discardedBooks = [&dm](const Period& p) {
        return [&dm, p] {
            TDaicyo_haiki w(dm);
            w.FormShow();
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            // The first output choice is taken for the discarded-books list.
            w.output()->button(0)->setChecked(true);
            return preview(QStringLiteral("discarded books"), [&] { w.Button1Click(); });
        };
    };
    const auto registrationYears = [&dm](bool prices) {
        return [&dm, prices] {
            // prices picks TSyukei04B, otherwise TSyukei04, both used through
            // RegistrationYearWindow.
            std::unique_ptr<RegistrationYearWindow> w;
            if (prices) w = std::make_unique<TSyukei04B>(dm);
            else w = std::make_unique<TSyukei04>(dm);
            w->FormShow();
            return preview(QStringLiteral("registration years"), [&] { w->Button1Click(); });
        };
    };
    const auto fundingSources = [&dm](bool prices, const Period& p) {
        return [&dm, prices, p] {
            std::unique_ptr<TSyukei05> w;
            // TSyukei05B is created through a TSyukei05 pointer, so one code path sets the dates
            // for both.
            if (prices) w = std::make_unique<TSyukei05B>(dm);
            else w = std::make_unique<TSyukei05>(dm);
            w->FormShow();
            w->dateFrom()->setDate(p.from);
            w->dateTo()->setDate(p.to);
            return preview(QStringLiteral("funding sources"), [&] { w->Button1Click(); });
        };
    };
    const auto borrowerCounts = [&dm](const Period& p) {
        return [&dm, p] {
            TSyukei08 w(dm);
            w.FormActivate();
            w.numberFrom()->setText(QStringLiteral("00000"));
            w.numberTo()->setText(QStringLiteral("99999"));
            w.dateFrom()->setDate(p.from);
            w.dateTo()->setDate(p.to);
            return preview(QStringLiteral("loans per borrower"), [&] { w.Button1Click(); });
        };
    };
    const auto ndcShares = [&dm] {
        // The window counts as it is shown; the table is there when it is.
        Shown s;
        // The window is created inside the timed click because its counting happens as it is
        // shown. w is declared outside, so its grid can be checked after the timing.
        std::unique_ptr<TNDCbunruisu> w;
        s.first = s.whole = filled(QStringLiteral("NDC distribution"), [&] {
            w = std::make_unique<TNDCbunruisu>(dm);
            w->FormActivate();
        });
        if (w->grid()->rowCount() == 0) throw std::runtime_error("NDC distribution: empty table");
        return s;
    };
    // The table of the school year the program holds since its start (the
    // year in the settings): counted as the window is made.
    const auto loansByDay = [&dm](int schoolYear) {
        // The year is swapped into dm only around the window's construction, and the held year is
        // put back before the grid check, so later rows still see 2024.
        return [&dm, schoolYear] {
            const int held = dm.SchoolYear;
            dm.SchoolYear = schoolYear;
            Shown s;
            std::unique_ptr<Tkashidashisuu> w;
            s.first = s.whole = filled(QStringLiteral("loans by day"), [&] { w = std::make_unique<Tkashidashisuu>(dm); });
            dm.SchoolYear = held;
            if (w->grid()->rowCount() == 0) throw std::runtime_error("loans by day: empty table");
            return s;
        };
    };

    // Borrowers of the range first, each one's loans of the period from the
    // index on borrower and date (it holds the book and the register number).
    const QByteArray loansByBorrower = " FROM Name CROSS JOIN kashibo ON kashibo.NAME_ID = Name.NAME_ID WHERE" + kLoanRange
                                       + "AND" + kBorrowers;
    // The inner query counts loans per book; the outer one sums those counts per syomei2 and
    // seikyu, so copies of one title share a line. The LEFT JOIN keeps loans whose book row is
    // missing, under a NULL title.
    const QByteArray titleSql = "SELECT SUM(c) cnt, syomei2, seikyu FROM (SELECT kashibo.BOOK_ID, COUNT(*) c" + loansByBorrower
                                + "GROUP BY kashibo.BOOK_ID) k LEFT JOIN Book ON k.BOOK_ID = Book.BOOK_ID "
                                  "GROUP BY syomei2, seikyu ORDER BY cnt DESC, syomei2, seikyu";
    // Every borrower line of the period with its title, in register order.
    const QByteArray titleNamesSql = "SELECT Name.seito_No, Name.name, syomei2 FROM Name CROSS JOIN kashibo ON kashibo.NAME_ID = "
                                     "Name.NAME_ID LEFT JOIN Book ON kashibo.BOOK_ID = Book.BOOK_ID WHERE" + kLoanRange + "AND"
                                     + kBorrowers + "ORDER BY kashibo.AutoID";
    // A correlated count per borrower. In SQLite a LIMIT inside the subquery keeps it from being
    // flattened into the outer query, so cnt is computed once per borrower before the cnt > 0
    // filter.
    const QByteArray borrowerSql = "SELECT * FROM (SELECT (SELECT COUNT(*) FROM kashibo WHERE kashibo.NAME_ID = Name.NAME_ID AND"
                                   + kLoanRange + ") cnt, NAME_ID, seito_No, name FROM Name WHERE" + kBorrowers
                                   + "LIMIT -1) WHERE cnt > 0 ORDER BY cnt DESC, NAME_ID";
    const QByteArray personalSql = "SELECT Name.NAME_ID, Name.seito_No, Name.name, kashidashibi, syomei2, seikyu FROM Name "
                                   "CROSS JOIN kashibo ON kashibo.NAME_ID = Name.NAME_ID LEFT JOIN Book ON kashibo.BOOK_ID = "
                                   "Book.BOOK_ID WHERE" + kLoanRange + "AND" + kBorrowers
                                   + "ORDER BY seito_No, kashidashibi, kashibo.AutoID";
    // The groups are the first three characters of seito_No and the month number of the loan date.
    const QByteArray classSql = "SELECT substr(seito_No, 1, 3) cls, CAST(strftime('%m', kashidashibi) AS INTEGER) mon, "
                                "COUNT(*) FROM kashibo JOIN Name ON kashibo.NAME_ID = Name.NAME_ID WHERE" + kLoanRange
                                + "AND" + kBorrowers + "GROUP BY cls, mon";
    // Counts distinct pairs of loan date and borrower; booksSql counts every loan in the same
    // range.
    const QByteArray visitsSql = "SELECT COUNT(*) FROM (SELECT DISTINCT kashidashibi, NAME_ID FROM kashibo WHERE" + kLoanRange + ")";
    const QByteArray booksSql = "SELECT COUNT(*) FROM kashibo WHERE" + kLoanRange;
    // No WHERE: every book row, with all four masters joined, in book-number order.
    const QByteArray ledgerSql = "SELECT * FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID LEFT JOIN HKN ON Book.HKN_ID = "
                                 "HKN.HKN_ID LEFT JOIN ZAIGEN ON Book.zaigen_ID = ZAIGEN.zaigen_ID LEFT JOIN UKEIRE ON "
                                 "Book.ukeire_ID = UKEIRE.ukeire_ID ORDER BY Book.Book_ID";
    // henkyakuyotei < '2024-06-11' is the half-open form of "due on or before 2024-06-10". The
    // statement has no parameters, so the period its row carries binds nothing.
    const QByteArray overdueSql = "SELECT seito_No, kashibo.*, Name, syomei2, yoyakuF, seikyu FROM kashibo JOIN Name ON "
                                  "kashibo.NAME_ID = Name.NAME_ID LEFT JOIN Book ON kashibo.BOOK_ID = Book.BOOK_ID "
                                  "WHERE kashiFlg = '1' AND henkyakuyotei < '2024-06-11' ORDER BY seito_No";
    // Builds the pair for one date column, so loans and returns differ only in the column
    // filtered. The second statement counts distinct borrowers in the same range.
    const auto dailySql = [](const char* column) {
        const QByteArray c(column);
        return QList<QByteArray>{
            "SELECT Name.NAME_ID, Name.seito_No, Name.name, Book.syomei2, Book.NDC_ID, kashibo.* FROM kashibo LEFT JOIN Book "
            "ON kashibo.BOOK_ID = Book.BOOK_ID LEFT JOIN Name ON kashibo.NAME_ID = Name.NAME_ID WHERE " + c + " >= ?1 AND "
            + c + " < ?2 ORDER BY seito_No, henkyakubi",
            "SELECT COUNT(DISTINCT NAME_ID) FROM kashibo WHERE " + c + " >= ?1 AND " + c + " < ?2"};
    };
    // Only open loans (kashiFlg '1') join, and the condition sits in the ON clause so books
    // without one still appear. The LIKE pattern begins with a wildcard, so SQLite checks
    // syuppansya on every book row.
    const QByteArray searchSql = "SELECT Book.*, kashibo.*, HKN.HKN, NDC.NDC FROM Book LEFT JOIN kashibo ON Book.BOOK_ID = "
                                 "kashibo.BOOK_ID AND kashibo.kashiFlg = '1' LEFT JOIN HKN ON Book.HKN_ID = HKN.HKN_ID "
                                 "LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID WHERE syuppansya LIKE '%書%' ORDER BY Book.BOOK_ID";
    // oneDay binds '2023-06-01' and '2023-06-02'. thisYear spans the whole school year 2024, past
    // the bench's date into 2025.
    const Period oneDay{"one day", QDate(2023, 6, 1), QDate(2023, 6, 1)};
    const Period thisYear{"school year 2024", QDate(2024, 4, 1), QDate(2025, 3, 31)};

    // Every code of each master, as the user picks the first and the last.
    const auto codes = [&db](const char* table, const char* key) {
        // An aggregate without GROUP BY always returns one row, so a single step is enough. The
        // bounds go to the window's code fields and, as doubles, to ?3 and ?4 of the bare
        // statements.
        lite::Stmt st(db, QByteArray("SELECT MIN(") .append(key).append("), MAX(").append(key).append(") FROM ").append(table).constData());
        st.step();
        return std::pair<double, double>(st.text(0).toDouble(), st.text(1).toDouble());
    };
    const auto [ndcFrom, ndcTo] = codes("NDC", "NDC_ID");
    const auto [hknFrom, hknTo] = codes("HKN", "HKN_ID");
    const auto [zgnFrom, zgnTo] = codes("ZAIGEN", "ZAIGEN_ID");
    const QByteArray ledgerFrom = " FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID LEFT JOIN HKN ON Book.HKN_ID = "
                                  "HKN.HKN_ID LEFT JOIN ZAIGEN ON Book.zaigen_ID = ZAIGEN.zaigen_ID LEFT JOIN UKEIRE ON "
                                  "Book.ukeire_ID = UKEIRE.ukeire_ID ";
    // A master ledger: the books of the code range ?3 … ?4, all or registered in the period.
    const auto masterSql = [&ledgerFrom](const QByteArray& key, bool period) {
        // With a period, books are further limited to tourokubi in ?1 to ?2 and ordered by code,
        // then registration date. Without one they are ordered by code, then book number.
        // masterSql("HKN_ID", false) filters Book.HKN_ID >= ?3 AND Book.HKN_ID <= ?4.
        return "SELECT *" + ledgerFrom + "WHERE Book." + key + " >= ?3 AND Book." + key + " <= ?4"
            + (period ? " AND tourokubi >= ?1 AND tourokubi < ?2 ORDER BY Book." + key + ", tourokubi"
                      : " ORDER BY Book." + key + ", Book.BOOK_ID");
    };
    const QByteArray newBooksSql = "SELECT *" + ledgerFrom + "WHERE tourokubi >= ?1 AND tourokubi < ?2 ORDER BY tourokubi";
    const QByteArray discardedSql = "SELECT *" + ledgerFrom + "WHERE haikiF = 1 AND haiki_date >= ?1 AND haiki_date < ?2";
    // The year of tourokubi, less one for January to March, gives a school year starting in April:
    // 2024-03-15 falls in 2023, 2024-04-01 in 2024. NOT haikiF IS 1 keeps rows whose haikiF is
    // NULL, which NOT haikiF = 1 would drop.
    const auto registrationSql = [](bool prices) {
        return QByteArray("SELECT Book.NDC_ID, CAST(strftime('%Y', tourokubi) AS INTEGER) - (CAST(strftime('%m', tourokubi) "
                          "AS INTEGER) <= 3) yr, MAX(NDC.NDC), ")
            + (prices ? "SUM(CAST(kakaku AS INTEGER))" : "COUNT(*)")
            + " FROM Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID WHERE NOT haikiF IS 1 GROUP BY Book.NDC_ID, yr";
    };
    const QByteArray fundingSql = "SELECT Book.NDC_ID, ZAIGEN_ID, COUNT(*), SUM(CAST(kakaku AS INTEGER)), MAX(NDC.NDC) FROM "
                                  "Book LEFT JOIN NDC ON Book.NDC_ID = NDC.NDC_ID WHERE tourokubi >= ?1 AND tourokubi < ?2 "
                                  "AND NOT haikiF IS 1 GROUP BY Book.NDC_ID, ZAIGEN_ID";
    // Every borrower of the range is listed, including those with no loans. Within each
    // three-character group of seito_No, borrowers with cnt 0 come first, since the false value 0
    // sorts before 1.
    const QByteArray perBorrowerSql = "SELECT NAME_ID, seito_No, NAME, cnt FROM (SELECT NAME_ID, seito_No, NAME, (SELECT "
                                      "COUNT(*) FROM kashibo WHERE kashibo.NAME_ID = Name.NAME_ID AND" + kLoanRange
                                      + ") cnt FROM Name WHERE" + kBorrowers + ") ORDER BY substr(seito_No, 1, 3), cnt > 0, seito_No";
    // Groups by the hundreds of NDC_ID: 913 falls in class 900, and so does 9.13 once cast to an
    // integer and multiplied.
    const QByteArray ndcSql = "SELECT CAST(NDC_ID / 100 AS INTEGER) * 100 cls, COUNT(*) FROM Book WHERE NOT haikiF = 1 GROUP BY cls";
    const QByteArray byDaySql = "SELECT strftime('%m', kashidashibi) mm, strftime('%d', kashidashibi) dd, COUNT(*) FROM "
                                "kashibo WHERE" + kLoanRange + "GROUP BY mm, dd";
    // Tags that carry a window type into masterLedger's template lambda without creating a window.
    const std::type_identity<TDaicyo_NDC> ndcLedger;
    const std::type_identity<TDaicyo_HKN> hknLedger;
    const std::type_identity<TDaicyo_ZGN> zgnLedger;
    const QVariantList ndcCodes{ndcFrom, ndcTo}, hknCodes{hknFrom, hknTo}, zgnCodes{zgnFrom, zgnTo};

    // A row's period binds ?1 and ?2 even when its statements ignore them, as with the all-books
    // ledgers given kTen. Rows are run and printed in this order.
    const QVector<Row> rows = {
        {QStringLiteral("full ledger, all books"), ledger, {ledgerSql}, kTen, {}, 1000},
        {QStringLiteral("NDC ledger, all books"), masterLedger(ndcLedger, nullptr, ndcFrom, ndcTo), {masterSql("NDC_ID", false)}, kTen, ndcCodes},
        {QStringLiteral("NDC ledger, one year"), masterLedger(ndcLedger, &kYear, ndcFrom, ndcTo), {masterSql("NDC_ID", true)}, kYear, ndcCodes},
        {QStringLiteral("NDC ledger, ten years"), masterLedger(ndcLedger, &kTen, ndcFrom, ndcTo), {masterSql("NDC_ID", true)}, kTen, ndcCodes},
        {QStringLiteral("location ledger, all books"), masterLedger(hknLedger, nullptr, hknFrom, hknTo), {masterSql("HKN_ID", false)}, kTen, hknCodes},
        {QStringLiteral("location ledger, one year"), masterLedger(hknLedger, &kYear, hknFrom, hknTo), {masterSql("HKN_ID", true)}, kYear, hknCodes},
        {QStringLiteral("location ledger, ten years"), masterLedger(hknLedger, &kTen, hknFrom, hknTo), {masterSql("HKN_ID", true)}, kTen, hknCodes},
        {QStringLiteral("funding ledger, all books"), masterLedger(zgnLedger, nullptr, zgnFrom, zgnTo), {masterSql("ZAIGEN_ID", false)}, kTen, zgnCodes},
        {QStringLiteral("funding ledger, one year"), masterLedger(zgnLedger, &kYear, zgnFrom, zgnTo), {masterSql("ZAIGEN_ID", true)}, kYear, zgnCodes},
        {QStringLiteral("funding ledger, ten years"), masterLedger(zgnLedger, &kTen, zgnFrom, zgnTo), {masterSql("ZAIGEN_ID", true)}, kTen, zgnCodes},
        {QStringLiteral("new-books ledger, one year"), newBooks(kYear), {newBooksSql}, kYear},
        {QStringLiteral("new-books ledger, ten years"), newBooks(kTen), {newBooksSql}, kTen},
        {QStringLiteral("discarded-books ledger, one year"), discardedBooks(kYear), {discardedSql}, kYear},
        {QStringLiteral("discarded-books ledger, ten years"), discardedBooks(kTen), {discardedSql}, kTen},
        {QStringLiteral("title ranking, one year"), ranking(true, false, kYear), {titleSql}, kYear},
        {QStringLiteral("title ranking, ten years"), ranking(true, false, kTen), {titleSql}, kTen},
        {QStringLiteral("title ranking with names, one year"), ranking(true, true, kYear), {titleSql, titleNamesSql}, kYear},
        {QStringLiteral("title ranking with names, ten years"), ranking(true, true, kTen), {titleSql, titleNamesSql}, kTen, {}, 1000},
        {QStringLiteral("borrower ranking, one year"), ranking(false, false, kYear), {borrowerSql}, kYear},
        {QStringLiteral("borrower ranking, ten years"), ranking(false, false, kTen), {borrowerSql}, kTen},
        {QStringLiteral("personal record, one year"), personal(kYear), {personalSql}, kYear},
        {QStringLiteral("personal record, ten years"), personal(kTen), {personalSql}, kTen, {}, 1000},
        {QStringLiteral("loans by class and month, one year"), classLoans(kYear), {classSql}, kYear},
        {QStringLiteral("loans by class and month, ten years"), classLoans(kTen), {classSql}, kTen},
        {QStringLiteral("book counts by registration year"), registrationYears(false), {registrationSql(false)}, kTen},
        {QStringLiteral("book prices by registration year"), registrationYears(true), {registrationSql(true)}, kTen},
        {QStringLiteral("book counts by funding source, one year"), fundingSources(false, kYear), {fundingSql}, kYear},
        {QStringLiteral("book counts by funding source, ten years"), fundingSources(false, kTen), {fundingSql}, kTen},
        {QStringLiteral("book prices by funding source, ten years"), fundingSources(true, kTen), {fundingSql}, kTen},
        {QStringLiteral("loans per borrower (TSyukei08), one year"), borrowerCounts(kYear), {perBorrowerSql}, kYear},
        {QStringLiteral("loans per borrower (TSyukei08), ten years"), borrowerCounts(kTen), {perBorrowerSql}, kTen},
        {QStringLiteral("NDC main-class distribution"), ndcShares, {ndcSql}, kTen},
        {QStringLiteral("loans by day (Tkashidashisuu), current school year 2024"), loansByDay(2024), {byDaySql}, thisYear},
        {QStringLiteral("loans by day (Tkashidashisuu), school year 2023"), loansByDay(2023), {byDaySql}, kYear},
        {QStringLiteral("cumulative loan count, one year"), nobesu(kYear), {visitsSql, booksSql}, kYear},
        {QStringLiteral("cumulative loan count, ten years"), nobesu(kTen), {visitsSql, booksSql}, kTen},
        {QStringLiteral("cumulative loan count, one day"), nobesu(oneDay), {visitsSql, booksSql}, oneDay},
        {QStringLiteral("overdue list by class"), overdue, {overdueSql}, kYear},
        {QStringLiteral("desk daily list of loans, 10 weeks"), daily(false), dailySql("kashidashibi"), kTenWeeks},
        {QStringLiteral("desk daily list of returns, 10 weeks"), daily(true), dailySql("henkyakubi"), kTenWeeks},
        {QStringLiteral("book search and its printout"), bookSearch, {searchSql}, kYear},
    };

    // QUIRA_STATS_ROWS=text runs only the rows whose name contains it
    // (several texts: "a|b").
    const QStringList only = qEnvironmentVariable("QUIRA_STATS_ROWS").split(u'|', Qt::SkipEmptyParts);
    QVector<Result> results;
    for (const Row& row : rows) {
        // Only rows whose name contains at least one of the texts run; with the variable unset or
        // empty, every row runs.
        if (!only.isEmpty() && std::none_of(only.begin(), only.end(), [&](const QString& t) { return row.name.contains(t); }))
            continue;
        // The goal is the window's: its preview (first page) or table within
        // 2 s; the ratio to the bare statements is printed beside it.
        Result r{QStringLiteral("stats: ") + row.name, {}, {},
                 QStringLiteral("shown < %1 s").arg(row.withinMs / 1000), 0, {}};
        Samples whole, print, pdf, xml;
        int pages = 0;
        long peak = 0;
        // QUIRA_STATS_OUTPUTS=1: the long documents are also printed and
        // exported, in the first run (minutes for a hundred thousand pages).
        const bool outputsToo = row.withinMs <= 1000 && qEnvironmentVariableIntValue("QUIRA_STATS_OUTPUTS") == 1;
        for (int i = 0; i < runs; ++i) {
            // Read by preview()'s hook during this click. The output times are taken after whole
            // is recorded, so they add to neither first nor whole, only to the peak.
            g_outputs = outputsToo && i == 0;
            // Alternating, so both sides meet the same load of a shared machine.
            r.bare.add(bare(db, row.sql, periodValues(row.period, row.more)));
            // Each call builds, fills and clicks a new window.
            const Shown s = row.program();
            r.program.add(s.first);
            whole.add(s.whole);
            if (s.printMs >= 0) {
                print.add(s.printMs);
                pdf.add(s.pdfMs);
                xml.add(s.xmlMs);
            }
            // Pages come from the last run, while peak is the highest over all runs.
            pages = s.pages;
            peak = qMax(peak, s.peakMb);
        }
        // The verdict compares the median first-page or table time with the row's goal; the ratio
        // to the bare side is only reported.
        r.verdict = r.program.median() < row.withinMs ? 1 : 0;
        if (pages > 0)
            r.note = QStringLiteral("%1 pages; first page shown, last page there after %2 ms; peak +%3 MB")
                         .arg(pages)
                         .arg(whole.median(), 0, 'f', 0)
                         .arg(peak);
        // Cleared after the row, so the next row starts without outputs.
        g_outputs = false;
        // Print, PDF and XML samples exist only when the first run produced outputs from a preview
        // with pages.
        if (print.count() > 0 && pages > 0)
            r.note += QStringLiteral(" (printing %1 ms, PDF %2 ms, XML %3 ms included)")
                          .arg(print.median(), 0, 'f', 0)
                          .arg(pdf.median(), 0, 'f', 0)
                          .arg(xml.median(), 0, 'f', 0);
        results << r;
        // Each row is printed and flushed as soon as it finishes, so progress shows during a long
        // run.
        std::printf("%s: program %.0f ms, bare %.0f ms %s\n", qPrintable(r.name), r.program.median(), r.bare.median(),
                    qPrintable(r.note));
        std::fflush(stdout);
    }
    return results;
}

} // namespace StatsBench
