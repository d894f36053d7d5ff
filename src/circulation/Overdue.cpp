/*
 * Builds the overdue and books-on-loan printouts. overdueSql gives a statement that picks open
 * loans due before a date, within a range of user numbers. overdueRows wraps that statement's
 * query and adds two computed fields to each row. The build functions lay out the bands of the
 * class lists, the A5 reminder letters, the due-date list and the on-loan list. The class list
 * groups on the computed Class field, so it needs rows that came through overdueRows. The on-loan
 * statement comes in five lines, and onLoanOrderLine can replace the last of them.
 */
#include "circulation/Overdue.h"

#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"


namespace Overdue {
namespace {

using report::Band;
using report::Record;

// Returns empty text when Sql::toDate gives no valid date, so a missing date prints as a blank
// cell. For example, a stored 20 Nov 2026 prints as 2026/11/20.
QString dateText(const Record& rec, const QString& field)
{
    const QDate d = Sql::toDate(rec.value(field));
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

// Captures the field name by value, so the returned function keeps its own copy of the name.
report::TextFn dateOf(const QString& field)
{
    return [field](const Record& rec) { return dateText(rec, field); };
}

// Puts the book number and the call number in one cell, separated by two spaces.
QString bookAndCallNumber(const Record& rec)
{
    return rec.text(QStringLiteral("BOOK_ID")) + QStringLiteral("  ") + rec.text(QStringLiteral("seikyu"));
}

// Reads PyoyakuF, which only OverdueRows supplies, so it works only on rows wrapped by
// overdueRows.
QString reserved(const Record& rec) { return rec.text(QStringLiteral("PyoyakuF")); }

// The statement's rows and two fields computed from them.
class OverdueRows : public report::RowSource {
public:
    // Members are initialised in declaration order, so m_rows already holds the moved query when
    // the other three read its fields. m_count is the number of statement fields, so index m_count
    // is Class and the next index is PyoyakuF.
    explicit OverdueRows(QSqlQuery query)
        : m_rows(std::move(query)), m_count(int(m_rows.fieldNames().size())),
          m_userNo(m_rows.fieldIndex(QStringLiteral("seito_No"))), m_reserved(m_rows.fieldIndex(QStringLiteral("yoyakuF")))
    {
    }
    // The two appended names follow the statement's own names, matching the indexes that value()
    // answers. With eight statement fields, Class is index 8 and PyoyakuF is 9.
    QStringList fieldNames() const override
    {
        return m_rows.fieldNames() + QStringList{QStringLiteral("Class"), QStringLiteral("PyoyakuF")};
    }
    bool first() override { return m_rows.first(); }
    bool next() override { return m_rows.next(); }
    void readAll() override { m_rows.readAll(); }
    QVariant value(int field) const override
    {
        // Indexes below m_count pass straight through to the statement. m_count gives the class,
        // and any index above it gives the reservation text.
        if (field < m_count) return m_rows.value(field);
        if (field == m_count) return classOf(m_rows.value(m_userNo).toString());
        const QVariant v = m_rows.value(m_reserved);
        // A null or zero yoyakuF gives empty text; any other value gives the mark.
        return !v.isNull() && v.toInt() != 0 ? QStringLiteral("あり") : QString();
    }

private:
    report::SqlRowSource m_rows;
    int m_count;
    int m_userNo;
    int m_reserved;
};

// With printTitles off, the title column keeps its place in the layout but prints empty, so the
// other columns do not move.
report::TextFn title(bool printTitles)
{
    return [printTitles](const Record& rec) { return printTitles ? rec.text(QStringLiteral("syomei2")) : QString(); };
}

// The seven columns of the A4 lists (180 mm between the margins). A date
// column holds "2026/11/20" on one line.
struct Column {
    double x, w;
    QString head;
};
// The empty head of the third column is filled by listHeading with the caller's book heading. Each
// x is the sum of the widths before it, and the widths add up to the list width:
// 16+30+36+40+24+24+10 = 180.
const Column kListColumns[] = {{0, 16, QStringLiteral("番　号")},       {16, 30, QStringLiteral("氏　　名")},
                               {46, 36, QString()},                        {82, 40, QStringLiteral("図　　　書")},
                               {122, 24, QStringLiteral("貸　出　日")},   {146, 24, QStringLiteral("返却予定日")},
                               {170, 10, QStringLiteral("予約")}};
constexpr double kListWidth = 180;

// Title, organisation name and column heads of a list at the top of a band.
void listHeading(Band& band, const QString& bookHead)
{
    band.text(0, 0, kListWidth, 8, QStringLiteral("未返却図書一覧表")).size(14).bold().center();
    band.text(0, 9, 100, 5, QStringLiteral("[meisyou]"));
    // The heads sit at y 15, below the title (0–8) and the name line (9–14). At 6 mm tall they end
    // at 21, inside the 22 mm band that both callers give.
    for (const Column& c : kListColumns)
        band.text(c.x, 15, c.w, 6, c.head.isEmpty() ? bookHead : c.head).frame().center().middle();
}

void listRow(Band& row, bool printTitles)
{
    // The order must match kListColumns, because the loop below pairs them by index. The title
    // function is the only value that depends on printTitles.
    const report::TextFn values[] = {[](const Record& r) { return r.text(QStringLiteral("seito_No")); },
                                     [](const Record& r) { return r.text(QStringLiteral("Name")); },
                                     bookAndCallNumber,
                                     title(printTitles),
                                     dateOf(QStringLiteral("kashidashibi")),
                                     dateOf(QStringLiteral("henkyakuyotei")),
                                     reserved};
    for (int i = 0; i < 7; ++i) row.text(kListColumns[i].x, 0, kListColumns[i].w, 6, values[i]).frame().stretchToBand();
    row.stretch();
}

void countLine(Band& band)
{
    band.line(0, 1, kListWidth, 1);
    band.text(0, 2, 60, 5, QStringLiteral("件数　　[COUNT]"));
}

} // namespace

// Ordering by Seito_No keeps each borrower, and each class (its first three characters), in one
// contiguous run, as the grouped layouts need. When ordering by due date, Seito_No breaks ties
// between loans due on the same day.
QString overdueSql(bool byDueDate)
{
    // The open loans first, through their own small index (kashiFlg = '1'
    // exactly as that index says), then their borrowers: a borrower the
    // user-number range must match is never missing, so the join may be
    // fixed in this order and the plan holds whatever ANALYZE has learnt.
    return QStringLiteral("Select seito_No,kashibo.*,Name,syomei2,kashidashibi,yoyakuF,seikyu From kashibo Cross Join Name On "
                          "kashibo.Name_ID=Name.Name_ID Left join Book On kashibo.Book_ID=Book.Book_ID where kashiFlg='1' and "
                          "henkyakuyotei < :PM1 and (Seito_No>= :SNo1 and Seito_No<= :SNo2) ")
        + (byDueDate ? QStringLiteral("Order By henkyakuyotei, Seito_No") : QStringLiteral("Order By Seito_No"));
}

// A number shorter than three characters is returned whole. For example, "30512" gives "305" and
// "12" gives "12".
QString classOf(const QString& userNo) { return userNo.left(3); }

// Moves the query into the new source, which owns it from then on.
std::shared_ptr<report::RowSource> overdueRows(QSqlQuery query) { return std::make_shared<OverdueRows>(std::move(query)); }

// The Class group header repeats the list heading for each class. When paged is set, it also
// starts each class on a new page and puts the class code at the right of the name line. The group
// footer closes each class with the count line.
void buildClassList(report::Report& r, bool paged, bool printTitles)
{
    r.page(report::A4).margins(20, 10, 10, 10);
    Band& head = r.groupHeader(QStringLiteral("Class"), 22);
    head.startNewPage(paged);
    listHeading(head, QStringLiteral("図書番号・請求記号"));
    // Right-aligned in x 140–180 on the name line, clear of the organisation text at x 0–100.
    if (paged) head.text(kListWidth - 40, 9, 40, 5, QStringLiteral("[Class]")).name(QStringLiteral("class_code")).right();
    listRow(r.band(Band::MasterData, 6), printTitles);
    countLine(r.groupFooter(QStringLiteral("Class"), 8));
    r.band(Band::PageFooter, 6).text(0, 0, kListWidth, 6, QStringLiteral("[PAGE#]")).right();
}

// Groups on seito_No with a new page per group, so each borrower gets a separate letter. The
// header band holds the title, the printing date, the borrower line, a 16 mm preamble box at y 26
// and the column heads at y 44. The five columns fill the 128 mm width: 32+36+24+24+12.
void buildLetters(report::Report& r, bool printTitles, const QString& preamble, const QDate& printed)
{
    r.page(report::A5).margins(10);
    constexpr double width = 128;
    Band& head = r.groupHeader(QStringLiteral("seito_No"), 50);
    head.startNewPage().stretch();
    head.text(0, 0, width, 9, QStringLiteral("未　返　却　図　書")).size(16).bold().center();
    head.text(0, 11, 50, 5, printed.toString(QStringLiteral("yyyy/MM/dd")));
    // Right-aligned across x 50–128, next to the 50 mm date cell.
    head.text(width - 78, 11, 78, 5, QStringLiteral("[meisyou]")).right();
    head.text(0, 18, width, 6, QStringLiteral("[seito_No]　　[Name]")).size(12);
    head.text(0, 26, width, 16, preamble);
    const Column cols[] = {{0, 32, QStringLiteral("図書番号・請求記号")}, {32, 36, QStringLiteral("図　　書")},
                           {68, 24, QStringLiteral("貸出日")},           {92, 24, QStringLiteral("返却予定日")},
                           {116, 12, QStringLiteral("予約")}};
    for (const Column& c : cols) head.text(c.x, 44, c.w, 6, c.head).frame().center().middle();
    // Must stay in the same order as cols, because the loop pairs them by index.
    const report::TextFn values[] = {bookAndCallNumber, title(printTitles), dateOf(QStringLiteral("kashidashibi")),
                                     dateOf(QStringLiteral("henkyakuyotei")), reserved};
    Band& row = r.band(Band::MasterData, 6);
    for (int i = 0; i < 5; ++i) row.text(cols[i].x, 0, cols[i].w, 6, values[i]).frame().stretchToBand();
    row.stretch();
}

// This list has no groups: the heading is a page header on every page, titles are always printed,
// and a single count line appears in the summary at the end.
void buildDueDateList(report::Report& r)
{
    r.page(report::A4).margins(20, 10, 10, 10);
    listHeading(r.band(Band::PageHeader, 22), QStringLiteral("図書番号/請求記号"));
    listRow(r.band(Band::MasterData, 6), true);
    countLine(r.band(Band::Summary, 8));
    Band& foot = r.band(Band::PageFooter, 6);
    foot.text(0, 0, kListWidth, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).center();
    foot.text(kListWidth - 30, 0, 30, 6, QStringLiteral("[PAGE#]")).right();
}

// The statement is split into pieces so its last piece, the order, can be swapped. Borrowers and
// books are left-joined, so a loan without a matching borrower or book still appears, with empty
// columns.
QStringList onLoanLines()
{
    return {QStringLiteral("Select kashibo.*,Seito_No,Name,syomei2,kashidashibi,seikyu From kashibo "),
            QStringLiteral(" Left Join Name On kashibo.Name_ID=Name.Name_ID"),
            QStringLiteral(" Left join Book On kashibo.Book_ID=Book.Book_ID"), QStringLiteral(" where kashibo.kashiFlg=1 "),
            QStringLiteral("  Order By Seito_No,kashibo.kashidashibi")};
}

// Position i in this list is the choice number that onLoanOrderLine takes, from 0 to 5.
QStringList onLoanOrders()
{
    return {QStringLiteral("番号昇順"),       QStringLiteral("番号降順"),       QStringLiteral("貸出日昇順"),
            QStringLiteral("貸出日降順"),     QStringLiteral("返却予定日昇順"), QStringLiteral("返却予定日降順")};
}

// The two user-number orders keep each borrower's loans in loan-date order. Any choice outside
// 0–5, such as -1 or 6, gives back the default order line of onLoanLines.
QString onLoanOrderLine(int choice)
{
    switch (choice) {
    case 0: return QStringLiteral("Order By ") + QStringLiteral("Seito_No") + QStringLiteral(" ASC,kashidashibi");
    case 1: return QStringLiteral("Order By ") + QStringLiteral("Seito_No") + QStringLiteral(" DESC,kashidashibi");
    case 2: return QStringLiteral("Order By kashidashibi ASC");
    case 3: return QStringLiteral("Order By kashidashibi DESC");
    case 4: return QStringLiteral("Order By henkyakuyotei ASC");
    case 5: return QStringLiteral("Order By henkyakuyotei DESC");
    default: return onLoanLines().last();
    }
}

// No groups: the title prints once, the column heads repeat on every page, and one count line ends
// the report. The seven columns fill the 171 mm width: 15+28+16+20+44+24+24.
void buildOnLoanList(report::Report& r)
{
    r.page(report::A4).margins(20, 10, 19, 10);
    constexpr double width = 171;
    Band& title = r.band(Band::ReportTitle, 16);
    title.text(0, 0, width, 8, QStringLiteral("貸 出 中 図 書 一 覧 表")).size(14).bold().center();
    title.text(0, 10, 100, 5, QStringLiteral("[meisyou]"));
    const Column cols[] = {{0, 15, QStringLiteral("番　号")},       {15, 28, QStringLiteral("氏　　名")},
                           {43, 16, QStringLiteral("図書番号")},     {59, 20, QStringLiteral("請求記号")},
                           {79, 44, QStringLiteral("図　　　書")},   {123, 24, QStringLiteral("貸　出　日")},
                           {147, 24, QStringLiteral("返却予定日")}};
    Band& head = r.band(Band::ColumnHeader, 6).everyPage();
    for (const Column& c : cols) head.text(c.x, 0, c.w, 6, c.head).frame().center().middle();
    const report::TextFn values[] = {[](const Record& rec) { return rec.text(QStringLiteral("Seito_No")); },
                                     [](const Record& rec) { return rec.text(QStringLiteral("Name")); },
                                     [](const Record& rec) { return rec.text(QStringLiteral("BOOK_ID")); },
                                     [](const Record& rec) { return rec.text(QStringLiteral("seikyu")); },
                                     [](const Record& rec) { return rec.text(QStringLiteral("syomei2")); },
                                     dateOf(QStringLiteral("kashidashibi")),
                                     dateOf(QStringLiteral("henkyakuyotei"))};
    Band& row = r.band(Band::MasterData, 6);
    for (int i = 0; i < 7; ++i) row.text(cols[i].x, 0, cols[i].w, 6, values[i]).frame().stretchToBand();
    row.stretch();
    Band& summary = r.band(Band::Summary, 8);
    summary.line(0, 1, width, 1);
    summary.text(0, 2, 60, 5, QStringLiteral("件数　　[COUNT]"));
    r.band(Band::PageFooter, 6).text(0, 0, width, 6, QStringLiteral("[PAGE#]")).right();
}

// Plain concatenation, so dataFolder must already end in a path separator. For example, "data/"
// gives "data/Memo1.txt", but "data" would give "dataMemo1.txt".
QString memoFile(const QString& dataFolder) { return dataFolder + QStringLiteral("Memo1.txt"); }

} // namespace Overdue
