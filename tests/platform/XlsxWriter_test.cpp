/*
 * Tests that the spreadsheet writer's files read back as written, through the project's own
 * reader, minizip and Python's zipfile. Each test builds a workbook or streams a sheet into a
 * temporary folder, then reopens the result and compares cell texts, number flags, column widths
 * and sheet names. The helpers above the tests read and plant files and report one zip entry's
 * unpacked size. The last two tests check refusals and failures: a refused name or a failed write
 * must leave the target's old bytes in place and no other file beside it.
 */
#include "platform/Spreadsheet.h"
#include "platform/XlsxReader.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Spreadsheet;

namespace {

// Gives "(missing)" rather than an empty string when the file cannot be opened, so a vanished
// target fails the comparison with its old text.
QString fileText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("(missing)");
}

void putFile(const QString& file, const QByteArray& data)
{
    QFile f(file);
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// The unpacked size of a zip entry; -1 when it is missing.
qint64 entrySize(const QString& file, const char* entry)
{
    unzFile zip = unzOpen64(QFile::encodeName(file).constData());
    if (!zip) return -1;
    unz_file_info64 info{};
    // The 1 asks for a case-sensitive name match; info is only read when both calls succeed.
    const bool found = unzLocateFile(zip, entry, 1) == UNZ_OK &&
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    unzClose(zip);
    return found ? qint64(info.uncompressed_size) : -1;
}

// A sheet of book rows, large enough to be deflated in several pieces.
bool writeBooks(const QString& file, int rows)
{
    SheetWriter sheet(file, QStringLiteral("蔵書"));
    sheet.setColumnWidth(2, 40);
    bool ok = true;
    for (int row = 1; row <= rows; ++row) {
        // The call comes before "&& ok" so every cell is still written after one failure; the
        // other order would stop writing at the first false.
        ok = sheet.setText(row, 1, QString::number(row)) && ok;
        ok = sheet.setText(row, 2, QStringLiteral("書名 %1 <上&下>").arg(row)) && ok;
        // Pads the row to ten digits, so row 7 gives "9780000000007", thirteen digits like an
        // ISBN, which must stay text.
        ok = sheet.setText(row, 3, QStringLiteral("978%1").arg(row, 10, 10, QLatin1Char('0'))) && ok;
        // Only every third row fills column 5, leaving column 4 empty; row 3 gives "𠮷3".
        if (row % 3 == 0) ok = sheet.setText(row, 5, QStringLiteral("𠮷%1").arg(row % 17)) && ok;
    }
    // finish() is called before ok is tested, so the sheet is always finished.
    return sheet.finish() && ok;
}

} // namespace

