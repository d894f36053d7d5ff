/*
 * Builds the report templates that the report tests print, and the in-memory row tables they print
 * from. Each table builder returns a shared MemoryTable whose column names match the bracketed
 * fields and the Record lookups in the template that reads it: books feeds ledger, borrowers feeds
 * classList and columnList, and labelRows feeds labelSheet. Each template configures the page,
 * data, variables and bands of the Report it is given, in place. namedObjects, controlSheet and
 * card set no data. Full-width objects take the page width less the left and right margins, for
 * example 210 − 20 − 19 = 171 in the ledger.
 */
#include "ReportFixtures.h"

#include <QDate>

using namespace report;

namespace fixtures {

const QString kOrganisation = QStringLiteral("みどり小学校図書館");

std::shared_ptr<MemoryTable> books(int count)
{
    auto t = std::make_shared<MemoryTable>(QStringList{"BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3",
                                                       "cyosya1", "kakaku", "NDC"});
    const QDate start(2020, 4, 1);
    for (int id = 1; id <= count; ++id) {
        const bool long_ = id % 7 == 0;
        // The registration date moves one day per id. Authors repeat every 13 books through id %
        // 13. Price is 100 × id, so id 120 costs 12000.
        t->append({id, start.addDays(id), QStringLiteral("本の題名%1").arg(id),
                   long_ ? QStringLiteral("副題その%1").arg(id) : QString(),
                   long_ ? QStringLiteral("第%1巻").arg(id) : QString(), QStringLiteral("著者%1").arg(id % 13),
                   100.0 * id, QStringLiteral("日本文学")});
    }
    return t;
}

void ledger(Report& r, std::shared_ptr<RowSource> rows)
{
    // The margins leave 171 printable, the width of the title line and the sum of the five column
    // widths.
    r.page(A4).margins(20, 10, 19, 5).setTitle(QStringLiteral("図書台帳"));
    r.setVariable(QStringLiteral("meisyou"), kOrganisation);
    r.setData(std::move(rows));

    auto& title = r.band(Band::ReportTitle, 20);
    title.text(0, 0, 171, 9, QStringLiteral("図　書　台　帳")).name(QStringLiteral("memo_title")).size(16).bold().center();
    // "[meisyou]" is filled from the variable set just above.
    title.text(0, 12, 90, 6, QStringLiteral("[meisyou]"));
    // Both title objects are named so they can be found by name; memo_hani starts with empty text.
    title.text(100, 12, 71, 6, QString()).name(QStringLiteral("memo_hani")).right();

    auto& head = r.band(Band::ColumnHeader, 6).everyPage();
    head.text(0, 0, 20, 6, QStringLiteral("登録番号")).frame().center();
    head.text(20, 0, 25, 6, QStringLiteral("登録日")).frame().center();
    head.text(45, 0, 70, 6, QStringLiteral("書　　名")).frame().center();
    head.text(115, 0, 30, 6, QStringLiteral("著作者")).frame().center();
    head.text(145, 0, 26, 6, QStringLiteral("価　　格")).frame().center();

    // The row band stretches to its tallest cell. stretchToBand makes every framed cell that
    // height, so frames stay aligned when a title takes three lines.
    auto& row = r.band(Band::MasterData, 6).stretch();
    row.text(0, 0, 20, 6, QStringLiteral("[BOOK_ID]")).frame().stretchToBand().right();
    row.text(20, 0, 25, 6, QStringLiteral("[tourokubi]")).frame().stretchToBand();
    // Builds the title cell per record: the first line always, then the second and third lines
    // only when non-empty, separated by newlines. Id 7 gives three lines and id 1 gives one.
    row.text(45, 0, 70, 6, [](const Record& rec) {
        QStringList lines{rec.text("syomei1")};
        for (const char* f : {"syomei2", "syomei3"})
            if (!rec.text(f).isEmpty()) lines << rec.text(f);
        return lines.join(u'\n');
    }).frame().stretchToBand();
    row.text(115, 0, 30, 6, QStringLiteral("[cyosya1]")).frame().stretchToBand();
    row.text(145, 0, 26, 6, QStringLiteral("[kakaku]円")).frame().stretchToBand().right();

    // For books(120) this line would read 120 books and 100 × (120·121/2) = 726000 yen.
    r.band(Band::Summary, 8).text(0, 2, 171, 6, QStringLiteral("合計[COUNT]冊　[SUM(kakaku)]円")).right();
    r.band(Band::PageFooter, 6).text(0, 0, 171, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).right();
}

std::shared_ptr<MemoryTable> borrowers(const QVector<int>& classCounts)
{
    auto t = std::make_shared<MemoryTable>(QStringList{"NAME_ID", "Seito_No", "Name", "grade", "class", "books"});
    // Ids are pre-incremented, so the first borrower gets 100001.
    int id = 100000;
    for (int grade = 1; grade <= 2; ++grade) {
        for (int k = 0; k < classCounts.size(); ++k) {
            // The class code is grade × 100 + 1 + k: grade 1, k 0 gives "101", and grade 2, k 2
            // gives "203".
            const QString cls = QString::number(grade * 100 + 1 + k);
            for (int n = 1; n <= classCounts.at(k); ++n) {
                // The user number is the class plus the number padded to two digits: class 101, n
                // 5 gives "10105".
                const QString seito = cls + QStringLiteral("%1").arg(n, 2, 10, QChar(u'0'));
                // The books column is the user number mod 5: 10105 gives 0, 10107 gives 2.
                t->append({QString::number(++id), seito, QStringLiteral("利用者%1").arg(seito), grade, cls,
                           seito.toInt() % 5});
            }
        }
    }
    return t;
}

void classList(Report& r, std::shared_ptr<RowSource> rows)
{
    r.page(A4).margins(20, 5, 20, 20).setTitle(QStringLiteral("クラス別一覧"));
    r.setData(std::move(rows));
    auto& head = r.band(Band::PageHeader, 10);
    head.text(0, 0, 170, 8, QStringLiteral("ク　ラ　ス　別　一　覧")).size(14).center();
    head.text(140, 0, 30, 8, QStringLiteral("[class]")).name(QStringLiteral("pageClass")).right();

    r.groupHeader(QStringLiteral("grade"), 7).text(0, 0, 170, 7, QStringLiteral("[grade]年"));
    // startNewPage on the class header starts every class on a fresh page.
    r.groupHeader(QStringLiteral("class"), 7).startNewPage().text(0, 0, 170, 7, QStringLiteral("[class]組"));
    auto& row = r.band(Band::MasterData, 6);
    row.text(0, 0, 30, 6, QStringLiteral("[Seito_No]"));
    row.text(30, 0, 80, 6, QStringLiteral("[Name]"));
    row.text(110, 0, 20, 6, QStringLiteral("[books]")).right();
    r.groupFooter(QStringLiteral("class"), 7).text(0, 0, 170, 7, QStringLiteral("[class]組 [COUNT]人 [SUM(books)]冊"));
    r.groupFooter(QStringLiteral("grade"), 7).text(0, 0, 170, 7, QStringLiteral("[grade]年計 [COUNT]人 [SUM(books)]冊"));
    r.band(Band::Summary, 7).text(0, 0, 170, 7, QStringLiteral("総合計 [COUNT]人 [SUM(books)]冊"));
}

void columnList(Report& r, std::shared_ptr<RowSource> rows)
{
    // Four columns of 42.5 fill exactly the 210 − 20 − 20 = 170 printable width.
    r.page(A4).margins(20, 5, 20, 20).columns(4, 42.5).setTitle(QStringLiteral("バーコード一覧"));
    r.setData(std::move(rows));
    r.band(Band::PageHeader, 10).text(0, 0, 170, 8, QStringLiteral("バーコード一覧")).size(14).center();
    auto& cell = r.band(Band::MasterData, 20);
    cell.text(0, 0, 40, 5, QStringLiteral("[Seito_No] [Name]")).wrap(false);
    // The barcode is hidden when NAME_ID is below 1, which includes a non-numeric id because toInt
    // gives 0. borrowers() ids start at 100001, so all of them show.
    cell.barcode(2, 5, 13, QStringLiteral("[NAME_ID]")).visibleWhen([](const Record& rec) {
        return rec.value("NAME_ID").toInt() >= 1;
    });
}

std::shared_ptr<MemoryTable> labelRows(int skip, int from, int to)
{
    auto t = std::make_shared<MemoryTable>(QStringList{"SNo", "Name"});
    // Each skipped position gets a distinct negative number (−11, −12, …) and no name; skip 0 adds
    // none.
    for (int j = 1; j <= skip; ++j) t->append({-10 - j, QString()});
    // When from is greater than to, no book rows are added.
    for (int n = from; n <= to; ++n) t->append({n, kOrganisation});
    return t;
}

void labelSheet(Report& r, std::shared_ptr<RowSource> rows)
{
    // Across, 8.4 + 4 × 48.3 + 8.4 = 210. Down, 8.8 + 11 × 25.4 + 5 = 293.2, which fits within
    // 297.
    r.page(A4).margins(8.4, 8.8, 8.4, 5).labels(4, 11, 48.3, 25.4).setTitle(QStringLiteral("バーコードラベル"));
    r.setData(std::move(rows));
    // The band is exactly one label high.
    auto& cell = r.band(Band::MasterData, 25.4);
    cell.text(0, 2, 48, 5, QStringLiteral("[Name]")).size(9).bold().center().wrap(false)
        .background(Qt::blue).color(Qt::white);
    cell.barcode(8.8, 8, 15, [](const Record& rec) {
        // Zero-pads the number to seven digits: SNo 42 gives "0000042".
        return QStringLiteral("%1").arg(rec.value("SNo").toLongLong(), 7, 10, QChar(u'0'));
    });
    // Declared last, a white rectangle the size of the whole label with no outline; it is visible
    // only for the negative skip rows.
    cell.rect(0, 0, 48.3, 25.4).background(Qt::white).lineWidth(0).visibleWhen([](const Record& rec) {
        return rec.value("SNo").toLongLong() < 0;
    });
}

void namedObjects(Report& r)
{
    r.page(A4).margins(10);
    auto& title = r.band(Band::ReportTitle, 40);
    title.text(0, 0, 100, 8, QStringLiteral("元の題名")).name(QStringLiteral("memo_title"));
    title.text(0, 10, 100, 8, QStringLiteral("消える文")).name(QStringLiteral("memo_hidden"));
    title.text(0, 20, 50, 8, QStringLiteral("動く文")).name(QStringLiteral("memo_moved"));
    title.rect(0, 30, 20, 5).name(QStringLiteral("box"));
}

void controlSheet(Report& r)
{
    r.page(A4).margins(10).setTitle(QStringLiteral("制御バーコード"));
    auto& b = r.band(Band::ReportTitle, 200);
    // One framed panel: its vertical offset, a heading, and a left and a right half, each with a
    // label, its reading and a barcode value.
    struct Box {
        double top;
        QString heading;
        QString left, leftReading, leftCode, right, rightReading, rightCode;
    };
    // The panels start at 0 and 95 and are 85 high, so the second ends at 180, within the band's
    // 200.
    const Box boxes[] = {
        {0, QStringLiteral("画面切替(がめんきりかえ)"), QStringLiteral("貸出画面"), QStringLiteral("(かしだしがめん)"),
         QStringLiteral("LENDING"), QStringLiteral("返却画面"), QStringLiteral("(へんきゃくがめん)"), QStringLiteral("RETURN")},
        {95, QStringLiteral("貸出処理(かしだししょり)"), QStringLiteral("貸出"), QStringLiteral("(かしだし)"),
         QStringLiteral("ACTION"), QStringLiteral("取消"), QStringLiteral("(とりけし)"), QStringLiteral("CANCEL")},
    };
    for (const Box& box : boxes) {
        // Halves start at x 5 and 100 and are 85 wide, inside the 190-wide frame.
        b.rect(0, box.top, 190, 85).rounded(3).lineWidth(0.5);
        b.text(5, box.top + 3, 180, 8, box.heading).size(14).bold();
        b.text(5, box.top + 20, 85, 6, box.left).size(12);
        b.text(5, box.top + 27, 85, 5, box.leftReading).size(9);
        b.barcode(5, box.top + 35, 30, box.leftCode).scale(2).size(10);
        b.text(100, box.top + 20, 85, 6, box.right).size(12);
        b.text(100, box.top + 27, 85, 5, box.rightReading).size(9);
        b.barcode(100, box.top + 35, 30, box.rightCode).scale(2).size(10);
    }
}

void card(Report& r, const QString& logoPath)
{
    r.page(QSizeF(91, 55)).landscape().margins(0).setTitle(QStringLiteral("利用者カード"));
    r.setVariable(QStringLiteral("meisyou"), kOrganisation);
    auto& b = r.band(Band::ReportTitle, 55);
    b.text(0, 2, 91, 6, QStringLiteral("[meisyou] 利用者カード")).bold().center();
    b.picture(3, 10, 20, 10, logoPath).name(QStringLiteral("logo"));
    b.barcode(40, 10, 14, QStringLiteral("000123"));
    b.text(30, 30, 50, 5, QStringLiteral("10101"));
    b.text(30, 36, 50, 7, QStringLiteral("山田　花子")).size(14);
    // A narrow 6 × 40 box holds the text turned 90 degrees along the card's right edge.
    b.text(84, 10, 6, 40, QStringLiteral("縦書き")).rotate(90).size(8);
    b.line(10, 50, 80, 50).lineWidth(0.3);
}

} // namespace fixtures
