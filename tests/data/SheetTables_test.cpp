// Whole tables to and from workbooks: TableToExcel and ExcelToTable, large
// sheets, the conversion of each cell, and a spreadsheet layer that cannot start.
#include "TableFixture.h"

#include "support/CommitWhileShown.h"

#include "platform/Shell.h"
#include "platform/Spreadsheet.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"
#include "platform/XlsxReader.h"

#include <QFile>

namespace {

using tabletest::kConnection;
using tabletest::MySQLiteTest;

TEST_F(MySQLiteTest, TableToExcelWritesVisibleFields)
{
    fillSample();
    QStringList opened;
    // Records every target the shell is asked to open and reports success, so the test can check
    // that exactly the saved workbook is opened.
    Shell::ScopedHook hook([&](const Shell::Call& c) { opened << c.target; return true; });
    auto ds = sample();
    // Redefined with 0 and false, sex is left out of the sheet, so row 1, column 7 is empty below.
    // Syomei, redefined with 30 and true, is still written.
    ds->defineField(QStringLiteral("sex"), QStringLiteral("性別"), 0, false);
    ds->defineField(QStringLiteral("syomei"), QStringLiteral("書名"), 30, true);
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
    EXPECT_EQ(opened, QStringList{file(QStringLiteral("out.xlsx"))});
    QString error;
    auto book = Spreadsheet::Workbook::open(file(QStringLiteral("out.xlsx")), &error);
    ASSERT_TRUE(book) << error.toStdString();
    Spreadsheet::Worksheet* s = book->worksheet(1);
    // Row 1 holds the field labels. Record ID 1 is row 2 and ID 2 is row 3.
    EXPECT_EQ(s->value(1, 1), QStringLiteral("番号"));
    EXPECT_EQ(s->value(1, 6), QStringLiteral("登録日"));
    EXPECT_EQ(s->value(1, 7), QString());
    EXPECT_EQ(s->value(2, 4), QStringLiteral("こんにちは～"));
    // Row 3 is record 2. Its 913.6 is written as text, its 0 flag as False, and its '2024-05-01
    // 09:30:00' as 2024/05/01 9:30:00.
    EXPECT_EQ(s->value(3, 2), QStringLiteral("913.6"));
    EXPECT_EQ(s->value(3, 5), QStringLiteral("False"));
    EXPECT_EQ(s->value(3, 6), QStringLiteral("2024/05/01 9:30:00"));
    // One header row plus three records gives four used rows.
    EXPECT_EQ(s->usedRowCount(), 4);
}

// The desktop program not opening the saved workbook once went unseen.
TEST_F(MySQLiteTest, TableToExcelSaysWhenTheDesktopCannotOpenTheWorkbook)
{
    fillSample();
    // Every request to open the file is refused, as if the desktop could not show the workbook.
    Shell::ScopedHook hook([](const Shell::Call&) { return false; });
    auto ds = sample();
    // The export still counts as done, because the file was written before the open was tried.
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
    // Saved: the message says so, and where, rather than reading as a failure.
    EXPECT_EQ(m_dialogs.texts(),
              QStringList{Spreadsheet::Application::savedNotShownText(file(QStringLiteral("out.xlsx")))});
    EXPECT_TRUE(m_dialogs.texts().value(0).startsWith(QStringLiteral("Excelファイルを保存しました。")));
    QString error;
    EXPECT_TRUE(Spreadsheet::Workbook::open(file(QStringLiteral("out.xlsx")), &error)) << "the user's file stays: "
                                                                                  << error.toStdString();
}

// A record a cell cannot hold is named in one list once the table has been
// read: while it is up another workstation can write.
TEST_F(MySQLiteTest, TableToExcelListsTheRecordsItCouldNotWriteAfterReading)
{
    fillSample();
    Shell::ScopedHook hook([](const Shell::Call&) { return true; });
    // Records 1 and 3 get a 40000-character title, which the test treats as more than a cell can
    // hold.
    Sql::exec(db(), QStringLiteral("UPDATE Sample SET syomei = ? WHERE ID IN (1, 3)"), {QString(40000, u'字')});
    // Writes to the database while a message is shown. The list must appear only after the table
    // has been read and released, or this write would be refused.
    const CommitWhileShown other(m_dialogs, db());
    auto ds = sample();
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
    // The failed records are named by their first field, one per line, joined with CRLF, in a
    // single box.
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("1\r\n3")});
    // Exactly one write was tried while the box was up, and the check below shows it was not
    // refused.
    EXPECT_EQ(other.tries(), 1);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
}

