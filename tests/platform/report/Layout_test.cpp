// Page model of the fixture templates: where bands and records land.
#include "ReportFixtures.h"

#include "platform/report/Code39.h"
#include "platform/report/TextMeasurer.h"

#include <gtest/gtest.h>

using namespace report;

namespace {

struct Found {
    int page = -1;
    const Item* item = nullptr;
};

// Every text item of a page whose text is exactly the one given.
QVector<const Item*> itemsWithText(const Document& doc, int page, const QString& text)
{
    QVector<const Item*> out;
    const Page& p = doc.page(page);
    for (const Item& it : p.items)
        if (it.kind == Item::Text && doc.text(p, it) == text) out << &it;
    return out;
}

Found findText(const Document& doc, const QString& text)
{
    for (int p = 0; p < doc.pageCount(); ++p)
        if (auto items = itemsWithText(doc, p, text); !items.isEmpty()) return {p, items.first()};
    return {};
}

int countOnPage(const Document& doc, int page, const QString& text)
{
    return int(itemsWithText(doc, page, text).size());
}

} // namespace

TEST(ReportLayout, LedgerPutsTitleOnFirstPageHeadingsOnEveryPageAndPageTotalsInFooters)
{
    Report r;
    fixtures::ledger(r, fixtures::books(120));
    const auto doc = r.prepare();
    ASSERT_GT(doc->pageCount(), 2);
    const int pages = doc->pageCount();
    for (int p = 0; p < pages; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("図　書　台　帳")), p == 0 ? 1 : 0);
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("登録番号")), 1);
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("%1 of %2").arg(p + 1).arg(pages)), 1);
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("合計120冊　726000円")), p == pages - 1 ? 1 : 0);
    }
    EXPECT_EQ(countOnPage(*doc, 0, fixtures::kOrganisation), 1);
    EXPECT_EQ(doc->pageSize(), QSizeF(210, 297));
}

TEST(ReportLayout, LedgerRowsComeInOrderOnceEachAndStayAboveTheFooter)
{
    Report r;
    fixtures::ledger(r, fixtures::books(120));
    const auto doc = r.prepare();
    int expected = 1;
    double lastY = -1;
    int lastPage = 0;
    const double footerTop = 297 - 5 - 6;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Page& page = doc->page(p);
        for (const Item& it : page.items) {
            if (it.kind != Item::Text || it.x != 20.0f || doc->text(page, it) != QString::number(expected)) continue;
            if (p == lastPage) {
                EXPECT_GT(it.y, lastY);
            }
            EXPECT_LE(it.y + it.h, footerTop + 1e-3) << "row " << expected;
            lastY = it.y;
            lastPage = p;
            ++expected;
        }
    }
    EXPECT_EQ(expected, 121);
}

TEST(ReportLayout, DataBandStretchesToItsTallestTextAndFramesFollow)
{
    Report r;
    fixtures::ledger(r, fixtures::books(8));
    const auto doc = r.prepare();
    const Found seven = findText(*doc, QStringLiteral("7"));
    const Found eight = findText(*doc, QStringLiteral("8"));
    const Found six = findText(*doc, QStringLiteral("6"));
    ASSERT_TRUE(seven.item && eight.item && six.item);
    const Found title = findText(*doc, QStringLiteral("本の題名7\n副題その7\n第7巻"));
    ASSERT_TRUE(title.item);
    TextMeasurer m;
    const double line = m.font(doc->style(title.item->style).font).lineHeight();
    // Row 7 holds three lines; the frame of its number cell grows with them.
    EXPECT_GE(seven.item->h, 3 * line - 1e-3);
    EXPECT_FLOAT_EQ(seven.item->h, title.item->h);
    EXPECT_FLOAT_EQ(eight.item->y, seven.item->y + seven.item->h);
    // An ordinary row keeps the band's height.
    EXPECT_FLOAT_EQ(six.item->h, 6.0f);
}

