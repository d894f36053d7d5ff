/*
 * Tests the shared routines that export a table view to a spreadsheet workbook, along with a few
 * text helpers. The BooksGrid fixture builds a three-record model with a hidden key column and
 * width hints. Each export test queues the answer to the confirmation with ScriptedDialogs and
 * catches the desktop open request with a Shell::ScopedHook, so no program really starts. The
 * written file is then reopened through Spreadsheet::Workbook and read cell by cell. Sheet rows
 * and columns count from 1 in these checks, with row 1 holding the header captions.
 */
#include "platform/Mylib.h"

#include "platform/Shell.h"
#include "platform/Spreadsheet.h"
#include "support/GridExport.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// A books grid: hidden key column first, then title, count and author.
class BooksGrid {
public:
    // The model is filled completely before the view is attached, so the view never shows a
    // half-built grid.
    BooksGrid() : model(3, 4)
    {
        // Column 0 holds the record key. Its caption stays in the model even though the view hides
        // that column.
        const char* titles[] = {"Book_ID", "書名", "冊数", "著者"};
        for (int c = 0; c < 4; ++c) model.setHeaderData(c, Qt::Horizontal, QString::fromUtf8(titles[c]));
        // DisplayWidthRole gives export width hints in characters: 30 for the title and 6 for the
        // count. The first export test reads these back as sheet widths 30 and 6. The author
        // column gets no hint.
        model.setHeaderData(1, Qt::Horizontal, 30, DisplayWidthRole);
        model.setHeaderData(2, Qt::Horizontal, 6, DisplayWidthRole);
        // The third record has an empty title, so the export must keep an empty cell there rather
        // than shift the count and author one column left.
        const char* rows[][4] = {
            {"101", "吾輩は猫である", "2", "夏目漱石"},
            {"102", "羅生門", "1", "芥川龍之介"},
            {"103", "", "0", "不明"},
        };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) model.setData(model.index(r, c), QString::fromUtf8(rows[r][c]));
        view.setModel(&model);
        // Hiding the key column is why the sheet starts with the title and has three columns, not
        // four.
        view.setColumnHidden(0, true);
        // Twelve average character widths and no hint, so the sheet width of this column has to be
        // derived from pixels, which gives 12.
        view.setColumnWidth(3, view.fontMetrics().averageCharWidth() * 12);
    }
    // The model is declared before the view, so it is constructed first and destroyed after the
    // view that points at it.
    QStandardItemModel model;
    QTableView view;
};

} // namespace

// Answering Yes writes one workbook and passes its path to the shell once. The hook returning true
// reports that a program opened the file.
TEST(Mylib, GridToExcelWritesVisibleColumns)
{
    BooksGrid grid;
    ScriptedDialogs dialogs;
    // Queued answer for the single confirmation the export asks.
    dialogs.answer(Dialogs::Answer::Yes);
    QStringList opened;
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened.append(call.target);
        return true;
    });
    EXPECT_TRUE(GridToExcel(&grid.view));

    // Exactly one dialog: when the file is opened, nothing follows the confirmation.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("Excelに出力しますか？"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(dialogs.last().buttons, Dialogs::Buttons::YesNo);
    ASSERT_EQ(opened.size(), 1);
    QString error;
    // The path the hook received is the written workbook. The test reads it back and then removes
    // it itself.
    auto book = Spreadsheet::Workbook::open(opened[0], &error);
    ASSERT_TRUE(book) << error.toStdString();
    QFile::remove(opened[0]);
    Spreadsheet::Worksheet* sheet = book->worksheet(1);
    // Sheet column 1 holds the first visible grid column.
    const QStringList expected[] = {
        {"書名", "冊数", "著者"},
        {"吾輩は猫である", "2", "夏目漱石"},
        {"羅生門", "1", "芥川龍之介"},
        {"", "0", "不明"},
    };
    // Header plus three records, each three wide. For example, model column 1 (title) lands in
    // sheet column 1, because the hidden column 0 is skipped.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(sheet->value(r + 1, c + 1), expected[r][c]) << r << "," << c;
    // Sheet column 4 stays empty: the hidden key is not appended after the visible columns.
    EXPECT_EQ(sheet->value(2, 4), QString());
    // One header row plus three records, and nothing beyond them.
    EXPECT_EQ(sheet->usedRowCount(), 4);
    EXPECT_DOUBLE_EQ(sheet->columnWidth(1), 30);
    EXPECT_DOUBLE_EQ(sheet->columnWidth(2), 6);
    // Twelve average character widths of the view convert back to a width of 12.
    EXPECT_DOUBLE_EQ(sheet->columnWidth(3), 12) << "from the view's width without a width hint";
    // After the export the grid is left on row 0 with repainting switched back on.
    EXPECT_EQ(grid.view.currentIndex().row(), 0);
    EXPECT_TRUE(grid.view.updatesEnabled());
}

