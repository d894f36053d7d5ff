/*
 * Tests the book window's list page against a real main database that holds four seeded books,
 * with the clock fixed. The fixture builds the window over the data module, switches it to page 1
 * (the list) and clears the dialog recorder, so each test counts only its own dialogs. Helpers
 * read every listed book number after fetching all rows, find a grid column by its field name,
 * query the database directly and submit a search box with Return. In the editable mode a changed
 * row is written only when the grid leaves it, when postPending runs or when the mode changes, so
 * tests do one of these before reading stored values.
 */
#include "catalogue/BookListPage.h"

#include "catalogue/U_FBOOK.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Text.h"
#include "support/ActiveWindow.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

namespace {

class BookListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed time is why a discard confirmed with Yes is dated 2024-06-10 in the flag test.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        // Thirteen is the stored ISBN length that ISBN searches and grid edits assume; tests that
        // need 12 change it themselves.
        dm().IsbnLength = 13;
        // The flags are chosen for the state filter: book 1 has none set, book 2 has kintaiF and
        // kashidashiF, and book 3 has haikiF, yoyakuF, a discard date and a subtitle. Book 4 gives
        // only a title and a 12-character ISBN.
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book;"
            "INSERT INTO Book (BOOK_ID, syomei1, syomei2, syomei3, ISBN, kintaiF, haikiF, kashidashiF, yoyakuF)"
            " VALUES (1, '', 'あおいそら', '', '9784101010014', 0, 0, 0, 0);"
            "INSERT INTO Book (BOOK_ID, syomei1, syomei2, syomei3, ISBN, kintaiF, haikiF, kashidashiF, yoyakuF)"
            " VALUES (2, 'ほしシリーズ', 'かわ', '', '9784000000000', 1, 0, 1, 0);"
            "INSERT INTO Book (BOOK_ID, syomei1, syomei2, syomei3, ISBN, kintaiF, haikiF, kashidashiF, yoyakuF, haiki_date)"
            " VALUES (3, '', 'うみ', 'ひみつの副題', '9784800000001', 0, 1, 0, 1, '2023-03-31');"
            "INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (4, 'いけ', '978488888888');"));
        // Each test gets a fresh window. Index 1 of its pages is the list that page() returns.
        window = std::make_unique<TFBOOK>(dm());
        window->FormShow();
        window->pages()->setCurrentIndex(1);
        // Dialogs raised while the window opens are dropped, so count() starts at zero in every
        // test.
        dialogs.clearShown();
    }
    void TearDown() override
    {
        // The window is released before the clock is unfixed. Being the last member, it would also
        // be destroyed before the dialogs and the database folder.
        window.reset();
        Clock::setFixed(QDateTime());
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }
    BookListPage& page() { return *window->listPage(); }
    // The listed book numbers, in the grid's order.
    QStringList listed()
    {
        QStringList ids;
        // The model reads its rows lazily, so without the fetch loop the rows not yet shown would
        // be missing from the result.
        DataSetModel* m = page().model();
        while (m->canFetchMore({})) m->fetchMore({});
        // Column 0 holds BOOK_ID; the Ctrl+End test reads "311" there for book 311.
        for (int r = 0; r < m->rowCount(); ++r) ids << m->index(r, 0).data().toString();
        return ids;
    }
    // Maps each grid column to its dataset field through fieldOf and matches the field name
    // without regard to case. It returns -1 when no column shows the field.
    int column(const QString& field)
    {
        for (int c = 0; c < page().model()->columnCount(); ++c)
            if (page().list().fields()[page().model()->fieldOf(c)].name.compare(field, Qt::CaseInsensitive) == 0) return c;
        return -1;
    }
    // Reads straight from the database, so it sees only what has been written and never an
    // unposted grid edit.
    QVariant stored(const QString& sql) { return Sql::scalar(db(), sql); }
    void search(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        // Return is what runs the search, as it is for a user.
        QTest::keyClick(box, Qt::Key_Return);
    }

    MainDbFolder folder;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFBOOK> window;
};