TEST(ReportLayout, LongTextWrapsWithinItsWidth)
{
    Report r;
    r.page(A4).margins(10);
    const QString text = QStringLiteral("としょかんのほんをたいせつにしましょう。Books are borrowed for two weeks at most.");
    r.band(Band::ReportTitle, 5).stretch().text(0, 0, 30, 5, text).name(QStringLiteral("t"));
    const auto doc = r.prepare();
    const Page& page = doc->page(0);
    ASSERT_EQ(page.items.size(), 1);
    const QString laid = doc->text(page, page.items.at(0));
    const QStringList lines = laid.split(u'\n');
    EXPECT_GT(lines.size(), 3);
    EXPECT_EQ(QString(laid).remove(u'\n').remove(u' '), QString(text).remove(u' '));
    TextMeasurer m;
    auto& font = m.font(doc->style(page.items.at(0).style).font);
    for (const QString& l : lines) EXPECT_LE(font.width(l, 0), 30.0 - 2 * kTextInset + 1e-6) << l.toStdString();
    for (const QString& l : lines) EXPECT_FALSE(l.startsWith(QStringLiteral("。")));
    EXPECT_GE(page.items.at(0).h, lines.size() * font.lineHeight() - 1e-3);
}

TEST(ReportLayout, ClassGroupsStartNewPagesAndThePageHeaderShowsTheClassOfItsFirstRecord)
{
    // 50 in class 101 fill more than a page; 3 in 102; then grade 2.
    Report r;
    fixtures::classList(r, fixtures::borrowers({50, 3}));
    const auto doc = r.prepare();
    QStringList headerClasses;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Page& page = doc->page(p);
        for (const Item& it : page.items)
            if (it.x == 160.0f && it.y == 5.0f) headerClasses << doc->text(page, it);
    }
    EXPECT_EQ(headerClasses, (QStringList{"101", "101", "102", "201", "201", "202"}));
    // Every record of a page belongs to the class its header names.
    for (int p = 0; p < doc->pageCount(); ++p)
        for (const QString& t : doc->texts(p))
            if (t.size() == 5 && t.at(0).isDigit()) {
                EXPECT_TRUE(t.startsWith(headerClasses.at(p))) << t.toStdString();
            }
}

TEST(ReportLayout, GroupFootersCountAndSumTheirGroupAndTheSummaryEverything)
{
    Report r;
    fixtures::classList(r, fixtures::borrowers({4, 3}));
    const auto doc = r.prepare();
    // Books per borrower: user number mod 5, so 1+2+3+4 in the classes of four, 1+2+3 in those of three.
    const QStringList expected{
        "101組 4人 10冊", "102組 3人 6冊", "1年計 7人 16冊",
        "201組 4人 10冊", "202組 3人 6冊", "2年計 7人 16冊",
        "総合計 14人 32冊",
    };
    for (const QString& e : expected) EXPECT_TRUE(findText(*doc, e).item) << e.toStdString();
    // Grade and class headers precede the first record of the group on the same page.
    const Found grade2 = findText(*doc, QStringLiteral("2年"));
    const Found class201 = findText(*doc, QStringLiteral("201組"));
    const Found first201 = findText(*doc, QStringLiteral("20101"));
    ASSERT_TRUE(grade2.item && class201.item && first201.item);
    EXPECT_EQ(grade2.page, first201.page);
    EXPECT_LT(grade2.item->y, class201.item->y);
    EXPECT_LT(class201.item->y, first201.item->y);
    EXPECT_EQ(doc->pageCount(), 4);
}

TEST(ReportLayout, ColumnsFillDownThenAcrossThenTheNextPage)
{
    Report r;
    fixtures::columnList(r, fixtures::borrowers({40, 40, 40}));
    const auto doc = r.prepare();
    // A4 297 - top 5 - bottom 20 - header 10 = 262 mm: 13 cells of 20 mm a column, 52 a page.
    const int perColumn = 13, perPage = 52;
    ASSERT_EQ(doc->pageCount(), (240 + perPage - 1) / perPage);
    int k = 0;
    for (int grade = 1; grade <= 2; ++grade)
        for (int cls = 1; cls <= 3; ++cls)
            for (int n = 1; n <= 40; ++n, ++k) {
                const QString seito = QStringLiteral("%1%2%3").arg(grade).arg(cls, 2, 10, QChar(u'0')).arg(n, 2, 10, QChar(u'0'));
                const Found f = findText(*doc, seito + QStringLiteral(" 利用者") + seito);
                ASSERT_TRUE(f.item) << seito.toStdString();
                const int onPage = k % perPage;
                EXPECT_EQ(f.page, k / perPage);
                EXPECT_NEAR(f.item->x, 20 + (onPage / perColumn) * 42.5, 1e-3);
                EXPECT_NEAR(f.item->y, 15 + (onPage % perColumn) * 20, 1e-3);
            }
}

