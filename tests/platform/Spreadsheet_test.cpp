/*
 * Exercises the spreadsheet layer end to end: workbooks are written through Application, Workbook,
 * Worksheet and the streaming SheetWriter, then read back through Workbook::open or the row reader
 * readFirstSheetRows. Many tests build a package by saving an empty Workbook and then swapping or
 * rewriting its parts with the zip helpers, so the reader sees hand-made sheet XML inside a valid
 * package. Refusals must return nullptr or false together with a message naming the cause, and a
 * refused open adds no workbook. setSheetScanEnabled and setMaxEntryBytes are process-wide
 * switches, so each test that changes them sets them back before it ends.
 */
#include "platform/Spreadsheet.h"

#include "platform/Shell.h"
#include "platform/XlsxReader.h"
#include "support/TempFolder.h"
#include "support/ZipParts.h"

#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>
#include <thread>

using namespace Spreadsheet;

// Each cell's expected number flag is what the reader must report. "20101", "-3" and "0.5" come
// back as numbers, while "00123", "1.50" and the 13-digit code come back as text with every
// character kept.
TEST(Spreadsheet, WrittenWorkbookReadsBack)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("SeitoNo_CNV.xlsx"));
    auto excel = Application::create();
    ASSERT_TRUE(excel);
    Workbook* book = excel->addWorkbook();
    ASSERT_TRUE(book->saveAs(file)) << "the empty workbook is stored at once";
    Worksheet* sheet = book->activeSheet();
    sheet->setColumnWidth(1, 10);
    sheet->setColumnWidth(2, 24);
    struct Cell { int row; int col; const char* text; bool number; };
    const Cell cells[] = {
        {1, 1, "利用者番号", false}, {1, 2, "氏名", false},
        {2, 1, "20101", true},       {2, 2, "山田　太郎", false},
        {3, 1, "-3", true},          {3, 2, "0.5", true},
        {4, 1, "00123", false},      {4, 2, "9784003101018", false},
        {5, 1, "1.50", false},       {5, 2, "a\"b,c\nd", false},
    };
    // An ASSERT inside the loop stops the test at the first cell the sheet refuses, so later
    // checks never run on a partly written sheet.
    for (const Cell& c : cells) ASSERT_TRUE(sheet->setText(c.row, c.col, QString::fromUtf8(c.text)));
    // Rows count from 1, so row 0 is refused.
    EXPECT_FALSE(sheet->setText(0, 1, QStringLiteral("x")));
    EXPECT_FALSE(sheet->setText(1, 1, QString(40000, QLatin1Char('x'))));
    ASSERT_TRUE(book->saveAs(file));
    // The writing Application ends here, so everything checked below comes from a second
    // Application that only has the file.
    excel->quit();

    auto reader = Application::create();
    QString error;
    Workbook* opened = reader->openWorkbook(file, &error);
    ASSERT_TRUE(opened) << error.toStdString();
    Worksheet* read = opened->worksheet(1);
    ASSERT_TRUE(read);
    for (const Cell& c : cells) {
        EXPECT_EQ(read->value(c.row, c.col), QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(read->isNumber(c.row, c.col), c.number) << c.text;
    }
    // A cell that was never written reads as an empty QString, not as an error.
    EXPECT_EQ(read->value(9, 9), QString());
    // Five rows were written, so the used range ends at row 5.
    EXPECT_EQ(read->usedRowCount(), 5);
    EXPECT_DOUBLE_EQ(read->columnWidth(1), 10);
    EXPECT_DOUBLE_EQ(read->columnWidth(2), 24);
    // The workbook holds one sheet and sheets count from 1, so index 2 gives nullptr.
    EXPECT_EQ(opened->worksheet(2), nullptr);
    reader->quit();
}

TEST(Spreadsheet, EmptySheetHasOneUsedRow)
{
    TempFolder tmp;
    Workbook book;
    ASSERT_TRUE(book.saveAs(tmp.file(QStringLiteral("empty.xlsx"))));
    QString error;
    auto opened = Workbook::open(tmp.file(QStringLiteral("empty.xlsx")), &error);
    ASSERT_TRUE(opened) << error.toStdString();
    // A sheet without any cell still reports one used row, not zero.
    EXPECT_EQ(opened->activeSheet()->usedRowCount(), 1);
}

