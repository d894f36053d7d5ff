/*
 * Totals the books not marked discarded, as counts or as prices, per NDC code and registration
 * school year, into the WTBL work table, and lays out its report. bookSql lets the database group
 * by code and year. fill folds those groups into one row per code: recent years go in k01 onward,
 * all other years in k10, their total in goukei and the code's hundreds in kubun, all inserted in
 * one transaction. buildReport reads the filled table once for the per-kubun and overall sums kept
 * by the footer and summary lambdas. createWorkTable must run before fill, whose fourteen values
 * follow the table's column order.
 */
#include "reports/RegistrationYears.h"

#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <array>
#include <cmath>
#include <map>
#include <memory>

namespace RegistrationYears {

namespace {
constexpr int kColumns = 10;

// column(3) gives "k03".
QString column(int k) { return QStringLiteral("k%1").arg(k, 2, 10, QLatin1Char('0')); }

struct Row {
    QString name;
    // Index 0 is unused so that k[n] is the column kNN.
    std::array<qint64, kColumns + 1> k{};   // k[1] … k[10]
    qint64 total = 0;
};

// Sums of one group of rows (or of all): k01 … k10 and goukei.
using Sums = std::array<qint64, kColumns + 2>;

} // namespace

// Count uses k01..k09 for years and Price uses k01..k05; in both, k10 takes the rest.
int yearColumns(Measure m) { return m == Measure::Count ? 9 : 5; }

void createWorkTable(TDM& dm)
{
    dm.DropTable(QStringLiteral("WTBL"));
    QStringList lines{QStringLiteral("Create Table WTBL("), QStringLiteral("NDC_ID Float,"), QStringLiteral("NDC VarChar(24),")};
    for (int k = 1; k <= kColumns; ++k) lines << column(k) + QStringLiteral(" integer,");
    lines << QStringLiteral("goukei integer,") << QStringLiteral("kubun integer,") << QStringLiteral("Primary key(NDC_ID)")
          << QStringLiteral(");");
    Sql::exec(dm.hmDb(), lines.join(u'\n'));
}

QString bookSql(Measure m)
{
    // Grouped by the database: one row per code and school year, not per book.
    // The school year begins on 1 April; a book without a readable date has none.
    const QString measure = m == Measure::Count ? QStringLiteral("Count(*)")
                                                : QStringLiteral("Coalesce(Sum(CAST(Book.kakaku AS INTEGER)),0)");
    // yr subtracts the comparison's 0 or 1: 2024-03-31 gives 2023, 2024-04-01 gives 2024. A null
    // or empty code becomes -1, and "not haikiF is 1" keeps rows whose flag is null or any value
    // but 1.
    return QStringLiteral(
               "Select CASE WHEN Book.NDC_ID IS NULL OR Book.NDC_ID = '' THEN -1 ELSE Book.NDC_ID END code, "
               "CAST(strftime('%Y',Book.tourokubi) AS INTEGER) - (CAST(strftime('%m',Book.tourokubi) AS INTEGER) <= 3) yr, "
               "Max(NDC.NDC) name, ")
        + measure
        + QStringLiteral(" amount, Count(*) books from Book Left Join NDC On Book.NDC_ID=NDC.NDC_ID where not Book.haikiF is 1 "
                         "Group By code, yr");
}

int columnOf(Measure m, int current, int year)
{
    // A null year reaches here as 0 and goes to k10.
    if (year <= 0) return kColumns;
    const int age = current - year;
    // With Count and current year 2024: 2024 is age 0, column 1; 2016 is age 8, column 9; 2015 and
    // any future year go to k10.
    return age >= 0 && age < yearColumns(m) ? age + 1 : kColumns;
}

void fill(TDM& dm, Measure m, int currentYear, const std::function<void(int, int)>& progress)
{
    // All groups are read first so that the book total is known before the gauge moves.
    QSqlQuery q = Stats::open(dm, bookSql(m), {});
    std::map<double, Row> rows;
    QList<QVariantList> groups;
    int books = 0;
    while (q.next()) {
        groups.append({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
        books += q.value(4).toInt();
    }
    // The gauge counts books: it moves one step for each book a group holds.
    int done = 0;
    for (const QVariantList& g : groups) {
        const double code = g[0].toDouble();
        // An ordered map keyed by code: every year of one code lands in one row, and rows come out
        // in ascending code order.
        Row& row = rows[code];
        if (code == -1) row.name = QStringLiteral("未分類");
        // The name is taken from the first group that has one; code -1 has its own fixed name.
        if (row.name.isEmpty()) row.name = g[2].toString();
        const qint64 amount = g[3].toLongLong();
        row.k[size_t(columnOf(m, currentYear, g[1].isNull() ? 0 : g[1].toInt()))] += amount;
        row.total += amount;
        for (int n = g[4].toInt(); n > 0; --n)
            if (progress) progress(++done, books);
    }
    QSqlDatabase work = dm.hmDb();
    // Committed only after every row is inserted; a failing insert throws before the commit.
    Sql::Transaction tx(work);
    QSqlQuery insert(work);
    insert.prepare(QStringLiteral("INSERT INTO WTBL VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const int last = yearColumns(m);
    for (const auto& [code, row] : rows) {
        insert.addBindValue(code);
        insert.addBindValue(row.name);
        // Columns past the last year column before k10 stay empty.
        for (int k = 1; k <= kColumns; ++k) insert.addBindValue(k <= last || k == kColumns ? QVariant(row.k[size_t(k)]) : QVariant());
        insert.addBindValue(row.total);
        // kubun is the code's hundreds: 913 gives 9 and 13 gives 0. Since it never decreases as
        // the code grows, rows in code order keep each kubun together.
        insert.addBindValue(code == -1 ? -1 : int(std::floor(code / 100)));
        if (!insert.exec()) throw Sql::Error(insert.lastError().text());
    }
    tx.commit();
}

void buildReport(TDM& dm, report::Report& r, Measure m, int currentYear)
{
    // Group and overall sums, read once from the filled table.
    auto sums = std::make_shared<std::map<qint64, Sums>>();
    // Held in shared pointers that the footer and summary lambdas copy, so the sums outlive this
    // function while the report renders; map entries start at zero.
    auto all = std::make_shared<Sums>();
    all->fill(0);
    QSqlQuery q = Sql::exec(dm.hmDb(), QStringLiteral("Select * From WTBL"));
    while (q.next()) {
        // Empty year columns read as 0, so they add nothing.
        Sums& s = (*sums)[q.value(QStringLiteral("kubun")).toLongLong()];
        for (int k = 1; k <= kColumns; ++k) {
            s[size_t(k)] += q.value(column(k)).toLongLong();
            (*all)[size_t(k)] += q.value(column(k)).toLongLong();
        }
        s[kColumns + 1] += q.value(QStringLiteral("goukei")).toLongLong();
        (*all)[kColumns + 1] += q.value(QStringLiteral("goukei")).toLongLong();
    }

    const bool price = m == Measure::Price;
    const QString title = price ? QStringLiteral("登録年度別集計（金額）") : QStringLiteral("登録年度別集計（冊数）");
    const int years = yearColumns(m);
    const double width = 171, codeW = 14, nameW = 38;
    // Count gives 119 / 11 ≈ 10.8 per cell; Price gives 119 / 7 = 17.
    const double cellW = (width - codeW - nameW) / (years + 2);
    // Zero prints as a blank cell in both measures.
    auto fmt = [price](qint64 n) { return n == 0 ? QString() : price ? Stats::groupedOrBlank(n) : QString::number(n); };
    // The cells of the year columns, then k10 and goukei.
    QList<int> cells;
    for (int k = 1; k <= years; ++k) cells << k;
    // For Count the cells are k01..k09, k10 and goukei: eleven in all, matching the +2 in cellW.
    cells << kColumns << kColumns + 1;
    auto cellName = [](int k) { return k == kColumns + 1 ? QStringLiteral("goukei") : column(k); };

    r.page(report::A4).margins(20, 10, 19, 5).setTitle(title);
    auto& head = r.band(report::Band::ReportTitle, 18);
    head.text(0, 0, width, 8, title).size(14).bold().center();
    head.text(0, 11, width, 5, QStringLiteral("[meisyou]")).size(10).right();
    auto& cols = r.band(report::Band::ColumnHeader, 7).everyPage();
    cols.text(0, 0, codeW + nameW, 7, QStringLiteral("NDC中分類")).size(8).frame().center().middle();
    for (int i = 0; i < cells.size(); ++i) {
        const int k = cells[i];
        // Cell 1 heads the current year, cell 2 the year before, and so on back.
        const QString text = k == kColumns ? QStringLiteral("集計対象外")
            : k == kColumns + 1            ? QStringLiteral("合計")
                                           : QStringLiteral("%1年度").arg(currentYear - (k - 1));
        // k01 is named memo5, k10 memo14 and goukei memo15.
        const int memo = k == kColumns ? 14 : k == kColumns + 1 ? 15 : 4 + k;
        cols.text(codeW + nameW + i * cellW, 0, cellW, 7, text)
            .name(QStringLiteral("memo%1").arg(memo)).size(6).wrap(false).frame().center().middle();
    }
    auto& row = r.band(report::Band::MasterData, 5);
    row.text(0, 0, codeW, 5, [](const report::Record& rec) { return Stats::ndcCodeText(rec.value(QStringLiteral("NDC_ID"))); })
        .size(8).frame().right();
    row.text(codeW, 0, nameW, 5, QStringLiteral("[NDC]")).size(8).frame().wrap(false);
    for (int i = 0; i < cells.size(); ++i) {
        const QString field = cellName(cells[i]);
        row.text(codeW + nameW + i * cellW, 0, cellW, 5, [fmt, field](const report::Record& rec) {
               return fmt(rec.value(field).toLongLong());
           }).size(8).frame().right();
    }
    // One layout serves both the group footer and the overall summary; of picks the sums a record
    // shows.
    auto sumLine = [&](report::Band& band, const QString& label, std::function<const Sums&(const report::Record&)> of) {
        band.text(0, 0, codeW + nameW, 5, label).size(8).frame().center().bold();
        for (int i = 0; i < cells.size(); ++i) {
            const size_t k = size_t(cells[i]);
            band.text(codeW + nameW + i * cellW, 0, cellW, 5, [fmt, of, k](const report::Record& rec) { return fmt(of(rec)[k]); })
                .size(8).frame().right().bold();
        }
    };
    // A footer sees the last row of its group.
    sumLine(r.groupFooter(QStringLiteral("kubun"), 5), QStringLiteral("合計"),
            [sums](const report::Record& rec) -> const Sums& { return (*sums)[rec.value(QStringLiteral("kubun")).toLongLong()]; });
    sumLine(r.band(report::Band::Summary, 5), QStringLiteral("総合計"), [all](const report::Record&) -> const Sums& { return *all; });
    r.band(report::Band::PageFooter, 6).text(0, 1, width, 5, QStringLiteral("[PAGE#]")).size(9).center();
}

} // namespace RegistrationYears