TEST(ReportLayout, BarcodeIsLeftOutWhereItsConditionFails)
{
    auto rows = std::make_shared<MemoryTable>(QStringList{"NAME_ID", "Seito_No", "Name"});
    rows->append({"000000", "10101", "零"}).append({"000007", "10102", "七"});
    Report r;
    fixtures::columnList(r, rows);
    const auto doc = r.prepare();
    QStringList barcodes;
    const Page& page = doc->page(0);
    for (const Item& it : page.items)
        if (it.kind == Item::Barcode) barcodes << doc->text(page, it);
    EXPECT_EQ(barcodes, QStringList{"000007"});
}

TEST(ReportLayout, LabelCellsArePlacedByIndexDownColumnsWithSkippedCellsCovered)
{
    // 2 pages of 44 with 3 skipped: -11, -12, -13 then 1..85.
    Report r;
    fixtures::labelSheet(r, fixtures::labelRows(3, 1, 85));
    const auto doc = r.prepare();
    ASSERT_EQ(doc->pageCount(), 2);
    QHash<QString, QPair<int, QPointF>> barcodeAt;
    QVector<QPair<int, QPointF>> covers;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Page& page = doc->page(p);
        bool skippedBarcode = false;
        for (const Item& it : page.items) {
            const QString text = doc->text(page, it);
            if (it.kind == Item::Barcode && text.startsWith(u'-')) skippedBarcode = true;
            else if (it.kind == Item::Barcode) barcodeAt.insert(text, {p, QPointF(it.x, it.y)});
            if (it.kind == Item::Rect) {
                // The cover comes after what it hides, so it is drawn over it.
                EXPECT_TRUE(skippedBarcode);
                skippedBarcode = false;
                covers.push_back({p, QPointF(it.x, it.y)});
            }
        }
    }
    ASSERT_EQ(covers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(covers[i].first, 0);
        EXPECT_NEAR(covers[i].second.x(), 8.4, 1e-3);
        EXPECT_NEAR(covers[i].second.y(), 8.8 + i * 25.4, 1e-3);
    }
    EXPECT_EQ(barcodeAt.size(), 85);
    for (int n = 1; n <= 85; ++n) {
        const int i = n + 2;   // cell index: three skipped cells come first
        const auto at = barcodeAt.value(QStringLiteral("%1").arg(n, 7, 10, QChar(u'0')));
        EXPECT_EQ(at.first, i / 44) << n;
        EXPECT_NEAR(at.second.x(), 8.4 + ((i % 44) / 11) * 48.3 + 8.8, 1e-3) << n;
        EXPECT_NEAR(at.second.y(), 8.8 + (i % 11) * 25.4 + 8, 1e-3) << n;
    }
    // The seven-digit barcode is 31.22 mm wide at scale 1.
    const Page& page = doc->page(0);
    for (const Item& it : page.items)
        if (it.kind == Item::Barcode && !doc->text(page, it).startsWith(u'-')) {
            EXPECT_NEAR(it.w, 116 * Code39::kNarrowMm, 1e-3);
        }
}

TEST(ReportLayout, NamedObjectsChangedFromCodeBeforeThePreview)
{
    Report r;
    fixtures::namedObjects(r);
    ASSERT_NE(r.find(QStringLiteral("memo_title")), nullptr);
    EXPECT_EQ(r.find(QStringLiteral("no_such_object")), nullptr);
    r.find(QStringLiteral("memo_title"))->setText(QStringLiteral("図　書　台　帳（登録番号指定）"));
    r.find(QStringLiteral("memo_hidden"))->setVisible(false);
    r.find(QStringLiteral("memo_moved"))->move(60, 25).resize(40, 6);
    r.find(QStringLiteral("box"))->resize(30, 8);
    const auto doc = r.prepare();
    EXPECT_EQ(doc->texts(0), (QStringList{"図　書　台　帳（登録番号指定）", "動く文"}));
    const Found moved = findText(*doc, QStringLiteral("動く文"));
    EXPECT_EQ(QRectF(moved.item->x, moved.item->y, moved.item->w, moved.item->h), QRectF(70, 35, 40, 6));
    const Page& page = doc->page(0);
    const Item& box = page.items.last();
    EXPECT_EQ(box.kind, Item::Rect);
    EXPECT_EQ(QSizeF(box.w, box.h), QSizeF(30, 8));
}