TEST(XlsxWriter, TextsNumbersWidthsAndSheetsReadBackThroughTheReader)
{
    struct Case {
        const char* what;
        QString text;
        QString back;   // what the reader gives
        bool number;
    };
    QString longText = QStringLiteral("あa<&").repeated(8191) + QStringLiteral("𠮷b");
    ASSERT_EQ(longText.size(), 32767);
    const Case cases[] = {
        {"markup", QStringLiteral("<b>太字</b> & \"引用\" 'x' ]]>"), {}, false},
        {"tab, line feed, carriage return", QStringLiteral("a\tb\nc\r\nd"), {}, false},
        {"spaces at both ends", QStringLiteral("  前後に空白 "), {}, false},
        {"surrogate pairs", QStringLiteral("𠮷野家😀"), {}, false},
        {"control characters, stored as Excel stores them", QStringLiteral("\x01制御\x1f"),
         QStringLiteral("_x0001_制御_x001F_"), false},
        {"the longest text", longText, {}, false},
        {"a number", QStringLiteral("20101"), {}, true},
        {"a negative number", QStringLiteral("-3"), {}, true},
        {"a fraction", QStringLiteral("0.5"), {}, true},
        {"a leading zero", QStringLiteral("00123"), {}, false},
        {"an ISBN", QStringLiteral("9784003101018"), {}, false},
        {"a trailing zero", QStringLiteral("1.50"), {}, false},
        {"an exponent", QStringLiteral("1e5"), {}, false},
    };
    const std::map<int, double> widths = {{1, 0.5}, {2, 8.43}, {3, 10}, {4, 24}, {6, 100}};
    const QStringList names = {QStringLiteral("Sheet1"), QStringLiteral("A&B <1>"), QStringLiteral("\"引用\" 'x")};

    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("book.xlsx"));
    Workbook book;
    // The workbook already holds the first sheet, expected back as "Sheet1", so only the later
    // names are added.
    for (int n = 1; n < names.size(); ++n) book.addSheet(names[n]);
    for (int n = 1; n <= names.size(); ++n) {
        Worksheet* sheet = book.worksheet(n);
        for (const auto& [column, width] : widths) sheet->setColumnWidth(column, width);
        int row = 1;
        for (const Case& c : cases) ASSERT_TRUE(sheet->setText(row++, n, c.text)) << c.what;
    }
    EXPECT_FALSE(book.activeSheet()->setText(1, 1, longText + u'x'));
    book.activeSheet()->setNumber(20, 1, 0.1 + 0.2);
    book.activeSheet()->setNumber(21, 1, 1e20);
    ASSERT_TRUE(book.writeTo(file));

    QString error;
    auto read = Workbook::open(file, &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(read->sheetCount(), names.size());
    for (int n = 1; n <= names.size(); ++n) {
        Worksheet* sheet = read->worksheet(n);
        EXPECT_EQ(sheet->name(), names[n - 1]);
        int row = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A null back means the reader returns the text unchanged; only control characters
            // come back in their _xHHHH_ form.
            EXPECT_EQ(sheet->value(row, n), c.back.isNull() ? c.text : c.back);
            EXPECT_EQ(sheet->isNumber(row, n), c.number);
            EXPECT_EQ(sheet->value(row, n + 1), QString()) << "an empty cell stays empty";
            ++row;
        }
        for (const auto& [column, width] : widths) EXPECT_DOUBLE_EQ(sheet->columnWidth(column), width) << column;
        EXPECT_EQ(sheet->columnWidth(5), 0) << "a width never set stays unset";
    }
    EXPECT_EQ(read->activeSheet()->value(20, 1), QStringLiteral("0.3"));
    EXPECT_TRUE(read->activeSheet()->isNumber(20, 1));
    EXPECT_EQ(read->activeSheet()->value(21, 1), QStringLiteral("1e+20"));
}

TEST(XlsxWriter, SheetNamesExcelRefusesAreNotWritten)
{
    const QString bad[] = {QString(), QString(32, u'x'), QStringLiteral("a/b"), QStringLiteral("a\\b"),
                           QStringLiteral("[1]"), QStringLiteral("x:y"), QStringLiteral("何?"), QStringLiteral("*"),
                           QStringLiteral("'quoted'"), QStringLiteral("tab\there")};
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("names.xlsx"));
    for (const QString& name : bad) {
        SCOPED_TRACE(name.toStdString());
        Workbook book;
        book.addSheet(name);
        EXPECT_FALSE(book.writeTo(file));
        // A SheetWriter given a bad name is not open, and every later call on it fails as well.
        SheetWriter sheet(file, name);
        EXPECT_FALSE(sheet.isOpen());
        EXPECT_FALSE(sheet.setText(1, 1, QStringLiteral("x")));
        EXPECT_FALSE(sheet.finish());
    }
    Workbook twice;
    twice.addSheet(QStringLiteral("SHEET1"));   // Excel compares names without case
    EXPECT_FALSE(twice.writeTo(file));
    // Checked once every refusal is done: not one of them may have left a file.
    EXPECT_EQ(tmp.dir().entryList(QDir::Files), QStringList()) << "no file, no part left behind";
    Workbook longest;
    longest.addSheet(QString(31, u'x'));
    EXPECT_TRUE(longest.writeTo(file)) << "31 characters are allowed";
}

