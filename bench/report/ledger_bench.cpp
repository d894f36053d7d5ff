// Lays out a book ledger and prints the time and the peak memory.
//   report_bench [rows]             rows made on the fly (default 200,000),
//                                   then the first hundred pages as PDF
//   report_bench --db FILE [rows]   the Book rows of a main database, read
//                                   as the ledger window reads them; also
//                                   times the bare reading of the same rows
#include "platform/report/PdfExport.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace report;

namespace {

// Rows made on the fly, as a forward-only query would deliver them.
class GeneratedBooks : public RowSource {
public:
    // Counts rows with m_row. first() moves back to row 0, and next() returns false once m_row
    // reaches m_rows.
    explicit GeneratedBooks(int rows) : m_rows(rows) {}
    QStringList fieldNames() const override
    {
        return {"BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "NDC", "HKN",
                "ZAIGEN", "UKEIRE", "kakaku", "syuppansya", "syuppannen", "ookisa", "pageSuu", "seikyu", "biko"};
    }
    // With zero rows first() is false, so the report gets an empty source.
    bool first() override { m_row = 0; return m_rows > 0; }
    bool next() override { return ++m_row < m_rows; }
    int rowCount() const override { return m_rows; }
    // Every value is derived from id = m_row + 1. For id 15 this gives "2021/04/16", a subtitle
    // (15 % 5 == 0), no volume, a translator "訳者 15" (15 % 3 == 0), price 1015, year 2005, 115
    // pages and "913/15".
    QVariant value(int field) const override
    {
        const int id = m_row + 1;
        switch (field) {
        case 0: return id;
        case 1: return QStringLiteral("2021/%1/%2").arg(1 + id % 12, 2, 10, QChar(u'0')).arg(1 + id % 28, 2, 10, QChar(u'0'));
        case 2: return QStringLiteral("としょかんの本 第%1集 ものがたりのせかい").arg(id);
        // The optional subtitle, volume and translator make some rows taller than others, so the
        // row heights in the layout vary.
        case 3: return id % 5 == 0 ? QStringLiteral("副題がつくと行がふえる本の例として長めの題名") : QString();
        case 4: return id % 11 == 0 ? QStringLiteral("第%1巻").arg(id % 30) : QString();
        case 5: return QStringLiteral("著者 %1").arg(id % 997);
        case 6: return id % 3 == 0 ? QStringLiteral("訳者 %1").arg(id % 101) : QString();
        case 7: return QStringLiteral("日本文学");
        case 8: return QStringLiteral("第一書架");
        case 9: return QStringLiteral("図書費");
        case 10: return QStringLiteral("書店");
        case 11: return 1000 + id % 2000;
        case 12: return QStringLiteral("出版社 %1").arg(id % 50);
        case 13: return 1990 + id % 34;
        case 14: return QStringLiteral("21cm");
        case 15: return 100 + id % 300;
        case 16: return QStringLiteral("913/%1").arg(id % 100);
        // Any field index past the last name gives an empty string.
        default: return QString();
        }
    }

private:
    int m_rows;
    int m_row = 0;
};

// Builds the ledger layout. Bracketed names in the texts are the field names of the row source or
// the variable set here. The column widths 20+45+30+25+25+26 add up to 171, the width the title,
// summary and footer span.
void ledger(Report& r, std::shared_ptr<RowSource> rows)
{
    r.page(A4).margins(20, 10, 19, 5).setTitle(QStringLiteral("図書台帳"));
    r.setVariable(QStringLiteral("meisyou"), QStringLiteral("みどり小学校図書館"));
    r.setData(std::move(rows));
    auto& title = r.band(Band::ReportTitle, 18);
    title.text(0, 0, 171, 9, QStringLiteral("図　書　台　帳（登録番号指定）")).size(16).bold().center();
    title.text(0, 11, 90, 6, QStringLiteral("[meisyou]"));
    auto& head = r.band(Band::ColumnHeader, 16).everyPage();
    head.text(0, 0, 20, 16, QStringLiteral("登録番号\n登録日")).frame();
    head.text(20, 0, 45, 16, QStringLiteral("書　　名")).frame();
    head.text(65, 0, 30, 16, QStringLiteral("著作者")).frame();
    head.text(95, 0, 25, 16, QStringLiteral("NDC 分類\n保管場所\n財　　源\n受 入 先")).frame();
    head.text(120, 0, 25, 16, QStringLiteral("価　　格\n出 版 社\n出 版 年\n大 き さ")).frame();
    head.text(145, 0, 26, 16, QStringLiteral("ページ数\n請求記号\n備　　考")).frame();
    // The row band and each of its cells are marked to stretch, so a row with an extra subtitle or
    // translator line lays out taller.
    auto& row = r.band(Band::MasterData, 12).stretch();
    row.text(0, 0, 20, 12, QStringLiteral("[BOOK_ID]\n[tourokubi]")).frame().stretchToBand();
    row.text(20, 0, 45, 12, QStringLiteral("[syomei1]\n[syomei2]\n[syomei3]")).frame().stretchToBand();
    row.text(65, 0, 30, 12, QStringLiteral("[cyosya1]\n[cyosya2]")).frame().stretchToBand();
    row.text(95, 0, 25, 12, QStringLiteral("[NDC]\n[HKN]\n[ZAIGEN]\n[UKEIRE]")).frame().stretchToBand();
    row.text(120, 0, 25, 12, QStringLiteral("[kakaku]円\n[syuppansya]\n[syuppannen]\n[ookisa]")).frame().stretchToBand();
    row.text(145, 0, 26, 12, QStringLiteral("[pageSuu]\n[seikyu]\n[biko]")).frame().stretchToBand();
    r.band(Band::Summary, 8).text(0, 2, 171, 6, QStringLiteral("合計[COUNT]冊")).right();
    r.band(Band::PageFooter, 6).text(0, 0, 171, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).right();
}

// ru_maxrss is the process's peak resident size, in kilobytes on Linux. Because it is a peak it
// never decreases, and the figure taken before layout is the floor.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The ledger's rows with the names of the code lists, in book-number order.
QString ledgerSql(int rows)
{
    // LEFT JOINs keep books whose code ids have no match, with null names. NDC_ID is renamed NDC
    // to match the name the row band uses. The LIMIT caps how many rows are read.
    return QStringLiteral(
               "SELECT b.BOOK_ID, b.tourokubi, b.syomei1, b.syomei2, b.syomei3, b.cyosya1, b.cyosya2,"
               " b.NDC_ID AS NDC, h.HKN, z.ZAIGEN, u.UKEIRE, b.kakaku, b.syuppansya, b.syuppannen, b.ookisa,"
               " b.pageSuu, b.seikyu, b.biko FROM Book b LEFT JOIN HKN h ON h.HKN_ID=b.HKN_ID"
               " LEFT JOIN ZAIGEN z ON z.ZAIGEN_ID=b.ZAIGEN_ID LEFT JOIN UKEIRE u ON u.UKEIRE_ID=b.UKEIRE_ID"
               " ORDER BY b.BOOK_ID LIMIT %1")
        .arg(rows);
}

// The time covers opening, preparing, stepping every row and turning each column into text, the
// same work the layout needs before it can lay out a value.
double bareRead(const QString& file, const QString& sql)
{
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    const QByteArray text = sql.toUtf8();
    // A statement that fails to prepare ends the process with SQLite's message and exit code 1.
    if (sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c) sqlite3_column_text(st, c);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return double(t.nsecsElapsed()) / 1e6;
}

int fromDatabase(const QString& file, int rows)
{
    const QString sql = ledgerSql(rows);
    // The bare read runs first and outside the layout timer.
    const double bareMs = bareRead(file, sql);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ledger"));
    db.setDatabaseName(file);
    // The ledger is opened read-only, the same way as the bare read.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) return 1;
    QElapsedTimer timer;
    timer.start();
    int pages = 0;
    {
        QSqlQuery q(db);
        // A forward-only query lets Qt drop each row once it has been passed instead of keeping it
        // for stepping back.
        q.setForwardOnly(true);
        if (!q.exec(sql)) return 1;
        Report r;
        ledger(r, std::make_shared<SqlRowSource>(std::move(q)));
        pages = r.prepare()->pageCount();
    }
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;
    // Prints one line of key=value pairs with the peak memory of the whole process.
    std::printf("bare_ms=%.1f layout_ms=%.1f pages=%d peak_kb=%ld\n", bareMs, layoutMs, pages, peakKb());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "--db FILE" takes an optional row count, 200000 by default. atoi turns a count that is not a
    // number into 0, which means no rows.
    if (argc > 2 && qstrcmp(argv[1], "--db") == 0)
        return fromDatabase(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 200000);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    // Taken before the report is built, so the two printed peaks show what laying out the ledger
    // added.
    const long before = peakKb();

    Report r;
    ledger(r, std::make_shared<GeneratedBooks>(rows));
    QElapsedTimer timer;
    timer.start();
    const auto doc = r.prepare();
    const qint64 layoutMs = timer.elapsed();
    qint64 items = 0;
    // Items are summed over all pages to show the size of the laid-out document.
    for (int p = 0; p < doc->pageCount(); ++p) items += doc->page(p).items.size();
    std::printf("layout: %d rows, %d pages, %lld items in %lld ms; peak memory %ld MB (%ld MB before)\n", rows,
                doc->pageCount(), static_cast<long long>(items), static_cast<long long>(layoutMs), peakKb() / 1024,
                before / 1024);

    // Exporting: the first hundred pages as PDF.
    QTemporaryDir dir;
    // Copies the page size, the styles in their order and up to the first hundred pages into a new
    // document, so the export covers only those pages.
    Document head;
    head.setPageSize(doc->pageSize());
    for (int s = 0; s < doc->styleCount(); ++s) head.addStyle(doc->style(s));
    for (int p = 0; p < qMin(100, doc->pageCount()); ++p) head.newPage() = doc->page(p);
    // Restarted after the copying, so the PDF time is the write alone.
    timer.restart();
    // The file goes into a temporary folder that is removed when dir goes out of scope.
    PdfExport::write(head, dir.filePath(QStringLiteral("ledger.pdf")));
    std::printf("pdf: %d pages in %lld ms\n", head.pageCount(), static_cast<long long>(timer.elapsed()));
    return 0;
}