TEST(ReportLayout, PageSizesAndMarginsFromCode)
{
    struct Case {
        QSizeF paper;
        bool landscape;
        QSizeF expected;
    };
    const Case cases[] = {
        {A4, false, {210, 297}},
        {A4, true, {297, 210}},
        {A5, false, {148, 210}},
        {A5, true, {210, 148}},
        {{91, 55}, true, {91, 55}},
    };
    for (const Case& c : cases) {
        Report r;
        r.page(c.paper).landscape(c.landscape).margins(-3, 2, 0, 0);
        r.band(Band::ReportTitle, 5).text(1, 1, 10, 5, QStringLiteral("x"));
        const auto doc = r.prepare();
        EXPECT_EQ(doc->pageSize(), c.expected);
        const Item it = doc->page(0).items.at(0);
        EXPECT_FLOAT_EQ(it.x, -2.0f);
        EXPECT_FLOAT_EQ(it.y, 3.0f);
    }
}

TEST(ReportLayout, EmptyDataStillGivesOnePageWithTitleAndZeroTotals)
{
    Report r;
    fixtures::ledger(r, fixtures::books(0));
    const auto doc = r.prepare();
    ASSERT_EQ(doc->pageCount(), 1);
    EXPECT_TRUE(findText(*doc, QStringLiteral("合計0冊　0円")).item);
    EXPECT_TRUE(findText(*doc, QStringLiteral("1 of 1")).item);
}

TEST(ReportLayout, NarrowedLetterSpacingKeepsANameOnOneLine)
{
    // The 5 x 13 label's name box: 40 mm, letters narrowed by one layout unit.
    const QString name = QStringLiteral("みどり市立みどり小学校図書館");
    struct Case {
        double spacing;
        bool oneLine;
    };
    for (const Case c : {Case{0, false}, Case{-25.4 / 96, true}}) {
        Report r;
        r.band(Band::ReportTitle, 5).stretch().text(0, 0, 40, 5, name).size(8.5).spacing(c.spacing);
        const auto doc = r.prepare();
        EXPECT_EQ(!doc->texts(0).first().contains(u'\n'), c.oneLine) << c.spacing;
    }
}

TEST(ReportLayout, RowsThatExactlyFillTheLastPageGiveNoPageOfHeadingsOnly)
{
    // 100 x 100 mm within 10 mm margins, less a 5 mm footer and 5 mm headings:
    // room for exactly 7 rows of 10 mm.
    struct Case {
        int rows;
        bool totalLine;   // the summary prints a text, not only a closing line
        int pages;
    };
    const Case cases[] = {
        {7, false, 1}, {8, false, 2}, {14, false, 2}, {15, false, 3},
        // A summary with something to print still takes a page of its own.
        {7, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        auto rows = std::make_shared<MemoryTable>(QStringList{"n"});
        for (int n = 1; n <= c.rows; ++n) rows->append({QStringLiteral("行%1").arg(n)});
        Report r;
        r.page({100, 100}).margins(10);
        r.setData(rows);
        r.band(Band::ColumnHeader, 5).everyPage().text(0, 0, 80, 5, QStringLiteral("見出し"));
        r.band(Band::MasterData, 10).stretch().text(0, 0, 80, 10, QStringLiteral("[n]")).frame();
        auto& summary = r.band(Band::Summary, 6);
        summary.line(0, 0, 80, 0);
        if (c.totalLine) summary.text(0, 1, 80, 5, QStringLiteral("合計[COUNT]行"));
        r.band(Band::PageFooter, 5).text(0, 0, 80, 5, QStringLiteral("[PAGE#] of [TOTALPAGES#]"));
        const auto doc = r.prepare();
        ASSERT_EQ(doc->pageCount(), c.pages);
        const int last = c.pages - 1;
        for (int p = 0; p < doc->pageCount(); ++p)
            EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("見出し")), 1) << p;
        // Every page but a total's own holds rows; the closing line follows the last row.
        for (int p = 0; p < (c.totalLine ? last : c.pages); ++p)
            EXPECT_GT(doc->texts(p).filter(QStringLiteral("行")).size(), 0) << p;
        EXPECT_EQ(findText(*doc, QStringLiteral("行%1").arg(c.rows)).page, c.totalLine ? last - 1 : last);
        int lines = 0;
        for (const Item& it : doc->page(last).items) lines += it.kind == Item::Line;
        EXPECT_EQ(lines, 1);
        if (c.totalLine) EXPECT_EQ(findText(*doc, QStringLiteral("合計%1行").arg(c.rows)).page, last);
    }
}

