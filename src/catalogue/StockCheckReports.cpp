/*
 * Lays out a printed list on an A4 report: a page header with the title, the organisation name and
 * today's date, a column header repeated on every page, one framed row per record, and a footer
 * with page numbers. build picks one of two column tables. Each column adds its heading cell and
 * its value cell at the same running x, so the headings stay over their values.
 */
#include "catalogue/StockCheckReports.h"

#include "platform/Clock.h"
#include "platform/Sql.h"
#include "platform/report/Record.h"
#include "platform/report/Report.h"

namespace StockCheckReports {

namespace {

// A4 portrait between margins of 20 mm left and 19 mm right.
constexpr double kWidth = 171;

struct Column {
    double width;
    const char* head;
    const char* field;
    bool small = false;
    bool centred = false;
};

// The widths add up to kWidth: 18+60+25+16+30+22 = 171, so a row fills the printable width
// exactly.
const Column kLoanColumns[] = {{18, "図書番号", "BOOK_ID"},         {60, "図　　　書", "syomei2"},
                               {25, "保管場所", "HKN"},              {16, "番　号", "Seito_No", false, true},
                               {30, "氏　　名", "Name"},             {22, "返却予定日", "henkyakuyotei"}};
// These also total 171 (18+45+55+28+25); the first title column prints one point smaller than the
// rest.
const Column kStateColumns[] = {{18, "図書番号", "BOOK_ID"},   {45, "図　　　書", "syomei1", true},
                                {55, "図　　　書", "syomei2"}, {28, "請求記号", "seikyu"},
                                {25, "保管場所", "HKN"}};

// Due dates print as dates whatever form they were stored in.
QString cell(const report::Record& rec, const QString& field)
{
    if (field == QLatin1String("henkyakuyotei")) {
        const QDate d = Sql::toDate(rec.value(field));
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : rec.text(field);
    }
    return rec.text(field);
}

} // namespace

void build(report::Report& r, bool onLoan, const QString& title)
{
    using report::Band;
    r.page(report::A4).margins(20, 10, 19, 10);
    r.setTitle(title);
    auto& header = r.band(Band::PageHeader, 18);
    header.text(0, 0, kWidth, 9, title).size(16).bold().center();
    header.text(0, 11, 110, 6, QStringLiteral("[meisyou]")).size(10);
    header.text(kWidth - 50, 11, 50, 6, Clock::today().toString(QStringLiteral("yyyy/MM/dd"))).size(10).right();

    auto& head = r.band(Band::ColumnHeader, 7).everyPage();
    // The row band stretches and each cell stretches to the band, so the framed cells of one row
    // stay the same height when one of them grows.
    auto& row = r.band(Band::MasterData, 7).stretch();
    double x = 0;
    const auto add = [&](const Column& c) {
        head.text(x, 0, c.width, 7, QString::fromUtf8(c.head)).size(9).frame().center().middle();
        const QString field = QLatin1String(c.field);
        auto& value = row.text(x, 0, c.width, 7, [field](const report::Record& rec) { return cell(rec, field); })
                          .size(c.small ? 8 : 9)
                          .frame()
                          .stretchToBand();
        if (c.centred) value.center();
        x += c.width;
    };
    if (onLoan)
        for (const Column& c : kLoanColumns) add(c);
    else
        for (const Column& c : kStateColumns) add(c);

    // A rule across the full width closes the list after its last row.
    r.band(Band::Summary, 2).line(0, 0, kWidth, 0);
    auto& footer = r.band(Band::PageFooter, 7);
    footer.text(0, 1, kWidth, 5, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).size(9).center();
    footer.text(kWidth - 20, 1, 20, 5, QStringLiteral("[PAGE#]")).size(9).right();
}

} // namespace StockCheckReports