// The sheet follows the order in which the header shows the columns, not the model's column order.
TEST(Mylib, GridToExcelFollowsShownColumnOrder)
{
    BooksGrid grid;
    // moveSection(3, 1) puts logical column 3 at visual position 1, next to the hidden key. The
    // author becomes the first visible column and the title the second.
    grid.view.horizontalHeader()->moveSection(3, 1);   // author dragged before the title
    ScriptedDialogs dialogs;
    auto book = exportedGrid(grid.view, dialogs);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->activeSheet()->value(1, 1), QStringLiteral("著者"));
    EXPECT_EQ(book->activeSheet()->value(1, 2), QStringLiteral("書名"));
}

// Neither a No answer nor a failed spreadsheet start reaches the shell: opens stays 0 across both
// blocks.
TEST(Mylib, GridToExcelStopsOnNoOrWhenSpreadsheetCannotStart)
{
    BooksGrid grid;
    int opens = 0;
    Shell::ScopedHook hook([&](const Shell::Call&) {
        ++opens;
        return true;
    });
    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::No);
        // No ends the export with false after only the confirmation.
        EXPECT_FALSE(GridToExcel(&grid.view));
        EXPECT_EQ(dialogs.count(), 1);
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::Yes);
        // The forced start failure is global, so it is reset straight after the call, before any
        // expectation can stop the test. The second message reports the failure.
        Spreadsheet::Application::setStartFailsForTesting(true);
        EXPECT_FALSE(GridToExcel(&grid.view));
        Spreadsheet::Application::setStartFailsForTesting(false);
        EXPECT_EQ(dialogs.texts(), (QStringList{"Excelに出力しますか？", "Excelを起動できません。"}));
    }
    EXPECT_EQ(opens, 0);
}