namespace {

// Every item of every page within the paper's printable area (inside the
// margins), and every text no taller than the box it is drawn in.
void expectWithinPrintableArea(const Document& doc, double top, double bottom)
{
    TextMeasurer m;
    for (int p = 0; p < doc.pageCount(); ++p) {
        const Page page = doc.page(p);
        for (const Item& it : page.items) {
            EXPECT_GE(it.y, top - 1e-3) << "page " << p + 1;
            EXPECT_LE(it.y + qMax(it.h, 0.0f), doc.pageSize().height() - bottom + 1e-3)
                << "page " << p + 1 << ": " << doc.text(page, it).left(40).toStdString();
            if (it.kind != Item::Text) continue;
            const double lines = doc.text(page, it).count(u'\n') + 1;
            EXPECT_LE(lines * m.font(doc.style(it.style).font).lineHeight(), it.h + 1e-3)
                << "page " << p + 1 << ": " << doc.text(page, it).left(40).toStdString();
        }
    }
}

// The names of a title's borrowers as the ranking lists them: five to a
// line, two ideographic spaces between them.
QString namesText(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += i % 5 == 0 ? QStringLiteral("\n") : QStringLiteral("\u3000\u3000");
        text += QStringLiteral("%1 生徒%2").arg(10101 + i).arg(i, 4, 10, QLatin1Char('0'));
    }
    return text;
}

// The ranking's layout: count, title, and the borrowers on lines under them.
void rankingLike(Report& r, std::shared_ptr<RowSource> rows)
{
    r.page(A4).margins(20, 10, 19, 5);
    r.setData(std::move(rows));
    r.band(Band::ReportTitle, 22).text(0, 0, 171, 8, QStringLiteral("貸出図書ランキング"));
    r.band(Band::ColumnHeader, 7).everyPage().text(0, 0, 171, 7, QStringLiteral("書　　名")).frame();
    auto& row = r.band(Band::MasterData, 6).stretch();
    row.text(0, 0, 16, 6, QStringLiteral("[cnt]")).size(9).right();
    row.text(53, 0, 118, 6, QStringLiteral("[title]")).size(9);
    row.text(10, 6, 161, 5, QStringLiteral("[names]")).size(8);
    r.band(Band::Summary, 8).text(0, 1, 171, 6, QStringLiteral("合計[COUNT]件"));
    r.band(Band::PageFooter, 6).text(0, 0, 171, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).right();
}

} // namespace

// A title with a thousand borrowers is taller than two pages: its lines go on
// over the next pages, each line once and in order, nothing below the
// bottom margin, and the rows after it follow it.
TEST(ReportLayout, ABandTallerThanAPageGoesOnLineByLineOverTheNextPages)
{
    auto rows = std::make_shared<MemoryTable>(QStringList{"cnt", "title", "names"});
    for (int i = 0; i < 30; ++i) rows->append({40 - i, QStringLiteral("前の本%1").arg(i), namesText(3)});
    rows->append({1000, QStringLiteral("よく読まれた本"), namesText(1000)});
    rows->append({2, QStringLiteral("後の本"), namesText(2)});
    Report r;
    rankingLike(r, rows);
    const auto doc = r.prepare();
    expectWithinPrintableArea(*doc, 10, 5);

    // Every name once, in order, and the rows around it in theirs.
    QStringList names, order;
    int firstPage = -1, lastPage = -1;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Page page = doc->page(p);
        for (const Item& it : page.items) {
            const QString t = doc->text(page, it);
            if (t.contains(QStringLiteral("生徒"))) {
                const QStringList found = QString(t).replace(QStringLiteral("\u3000\u3000"), QStringLiteral("\n")).split(u'\n');
                if (found.size() > 3) {
                    if (firstPage < 0) firstPage = p;
                    lastPage = p;
                    names << found;
                }
            }
            if (t.startsWith(QStringLiteral("前の本")) || t == QStringLiteral("よく読まれた本") || t == QStringLiteral("後の本"))
                order << t;
        }
    }
    QStringList expected = namesText(1000).replace(QStringLiteral("\u3000\u3000"), QStringLiteral("\n")).split(u'\n');
    EXPECT_EQ(names, expected);
    EXPECT_EQ(order.size(), 32);
    EXPECT_EQ(order.value(30), QStringLiteral("よく読まれた本"));
    EXPECT_EQ(order.value(31), QStringLiteral("後の本"));
    // Three pages and more; it starts where the room is, not on a page of its own.
    EXPECT_GE(lastPage - firstPage, 2);
    EXPECT_EQ(findText(*doc, QStringLiteral("よく読まれた本")).page, firstPage);
    EXPECT_TRUE(doc->texts(firstPage).contains(QStringLiteral("前の本29")));
    // The pages it goes on over hold its headings and page count as every page does.
    for (int p = firstPage; p <= lastPage; ++p) {
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("書　　名")), 1) << p;
        EXPECT_EQ(countOnPage(*doc, p, QStringLiteral("%1 of %2").arg(p + 1).arg(doc->pageCount())), 1) << p;
    }
    EXPECT_EQ(findText(*doc, QStringLiteral("合計32件")).page, doc->pageCount() - 1);
}