// Thousands of rows that failed were listed one by one, in a box taller than
// any screen: the list shows a screenful and counts the others.
TEST_F(MySQLiteTest, ALongListOfFailedRowsShowsAScreenfulAndACount)
{
    Shell::ScopedHook hook([](const Shell::Call&) { return true; });
    // Builds the expected text: the numbers 1 to Text::kListedLines at most, then a line counting
    // the rest. For 120 failures that line holds 120 − kListedLines, if 120 is above the limit.
    const auto listed = [](int failed) {
        QStringList lines;
        for (int i = 1; i <= qMin(failed, Text::kListedLines); ++i) lines << QString::number(i);
        if (failed > Text::kListedLines) lines << QStringLiteral("ほか %1 件").arg(failed - Text::kListedLines);
        return lines.join(QStringLiteral("\r\n"));
    };
    const struct {
        const char* what;
        int failed;
        std::function<void()> run;
    } cases[] = {
        {"rows of a sheet read", 120,
         [this] {
             Spreadsheet::Workbook book;
             Spreadsheet::Worksheet* s = book.activeSheet();
             s->setText(1, 1, QStringLiteral("番号"));
             s->setText(1, 2, QStringLiteral("分類"));
             // Sheet row r + 1 holds ID r with "abc" under 分類, a real column, so each of the 120
             // rows fails.
             for (int r = 1; r <= 120; ++r) {
                 s->setText(r + 1, 1, QString::number(r));
                 s->setText(r + 1, 2, QStringLiteral("abc"));   // no number for a real column
             }
             ASSERT_TRUE(book.saveAs(file(QStringLiteral("in.xlsx"))));
             auto ds = sample();
             ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("in.xlsx")), *ds));
         }},
        {"records written to a sheet", 60,
         [this] {
             // One transaction for the 60 inserts, each with a title too long for a cell, so each
             // of the 60 records fails on export.
             Sql::Transaction tx(db());
             for (int id = 1; id <= 60; ++id)
                 Sql::exec(db(), QStringLiteral("INSERT INTO Sample (ID, syomei) VALUES (?, ?)"), {id, QString(40000, u'字')});
             tx.commit();
             auto ds = sample();
             ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears earlier messages so each case compares only the box it produced.
        m_dialogs.clearShown();
        c.run();
        EXPECT_EQ(m_dialogs.texts(), QStringList{listed(c.failed)});
    }
}

// An empty table gives false and a message. No file is written and nothing is opened.
TEST_F(MySQLiteTest, TableToExcelOnAnEmptyTableStartsNothing)
{
    QStringList opened;
    Shell::ScopedHook hook([&](const Shell::Call& c) { opened << c.target; return true; });
    auto ds = sample();
    EXPECT_FALSE(MySQLite::TableToExcel(*ds, file(QStringLiteral("none.xlsx"))));
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("出力対象レコードがありません。"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.xlsx"))));
    EXPECT_TRUE(opened.isEmpty());
}

// Column one is the key. Row "2" updates ID 2, and its empty 価格 becomes NULL. The row with no key
// is skipped and not listed. Rows "5" and "9" fail on "abc" and "xyz" in real columns. Row "6" is
// new and gets appended.
TEST_F(MySQLiteTest, ExcelToTableUpdatesAndAppendsByColumnOne)
{
    fillSample();
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    const QStringList header{"番号", "分類", "価格", "書名"};
    for (int c = 0; c < header.size(); ++c) s->setText(1, c + 1, header[c]);
    const QList<QStringList> data{{"2", "100", "", "更新"}, {"", "1", "1", "skipped"}, {"5", "abc", "1", "bad"},
                                  {"6", "7", "8", "新"}, {"9", "1", "xyz", "bad"}};
    for (int r = 0; r < data.size(); ++r)
        for (int c = 0; c < data[r].size(); ++c) s->setText(r + 2, c + 1, data[r][c]);
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("in.xlsx"))));
    auto ds = sample();
    ds->defineField(QStringLiteral("tourokubi"), QStringLiteral("登録日"), 0, false);
    ds->defineField(QStringLiteral("kashidashiF"), QStringLiteral("貸出"), 0, false);
    // The failed rows, by their first field, in one list after the commit:
    // while it is up the rows are stored and another workstation can write.
    QStringList storedAt;
    // Runs when the list is shown and reads ID 6's title. Getting 新 proves that the good rows were
    // written before the list appeared.
    const CommitWhileShown other(m_dialogs, db(), [&](const Dialogs::Message&) {
        storedAt << Sql::scalar(db(), QStringLiteral("SELECT syomei FROM Sample WHERE ID = 6")).toString();
    });
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("in.xlsx")), *ds));
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("5\r\n9")});
    EXPECT_EQ(storedAt, QStringList{QStringLiteral("新")});
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
    // Record 2 keeps its flag and date, because the sheet has no columns for them. Records 1 and 3
    // are untouched.
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1"),
                           QStringLiteral("2|100|<null>|更新|0|2024-05-01 09:30:00|<null>"),
                           QStringLiteral("3|<null>|0.5|<null>|<null>|<null>|2"),
                           QStringLiteral("6|7|8|新|<null>|<null>|<null>")}));
}

