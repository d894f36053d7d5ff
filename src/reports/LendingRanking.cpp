#include "reports/LendingRanking.h"

#include "data/U_DM.h"
#include "platform/Sql.h"
#include "platform/report/KeyedRowSource.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"


namespace Lending {

namespace {

// The borrowers in the range are read first, through the user-number index,
// then their loans of the period through the index on borrower and date,
// which also holds the book: a range of the index per borrower and no read of
// the register's rows. Cross Join fixes that order, so the plan holds
// whatever ANALYZE learns.
const QString kLoans = QStringLiteral(" from name Cross Join kashibo On kashibo.name_ID = name.name_ID");
const QString kWhere = QStringLiteral(" where kashidashibi>=:PM1 and kashidashibi<:PM2"
                                      " and Seito_NO>=:PM3 and Seito_NO<=:PM4");

constexpr double kWidth = 171;

void page(report::Report& r, const QString& title)
{
    r.page(report::A4).margins(20, 10, 19, 5).setTitle(title);
}

void titleBand(report::Band& band, double width, const QString& title)
{
    band.text(0, 0, width, 8, title).name(QStringLiteral("memo_title")).size(14).bold().center();
    band.text(0, 10, width / 2, 5, QStringLiteral("[meisyou]")).size(10);
    band.text(width / 2, 10, width / 2, 5, QString()).name(QStringLiteral("memo_Hani")).size(9).right();
    band.text(width / 2, 15, width / 2, 5, QString()).name(QStringLiteral("memo_Hani2")).size(9).right();
}

QString dayText(const report::Record& rec, const QString& field)
{
    const QDate d = Sql::toDate(rec.value(field));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

} // namespace

QString titleRankingSql(bool books)
{
    // The loans are counted per book first (a sort of numbers, not of the
    // titles of every loan), then the books' counts per title and call
    // number. Ties keep the order of the groups. The minimum is bound, not
    // pasted: the count box holds a number only.
    return QStringLiteral("Select Sum(c) cnt , syomei2 , seikyu")
        + (books ? QStringLiteral(" , group_concat(k.book_ID) books") : QString())
        + QStringLiteral(" from (Select kashibo.book_ID , Count(*) c") + kLoans + kWhere
        + QStringLiteral(" Group By kashibo.book_ID) k Left join book On k.book_ID = book.book_ID"
                         " Group By Syomei2, seikyu having Sum(c) >= :PM5 Order By Sum(c) Desc, Syomei2, seikyu");
}

QString titleLoansSql(bool resumed)
{
    // Everything comes from the two indexes (the register number is the
    // borrower index's row number): no read of the register's rows, nor of
    // the borrowers'. Borrower after borrower, so that a read in slices
    // resumes after the last one read whole. The user number is not a
    // column: read for each of two million loans it doubled the read; the
    // caller has it from the borrowers of the range.
    return QStringLiteral("Select name.rowid , kashibo.book_ID , kashibo.AutoID") + kLoans + kWhere
        + (resumed ? QStringLiteral(" and (Seito_NO , name.rowid) > (:K1 , :K2)") : QString())
        + QStringLiteral(" Order By Seito_NO , name.rowid");
}

QString rangeBorrowersSql()
{
    return QStringLiteral("Select name.rowid , Name.seito_No , Name.name From name Where Seito_NO>=:PM3 and Seito_NO<=:PM4");
}

QString borrowerRankingSql()
{
    // Each borrower's loans are counted in its range of the borrower index,
    // with no sort of the loans. Materialized, so the count runs once per
    // borrower. A borrower without loans in the period is no row; ties keep
    // the order of the borrower numbers. No book column is printed: the
    // book table is not read.
    return QStringLiteral(
        "With c As Materialized (Select (Select Count(*) From kashibo Where kashibo.name_ID = name.name_ID"
        " and kashidashibi>=:PM1 and kashidashibi<:PM2) cnt , name.NAME_ID , name.seito_No , name.NAME"
        " From name Where Seito_NO>=:PM3 and Seito_NO<=:PM4)"
        " Select cnt , NAME_ID , seito_No , NAME From c Where cnt > 0 and cnt >= :PM5 Order By cnt Desc, NAME_ID");
}

namespace {
// Borrowers in number order, each one's loans by date from the borrower
// index: only the loans of one number are sorted at a time, so the first
// pages come before the last loan is read. Loans of one day stay in
// register order.
const QString kPersonalSelect = QStringLiteral(
    "Select Name.name_ID, Name.Seito_No, Name.name, kashidashibi, syomei2 , seikyu , kashibo.AutoID from Name Cross "
    "Join kashibo On kashibo.name_ID=Name.Name_ID  Left Join Book On kashibo.Book_ID=Book.Book_ID  where "
    "Seito_No>=:PM1 and Seito_No<=:PM2 and kashidashibi>=:PM3 and kashidashibi<:PM4");
const QStringList kPersonalOrder{QStringLiteral("Seito_No"), QStringLiteral("kashidashibi"), QStringLiteral("kashibo.AutoID")};
} // namespace

QString personalRecordSql() { return kPersonalSelect + QStringLiteral("  Order By ") + kPersonalOrder.join(u','); }

report::KeyedRowSource::Query personalRecordQuery(QSqlDatabase db, const Filter& f)
{
    return {db, kPersonalSelect, personalParams(f), kPersonalOrder,
            {QStringLiteral("Seito_No"), QStringLiteral("kashidashibi"), QStringLiteral("AutoID")}, QStringLiteral(":PM1")};
}

std::shared_ptr<report::RowSource> personalRecord(TDM& dm, const Filter& f)
{
    // Two million loans of ten years are read a slice at a time while the
    // preview shows the first pages.
    return std::make_shared<report::KeyedRowSource>(personalRecordQuery(dm.mainDb(), f));
}

namespace {
// An empty edit gives a null text, which would bind as NULL and match
// nothing; the range compares it as the empty text.
QString bound(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
} // namespace

QVariantMap rankingParams(const Filter& f, int minimum)
{
    return {{QStringLiteral(":PM1"), Sql::dateValue(f.from)}, {QStringLiteral(":PM2"), Sql::dayAfter(f.to)},
            {QStringLiteral(":PM3"), bound(f.userFrom)},   {QStringLiteral(":PM4"), bound(f.userTo)},
            {QStringLiteral(":PM5"), minimum}};
}

QVariantMap personalParams(const Filter& f)
{
    return {{QStringLiteral(":PM1"), bound(f.userFrom)}, {QStringLiteral(":PM2"), bound(f.userTo)},
            {QStringLiteral(":PM3"), Sql::dateValue(f.from)}, {QStringLiteral(":PM4"), Sql::dayAfter(f.to)}};
}

void buildTitleReport(report::Report& r, bool withBorrowers)
{
    page(r, QStringLiteral("貸出図書ランキング"));
    titleBand(r.band(report::Band::ReportTitle, 22), kWidth, QString());
    auto& head = r.band(report::Band::ColumnHeader, 7).everyPage();
    head.text(0, 0, 18, 7, QStringLiteral("貸出数")).size(9).frame().center().middle();
    head.text(18, 0, 35, 7, QStringLiteral("請求記号")).size(9).frame().center().middle();
    head.text(53, 0, kWidth - 53, 7, QStringLiteral("書　　名")).size(9).frame().center().middle();
    auto& row = r.band(report::Band::MasterData, 6).stretch();
    row.text(0, 0, 16, 6, QStringLiteral("[cnt]")).size(9).right();
    row.text(18, 0, 35, 6, QStringLiteral("[seikyu]")).size(9);
    row.text(53, 0, kWidth - 53, 6, QStringLiteral(" [syomei2]")).size(9);
    if (withBorrowers) row.text(10, 6, kWidth - 10, 5, QStringLiteral("[borrowers]")).size(8);
    r.band(report::Band::PageFooter, 2).line(0, 0, kWidth, 0);
}

void buildBorrowerReport(report::Report& r)
{
    constexpr double column = 57;
    page(r, QStringLiteral("生徒貸出ランキング表"));
    r.columns(3, column);
    titleBand(r.band(report::Band::ReportTitle, 22), kWidth, QStringLiteral("生徒貸出ランキング表"));
    // The header band spans the page: one pair of headings over each column.
    auto& head = r.band(report::Band::ColumnHeader, 7).everyPage();
    for (int c = 0; c < 3; ++c) {
        head.text(c * column, 0, 14, 7, QStringLiteral("貸出数")).size(9).frame().center().middle();
        head.text(c * column + 14, 0, column - 16, 7, QStringLiteral("氏　　　名")).size(9).frame().center().middle();
    }
    auto& row = r.band(report::Band::MasterData, 5);
    row.text(0, 0, 12, 5, QStringLiteral("[cnt]")).size(9).right();
    row.text(14, 0, column - 16, 5, QStringLiteral("[Seito_No]　[name]")).size(9).wrap(false);
}

void buildPersonalReport(report::Report& r)
{
    page(r, QStringLiteral("図書貸出記録"));
    auto& head = r.groupHeader(QStringLiteral("Seito_No"), 37).startNewPage();
    head.text(0, 0, kWidth, 8, QStringLiteral("図 書 貸 出 記 録")).size(14).bold().center();
    head.text(0, 10, kWidth / 2, 5, QString()).name(QStringLiteral("memo_hani")).size(9);
    head.text(kWidth / 2, 10, kWidth / 2, 5, QStringLiteral("[meisyou]")).size(10).right();
    head.text(0, 17, kWidth / 2, 6, QStringLiteral("[Seito_No]　[name]")).size(12);
    head.text(kWidth / 2, 17, kWidth / 2, 5, QString()).name(QStringLiteral("memo_Hani2")).size(9).right();
    head.text(0, 30, 25, 7, QStringLiteral("借　出　日")).size(9).frame().center().middle();
    head.text(25, 30, 35, 7, QStringLiteral("請求記号")).size(9).frame().center().middle();
    head.text(60, 30, kWidth - 60, 7, QStringLiteral("図　　　　書")).size(9).frame().center().middle();
    auto& row = r.band(report::Band::MasterData, 6);
    row.text(0, 0, 25, 6, [](const report::Record& rec) { return dayText(rec, QStringLiteral("kashidashibi")); })
        .size(9).center();
    row.text(25, 0, 35, 6, QStringLiteral("[seikyu]")).size(9);
    row.text(60, 0, kWidth - 60, 6, QStringLiteral("[syomei2]")).size(9).wrap(false);
    auto& foot = r.groupFooter(QStringLiteral("Seito_No"), 8);
    foot.line(0, 0.5, kWidth, 0.5);
    foot.text(100, 1, 30, 6, QStringLiteral("図書数")).size(10).right();
    foot.text(130, 1, 20, 6, QStringLiteral("[COUNT]")).size(10).right();
}

} // namespace Lending