// The desktop program not opening the workbook once went unseen; then it was
// told as "Excelを起動できません。", which read as a failure, and the written
// file was removed. Now the file is kept out of the temporary folder (which
// the system empties) and the message says it is saved, where, and why
// nothing shows it. A file a program opened goes at the program's end.
TEST(Mylib, GridToExcelKeepsAndNamesTheFileWhenNoProgramOpensIt)
{
    // HOME points into a temporary folder, so the kept file lands in its Documents folder where
    // the test can find it. HOME is put back at the end.
    TempFolder home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    BooksGrid grid;
    QStringList opened;
    bool opens = false;
    // The hook records every path and returns opens, so the first export sees no program open the
    // file and the second sees one.
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened.append(call.target);
        return opens;
    });
    ScriptedDialogs dialogs;
    dialogs.answer(Dialogs::Answer::Yes);
    EXPECT_TRUE(GridToExcel(&grid.view));
    ASSERT_EQ(opened.size(), 1);
    // The path given to the shell no longer exists: the file was moved, not copied.
    EXPECT_FALSE(QFile::exists(opened[0])) << "moved out of the temporary folder";
    const QStringList kept = QDir(home.path() + QStringLiteral("Documents")).entryList({QStringLiteral("*.xlsx")});
    // Exactly one workbook kept in Documents.
    ASSERT_EQ(kept.size(), 1);
    const QString file = home.path() + QStringLiteral("Documents/") + kept[0];
    // The second message is savedNotShownText for the kept path. The checks below pin its opening
    // words and require the path in native separators.
    EXPECT_EQ(dialogs.texts(), (QStringList{"Excelに出力しますか？", Spreadsheet::Application::savedNotShownText(file)}));
    EXPECT_TRUE(dialogs.texts().value(1).startsWith(QStringLiteral("Excelファイルを保存しました。")));
    EXPECT_TRUE(dialogs.texts().value(1).contains(QDir::toNativeSeparators(file)));
    QString error;
    auto book = Spreadsheet::Workbook::open(file, &error);
    ASSERT_TRUE(book) << error.toStdString();
    EXPECT_EQ(book->activeSheet()->value(2, 1), QStringLiteral("吾輩は猫である"));
    // Cleaning up shown temporary files must leave the kept file alone.
    Spreadsheet::Application::removeShownTemporaryFiles();   // as at the program's end
    EXPECT_TRUE(QFile::exists(file)) << "the kept file is the user's";

    // Second round: the hook now reports that the file was opened.
    opens = true;
    dialogs.clearShown();
    dialogs.answer(Dialogs::Answer::Yes);
    EXPECT_TRUE(GridToExcel(&grid.view));
    // Only the confirmation appears; there is no saved-file message when a program opened the
    // file.
    EXPECT_EQ(dialogs.count(), 1);
    ASSERT_EQ(opened.size(), 2);
    // The opened file stays in place after GridToExcel returns and goes only with
    // removeShownTemporaryFiles.
    EXPECT_TRUE(QFile::exists(opened[1])) << "the desktop program reads it after the call";
    Spreadsheet::Application::removeShownTemporaryFiles();   // as at the program's end
    EXPECT_FALSE(QFile::exists(opened[1]));
    qputenv("HOME", savedHome);
}

// A value too long for one cell leaves the rest of its record empty. The error names the record by
// its hidden key, 102, and the next record is still written.
TEST(Mylib, GridToExcelReportsRecordThatCannotBeWritten)
{
    BooksGrid grid;
    // Longer than a spreadsheet cell holds: the record's row stays incomplete.
    grid.model.setData(grid.model.index(1, 1), QString(40000, QLatin1Char('x')));
    ScriptedDialogs dialogs;
    auto book = exportedGrid(grid.view, dialogs);
    ASSERT_TRUE(book);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("エラー発生　レコードID 102"));
    // Row 3 is the second record: the header is in row 1 and the first record in row 2.
    EXPECT_EQ(book->activeSheet()->value(3, 1), QString());
    EXPECT_EQ(book->activeSheet()->value(3, 2), QString()) << "rest of the record skipped";
    EXPECT_EQ(book->activeSheet()->value(4, 3), QStringLiteral("不明")) << "next record written";
}

// With 0 as the second argument, the statement comes back character for character, including the
// named placeholder.
TEST(Mylib, AdaptSQLToDBKeepsSQLiteText)
{
    const QString sql = QStringLiteral("SELECT * FROM kashibo WHERE DATE(kasibi) >= :d1");
    EXPECT_EQ(AdaptSQLToDB(sql, 0), sql);
}

// Full-width and ASCII spaces are both removed, a comma becomes a space, and full-width letters
// and digits become half-width.
TEST(Mylib, SharedRoutinesUnderTheirNames)
{
    EXPECT_EQ(RemoveSpaces(QStringLiteral("佐藤　花子 ")), QStringLiteral("佐藤花子"));
    EXPECT_EQ(CommaToSpace(QStringLiteral("1,000")), QStringLiteral("1 000"));
    EXPECT_EQ(ToHalfWidth(QStringLiteral("ＩＳＢＮ９７８")), QStringLiteral("ISBN978"));
    QStringList values;
    // Two tabs give three fields, the middle one empty; 10 is passed as the third argument.
    SplitTabLine(QStringLiteral("a\t\tb"), values, 10);
    EXPECT_EQ(values, (QStringList{"a", "", "b"}));
}
