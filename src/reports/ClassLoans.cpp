#include "reports/ClassLoans.h"

#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QSqlError>
#include <array>
#include <map>

namespace ClassLoans {

namespace {
constexpr int kMonths = 12;
constexpr double kWidth = 171;
constexpr double kClassW = 15, kMonthW = 11, kTotalW = 16;

QString monthColumn(int column) { return QStringLiteral("t%1").arg(column + 1, 2, 10, QLatin1Char('0')); }

// The slot of a calendar month: April 0 … March 11.
int slotOf(int month) { return (month <= 3 ? month + 12 : month) - 4; }

struct Counts {
    std::array<qint64, kMonths> months{};
    qint64 total = 0;
};

// Counts a run of two-digit months ("0405…", one per loan) into the slots.
Counts countMonths(const QString& months)
{
    Counts c;
    for (qsizetype i = 0; i + 1 < months.size(); i += 2) {
        const int month = months[i].digitValue() * 10 + months[i + 1].digitValue();
        if (month < 1 || month > 12) continue;
        ++c.months[size_t(slotOf(month))];
        ++c.total;
    }
    return c;
}

// One line of numbers: the class (or a label), twelve months, the total.
void numberLine(report::Band& band, double h, const QString& first, const QString& pattern, bool boldLine)
{
    band.text(0, 0, kClassW, h, first).size(8).frame().center().middle().bold(boldLine);
    for (int m = 0; m < kMonths; ++m)
        band.text(kClassW + m * kMonthW, 0, kMonthW, h, pattern.arg(monthColumn(m))).size(8).frame().right().middle().bold(boldLine);
    band.text(kClassW + kMonths * kMonthW, 0, kTotalW, h, pattern.arg(QStringLiteral("goukei"))).size(8).frame().right().middle().bold(boldLine);
}
} // namespace

void createWorkTable(TDM& dm)
{
    dm.DropTable(QStringLiteral("WTBL"));
    QStringList lines{QStringLiteral("Create Table WTBL("), QStringLiteral("Class VarChar(3),")};
    for (int m = 0; m < kMonths; ++m) lines << monthColumn(m) + QStringLiteral(" integer,");
    lines << QStringLiteral("goukei integer,") << QStringLiteral("Primary key(\"Class\")") << QStringLiteral(");");
    Sql::exec(dm.hmDb(), lines.join(u'\n'));
}

QString monthHeading(int column) { return QStringLiteral("%1月").arg((column + 3) % 12 + 1, 2, 10, QLatin1Char('0')); }

QString countSql()
{
    // The register may hold millions of loans. Read borrower by borrower in
    // user-number order, each borrower's loans of the period from the
    // borrower index alone (Cross Join fixes the order), and grouped per user
    // number as they come, so nothing is sorted: the class follows from the
    // user number, and the months come as one two-digit month per loan
    // (strftime gives no month for a loan date it cannot read).
    return QStringLiteral(
        "Select substr(Name.Seito_No,1,3) cls, Count(*) cnt, group_concat(strftime('%m',kashidashibi),'') months"
        " From Name Cross Join kashibo On kashibo.Name_ID=Name.name_ID"
        " where kashidashibi>=:PM1 and kashidashibi<:PM2 and Name.Seito_No>=:PM3 and Name.Seito_No<=:PM4"
        " Group By Name.Seito_No");
}

int classOf(const QString& prefix)
{
    if (prefix.isEmpty()) return -1;
    int n = 0;
    for (QChar c : prefix) {
        if (c < u'0' || c > u'9') return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

qint64 fill(TDM& dm, const Filter& f)
{
    std::map<int, Counts> classes;   // ascending class numbers
    qint64 skipped = 0;
    QSqlQuery q = Stats::open(dm, countSql(),
                              {{QStringLiteral(":PM1"), Sql::dateValue(f.from)}, {QStringLiteral(":PM2"), Sql::dayAfter(f.to)},
                               {QStringLiteral(":PM3"), f.userFrom.isNull() ? QStringLiteral("") : f.userFrom},
                               {QStringLiteral(":PM4"), f.userTo.isNull() ? QStringLiteral("") : f.userTo}});
    while (q.next()) {
        const int cls = classOf(q.value(0).toString());
        const qint64 loans = q.value(1).toLongLong();
        const Counts one = cls < 0 ? Counts{} : countMonths(q.value(2).toString());
        skipped += loans - one.total;
        if (one.total == 0) continue;   // a class shows only with a loan in a month
        Counts& c = classes[cls];
        for (int m = 0; m < kMonths; ++m) c.months[size_t(m)] += one.months[size_t(m)];
        c.total += one.total;
    }
    QSqlDatabase work = dm.hmDb();
    Sql::Transaction tx(work);
    Sql::exec(work, QStringLiteral("Delete From WTBL"));
    QSqlQuery insert(work);
    insert.prepare(QStringLiteral("INSERT INTO WTBL VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const auto& [cls, c] : classes) {
        insert.addBindValue(QString::number(cls));
        for (qint64 m : c.months) insert.addBindValue(m);
        insert.addBindValue(c.total);
        if (!insert.exec()) throw Sql::Error(insert.lastError().text());
    }
    tx.commit();
    return skipped;
}

void buildReport(report::Report& r)
{
    r.page(report::A4).margins(20, 10, 19, 5).setTitle(QStringLiteral("クラス別貸出図書数一覧"));
    auto& title = r.band(report::Band::ReportTitle, 18);
    title.text(0, 0, kWidth, 8, QStringLiteral("クラス別貸出図書数一覧")).size(14).bold().center();
    title.text(0, 11, kWidth / 2, 5, QStringLiteral("[meisyou]")).size(10);
    title.text(kWidth / 2, 11, kWidth / 2, 5, QString()).name(QStringLiteral("memo_hani")).size(9).right();
    auto& head = r.band(report::Band::ColumnHeader, 7).everyPage();
    head.text(0, 0, kClassW, 7, QStringLiteral("学年組")).size(8).frame().center().middle();
    for (int m = 0; m < kMonths; ++m)
        head.text(kClassW + m * kMonthW, 0, kMonthW, 7, monthHeading(m))
            .name(QStringLiteral("memo%1").arg(19 + m)).size(8).frame().center().middle();
    head.text(kClassW + kMonths * kMonthW, 0, kTotalW, 7, QStringLiteral("合　計")).size(8).frame().center().middle();
    numberLine(r.band(report::Band::MasterData, 6), 6, QStringLiteral("[Class]"), QStringLiteral("[%1]"), false);
    numberLine(r.groupFooter(QStringLiteral("grade"), 6), 6, QStringLiteral("学年"), QStringLiteral("[SUM(%1)]"), true);
    numberLine(r.band(report::Band::Summary, 6), 6, QStringLiteral("合計"), QStringLiteral("[SUM(%1)]"), true);
}

} // namespace ClassLoans