// Framed cells that grow with their row: a description longer than a page
// goes on over the next pages inside the frames of every cell of the row,
// every sentence once; rows that fit a page still move to the next page whole.
TEST(ReportLayout, FramedCellsOfABandTallerThanAPageGoOnWithItOverThePages)
{
    QString description;
    for (int i = 0; i < 600; ++i) description += QStringLiteral("文%1はここまで。").arg(i, 3, 10, QLatin1Char('0'));
    auto rows = std::make_shared<MemoryTable>(QStringList{"id", "title", "text"});
    for (int i = 1; i <= 20; ++i) rows->append({i, QStringLiteral("本%1").arg(i), QStringLiteral("短い紹介\n二行目\n三行目")});
    rows->append({21, QStringLiteral("長い本"), description});
    rows->append({22, QStringLiteral("次の本"), QStringLiteral("短い紹介")});
    Report r;
    r.page(A4).margins(20, 10, 19, 5);
    r.setData(rows);
    r.band(Band::ColumnHeader, 9).everyPage().text(0, 0, 171, 9, QStringLiteral("書籍紹介")).frame();
    auto& row = r.band(Band::MasterData, 14).stretch();
    row.text(0, 0, 20, 14, QStringLiteral("[id]")).size(8).frame().stretchToBand();
    row.text(20, 0, 85, 14, QStringLiteral("[title]")).size(8).frame().stretchToBand();
    row.text(105, 0, 66, 14, QStringLiteral("[text]")).size(8).frame().stretchToBand();
    r.band(Band::PageFooter, 6).text(0, 0, 171, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).right();
    const auto doc = r.prepare();
    expectWithinPrintableArea(*doc, 10, 5);

    QString read;
    int firstPage = -1, lastPage = -1;
    for (int p = 0; p < doc->pageCount(); ++p) {
        const Page page = doc->page(p);
        for (const Item& it : page.items) {
            const QString t = doc->text(page, it);
            if (!t.contains(QStringLiteral("はここまで"))) continue;
            if (firstPage < 0) firstPage = p;
            lastPage = p;
            read += QString(t).remove(u'\n');
            // The cells beside it are framed down to the same edge on each page.
            int framed = 0;
            for (const Item& other : page.items)
                if (other.kind == Item::Text && other.y == it.y && other.h >= it.h - 1e-3 && (other.x == 20.0f || other.x == 40.0f)) ++framed;
            EXPECT_EQ(framed, 2) << "page " << p + 1;
        }
    }
    EXPECT_EQ(read, description);
    EXPECT_GE(lastPage - firstPage, 2);
    // The last row after it; a short row never split.
    EXPECT_EQ(findText(*doc, QStringLiteral("次の本")).page, lastPage);
    for (int i = 1; i <= 20; ++i) EXPECT_TRUE(findText(*doc, QStringLiteral("短い紹介\n二行目\n三行目")).item);
    int shortPieces = 0;
    for (int p = 0; p < doc->pageCount(); ++p)
        for (const QString& t : doc->texts(p)) shortPieces += t == QStringLiteral("短い紹介\n二行目\n三行目");
    EXPECT_EQ(shortPieces, 20);
}