TEST_F(BookListTest, GridShowsTheColumnsInTheirOrderWithTheirTitles)
{
    DataSetModel* m = page().model();
    // Twenty-five columns. The four repeated author titles are four separate fields.
    ASSERT_EQ(m->columnCount(), 25);
    const QStringList titles{"図書番号", "登録日", "シリーズ名", "書名", "副題", "著作者", "著作者", "著作者", "著作者",
                             "ISBN", "NDC中分類", "保管場所コード", "財源コード", "受入コード", "出版社", "出版年",
                             "大きさ", "ページ数", "価格", "NDCコード", "禁帯F", "廃棄F", "廃棄年月日", "請求記号",
                             "ラベル色コード"};
    // The column number is streamed so that a failure names the column.
    for (int c = 0; c < titles.size(); ++c) EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), titles[c]) << c;
    // The flags are check boxes.
    EXPECT_EQ(m->index(1, 20).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(m->index(0, 20).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(page().footer()->text(), QStringLiteral("4 件"));
}

TEST_F(BookListTest, StateChoiceFiltersTheList)
{
    // Each state index is paired with the books expected under it. With the seeded flags, state 1
    // (not for loan) gives book 2, state 2 gives the discarded book 3, and state 3 gives every
    // book not discarded.
    const std::pair<int, QStringList> cases[] = {
        {0, {"1", "2", "3", "4"}}, {1, {"2"}}, {2, {"3"}}, {3, {"1", "2", "4"}}, {4, {"2"}}, {5, {"3"}}};
    for (const auto& [state, ids] : cases) {
        page().stateChoice(state)->click();
        EXPECT_EQ(listed(), ids) << state;
    }
    // Opening the window again starts at "すべて".
    window->FormClose();
    window->FormShow();
    EXPECT_TRUE(page().stateChoice(0)->isChecked());
    EXPECT_EQ(listed().size(), 4);
}

TEST_F(BookListTest, ABookWithoutDiscardFlagIsOnTheShelf)
{
    // Registered by another workstation while the window is open: the
    // opening's repair of empty flags has not seen it.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, kashidashiF, haikiF) VALUES (5, 'たに', 0, NULL)"));
    // Checks the precondition that haikiF really is SQL NULL and was not defaulted to 0 on insert.
    ASSERT_EQ(stored(QStringLiteral("SELECT typeof(haikiF) FROM Book WHERE BOOK_ID=5")).toString(), QStringLiteral("null"));
    // State 3 counts a NULL discard flag as not discarded, so book 5 is listed beside 1, 2 and 4.
    page().stateChoice(3)->click();
    EXPECT_EQ(listed(), (QStringList{"1", "2", "4", "5"}));
}

TEST_F(BookListTest, SearchesNarrowTheListAndClearRestoresIt)
{
    // The title search covers the subtitle too: only book 3's syomei3 holds the text.
    search(page().titleSearch(), QStringLiteral("副題"));
    EXPECT_EQ(listed(), QStringList{"3"});
    // It also covers the series name in syomei1, which is where book 2 holds the text.
    search(page().titleSearch(), QStringLiteral("ほし"));
    EXPECT_EQ(listed(), QStringList{"2"});
    // A quote is only a character of the search.
    search(page().titleSearch(), QStringLiteral("'); DROP TABLE Book; --"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM Book")).toInt(), 4);

    // One click empties the box and brings back all four books.
    page().ClearClick();
    EXPECT_TRUE(page().titleSearch()->text().isEmpty());
    EXPECT_EQ(listed().size(), 4);

    // Five digits: a prefix as typed.
    search(page().isbnSearch(), QStringLiteral("97848"));
    EXPECT_EQ(listed(), (QStringList{"3", "4"}));
    page().ClearClick();
    // The combined conditions: not-for-loan books whose title holds the text.
    page().stateChoice(1)->click();
    search(page().titleSearch(), QStringLiteral("かわ"));
    EXPECT_EQ(listed(), QStringList{"2"});
}

TEST_F(BookListTest, IsbnTenSearchesItsThirteenDigitForm)
{
    // Book 5 stores the full 13-digit form and book 6 stores its first 12 characters.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (5, 'X', '9784087203851')"));
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (6, 'Y', '978408720385')"));
    // The ISBN-10 is turned into 9784087203851. Book 6's 12-character value does not start with
    // all 13 digits, so only book 5 is found.
    search(page().isbnSearch(), QStringLiteral("408720385X"));
    EXPECT_EQ(listed(), QStringList{"5"});
    // A database keeping 12 characters searches the first 12, and finds both.
    dm().IsbnLength = 12;
    // With length 12 the key is cut to 978408720385. It is a prefix of book 5's ISBN and equals
    // book 6's, so both are found.
    search(page().isbnSearch(), QStringLiteral("408720385X"));
    EXPECT_EQ(listed(), (QStringList{"5", "6"}));
}

TEST_F(BookListTest, TitleClicksCycleAscendingDescendingAndBookNumberOrder)
{
    const int title = column(QStringLiteral("syomei2"));
    // First click: ascending by title, あ い う か, which gives books 1, 4, 3, 2.
    page().DBGrid1TitleClick(title);
    EXPECT_EQ(listed(), (QStringList{"1", "4", "3", "2"}));   // あ い う か
    page().DBGrid1TitleClick(title);
    EXPECT_EQ(listed(), (QStringList{"2", "3", "4", "1"}));
    // The third click returns to book number order.
    page().DBGrid1TitleClick(title);
    EXPECT_EQ(listed(), (QStringList{"1", "2", "3", "4"}));
    // Another column starts its own cycle; the order survives a new filter.
    page().DBGrid1TitleClick(column(QStringLiteral("ISBN")));
    // A second click on ISBN sorts it descending as text. 978488888888 beats 9784800000001 at the
    // sixth character, which gives 4, 3, 1, 2.
    page().DBGrid1TitleClick(column(QStringLiteral("ISBN")));
    EXPECT_EQ(listed(), (QStringList{"4", "3", "1", "2"}));
    page().stateChoice(3)->click();
    // Filtering drops book 3 and keeps the descending ISBN order.
    EXPECT_EQ(listed(), (QStringList{"4", "1", "2"}));
}

TEST_F(BookListTest, FlagClicksAskOnlyInEditableMode)
{
    const QModelIndex discard = page().model()->index(0, column(QStringLiteral("haikiF")));
    // In the default read-only mode the click asks nothing and the cell cannot be edited.
    page().DBGrid1CellClick(discard);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(page().model()->flags(discard) & Qt::ItemIsEditable);

    page().editChoice(1)->click();
    // The editable mode turns the grid's base colour white. Read-only shows it grey (E7E7E7), as
    // checked at the end.
    EXPECT_EQ(page().grid()->palette().color(QPalette::Base), QColor(Qt::white));
    // No: the book stays as it was.
    dialogs.answer(Dialogs::Answer::No);
    page().DBGrid1CellClick(discard);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("廃棄図書に　変更しますか。"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    // The question is a warning whose default button is No.
    EXPECT_TRUE(dialogs.last().defaultNo);   // Enter answers No
    // Yes: discarded today, written when the grid moves to another row.
    dialogs.answer(Dialogs::Answer::Yes);
    // Yes on book 1's discard flag sets the flag and today's date in the row only. The next click
    // moves the grid to row 1, which writes book 1.
    page().DBGrid1CellClick(discard);
    dialogs.answer(Dialogs::Answer::No);
    page().DBGrid1CellClick(page().model()->index(1, column(QStringLiteral("kintaiF"))));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("禁帯設定を解除しますか。"));
    EXPECT_EQ(stored(QStringLiteral("SELECT haikiF FROM Book WHERE BOOK_ID=1")).toInt(), 1);
    EXPECT_EQ(Sql::toDate(stored(QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=1"))), QDate(2024, 6, 10));
    // Row 2 kept its flag after No.
    page().postPending();
    EXPECT_EQ(stored(QStringLiteral("SELECT kintaiF FROM Book WHERE BOOK_ID=2")).toInt(), 1);

    // Lifting a discard empties its date.
    dialogs.answer(Dialogs::Answer::Yes);
    // Row 2 is book 3, which is already discarded, so the question is about lifting the discard.
    page().DBGrid1CellClick(page().model()->index(2, column(QStringLiteral("haikiF"))));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("廃棄設定を解除しますか。解除する場合は廃棄日も削除されます。"));
    // Going back to read-only writes the pending row, with the flag cleared and haiki_date set to
    // NULL.
    page().editChoice(0)->click();
    EXPECT_EQ(stored(QStringLiteral("SELECT haikiF FROM Book WHERE BOOK_ID=3")).toInt(), 0);
    EXPECT_TRUE(stored(QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=3")).isNull());
    EXPECT_EQ(page().grid()->palette().color(QPalette::Base), QColor(0xE7, 0xE7, 0xE7));
    // Any mismatch the dialog recorder noted is joined into the failure message.
    EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
}

// The flag cells could be typed into in the editable mode, with no question
// and no discard date.
TEST_F(BookListTest, FlagCellsChangeOnlyThroughTheirQuestions)
{
    page().editChoice(1)->click();
    DataSetModel* m = page().model();
    // Both flags refuse edits through the item flags, through setData and through a key typed into
    // the grid.
    for (const char* flag : {"kintaiF", "haikiF"}) {
        const QModelIndex cell = m->index(0, column(QString::fromLatin1(flag)));
        EXPECT_FALSE(m->flags(cell) & Qt::ItemIsEditable) << flag;
        EXPECT_FALSE(m->setData(cell, 1)) << flag;
        page().grid()->setCurrentIndex(cell);
        QTest::keyClick(page().grid(), Qt::Key_1);
    }
    // haiki_date itself stays editable in this mode.
    EXPECT_TRUE(m->flags(m->index(0, column(QStringLiteral("haiki_date")))) & Qt::ItemIsEditable);
    page().postPending();
    // Concatenating the two flags gives "00", which shows that neither flag of book 1 changed.
    EXPECT_EQ(stored(QStringLiteral("SELECT kintaiF || haikiF FROM Book WHERE BOOK_ID=1")).toString(), QStringLiteral("00"));
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(BookListTest, CellEditsAreWrittenWhenTheRowIsLeft)
{
    page().editChoice(1)->click();
    const int title = column(QStringLiteral("syomei2"));
    // setData is accepted, but the database still holds the old title until the row is left.
    ASSERT_TRUE(page().model()->setData(page().model()->index(3, title), QStringLiteral("いけのさかな")));
    EXPECT_EQ(stored(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=4")).toString(), QStringLiteral("いけ"));
    // Row 3 is made current so that moving to row 0 leaves it, which writes book 4.
    page().grid()->setCurrentIndex(page().model()->index(3, title));
    page().grid()->setCurrentIndex(page().model()->index(0, title));
    EXPECT_EQ(stored(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=4")).toString(), QStringLiteral("いけのさかな"));
}

// Esc or ✕ with a row of the list that could not be written closed the
// window and dropped the row's change without a word; changing the page and
// back, or 解除, told the refusal and then dropped it. The change stays and
// the window on its row, as on the registration page; corrected, it is
// written and the window closes.
TEST_F(BookListTest, AChangeThatCannotBeWrittenKeepsTheWindowOnItsRow)
{
    // These are the five ways of leaving the row that are tried in turn. Esc, CrossButton and
    // CloseButton close the window; PageAndBack and Clear keep it open.
    enum class Way { Esc, CrossButton, CloseButton, PageAndBack, Clear };
    // CrossButton goes through QWidget::close, and CloseButton clicks the push button found by its
    // text. Any other way presses Escape on the grid.
    const auto close = [this](Way how) {
        switch (how) {
        case Way::CrossButton: window->close(); break;
        case Way::CloseButton:
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("閉じる(&C)")) b->click();
            break;
        default: QTest::keyClick(page().grid(), Qt::Key_Escape); break;
        }
    };
    for (const Way way : {Way::Esc, Way::CrossButton, Way::CloseButton, Way::PageAndBack, Way::Clear}) {
        SCOPED_TRACE(int(way));
        // Each round restores a NULL date, because the round before wrote 2024-04-01.
        Sql::exec(db(), QStringLiteral("UPDATE Book SET tourokubi=NULL WHERE BOOK_ID=3"));
        // A fresh window is shown active for each way, so that key presses and the close request
        // reach it.
        window = std::make_unique<TFBOOK>(dm());
        showActive(window.get());
        window->pages()->setCurrentIndex(1);
        page().editChoice(1)->click();
        // Row 2 is book 3.
        const QModelIndex cell = page().model()->index(2, column(QStringLiteral("tourokubi")));
        page().grid()->setCurrentIndex(cell);
        page().grid()->setFocus();
        // The grid accepts a date that cannot exist; writing the row is what refuses it.
        ASSERT_TRUE(page().model()->setData(cell, QStringLiteral("2024/13/45")));
        dialogs.clearShown();
        switch (way) {
        case Way::PageAndBack:
            window->pages()->setCurrentIndex(0);
            window->pages()->setCurrentIndex(1);
            break;
        case Way::Clear: page().ClearClick(); break;
        default: close(way); break;
        }
        // Whichever way is tried, the window stays open on page 1 and on book 3's row, and it
        // keeps the typed value. Every dialog names the date field, and the database still holds
        // NULL.
        EXPECT_TRUE(window->isVisible());
        ASSERT_GE(dialogs.count(), 1);
        for (const QString& text : dialogs.texts())
            EXPECT_TRUE(text.contains(QStringLiteral("「登録日」"))) << text.toStdString();
        EXPECT_EQ(window->pages()->currentIndex(), 1);
        EXPECT_EQ(page().list().value(QStringLiteral("BOOK_ID")).toInt(), 3);
        EXPECT_EQ(page().list().value(QStringLiteral("tourokubi")).toString(), QStringLiteral("2024/13/45"));
        EXPECT_EQ(page().grid()->currentIndex().row(), 2);
        EXPECT_TRUE(stored(QStringLiteral("SELECT tourokubi FROM Book WHERE BOOK_ID=3")).isNull());

        // Once corrected, the same way closes the window silently and writes the date in stored
        // form, 2024-04-01. PageAndBack and Clear do not close, so those rounds close with Esc.
        ASSERT_TRUE(page().model()->setData(cell, QStringLiteral("2024/04/01")));
        dialogs.clearShown();
        close(way == Way::PageAndBack || way == Way::Clear ? Way::Esc : way);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(stored(QStringLiteral("SELECT tourokubi FROM Book WHERE BOOK_ID=3")).toString(), QStringLiteral("2024-04-01"));
        window.reset();
    }
}

TEST_F(BookListTest, ToRegistrationMakesTheListedBookCurrentOnPageZero)
{
    // Row 2 is book 3. The button makes it the data module's current BOOK row and shows page 0.
    page().grid()->setCurrentIndex(page().model()->index(2, 0));
    page().ToRegistrationClick();
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_EQ(dm().BOOK->value(QStringLiteral("BOOK_ID")).toInt(), 3);
}

TEST_F(BookListTest, CsvWritesTheListedRowsWithTheDisplayLabels)
{
    const QString file = QDir(folder.root()).filePath(QStringLiteral("Book.CSV"));
    // State 2 lists only book 3, so the file should hold one header line and one data row.
    page().stateChoice(2)->click();
    // The queued name answers the save chooser. An empty name stands for a cancelled chooser.
    dialogs.fileName(file);
    page().CsvClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("完了しました。"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is CP932 text with CRLF line ends. Skipping empty parts drops whatever follows the
    // last CRLF.
    const QStringList lines = Text::decodeCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // The header uses the grid titles, quoted, and also has a column labelled isbn2.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"図書番号\",\"登録日\","))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"isbn2\"")));
    // The data row starts with book 3's number, unquoted.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("3,")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("ひみつの副題")));
    // The list is open again for the user.
    EXPECT_EQ(listed(), QStringList{"3"});

    // A cancelled chooser writes nothing.
    dialogs.clearShown();
    dialogs.fileName(QString());
    page().CsvClick();
    EXPECT_EQ(dialogs.count(), 0);
}

// Ctrl+End stopped at row 256 of 311, the rows read so far; a second
// press reached the end.
TEST_F(BookListTest, CtrlEndGoesToTheLastBookAtOnce)
{
    // Books 5 to 311 are added in one transaction, making 311 books in all.
    Sql::Transaction tx(db());
    for (int id = 5; id <= 311; ++id)
        Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (?, ?)"), {id, QStringLiteral("本%1").arg(id)});
    tx.commit();
    // Clearing reruns the list, so it sees the new rows.
    page().ClearClick();
    QTableView* grid = page().grid();
    window->show();
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // The precondition shows that the rows are fetched lazily. Without it, the test could pass
    // without reaching the case it is about.
    ASSERT_LT(grid->model()->rowCount(), 311) << "the list reads its rows as they are shown";
    // A single Ctrl+End must fetch every row and land on row 310, which is book 311.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(grid->model()->rowCount(), 311);
    EXPECT_EQ(grid->currentIndex().row(), 310);
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("311"));
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(column(QStringLiteral("syomei2"))).data().toString(),
              QStringLiteral("本311"));
    // Home goes back to the first.
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(grid->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("1"));
}

// The search boxes were about 30 px wide beside the crowded row of choices.
TEST_F(BookListTest, TheSearchBoxesHoldAWholeIsbn)
{
    window->resize(1024, 700);
    window->show();
    QApplication::processEvents();
    for (QLineEdit* box : {page().titleSearch(), page().isbnSearch()}) {
        // The width is measured in each box's own font, with a hyphenated 13-digit ISBN as the
        // yardstick.
        const int isbn = box->fontMetrics().horizontalAdvance(QStringLiteral("978-4-10-101001-4"));
        EXPECT_GE(box->width(), isbn) << box->width();
    }
}

} // namespace

// In 編集可能 one keystroke on a number started its edit; the book was then
// stored under another number, away from its loans and reservations.
TEST_F(BookListTest, EditableGridNeverRenumbersABook)
{
    // Book 1 gets a loan and a reservation, so a renumbered book would be cut off from them.
    Sql::runScript(db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '240001', '1');"
                                        "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (1, 1, '240002');"));
    showActive(window.get());
    page().editChoice(1)->click();
    DataSetModel* m = page().model();
    const QModelIndex number = m->index(0, column(QStringLiteral("BOOK_ID")));
    // The number cell refuses edits both through its item flags and through setData, while the
    // title cell in the same row stays editable.
    EXPECT_FALSE(m->flags(number) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(number, 9));
    EXPECT_TRUE(m->flags(m->index(0, column(QStringLiteral("syomei2")))) & Qt::ItemIsEditable);

    QTableView* grid = page().grid();
    grid->setFocus();
    grid->setCurrentIndex(number);
    // A digit typed on the number cell, then Return to wherever focus is. If an editor had opened,
    // Return would commit it.
    QTest::keyClick(grid, Qt::Key_9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    grid->setCurrentIndex(m->index(1, 0));
    page().postPending();
    // group_concat over the ordered subquery lists every book number. Still 1 to 4 means nothing
    // was renumbered.
    EXPECT_EQ(stored(QStringLiteral("SELECT group_concat(BOOK_ID) FROM (SELECT BOOK_ID FROM Book ORDER BY BOOK_ID)")).toString(),
              QStringLiteral("1,2,3,4"));
    // Book 1, found by its title, still joins exactly one loan and one reservation.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM Book b JOIN kashibo k ON k.BOOK_ID=b.BOOK_ID "
                                    "JOIN yoyaku y ON y.Book_ID=b.BOOK_ID WHERE b.syomei2='あおいそら'")).toInt(), 1);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
}

// An ISBN typed into the grid was stored as typed ("4-10-101001-3"), and
// 番号検索 of its scan then said it was not registered.
TEST_F(BookListTest, IsbnTypedIntoTheGridIsStoredAsTheRegistrationPageStoresIt)
{
    // Each case holds the typed text, the stored ISBN length in force, and the value that should
    // be written.
    struct Case {
        const char* typed;
        int length;
        const char* stored;
    };
    // Example: 4-08-720385-9 becomes 9784087203851, or 978408720385 at length 12. A lowercase x is
    // accepted, and text that is not an ISBN is stored as typed.
    const Case cases[] = {
        {"4-08-720385-9", 13, "9784087203851"},   {"978-4-08-720385-1", 13, "9784087203851"},
        {"4087203859", 12, "978408720385"},       {"9784087203851", 12, "978408720385"},
        {"408720385x", 13, "9784087203851"},      {"unknown", 13, "unknown"},
    };
    showActive(window.get());
    page().editChoice(1)->click();
    DataSetModel* m = page().model();
    QTableView* grid = page().grid();
    const int isbn = column(QStringLiteral("ISBN"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        dm().IsbnLength = c.length;
        grid->setFocus();
        // Opens an editor on book 4's ISBN cell (row 3) and takes it from the focus widget.
        grid->setCurrentIndex(m->index(3, isbn));
        grid->edit(m->index(3, isbn));
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // Clears the text left by the previous case.
        editor->clear();
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        // Leaving the row writes book 4.
        grid->setCurrentIndex(m->index(0, 0));
        EXPECT_EQ(stored(QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID=4")).toString(), QString::fromUtf8(c.stored));
    }
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();

    // The scan of the book's barcode finds it on the registration page.
    dm().IsbnLength = 13;
    grid->setCurrentIndex(m->index(3, isbn));
    grid->edit(m->index(3, isbn));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("4-08-720385-9"));
    QTest::keyClick(editor, Qt::Key_Return);
    grid->setCurrentIndex(m->index(0, 0));
    window->pages()->setCurrentIndex(0);
    // The scanned 13-digit form is looked up on the registration page and must make book 4 current
    // without a dialog.
    window->searchBox()->setText(QStringLiteral("9784087203851"));
    QTest::keyClick(window->searchBox(), Qt::Key_Return);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dm().BOOK->value(QStringLiteral("BOOK_ID")).toInt(), 4);
}
