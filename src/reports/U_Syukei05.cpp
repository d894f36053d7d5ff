/*
 * Counts the books registered in a period, or sums their prices, by NDC class code and funding
 * source. fill asks the main database for one row per code and source and folds those rows into
 * one line per code in memory. It then writes the lines into WTBL in the work database, which
 * FormShow recreates. Button1Click sums WTBL per main class, builds an A4 report grouped by that
 * class and previews the table. The period is read through Regist on first showing and written
 * back once on closing.
 */
#include "reports/U_Syukei05.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QDateEdit>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QVBoxLayout>
#include <cmath>
#include <functional>
#include <limits>

namespace {

// Row handed to Regist, under which this window keeps its period between openings.
constexpr int kRegistRow = 41;

// NDC_ID as the primary key allows one row per class code; fill writes NDC, k01 to k06, goukei and
// kubun.
const QStringList kCreate = {
    QStringLiteral("Create Table WTBL("), QStringLiteral("NDC_ID FLOAT,"), QStringLiteral("NDC VarChar(24),"),
    QStringLiteral("k01 integer,"), QStringLiteral("k02 integer,"), QStringLiteral("k03 integer,"),
    QStringLiteral("k04 integer,"), QStringLiteral("k05 integer,"), QStringLiteral("k06 integer,"),
    QStringLiteral("k07 integer,"), QStringLiteral("k08 integer,"), QStringLiteral("k09 integer,"),
    QStringLiteral("k10 integer,"), QStringLiteral("goukei integer,"), QStringLiteral("kubun integer,"),
    QStringLiteral("Primary key(NDC_ID));")};

// The books of the period, one row per class code and funding source: the
// figures are gathered by the database in one pass over the books.
const QString kBooks = QStringLiteral(
    "Select book.NDC_ID, ZAIGEN_ID, count(*) As cnt, sum(CAST(kakaku As INTEGER)) As kingaku, max(NDC) As NDC "
    "from Book  Left Join NDC On Book.NDC_ID=NDC.NDC_ID "
    "where DATE(tourokubi)>= :PM1 and DATE(tourokubi)<= :PM2 and not Book.haikiF is 1 "
    "Group By book.NDC_ID, ZAIGEN_ID");

// One work-table row being assembled: k holds the five source columns plus, at index 5, every
// other source, and reached lets a column no group touched be written as NULL instead of 0.
struct Line {
    QString name;
    qint64 k[6] = {0, 0, 0, 0, 0, 0};
    bool reached[6] = {false, false, false, false, false, false};
    qint64 total = 0;
};

// A blank or NULL class code becomes -1 and a blank or NULL source becomes 0 through this test.
bool isEmpty(const QVariant& v) { return v.isNull() || v.toString().trimmed().isEmpty(); }

// Report cells, left to right (mm).
constexpr double kCode = 16, kName = 40, kCell = 15, kRest = 18, kTotal = 22;
constexpr double kRowH = 5.5;

// Left edge of result column i: five cells of kCell, then the rest column of kRest. For i=2 it is
// 16+40+30 = 86; for i=6 it is 56+75+18 = 149, and 149+22 ends at the 171 mm report width.
double columnX(int i)   // i: 0..5 the k columns, 6 goukei
{
    return kCode + kName + (i < 5 ? i * kCell : 5 * kCell + (i - 5) * kRest);
}

// Work-table field behind each result column, in columnX order.
const char* const kFields[] = {"k01", "k02", "k03", "k04", "k05", "k06", "goukei"};

} // namespace

// The count window; TSyukei05B passes true here to sum prices.
TSyukei05::TSyukei05(TDM& dm, QWidget* parent) : TSyukei05(dm, false, parent) {}

TSyukei05::TSyukei05(TDM& dm, bool prices, QWidget* parent) : QDialog(parent), m_dm(dm), m_prices(prices)
{
    setWindowTitle(title());
    auto* outer = new QVBoxLayout(this);
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    outer->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));
    outer->addWidget(new QLabel(QStringLiteral("登録日がないデータは集計されません。"), this));
    m_gauge = new QProgressBar(this);
    outer->addWidget(m_gauge);
    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　　行"));
    m_run = buttons.run;
    m_close = buttons.close;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, &TSyukei05::Button1Click);
    // FormShow and FormClose read and write the period through this object.
    m_regist = std::make_unique<Regist>(dm, kRegistRow, Stats::periodOnlyDefaults(dm));
}

TSyukei05::~TSyukei05() = default;

QString TSyukei05::title() const
{
    return m_prices ? QStringLiteral("財源別登録図書集計（金額）") : QStringLiteral("財源別登録図書集計（冊数）");
}

void TSyukei05::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown limits FormShow, and with it the recreation of WTBL, to the first opening of the
    // window.
    if (Forms::opens(event) && !m_shown) FormShow();
}