TEST(Spreadsheet, OpenRefusesWhatIsNoWorkbook)
{
    TempFolder tmp;
    QFile f(tmp.file(QStringLiteral("bad.xlsx")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes are no zip archive at all, so the open must fail before any sheet is looked at.
    f.write("not a zip");
    f.close();
    auto excel = Application::create();
    QString error;
    EXPECT_EQ(excel->openWorkbook(f.fileName(), &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    // The error pointer is optional, and a path that does not exist also gives nullptr.
    EXPECT_EQ(excel->openWorkbook(tmp.file(QStringLiteral("missing.xlsx"))), nullptr);
}

// A workbook as Japanese Excel stores it: shared strings with phonetic runs
// and rich text, an inline string, numbers with and without a type.
TEST(Spreadsheet, ReadsSharedInlineAndNumberCells)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("excel.xlsx"));
    const QByteArray shared =
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2">)"
        R"(<si><t>山田</t><rPh sb="0" eb="2"><t>ヤマダ</t></rPh><phoneticPr fontId="1"/></si>)"
        R"(<si><r><t>太</t></r><r><rPr><b/></rPr><t>郎</t></r></si></sst>)";
    const QByteArray sheet =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
        R"(<row r="2"><c r="A2"><v>20101</v></c><c r="B2" t="n"><v>3.0000000000000004</v></c><c r="C2" t="inlineStr"><is><t>直接</t></is></c></row>)"
        R"(<row r="4"><c r="A4" t="b"><v>1</v></c><c r="B4" s="1"/></row>)"
        R"(</sheetData></worksheet>)";
    // Our writer gives the package around them; the sheet parts are swapped in.
    Workbook skeleton;
    // The saved skeleton supplies every other part of the package, so only the two swapped parts
    // decide what is read.
    ASSERT_TRUE(skeleton.saveAs(file));
    ASSERT_TRUE(replaceZipParts(file, {{QStringLiteral("xl/sharedStrings.xml"), shared},
                                       {QStringLiteral("xl/worksheets/sheet1.xml"), sheet}}));
    QString error;
    auto book = Workbook::open(file, &error);
    ASSERT_TRUE(book) << error.toStdString();
    Worksheet* s = book->worksheet(1);
    // The phonetic run after the text is not part of the value: only the base text is returned.
    EXPECT_EQ(s->value(1, 1), QStringLiteral("山田"));
    // The two rich-text runs join into one value, and the bold formatting is dropped.
    EXPECT_EQ(s->value(1, 2), QStringLiteral("太郎"));
    EXPECT_EQ(s->value(2, 1), QStringLiteral("20101"));
    // The untyped-by-default number stored as 3.0000000000000004 must read back as "3", not as the
    // 17-digit form in the file.
    EXPECT_EQ(s->value(2, 2), QStringLiteral("3"));
    EXPECT_EQ(s->value(2, 3), QStringLiteral("直接"));
    // A boolean cell holding 1 reads back as TRUE.
    EXPECT_EQ(s->value(4, 1), QStringLiteral("TRUE"));
    // B4 carries a style but no value, so it reads as empty.
    EXPECT_EQ(s->value(4, 2), QString());
    // Row 3 is absent, but row 4 holds cells, so the used count is 4.
    EXPECT_EQ(s->usedRowCount(), 4);
}

TEST(Spreadsheet, VisibleWritesAndOpensInDesktopProgram)
{
    QStringList opened;
    // The hook records every Shell call made while it is in scope and answers true to each one.
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        EXPECT_EQ(call.kind, Shell::Call::Kind::OpenFile);
        opened.append(call.target);
        return true;
    });
    auto excel = Application::create();
    excel->setVisible(false);
    excel->addWorkbook()->activeSheet()->setText(1, 1, QStringLiteral("書名"));
    // Writing to a hidden Application makes no Shell call.
    EXPECT_TRUE(opened.isEmpty());
    // Making the Application visible saves its workbook as an .xlsx file and hands that file to
    // Shell exactly once, as an OpenFile call.
    ASSERT_TRUE(excel->setVisible(true));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(excel->shownFiles(), opened);
    QString error;
    auto shown = Workbook::open(opened[0], &error);
    ASSERT_TRUE(shown) << error.toStdString();
    EXPECT_EQ(shown->activeSheet()->value(1, 1), QStringLiteral("書名"));
    // The shown file lies outside any TempFolder, so it is removed here by hand.
    QFile::remove(opened[0]);
}

TEST(Spreadsheet, StartFailureForTests)
{
    // The switch stays set until it is cleared, so it is reset at once to let later tests create
    // Applications.
    Application::setStartFailsForTesting(true);
    EXPECT_EQ(Application::create(), nullptr);
    Application::setStartFailsForTesting(false);
    EXPECT_NE(Application::create(), nullptr);
}