// The sheet's XML goes out in pieces deflated apart; the reader checks the
// joined stream's checksum as it unpacks.
TEST(XlsxWriter, ALargeSheetStreamsInPiecesAndReadsBackWhole)
{
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("books.xlsx"));
    constexpr int kRows = 100000;
    ASSERT_TRUE(writeBooks(file, kRows));
    // More than 8 MiB unpacked, so the sheet's XML is deflated in several pieces.
    EXPECT_GT(entrySize(file, "xl/worksheets/sheet1.xml"), 8 * (1 << 20)) << "several pieces";

    int rows = 0;
    int wrong = 0;
    QString error;
    ASSERT_TRUE(readFirstSheetRows(file, [&](int row, const QStringList& cells) {
        ++rows;
        const QStringList expected = {QString::number(row), QStringLiteral("書名 %1 <上&下>").arg(row),
                                      QStringLiteral("978%1").arg(row, 10, 10, QLatin1Char('0')), QString(),
                                      QStringLiteral("𠮷%1").arg(row % 17)};
        // Rows that are not multiples of 3 end after column 3; on multiples of 3 the empty column
        // 4 reads as an empty string before column 5.
        if (cells != (row % 3 == 0 ? expected : expected.mid(0, 3))) ++wrong;
        return true;
    }, error)) << error.toStdString();
    EXPECT_EQ(rows, kRows);
    EXPECT_EQ(wrong, 0);
    auto book = Workbook::open(file, &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->activeSheet()->name(), QStringLiteral("蔵書"));
    EXPECT_DOUBLE_EQ(book->activeSheet()->columnWidth(2), 40);
    // Column 1 holds plain digits and reads back as a number; column 3's thirteen-digit text does
    // not.
    EXPECT_TRUE(book->activeSheet()->isNumber(kRows, 1));
    EXPECT_FALSE(book->activeSheet()->isNumber(kRows, 3));

    // Other zip readers take the file too.
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Skipped where no python3 is found; zipfile -t reads every entry and prints "Done testing" on
    // success.
    if (!python.isEmpty()) {
        QProcess zipTest;
        zipTest.start(python, {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-t"), file});
        ASSERT_TRUE(zipTest.waitForFinished(60000));
        EXPECT_EQ(zipTest.exitCode(), 0) << zipTest.readAllStandardError().toStdString();
        EXPECT_TRUE(zipTest.readAllStandardOutput().contains("Done testing"));
    }
}

// A write that fails anywhere (the device full, a file size limit reached
// in the sheet or at the last bytes, a folder that cannot take the file)
// fails the whole file: the target keeps what it held and no part is left.
TEST(XlsxWriter, AFailedWriteLeavesTheTargetAsItWas)
{
    TempFolder tmp;
    const QString whole = tmp.file(QStringLiteral("whole.xlsx"));
    // A complete file with the same rows gives the size for the last-byte case; it is then removed
    // so the folder starts empty.
    ASSERT_TRUE(writeBooks(whole, 20000));
    const qint64 wholeSize = QFileInfo(whole).size();
    ASSERT_TRUE(QFile::remove(whole));

    struct Case {
        const char* what;
        std::function<bool(const QString& target)> write;
    };
    const Case cases[] = {
        {"the device full",
         [](const QString& target) {
             EXPECT_TRUE(QFile::link(QStringLiteral("/dev/full"), target + QStringLiteral(".part")));
             return writeBooks(target, 20000);
         }},
        {"the size limit reached in the sheet",
         [](const QString& target) {
             // 64 KiB is far below the finished file, so the limit is hit while the sheet is still
             // being written.
             FileSizeLimit limit(64 * 1024);
             EXPECT_TRUE(limit.set());
             return writeBooks(target, 20000);
         }},
        {"the size limit reached at the last byte",
         [wholeSize](const QString& target) {
             // One byte below the complete file's size, so the write fails only at its last bytes.
             FileSizeLimit limit(rlim_t(wholeSize - 1));
             EXPECT_TRUE(limit.set());
             return writeBooks(target, 20000);
         }},
        {"a workbook over the size limit",
         [](const QString& target) {
             Workbook book;
             for (int row = 1; row <= 2000; ++row) book.activeSheet()->setText(row, 1, QStringLiteral("行%1").arg(row));
             FileSizeLimit limit(1024);
             EXPECT_TRUE(limit.set());
             return book.writeTo(target);
         }},
        {"a read-only folder",
         [](const QString& target) {
             // Gives false so the case passes without a test, since a read-only folder does not
             // stop the superuser.
             if (geteuid() == 0) return false;   // the superuser writes anywhere: nothing to try
             const QString folder = QFileInfo(target).absolutePath();
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
             const bool written = writeBooks(target, 100);
             // Write permission is restored so later cases and the folder's cleanup can write.
             QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
             return written;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = tmp.file(QStringLiteral("target.xlsx"));
        putFile(target, "the workbook written before");
        EXPECT_FALSE(c.write(target));
        EXPECT_EQ(fileText(target), QStringLiteral("the workbook written before"));
        EXPECT_EQ(tmp.dir().entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("target.xlsx")});
    }

    // The parent folder does not exist, so the writer never opens, and writing and finishing both
    // fail.
    SheetWriter missing(tmp.file(QStringLiteral("no/such/folder.xlsx")));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_FALSE(missing.setText(1, 1, QStringLiteral("x")));
    EXPECT_FALSE(missing.finish());
}