// With only a header row there is nothing to write. The import still returns true and the table is
// unchanged.
TEST_F(MySQLiteTest, ExcelToTableWithOnlyAHeaderChangesNothing)
{
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    Spreadsheet::Workbook book;
    book.activeSheet()->setText(1, 1, QStringLiteral("番号"));
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("h.xlsx"))));
    auto ds = sample();
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("h.xlsx")), *ds));
    EXPECT_EQ(rows(QStringLiteral("Sample")), before);
}

TEST_F(MySQLiteTest, LargeSheetGoesOutAndComesBackRowByRow)
{
    // Enough rows that the sheet's XML arrives in many pieces.
    Shell::ScopedHook hook([](const Shell::Call&) { return true; });
    {
        Sql::Transaction tx(db());
        for (int i = 1; i <= 4000; ++i)
            Sql::exec(db(), QStringLiteral("INSERT INTO Sample VALUES (?, ?, NULL, ?, ?, '2024-05-01', ?)"),
                      {i, i * 1.5, QStringLiteral("題名 %1 & <x> \"q\"").arg(i), i % 2, 1 + i % 2});
        tx.commit();
    }
    const QStringList before = rows(QStringLiteral("Sample"));
    auto ds = sample();
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("big.xlsx"))));
    // The data set is closed before its rows are deleted and the sheet is read back into it.
    ds->Close();
    Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("big.xlsx")), *ds));
    // No row fails in either direction, so no message is shown, and every row comes back equal.
    EXPECT_TRUE(m_dialogs.texts().isEmpty());
    EXPECT_EQ(rows(QStringLiteral("Sample")), before);
}

