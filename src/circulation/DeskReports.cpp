/*
 * Builds the desk's printed reports as report::Report objects: a list of reservations, a daily
 * list of lendings or returns, a sheet of barcodes, the queue of holders of one book, and a pickup
 * notice. Each builder sets the page and margins, adds the school heading through dm.frxHead where
 * it is wanted, sets the rows, then lays out bands whose cells are either fixed texts or functions
 * that turn a Record into text. The caller owns the returned report and decides when to show or
 * print it.
 */
#include "circulation/DeskReports.h"

#include "circulation/ReservationList.h"
#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/DataSet.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/MemoryTable.h"
#include "platform/report/Report.h"

#include <QSqlQuery>
#include <QSqlRecord>

using report::Band;
using report::Record;

namespace DeskReports {
namespace {

// A text printed as it is: names and titles may hold brackets.
report::TextFn literal(const QString& text)
{
    // Captures the text by value and ignores the record, so every row prints the same string.
    return [text](const Record&) { return text; };
}

report::TextFn field(const QString& name)
{
    // The cell is the named column of each row, converted with QVariant::toString.
    return [name](const Record& r) { return r.value(name).toString(); };
}

report::TextFn dateField(const QString& name)
{
    return [name](const Record& r) {
        // A stored value that Sql::toDate cannot turn into a valid date, such as a null, prints as
        // an empty cell.
        const QDate d = Sql::toDate(r.value(name));
        return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    };
}

report::TextFn timeField(const QString& name)
{
    return [name](const Record& r) {
        // The same as dateField, but with hours and minutes.
        const QDateTime t = Sql::toDateTime(r.value(name));
        return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
    };
}

void pageNumber(report::Report& r, double width)
{
    // Passed as a plain string rather than through literal(), so that the report can fill in the
    // page number on each page.
    r.band(Band::PageFooter, 6).text(0, 0, width, 5, QStringLiteral("[PAGE#]")).size(9).right();
}

QString dailySql(bool returned)
{
    // Both variants name the same columns, and the select always leads with Name.name_ID.
    const QString columns = returned ? QStringLiteral("Name.seito_No,Name.name, BOOK.syomei2,Book.NDC_ID,  kashibo.*")
                                     : QStringLiteral("Name.seito_No, Name.name, BOOK.syomei2, Book.NDC_ID, kashibo.*");
    // The range is filtered on the return date for a return list and on the lending date
    // otherwise, while the rows are always ordered by user number, then by return date.
    const QString date = returned ? QStringLiteral("henkyakubi") : QStringLiteral("kashidashibi");
    return QStringLiteral("Select Name.name_ID, ") + columns +
           QStringLiteral(" From kashibo Left Join Book On kashibo.BOOK_ID=BOOK.BOOK_ID Left Join Name On "
                          "kashibo.name_ID=NAME.name_ID where %1>=:PM1 and %1<:PM2 Order By  Seito_No,  "
                          "henkyakubi ")
               .arg(date);
}

QString borrowerCountSql(bool returned)
{
    const QString date = returned ? QStringLiteral("henkyakubi") : QStringLiteral("kashidashibi");
    // Counts each borrower once within the same half-open range as the list.
    return QStringLiteral("Select Count(distinct(Name_ID)) From kashibo\r where %1>=:PM1 and %1<:PM2")
        .arg(date);
}

// The rows of a statement, read whole so that the preview holds no read
// lock on the shared database.
std::shared_ptr<report::MemoryTable> readAll(QSqlQuery& q)
{
    // The record is read before the loop, so a statement with no rows still yields an empty table
    // that has its column names.
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    auto table = std::make_shared<report::MemoryTable>(names);
    while (q.next()) {
        QVariantList row;
        // Values are copied by column index, so each row lines up with the names taken from the
        // record.
        for (int i = 0; i < rec.count(); ++i) row << q.value(i);
        table->append(row);
    }
    return table;
}

} // namespace

std::unique_ptr<report::Report> reservationList(TDM& dm, const ReservationList& list)
{
    auto r = std::make_unique<report::Report>();
    r->page(report::A4).margins(20, 10, 10, 10);
    dm.frxHead(*r);
    const QStringList fields = {QStringLiteral("図書番号"), QStringLiteral("syomei2"), QStringLiteral("name"),
                                QStringLiteral("yoyakuDtime"), QStringLiteral("memo")};
    auto rows = std::make_shared<report::MemoryTable>(fields);
    for (int i = 0; i < list.rowCount(); ++i) {
        QVariantList row;
        // Every cell is the list's own display text, so the report prints exactly what the list
        // shows.
        for (const QString& f : fields) row << list.text(i, f);
        rows->append(row);
    }
    r->setData(rows);
    auto& title = r->band(Band::ReportTitle, 18);
    title.text(0, 0, 180, 9, QStringLiteral("予　約　者　一　覧　表")).size(16).bold().center();
    title.text(0, 11, 180, 6, QStringLiteral("[meisyou]")).size(11).center();
    auto& head = r->band(Band::ColumnHeader, 7);
    // Column edges 0, 18, 78, 112, 152 and 180 give five columns of 18, 60, 34, 40 and 28, which
    // fill the 180 mm left on A4 once the 20 and 10 mm side margins are taken off.
    const double x[] = {0, 18, 78, 112, 152, 180};
    const QString heads[] = {QStringLiteral("図書番号"), QStringLiteral("書　　　籍"), QStringLiteral("氏　　　名"),
                             QStringLiteral("予約日時"), QStringLiteral("メモ")};
    auto& data = r->band(Band::MasterData, 6).stretch();
    // Each header cell and its data cell share the same edges, x[i] to x[i+1].
    for (int i = 0; i < 5; ++i) {
        head.text(x[i], 0, x[i + 1] - x[i], 7, heads[i]).size(9).center().middle().frame();
        data.text(x[i], 0, x[i + 1] - x[i], 6, field(fields[i])).size(9).frame().stretchToBand();
    }
    r->band(Band::Summary, 3).line(0, 1, 180, 1);
    pageNumber(*r, 180);
    return r;
}

std::unique_ptr<report::Report> dailyList(TDM& dm, bool returned, const QDate& from, const QDate& to,
                                          const QString& fromText, const QString& toText)
{
    // :PM2 is the day after `to` and the SQL compares with "<", so the whole last day is included;
    // when from equals to, exactly one day is covered.
    const QVariantMap range{{QStringLiteral(":PM1"), Sql::dateValue(from)}, {QStringLiteral(":PM2"), Sql::dayAfter(to)}};
    // The progress object lives until the end of the function, so it covers both statements.
    BusyProgress busy(dm.mainDb(), QStringLiteral("一覧を作成しています…"));
    QSqlQuery list = Sql::execNamed(dm.mainDb(), AdaptSQLToDB(dailySql(returned), dm.DBKind), range);
    auto rows = readAll(list);
    // The list's statement is finished before the count runs, so no statement stays open on the
    // shared file.
    list.finish();
    QSqlQuery count = Sql::execNamed(dm.mainDb(), AdaptSQLToDB(borrowerCountSql(returned), dm.DBKind), range);
    // With no row to read, the count shows "0".
    const QString people = count.next() ? count.value(0).toString() : QStringLiteral("0");
    count.finish();

    auto r = std::make_unique<report::Report>();
    r->page(report::A4).margins(15, 10, 15, 10);
    dm.frxHead(*r);
    r->setData(rows);
    const QString titleText = returned ? QStringLiteral("返却図書一覧表 ") : QStringLiteral("貸出図書一覧表 ");
    const QString rangeLine = (returned ? QStringLiteral("返却期日 ") : QStringLiteral("貸出期日 ")) + fromText +
                              QStringLiteral(" ～ ") + toText;
    auto& title = r->band(Band::ReportTitle, 18);
    title.text(0, 0, 180, 9, titleText).name(QStringLiteral("title")).size(16).bold().center();
    title.text(0, 11, 90, 6, QStringLiteral("[meisyou]")).size(10);
    // The range line is built from the caller's texts, not from the dates, and goes through
    // literal() so that it prints unchanged.
    title.text(90, 11, 90, 6, literal(rangeLine)).name(QStringLiteral("range")).size(10).right();

    // Seven columns of 36, 14, 54, 10, 22, 22 and 22 add up to 180, the A4 width less the 15 mm
    // side margins.
    const double x[] = {0, 36, 50, 104, 114, 136, 158, 180};
    auto& head = r->band(Band::ColumnHeader, 7).everyPage();
    head.text(x[0], 0, x[1] - x[0], 7, QStringLiteral("氏　　名")).size(9).center().middle().frame();
    // A single heading spans x[1] to x[3], over both the book number column and the title column.
    head.text(x[1], 0, x[3] - x[1], 7, QStringLiteral("書　　　名")).size(9).center().middle().frame();
    const QString later[] = {QStringLiteral("NDC"), QStringLiteral("貸　出　日"), QStringLiteral("返済予定日"),
                             QStringLiteral("返　済　日")};
    for (int i = 0; i < 4; ++i)
        head.text(x[i + 3], 0, x[i + 4] - x[i + 3], 7, later[i]).size(9).center().middle().frame();

    auto& data = r->band(Band::MasterData, 6).stretch();
    const report::TextFn cells[] = {
        [](const Record& rec) { return rec.value(QStringLiteral("seito_No")).toString() + u' ' +
                                       rec.value(QStringLiteral("name")).toString(); },
        field(QStringLiteral("BOOK_ID")),
        field(QStringLiteral("syomei2")),
        field(QStringLiteral("NDC_ID")),
        dateField(QStringLiteral("kashidashibi")),
        dateField(QStringLiteral("henkyakuyotei")),
        dateField(QStringLiteral("henkyakubi")),
    };
    for (int i = 0; i < 7; ++i) data.text(x[i], 0, x[i + 1] - x[i], 6, cells[i]).size(9).frame().stretchToBand();

    auto& summary = r->band(Band::Summary, 14);
    summary.line(0, 1, 180, 1);
    // "[COUNT]" is a plain string, not literal(), so the report supplies the row count.
    summary.text(0, 2, 90, 6, QStringLiteral("件数　　[COUNT]")).size(10);
    summary.text(90, 2, 90, 6, literal(QStringLiteral("利用者人数 ") + people))
        .name(QStringLiteral("borrowers"))
        .size(10)
        .right();
    pageNumber(*r, 180);
    return r;
}

std::unique_ptr<report::Report> controlSheet()
{
    auto r = std::make_unique<report::Report>();
    r->page(report::A4).margins(10);
    auto& sheet = r->band(Band::MasterData, 250);
    struct Code {
        const char *label, *reading, *data;
    };
    const struct Box {
        const char* heading;
        Code codes[2];
    } boxes[] = {
        {"画面切替(がめんきりかえ)", {{"貸出画面", "(かしだしがめん)", "LENDING"}, {"返却画面", "(へんきゃくがめん)", "RETURN"}}},
        {"貸出処理(かしだししょり)", {{"貸出", "(かしだし)", "ACTION"}, {"取消", "(とりけし)", "CANCEL"}}},
    };
    // Two boxes, each 110 high, start at 0 and 125; the second ends at 235, inside the band of
    // 250.
    double top = 0;
    for (const Box& box : boxes) {
        sheet.rect(0, top, 190, 110).lineWidth(0.4);
        sheet.text(5, top + 4, 180, 9, QString::fromUtf8(box.heading)).size(16).bold();
        for (int i = 0; i < 2; ++i) {
            // The two codes of a box sit side by side at x 5 and 100, each with its reading, its
            // label and a barcode of its data string.
            const double x = 5 + i * 95;
            sheet.text(x, top + 25, 85, 5, QString::fromUtf8(box.codes[i].reading)).size(10);
            sheet.text(x, top + 31, 85, 9, QString::fromUtf8(box.codes[i].label)).size(18).bold();
            sheet.barcode(x, top + 45, 30, QString::fromUtf8(box.codes[i].data)).scale(2);
        }
        top += 125;
    }
    return r;
}

std::unique_ptr<report::Report> holdersQueue(TDM& dm, TDataSet& queue, const QString& title)
{
    auto r = std::make_unique<report::Report>();
    r->page(report::A4).margins(20, 10, 20, 10);
    dm.frxHead(*r);
    // Rows come straight from the caller's data set rather than being copied into a MemoryTable.
    r->setData(std::make_shared<report::DataSetRowSource>(queue));
    auto& heading = r->band(Band::ReportTitle, 14);
    heading.text(0, 0, 80, 9, QStringLiteral("図書の予約者一覧")).size(16).bold();
    heading.text(80, 2, 90, 7, literal(title)).size(11).right();
    const double x[] = {0, 40, 60, 105, 170};
    auto& head = r->band(Band::ColumnHeader, 7).everyPage();
    // The user number column has no heading. Widths of 40, 20, 45 and 65 fill the 170 mm left by
    // the 20 mm side margins.
    const QString heads[] = {QStringLiteral("予約日時"), QString(), QStringLiteral("氏　　名"), QStringLiteral("メ　　モ")};
    const report::TextFn cells[] = {timeField(QStringLiteral("yoyakuDTime")), field(QStringLiteral("Seito_No")),
                                    field(QStringLiteral("Name")), field(QStringLiteral("Memo"))};
    auto& data = r->band(Band::MasterData, 6).stretch();
    for (int i = 0; i < 4; ++i) {
        head.text(x[i], 0, x[i + 1] - x[i], 7, heads[i]).size(9).center().middle().frame();
        data.text(x[i], 0, x[i + 1] - x[i], 6, cells[i]).size(9).frame().stretchToBand();
    }
    pageNumber(*r, 170);
    return r;
}

std::unique_ptr<report::Report> pickupNotice(const Notice& notice, bool titleOnUpper)
{
    auto r = std::make_unique<report::Report>();
    r->page(report::A4).margins(10);
    auto& page = r->band(Band::MasterData, 270);
    for (int copy = 0; copy < 2; ++copy) {
        // Two copies of the notice go on one page, at tops 0 and 140, and the line at 135 divides
        // them.
        const double top = copy * 140;
        page.text(0, top + 10, 190, 10, QStringLiteral("予約図書の連絡")).size(20).bold().center();
        page.text(15, top + 30, 175, 7, QStringLiteral("予約図書の貸出が可能になりましたので連絡します。")).size(12);
        page.text(15, top + 50, 30, 7, QStringLiteral("予約者")).size(12);
        page.text(45, top + 50, 145, 7, literal(notice.seitoNo + QStringLiteral("　") + notice.name)).size(12);
        page.text(15, top + 62, 30, 7, QStringLiteral("予約日時")).size(12);
        page.text(45, top + 62, 145, 7, literal(notice.time)).size(12);
        page.text(15, top + 74, 30, 7, QStringLiteral("書　　名")).size(12);
        // The lower copy always prints the title; the upper copy prints it only when titleOnUpper
        // is set.
        if (copy == 1 || titleOnUpper) page.text(45, top + 74, 145, 14, literal(notice.title)).size(12);
    }
    page.line(0, 135, 190, 135);
    return r;
}

} // namespace DeskReports