// A workbook of a few hundred kilobytes whose sheet unpacks to far more than
// any exchange file holds (a 3 MB file once unpacked to 3 GiB in memory and
// the window died): it is refused with a message, before it is unpacked.
TEST(Spreadsheet, ASheetThatUnpacksBeyondTheLimitIsRefusedWithAMessage)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("SeitoNo_CNV.xlsx"));
    Workbook skeleton;
    ASSERT_TRUE(skeleton.saveAs(file));
    // The sheet part is written again, compressed, in chunks of repeated rows.
    std::map<QString, QByteArray> parts;
    ASSERT_TRUE(readZipParts(file, parts));
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    parts.erase(sheetPart);
    // APPEND_STATUS_CREATE starts a fresh archive at the same path. The remaining parts are copied
    // in first, and the sheet is then streamed in separately.
    zipFile out = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(out);
    writeZipParts(out, parts);
    // The last argument turns on zip64 for the entry, since the entry unpacks to more than the
    // default limit.
    zipOpenNewFileInZip64(out, sheetPart.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                          Z_DEFAULT_COMPRESSION, 1);
    const QByteArray head = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    zipWriteInFileInZip(out, head.constData(), unsigned(head.size()));
    const QByteArray rows = QByteArray(R"(<row><c t="inlineStr"><is><t>AAAAAAAAAAAAAAAA</t></is></c></row>)").repeated(16384);
    const qint64 total = kDefaultMaxEntryBytes + 16 * 1024 * 1024;
    // Whole blocks are written until the count passes total, so the unpacked sheet ends just over
    // kDefaultMaxEntryBytes plus 16 MiB, and the sheet's closing tags are never written.
    for (qint64 written = 0; written < total; written += rows.size())
        zipWriteInFileInZip(out, rows.constData(), unsigned(rows.size()));
    zipCloseFileInZip(out);
    ASSERT_EQ(zipClose(out, nullptr), ZIP_OK);
    // The repeated rows compress well, so the file stays under 4 MiB even though it unpacks to far
    // more.
    ASSERT_LT(QFileInfo(file).size(), 4 * 1024 * 1024);

    auto excel = Application::create();
    QString error;
    EXPECT_EQ(excel->openWorkbook(file, &error), nullptr);
    // The message must hold the words for "too large" and also name the part that exceeded the
    // limit.
    EXPECT_TRUE(error.contains(QStringLiteral("大きすぎる"))) << error.toStdString();
    EXPECT_TRUE(error.contains(sheetPart)) << error.toStdString();
    // A refused open leaves no workbook behind in the Application.
    EXPECT_EQ(excel->workbookCount(), 0);
    // The row reader refuses it too, with the byte scan and without.
    for (const bool scan : {true, false}) {
        setSheetScanEnabled(scan);
        error.clear();
        int rows = 0;
        // The callback counts rows; refusal has to come before the first row is delivered, on both
        // scan settings.
        EXPECT_FALSE(readFirstSheetRows(file, [&rows](int, const QStringList&) { return ++rows, true; }, error));
        EXPECT_TRUE(error.contains(QStringLiteral("大きすぎる"))) << error.toStdString();
        EXPECT_EQ(rows, 0);
    }
    // The scan setting is process-wide, so it is put back to its default.
    setSheetScanEnabled(true);

    // A limit of the caller's own applies to every part, the small ones too.
    setMaxEntryBytes(64);
    // A path that does not exist is also refused while the cap is set.
    EXPECT_EQ(Workbook::open(tmp.file(QStringLiteral("none.xlsx")), &error), nullptr);
    Workbook small;
    ASSERT_TRUE(small.saveAs(tmp.file(QStringLiteral("small.xlsx"))));
    EXPECT_EQ(Workbook::open(tmp.file(QStringLiteral("small.xlsx")), &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("大きすぎる"))) << error.toStdString();
    // A cap of 0 puts back the default limit, and the same small file then opens.
    setMaxEntryBytes(0);
    EXPECT_NE(Workbook::open(tmp.file(QStringLiteral("small.xlsx")), &error), nullptr);
}

// Writes that fail for want of room. The program once handed a workbook
// whose writer had left parts of the sheet out, reporting success, to the
// desktop as complete.
TEST(Spreadsheet, AWorkbookThatCouldNotBeWrittenWholeIsNotHandedOver)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("rows.xlsx"));
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Without SIG_IGN, a write past RLIMIT_FSIZE would raise SIGXFSZ and end the process; with it
    // ignored, the write fails with an error the writer can see.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);   // a write past the limit fails instead
    rlimit limit = before;
    limit.rlim_cur = 64 * 1024;   // every file of the process, the writer's temporary files too
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool finished = false;
    {
        SheetWriter sheet(file);
        // 20000 rows cannot fit under 64 KiB. The setText results are ignored here; only finish
        // must report the loss.
        for (int row = 1; row <= 20000; ++row) sheet.setText(row, 1, QStringLiteral("書名 %1").arg(row % 7));
        finished = sheet.finish();
    }
    // The limits are restored once the writer has been destroyed at the closing brace and before
    // any check runs.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(QFile::exists(file));
    // Neither the target nor any of the writer's temporary files may remain.
    EXPECT_EQ(tmp.dir().entryList(QDir::Files), QStringList()) << "no part left behind";
}