void TSyukei05::FormShow()
{
    m_shown = true;
    // Dropping and recreating WTBL keeps rows of an earlier run from mixing in; a failed create
    // only shows a message, and the period is still loaded.
    m_dm.DropTable(QStringLiteral("WTBL"));
    try {
        Sql::exec(m_dm.hmDb(), kCreate.join(u'\n'));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    Stats::loadPeriodOrToday(*m_regist, m_dateFrom, m_dateTo);
    EnterFilter::install(this);
}

void TSyukei05::readSources()
{
    m_headings.clear();
    m_sourceIds.clear();
    // Only the first five sources by id get their own column; since fill calls this on every run,
    // a renamed source shows on the next run.
    QSqlQuery q = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT ZAIGEN_ID, ZAIGEN FROM ZAIGEN ORDER BY ZAIGEN_ID LIMIT 5"));
    while (q.next()) {
        const QString name = q.value(1).toString();
        m_headings << name;
        // A source without a name heads an empty column that collects nothing.
        if (!name.isEmpty()) m_sourceIds << q.value(0).toLongLong();
        else m_sourceIds << std::numeric_limits<qint64>::min();
    }
    while (m_headings.size() < 5) m_headings << QString();
}

// An Sql::Error from any step (reading sources, the grouped query or an insert) ends in one
// message and a false result.
bool TSyukei05::fill()
{
    try {
        readSources();
        QMap<double, Line> lines;
        QSqlQuery q = Stats::run(m_dm.mainDb(), AdaptSQLToDB(kBooks, m_dm.DBKind),
                                 {{QStringLiteral(":PM1"), Sql::dateValue(m_dateFrom->date())},
                                  {QStringLiteral(":PM2"), Sql::dateValue(m_dateTo->date())}});
        // The groups are read out in full and the query finished before anything is written, so
        // the gauge maximum is known before its first step.
        QList<QVariantList> groups;
        int books = 0;
        while (q.next()) {
            groups.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
            books += q.value(2).toInt();
        }
        q.finish();
        // The gauge counts books: it moves one step for each book a group holds.
        m_gauge->setMaximum(books);
        int done = 0;
        for (const QVariantList& g : groups) {
            const double code = isEmpty(g[0]) ? -1 : g[0].toDouble();
            const qint64 source = isEmpty(g[1]) ? 0 : g[1].toLongLong();
            // With source ids 1, 2 and 4 in the columns, source 4 lands in column 2, while source
            // 9 lands in column 5, as does a missing source read as 0 when no column has id 0.
            qsizetype column = m_sourceIds.indexOf(source);
            if (column < 0) column = 5;
            const qint64 figure = m_prices ? g[3].toLongLong() : g[2].toLongLong();
            // Groups of one code but different sources meet in the same Line; the QMap keeps the
            // lines in ascending code order, -1 first.
            Line& line = lines[code];
            if (code == -1) line.name = QStringLiteral("未分類");
            // The name comes from the first group of a code that brings one; later groups do not
            // overwrite it.
            if (line.name.isEmpty()) line.name = g[4].toString();
            line.k[column] += figure;
            line.reached[column] = true;
            line.total += figure;
            for (int n = g[2].toInt(); n > 0; --n) m_gauge->setValue(++done);
        }
        // All lines go in within one transaction on the work database, committed after the last
        // insert; a refused insert throws before the commit.
        Sql::Transaction tx(m_dm.hmDb());
        QSqlQuery ins(m_dm.hmDb());
        ins.prepare(QStringLiteral("INSERT INTO WTBL (NDC_ID, NDC, k01, k02, k03, k04, k05, k06, goukei, kubun) "
                                   "VALUES (?,?,?,?,?,?,?,?,?,?)"));
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            ins.addBindValue(it.key());
            ins.addBindValue(it->name);
            // A column no book reached stays empty.
            for (int k = 0; k < 6; ++k)
                ins.addBindValue(it->reached[k] ? QVariant(it->k[k]) : QVariant(QMetaType(QMetaType::LongLong)));
            ins.addBindValue(it->total);
            // kubun is the code divided by 100 and truncated: 913 gives 9, 7 gives 0, and the
            // unclassified -1 stays -1.
            ins.addBindValue(it.key() == -1 ? -1 : int(std::trunc(it.key() / 100)));
            if (!ins.exec()) throw Sql::Error(ins.lastError().text());
        }
        tx.commit();
        return true;
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
}

namespace {

// Column sums of each main class and of the whole table, with digit grouping.
struct Sums {
    // Keyed by kubun, with seven sums each, in kFields order.
    QHash<int, QVector<qint64>> byClass;
    QVector<qint64> all = QVector<qint64>(7, 0);
};

// SUM over a column that is NULL in every row of a class gives NULL, which toLongLong reads as 0.
Sums sumsOf(QSqlDatabase db)
{
    Sums s;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT kubun, SUM(k01), SUM(k02), SUM(k03), SUM(k04), SUM(k05), SUM(k06), "
                                               "SUM(goukei) FROM WTBL GROUP BY kubun"));
    while (q.next()) {
        // Each class vector is added into all as well, so the grand total needs no second query.
        QVector<qint64>& v = s.byClass[q.value(0).toInt()];
        v.resize(7);
        for (int i = 0; i < 7; ++i) {
            v[i] = q.value(i + 1).toLongLong();
            s.all[i] += v[i];
        }
    }
    return s;
}