// Each text of a sheet stored as the conversion of a typed field stores it
// (the same values of the same types), whether new or updating, and an
// update that changes nothing but a letter's case still writes it.
TEST_F(MySQLiteTest, ExcelToTableStoresEachTextAsItsFieldConvertsIt)
{
    // One column list for both tables. %1 puts it into both CREATE TABLE statements, so Kinds and
    // Expected differ only in how their rows were written.
    const QString schema = QStringLiteral("(ID INTEGER PRIMARY KEY, i INTEGER, big BIGINT, f real, b BOOLEAN, d DateTime, "
                                          "t VARChar(20), n TEXT COLLATE NOCASE)");
    // Kinds starts with row 3 already present, so that row is updated rather than inserted. The
    // index on t lets run 3 change an indexed column.
    Sql::runScript(db(), QStringLiteral("CREATE TABLE Kinds %1; CREATE INDEX KindsT ON Kinds (t); CREATE TABLE Expected %1;"
                                        "INSERT INTO Kinds (ID, f, t, n) VALUES (3, 2500, 'old', 'ABC');").arg(schema));
    const QStringList types{"INTEGER", "INTEGER", "BIGINT", "real", "BOOLEAN", "DateTime", "VARChar(20)", "TEXT"};
    const QStringList header{"ID", "i", "big", "f", "b", "d", "t", "n"};
    const QList<QStringList> data{
        {"1", "12", "9007199254740993", "2500", "False", "1995/04/01", "  x  ", "abc"},
        {"2", "-7", "007", "0.1", "TRUE", "2024-5-1", "", "１２"},
        {"3", "1,234", " 5 ", "-0.25", "t", "2024/05/01 09:30", "a&b<c>", "abc"},
        {"4", "+3", "-0", "1,500.5", "fa", "0999/01/01", "1.50", "x"},
        {"5", "", "", "1e3", " true ", "1995/04-01", "007", ""},
        {"6", "1.5", "1", "1", "1", "1", "1", "1"},            // refused: 1.5 is no whole number
        {"7", "1", "1", "abc", "0", "2024/13/01", "1", "1"},  // refused: abc, 0, 13th month
        {"8", "　9　", "1", ".5", "FALSE", "2024/02/29", "\t", "Ab"},
    };
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    for (int c = 0; c < header.size(); ++c) s->setText(1, c + 1, header[c]);
    for (int r = 0; r < data.size(); ++r)
        for (int c = 0; c < data[r].size(); ++c) s->setText(r + 2, c + 1, data[r][c]);
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("kinds.xlsx"))));

    // What the conversion of each text the sheet gives stores, refused rows left out.
    QStringList refused;
    QString error;
    // Calls the reader for each row with its number and its cells. Row 1 is the header and is
    // skipped.
    ASSERT_TRUE(Spreadsheet::readFirstSheetRows(file(QStringLiteral("kinds.xlsx")), [&](int r, const QStringList& cells) {
        if (r < 2) return true;
        QVariantList values;
        bool ok = true;
        for (int c = 0; c < types.size(); ++c) {
            QVariant v;
            // An empty result means the text was converted. The call comes before && ok, so every
            // column is still converted after a failure.
            ok = MySQLite::valueFromText(cells.value(c), types[c], header[c], v).isEmpty() && ok;
            values << v;
        }
        if (!ok) {
            // A refused row is named by its ID and never reaches Expected, just as the import
            // leaves it out of Kinds.
            refused << cells.value(0);
            return true;
        }
        // Bound as the table's writer binds them (an empty text is text, not null).
        Sql::Statement insert(db(), QStringLiteral("INSERT INTO Expected VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int c = 0; c < values.size(); ++c) insert.bind(c, values[c]);
        insert.step();
        return true;
    }, error));
    // Does nothing while row 3 converts. If row 3 were refused, Kinds would keep its old row 3,
    // and this insert gives Expected the same row.
    Sql::exec(db(), QStringLiteral("INSERT INTO Expected (ID, f, t, n) VALUES (3, 2500, 'old', 'ABC') ON CONFLICT DO NOTHING"));
    EXPECT_EQ(refused, QStringList({"6", "7"}));
    // Each value is read along with its storage class, so 2500 stored as text would not match 2500
    // stored as a real.
    const QString typed = QStringLiteral("ID, i, typeof(i), big, typeof(big), f, typeof(f), b, typeof(b), d, typeof(d), "
                                         "t, typeof(t), n, typeof(n)");
    auto stored = [&](const QString& table) {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(typed, table));
        while (q.next()) {
            QStringList vals;
            for (int i = 0; i < q.record().count(); ++i) vals << q.value(i).toString();
            out << vals.join(u'|');
        }
        return out;
    };
    // New rows, the same rows again, a letter's case changed, an indexed column changed.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        // n uses NOCASE, so 'ABC' compares equal to the sheet's 'abc'. The import must still write
        // 'abc' back for the tables to match.
        if (run == 2) Sql::exec(db(), QStringLiteral("UPDATE Kinds SET n = 'ABC' WHERE ID = 1"));
        // Changes an indexed column and nulls a flag, and both must be written back from the
        // sheet.
        if (run == 3) Sql::exec(db(), QStringLiteral("UPDATE Kinds SET t = 'zz', b = NULL WHERE ID = 2"));
        // A new data set for each run, so no rows read in an earlier run carry over.
        auto ds = TDataSet::table(kConnection, QStringLiteral("Kinds"), QStringLiteral("ID"));
        ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("kinds.xlsx")), *ds));
        EXPECT_EQ(m_dialogs.texts(), QStringList({"6\r\n7"}));   // one list of the failed rows
        m_dialogs.clearShown();
        // Both tables are joined into one text each, so a failure shows every row at once.
        EXPECT_EQ(stored(QStringLiteral("Kinds")).join(u'\n').toStdString(), stored(QStringLiteral("Expected")).join(u'\n').toStdString());
    }
}

TEST_F(MySQLiteTest, SheetStartingLowerDownCountsItsUsedRange)
{
    // Rows 3 to 5 used: the used range is three rows, so only rows 2 and 3 are read.
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    for (int r = 3; r <= 5; ++r) {
        s->setText(r, 1, QString::number(r * 10));
        s->setText(r, 4, QStringLiteral("row %1").arg(r));
    }
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("low.xlsx"))));
    auto ds = sample();
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("low.xlsx")), *ds));
    // Only key 30 is stored. Rows 4 and 5 (40 and 50) are never reached.
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("30|<null>|<null>|row 3|<null>|<null>|<null>")});
}

TEST_F(MySQLiteTest, SpreadsheetThatCannotStartIsReported)
{
    fillSample();
    // Both calls below fail at the start and show one message each.
    Spreadsheet::Application::setStartFailsForTesting(true);
    auto ds = sample();
    EXPECT_FALSE(MySQLite::TableToExcel(*ds, file(QStringLiteral("x.xlsx"))));
    EXPECT_FALSE(MySQLite::ExcelToTable(file(QStringLiteral("x.xlsx")), *ds));
    // Reset before the comparison, so a failing expectation does not leave the failure in force
    // for later tests.
    Spreadsheet::Application::setStartFailsForTesting(false);
    EXPECT_EQ(m_dialogs.texts(), QStringList({QStringLiteral("Excelを起動できません。"), QStringLiteral("Excelを起動できません。")}));
}

} // namespace