TEST(Spreadsheet, ASheetCutShortIsRefusedWithAMessage)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("cut.xlsx"));
    Workbook book;
    for (int row = 1; row <= 50; ++row) book.activeSheet()->setText(row, 1, QStringLiteral("行%1").arg(row));
    ASSERT_TRUE(book.saveAs(file));
    std::map<QString, QByteArray> parts;
    ASSERT_TRUE(readZipParts(file, parts));
    const QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    const QByteArray whole = parts[sheetPart];
    // Half the sheet bytes leave the XML cut off in the middle, inside a package that is otherwise
    // valid.
    ASSERT_TRUE(replaceZipParts(file, {{sheetPart, whole.left(whole.size() / 2)}}));
    QString error;
    EXPECT_EQ(Workbook::open(file, &error), nullptr);
    // The error must name the cut part.
    EXPECT_TRUE(error.contains(sheetPart)) << error.toStdString();
    error.clear();
    EXPECT_FALSE(readFirstSheetRows(file, [](int, const QStringList&) { return true; }, error));
    EXPECT_FALSE(error.isEmpty());
}

// Another run sweeping the temporary folder looks a file up by name between
// listing and removing it; the name of a workbook being replaced must never
// stand free meanwhile.
TEST(Spreadsheet, ReplacingAWorkbookNeverLeavesItsNameFree)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("shown.xlsx"));
    ASSERT_TRUE(Workbook().saveAs(file));
    std::atomic<bool> writing = true;
    std::atomic<int> missing = 0;
    // The watcher polls the path in a tight loop while it is rewritten 100 times; every moment the
    // name is missing counts.
    std::thread watcher([&] {
        while (writing)
            if (!QFileInfo::exists(file)) ++missing;
    });
    for (int n = 0; n < 100; ++n) {
        SheetWriter sheet(file);
        sheet.setText(1, 1, QString::number(n));
        EXPECT_TRUE(sheet.finish());
    }
    writing = false;
    watcher.join();
    EXPECT_EQ(missing, 0);
    auto book = Workbook::open(file);
    ASSERT_TRUE(book);
    // The last of the 100 writes wins, so A1 holds "99".
    EXPECT_EQ(book->activeSheet()->value(1, 1), QStringLiteral("99"));
}

// A streamed sheet goes in row by row, each row's cells by column, each
// cell once: a cell or a row out of that order is refused, not written.
TEST(Spreadsheet, ASheetWriterTakesEachCellOnceInOrder)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("rows.xlsx"));
    {
        SheetWriter sheet(file);
        EXPECT_TRUE(sheet.setText(1, 2, QStringLiteral("書名")));
        // A cell that was already written is refused.
        EXPECT_FALSE(sheet.setText(1, 2, QStringLiteral("again")));
        // A column before the last one written in the same row is refused.
        EXPECT_FALSE(sheet.setText(1, 1, QStringLiteral("before")));
        // An empty text is accepted even out of order, because it writes nothing.
        EXPECT_TRUE(sheet.setText(1, 1, QString())) << "an empty cell writes nothing";
        EXPECT_TRUE(sheet.setText(2, 1, QStringLiteral("7")));
        // Rows may be skipped, as row 3 is here.
        EXPECT_TRUE(sheet.setText(4, 1, QStringLiteral("四")));
        EXPECT_FALSE(sheet.setText(3, 1, QStringLiteral("三"))) << "a row before the last";
        // Once row 4 has begun, even a later column of row 3 is refused.
        EXPECT_FALSE(sheet.setText(3, 5, QStringLiteral("三")));
        EXPECT_TRUE(sheet.setText(5, 1, QStringLiteral("五")));
        ASSERT_TRUE(sheet.finish());
    }
    auto book = Workbook::open(file);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->activeSheet()->value(1, 2), QStringLiteral("書名"));
    EXPECT_EQ(book->activeSheet()->value(1, 1), QString());
    // "7" was stored as a number.
    EXPECT_TRUE(book->activeSheet()->isNumber(2, 1));
    EXPECT_EQ(book->activeSheet()->value(3, 1), QString());
    EXPECT_EQ(book->activeSheet()->value(3, 5), QString());
    EXPECT_EQ(book->activeSheet()->value(4, 1), QStringLiteral("四"));
    EXPECT_EQ(book->activeSheet()->value(5, 1), QStringLiteral("五"));
}