// sums is shared with the cell lambdas, so it lives as long as the report holds them, not just for
// this call.
void buildReport(report::Report& r, const QStringList& headings, const std::shared_ptr<Sums>& sums)
{
    constexpr double width = 171;
    r.page(report::A4).margins(20, 10, 19, 5);
    auto& title = r.band(report::Band::ReportTitle, 16);
    // Left empty and named so that Button1Click can set the count or price title.
    title.text(0, 0, width, 8, QString()).name(QStringLiteral("memo_title")).size(14).bold().center();
    title.text(0, 10, width, 5, QStringLiteral("[meisyou]")).size(10);

    auto& head = r.band(report::Band::ColumnHeader, 10).everyPage();
    head.text(0, 0, kCode + kName, 10, QStringLiteral("NDC中分類")).size(8).frame().center().middle();
    const char* const names[] = {"memo5", "memo6", "memo7", "memo8", "memo9", "memo14", "memo15"};
    for (int i = 0; i < 7; ++i) {
        const double w = i < 5 ? kCell : i == 5 ? kRest : kTotal;
        const QString text = i < 5 ? headings.value(i) : i == 5 ? QStringLiteral("未分類財源") : QStringLiteral("合　　計");
        head.text(columnX(i), 0, w, 10, text).name(QString::fromLatin1(names[i])).size(7).frame().center().middle();
    }

    // A zero-height header on kubun only gives the group footer its breaks; ordering the rows by
    // NDC_ID also orders them by kubun.
    r.groupHeader(QStringLiteral("kubun"), 0);
    auto& row = r.band(report::Band::MasterData, kRowH);
    row.text(0, 0, kCode, kRowH,
             [](const report::Record& rec) { return Stats::ndcCodeText(rec.value(QStringLiteral("NDC_ID"))); })
        .size(8).frame();
    row.text(kCode, 0, kName, kRowH, QStringLiteral("[NDC]")).size(8).frame().wrap(false);
    for (int i = 0; i < 7; ++i) {
        const QString field = QString::fromLatin1(kFields[i]);
        const double w = i < 5 ? kCell : i == 5 ? kRest : kTotal;
        row.text(columnX(i), 0, w, kRowH, [field](const report::Record& rec) {
            const QString t = Stats::blankZero(rec.value(field));
            // A cell left empty by blankZero is passed through as is and not converted or grouped.
            return t.isEmpty() ? t : Stats::grouped(t.toLongLong());
        }).size(8).frame().right();
    }

    auto sumLine = [](report::Band& band, const QString& label, std::function<QVector<qint64>(const report::Record&)> of) {
        band.text(0, 0, kCode + kName, kRowH, label).size(8).frame().center();
        for (int i = 0; i < 7; ++i) {
            const double w = i < 5 ? kCell : i == 5 ? kRest : kTotal;
            band.text(columnX(i), 0, w, kRowH, [of, i](const report::Record& rec) {
                const qint64 n = of(rec).value(i);
                // A zero sum prints nothing; a class missing from byClass gives an empty vector
                // whose value(i) is 0, so its footer stays blank.
                return n ? Stats::grouped(n) : QString();
            }).size(8).frame().right();
        }
    };
    sumLine(r.groupFooter(QStringLiteral("kubun"), kRowH + 2), QStringLiteral("合計"), [sums](const report::Record& rec) {
        return sums->byClass.value(rec.value(QStringLiteral("kubun")).toInt());
    });
    sumLine(r.band(report::Band::Summary, kRowH + 2), QStringLiteral("総合計"),
            [sums](const report::Record&) { return sums->all; });
    r.band(report::Band::PageFooter, 6).text(0, 1, width, 5, QStringLiteral("[PAGE#]")).size(9).right();
}

} // namespace

void TSyukei05::Button1Click()
{
    {
        // The run button stays disabled until the guard leaves this block, before accept.
        const ScopeGuard on = disabledDuring(m_run);
        // A failed fill has already shown its message; the window still closes below.
        if (fill()) {
            report::Report r;
            auto sums = std::make_shared<Sums>(sumsOf(m_dm.hmDb()));
            buildReport(r, m_headings, sums);
            r.find(QStringLiteral("memo_title"))->setText(title());
            Stats::previewWorkTable(m_dm, r, QStringLiteral("Select * From WTBL Order By NDC_ID"), this);
        }
    }
    // accept goes through done, so FormClose saves the period whether or not the run succeeded.
    accept();
}

void TSyukei05::FormClose()
{
    // done can be reached more than once; m_closed keeps the period from being written twice.
    if (m_closed) return;
    m_closed = true;
    m_regist->setD(1, m_dateFrom->date());
    m_regist->setD(2, m_dateTo->date());
    Stats::saveRemembered(*m_regist);
}

void TSyukei05::done(int result)
{
    // The inputs are saved before the base class ends the dialog.
    FormClose();
    QDialog::done(result);
}
