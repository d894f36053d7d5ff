/*
 * Checks the book registration window TFBOOK on top of booktest::BookWindowTest, which supplies
 * the window, data module, database, scripted dialogs, HTTP server and box lookup used here. SetUp
 * replaces the Book table with books 1, 2 and 123, gives 2 and 123 a loan and 2 a reservation,
 * then shows the window, which opens on the highest number. buttonStates packs the six command
 * buttons, navigator, panel, number box and three coloured bars into one string, so a test can
 * compare the whole window state in one assertion. The tests walk browse, edit, new and copy
 * modes, and check writing and refusal, the number and ISBN searches, source lookups, discard
 * dates and every closing path.
 */
#include "catalogue/U_FBOOK.h"

#include "app/FeatureWindows.h"
#include "catalogue/BookKeys.h"
#include "catalogue/BookPanel.h"
#include "catalogue/StockCheckPage.h"
#include "catalogue/U_BookMarcLoad.h"
#include "BookWindowFixture.h"
#include "data/LookupFixture.h"
#include "data/Regist.h"
#include "platform/Clock.h"
#include "platform/Shell.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// Buttons are found by caption, and this order is the digit order of buttonStates.
const QString kEdit = QStringLiteral("修　正 F1");
const QString kNew = QStringLiteral("新規登録 F2");
const QString kCopy = QStringLiteral("複写登録");
const QString kWrite = QStringLiteral("書　込 F4");
const QString kCancel = QStringLiteral("取　消");
const QString kDelete = QStringLiteral("レコード削除");

class FBOOKTest : public booktest::BookWindowTest {
protected:
    void SetUp() override
    {
        BookWindowTest::SetUp();
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book;"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN, kashidashiF) VALUES (1, '一', 1, 1, 1, '', NULL);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN, kashidashiF, yoyakuF, kintaiF) VALUES (2, '二', 2, 1, 1, '9784101010014', 1, 1, 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, tourokubi, ISBN) VALUES (123, '百二十三', 3, 2, 4, '2020-01-01', '9784101010014');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (2, '240001', '1');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (123, '240001', '1');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (2, 1, '240002');"));
        dialogs.clearShown();
        showWindow();
    }

    bool enabled(const QString& caption) { return window->button(caption)->isEnabled(); }
    QString buttonStates()
    {
        QString s;
        // One digit per button in the order above: "111000" means edit, new and copy are on and
        // write, cancel and delete are off.
        for (const QString& c : {kEdit, kNew, kCopy, kWrite, kCancel, kDelete}) s += enabled(c) ? u'1' : u'0';
        s += window->navigator()->isEnabled() ? QStringLiteral(" nav") : QStringLiteral(" -");
        s += window->panel()->isEnabled() ? QStringLiteral(" panel") : QStringLiteral(" -");
        // "number" when the BOOK_ID box is not force-disabled, "-" when it is.
        s += box("BOOK_ID")->testAttribute(Qt::WA_ForceDisabled) ? QStringLiteral(" -") : QStringLiteral(" number");
        // One letter per bar, R when painted red: new mode gives ".R.", copy "..R", edit "R..".
        for (int i = 0; i < 3; ++i) s += window->bar(i)->palette().color(QPalette::Window) == Qt::red ? u'R' : u'.';
        return s;
    }
    // Typing replaces the box's text as the user's edit.
    static void type(QLineEdit* box, const QString& text)
    {
        // setText alone does not emit textEdited; emitting it makes the window react as to a
        // user's typing.
        box->setText(text);
        emit box->textEdited(text);
    }
    // Reads the number from the dataset's current record, not from the box, so it shows where the
    // dataset really stands.
    qint64 current() { return dm().BOOK->value(QStringLiteral("BOOK_ID")).toLongLong(); }
    QStringList ids() { return column(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID")); }
    QStringList column(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << q.value(0).toString();
        return out;
    }
};

} // namespace

TEST_F(FBOOKTest, OpensFromTheMenuAndShowsTheLastBook)
{
    // The menu caption finds a factory that must build a TFBOOK with the registration title.
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("図書登録・変更"));
    ASSERT_TRUE(make);
    std::unique_ptr<QDialog> w(make(dm(), nullptr));
    EXPECT_TRUE(qobject_cast<TFBOOK*>(w.get()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("図書登録"));
    w.reset();

    // Six pages, the last for batch lookup.
    EXPECT_EQ(window->pages()->count(), 6);
    EXPECT_EQ(window->pages()->tabText(5), QStringLiteral("図書登録(一括引当)"));
    // Opening lands on 123, the highest number, with its stored ISO date shown with slashes.
    EXPECT_EQ(current(), 123);
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("百二十三"));
    EXPECT_EQ(box("tourokubi")->text(), QStringLiteral("2020/01/01"));
    EXPECT_EQ(window->totalLabel()->text(), QStringLiteral("3"));
    // Browse state: edit, new and copy on, navigator on, panel off, number box on, no bar red.
    EXPECT_EQ(buttonStates(), QStringLiteral("111000 nav - number..."));
    EXPECT_EQ(window->sourceIndex(), 2);
    EXPECT_EQ(dm().SilentLookup, 0);
    // Empty flags are repaired at every opening.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM Book WHERE kashidashiF IS NULL OR haikiF IS NULL")),
              QStringList{QStringLiteral("0")});
    // The marker over the current tab shows; the others stay hidden.
    EXPECT_TRUE(window->markers()[0]->isVisibleTo(window.get()));
    EXPECT_FALSE(window->markers()[1]->isVisibleTo(window.get()));
}

// Another workstation holds a write transaction while the window opens:
// with nothing to repair it opens as always; empty flags that cannot be
// repaired then leave it usable and are said afterwards, and repaired at
// the next opening once the file is free.
TEST_F(FBOOKTest, EmptyFlagsAreRepairedOnlyWhenTheFileIsFree)
{
    // The window is destroyed so the next opening is the one under test.
    window.reset();   // its opening repaired the flags of the fixture
    Sql::exec(db(), QStringLiteral("UPDATE Book SET kashidashiF = NULL, haikiF = NULL WHERE BOOK_ID IN (1, 123)"));
    Sql::exec(db(), QStringLiteral("CREATE TABLE Other (n INTEGER)"));
    // With a short busy timeout, repairing against the held lock fails quickly instead of waiting.
    Sql::exec(db(), QStringLiteral("PRAGMA busy_timeout = 100"));   // the lock is met at once
    auto emptyFlags = [&] { return column(QStringLiteral("SELECT COUNT(*) FROM Book WHERE kashidashiF IS NULL OR haikiF IS NULL")); };
    ASSERT_EQ(emptyFlags(), QStringList{QStringLiteral("2")});
    const QString otherName = QStringLiteral("other-workstation-writing");
    // A second connection to the same file takes the write lock with BEGIN IMMEDIATE and holds it
    // until release.
    auto holdWrite = [&] {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), otherName);
        other.setDatabaseName(db().databaseName());
        ASSERT_TRUE(other.open());
        Sql::exec(other, QStringLiteral("BEGIN IMMEDIATE"));
        Sql::exec(other, QStringLiteral("INSERT INTO Other VALUES (1)"));
    };
    auto release = [&] {
        {
            // The handle lives in an inner scope so it is gone before removeDatabase, which Qt
            // expects when a connection is removed.
            QSqlDatabase other = QSqlDatabase::database(otherName, false);
            Sql::exec(other, QStringLiteral("COMMIT"));
            other.close();
        }
        QSqlDatabase::removeDatabase(otherName);
    };
    auto reopen = [&] {
        dialogs.clearShown();
        showWindow();
    };

    holdWrite();
    reopen();
    // One warning that the flags could not be fixed because the file is in use; the flags stay
    // empty and the rest of the opening still completes.
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("図書の空欄になっているフラグを直せませんでした。")));
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("使用中"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(emptyFlags(), QStringList{QStringLiteral("2")});
    // The window opened whole: its book, its total, its list.
    EXPECT_EQ(current(), 123);
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("百二十三"));
    EXPECT_EQ(window->totalLabel()->text(), QStringLiteral("3"));
    EXPECT_EQ(buttonStates(), QStringLiteral("111000 nav - number..."));
    release();

    // Once the lock is released, reopening repairs the flags silently.
    reopen();
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(emptyFlags(), QStringList{QStringLiteral("0")});

    // Nothing to repair: the window opens beside the other workstation's write without a word.
    holdWrite();
    window.reset();
    reopen();
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(current(), 123);
    release();
}

TEST_F(FBOOKTest, NewRecordTakesTheNextNumberAndKeepsTheLastCodes)
{
    // New mode: write and delete on, navigator off, panel on, number box on, middle bar red. The
    // number is 124, the highest plus one, and the dataset is in Edit state.
    window->B2Click();
    EXPECT_EQ(buttonStates(), QStringLiteral("000101 - panel number.R."));
    EXPECT_TRUE(window->newRecordMark());
    EXPECT_EQ(current(), 124);
    EXPECT_EQ(dm().BOOK->state(), TDataSet::State::Edit);
    // The new row is already in the table, with the clock's date, the location and source codes 3,
    // 2, 4 of book 123, and both flags 0.
    const QStringList row = column(QStringLiteral(
        "SELECT tourokubi || '|' || HKN_ID || '|' || ZAIGEN_ID || '|' || UKEIRE_ID || '|' || kashidashiF || haikiF"
        " FROM Book WHERE BOOK_ID=124"));
    EXPECT_EQ(row, QStringList{QStringLiteral("2024-06-10|3|2|4|00")});

    type(box("syomei2"), QStringLiteral("新しい本"));
    type(box("tourokubi"), QStringLiteral("2020/02/03"));
    // Writing returns to browse, keeps the written date as the default for later books, and raises
    // the total to 4.
    window->B4Click();
    EXPECT_EQ(buttonStates(), QStringLiteral("111000 nav - number..."));
    EXPECT_FALSE(window->newRecordMark());
    EXPECT_EQ(column(QStringLiteral("SELECT syomei2 || tourokubi FROM Book WHERE BOOK_ID=124")),
              QStringList{QStringLiteral("新しい本2020-02-03")});
    EXPECT_EQ(window->defaultDate(), QDate(2020, 2, 3));
    EXPECT_EQ(window->totalLabel()->text(), QStringLiteral("4"));

    // The next new book gets the date just written; it goes when the window
    // closes unwritten, the written one stays.
    window->B2Click();
    EXPECT_EQ(column(QStringLiteral("SELECT tourokubi FROM Book WHERE BOOK_ID=125")),
              QStringList{QStringLiteral("2020-02-03")});
    window->FormClose();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123", "124"}));
}

TEST_F(FBOOKTest, EmptyCatalogueStartsAtOneAndHasNothingToEdit)
{
    // The window is closed before Book is emptied, so the reopening sees an empty catalogue.
    window.reset();
    Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    showWindow();
    // With no book, edit shows a message and the window stays in browse.
    window->B1Click();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("図書データがありません!!")});
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Browse);
    window->B2Click();
    // New on an empty catalogue starts at 1.
    EXPECT_EQ(current(), 1);
}

TEST_F(FBOOKTest, ClosingAnUnwrittenNewRecordNeverDeletesTheBookWhoseNumberWasTyped)
{
    window->B2Click();
    // The second new click leaves 124 in the table and opens 125.
    window->B2Click();   // the first new row stays, the second is the open one
    EXPECT_EQ(current(), 125);
    type(box("BOOK_ID"), QStringLiteral("2"));
    // Typing an existing number is refused at exit with the duplicate message.
    EXPECT_FALSE(window->DBE1Exit());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("登録番号の重複が無いかどうかを確認してください。")});
    window->FormClose();
    // Closing deletes only the open new row 125; book 2, whose number was typed, keeps its title.
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123", "124"}));
    EXPECT_EQ(column(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=2")), QStringList{QStringLiteral("二")});
}

TEST_F(FBOOKTest, ANewRecordRenumberedByTheUserIsDeletedUnderItsNewNumber)
{
    window->B2Click();
    type(box("BOOK_ID"), QStringLiteral("500"));
    // An accepted renumbering moves newRecordKey to 500, so closing deletes the row under 500 and
    // leaves the three original books.
    EXPECT_TRUE(window->DBE1Exit());
    EXPECT_EQ(window->newRecordKey(), 500);
    window->FormClose();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123"}));
}

TEST_F(FBOOKTest, NumberBoxChecks)
{
    window->B2Click();
    // A ten-digit number is refused on Return and the box goes back to 124.
    type(box("BOOK_ID"), QStringLiteral("1234567890"));
    QTest::keyClick(box("BOOK_ID"), Qt::Key_Return);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("登録番号として使用できません。")});
    EXPECT_EQ(box("BOOK_ID")->text(), QStringLiteral("124"));   // the change is cancelled
    dialogs.clearShown();
    type(box("BOOK_ID"), QString());
    // An empty number is refused at exit.
    EXPECT_FALSE(window->DBE1Exit());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("登録番号がありません。")});
}

TEST_F(FBOOKTest, CopyStaysWithItsNewNumberAndNoLoanOrReservationFlag)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
    // Copying from book 2 needs a Yes, then shows a notice.
    dialogs.answer(Dialogs::Answer::Yes);
    window->B3Click();
    EXPECT_EQ(dialogs.last().text,
              QStringLiteral("画面のデータを複写して新規登録します。\n変更をした後で編集書込ボタンを押してください。"));
    // Copy mode matches new mode except the third bar is red, and the new-record mark stays off.
    EXPECT_EQ(buttonStates(), QStringLiteral("000101 - panel number..R"));
    EXPECT_FALSE(window->newRecordMark());
    EXPECT_EQ(current(), 124);
    window->FormClose();
    // The copy keeps title, location, ISBN and kintaiF but has no loan or reservation flag, and it
    // stays after closing unwritten.
    EXPECT_EQ(column(QStringLiteral("SELECT syomei2 || '|' || HKN_ID || '|' || ISBN || '|' || kintaiF || '|' ||"
                                    " ifnull(kashidashiF, 'null') || ifnull(yoyakuF, 'null') FROM Book WHERE BOOK_ID=124")),
              QStringList{QStringLiteral("二|2|9784101010014|1|nullnull")});

    // Anything but Yes copies nothing.
    showWindow();
    // Any answer but Yes leaves the total at 4.
    dialogs.answer(Dialogs::Answer::No);
    window->B3Click();
    EXPECT_EQ(window->totalLabel()->text(), QStringLiteral("4"));
}

TEST_F(FBOOKTest, EditSavesWhenMovingAndCancelDropsTheChange)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B1Click();
    // Edit mode: write, cancel and delete on, navigator and panel on, number box off, first bar
    // red.
    EXPECT_EQ(buttonStates(), QStringLiteral("000111 nav panel -R.."));
    type(box("syomei1"), QStringLiteral("シリーズ"));
    // Moving to the next book writes the pending change to book 1.
    window->NavigatorClick(TFBOOK::Nav::Next);
    EXPECT_EQ(current(), 2);
    EXPECT_EQ(column(QStringLiteral("SELECT syomei1 FROM Book WHERE BOOK_ID=1")), QStringList{QStringLiteral("シリーズ")});
    type(box("syomei1"), QStringLiteral("取り消す"));
    // Cancel drops book 2's unwritten title and returns to browse.
    window->B6Click();
    EXPECT_EQ(buttonStates(), QStringLiteral("111000 nav - number..."));
    EXPECT_EQ(box("syomei1")->text(), QString());
    EXPECT_TRUE(column(QStringLiteral("SELECT ifnull(syomei1,'') FROM Book WHERE BOOK_ID=2")).at(0).isEmpty());
}

TEST_F(FBOOKTest, WritingRefusesValuesTheirColumnsCannotHoldAndKeepsThemInTheBoxes)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 123);
    window->B1Click();
    // Keeps the stored values so each refused write can be shown to change nothing.
    const QString before = column(QStringLiteral("SELECT tourokubi || '|' || HKN_ID || '|' || ifnull(kakaku,'') FROM Book "
                                                 "WHERE BOOK_ID=123")).at(0);
    // An impossible date, letters in a numeric code, and a price with a thousands comma.
    type(box("tourokubi"), QStringLiteral("2020/13/45"));
    type(box("HKN_ID"), QStringLiteral("abc"));
    type(box("kakaku"), QStringLiteral("1,650"));
    // Each refusal names the field as the window shows it; nothing is written,
    // the typed text stays and the edit goes on.
    const struct {
        const char* box;
        const char* caption;
        const char* correction;
    } refusals[] = {{"tourokubi", "受入日", "2020-04-01"}, {"HKN_ID", "保管場所", "3"}};
    // Each write is refused on the first bad field still left, naming its caption in brackets; the
    // window stays in edit, the table is unchanged, and the typed text stays. The field is then
    // corrected so the next write reaches the next bad field.
    for (const auto& r : refusals) {
        dialogs.clearShown();
        window->B4Click();
        ASSERT_EQ(dialogs.count(), 1) << r.box;
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「%1」").arg(QString::fromUtf8(r.caption))))
            << dialogs.last().text.toStdString();
        EXPECT_EQ(buttonStates(), QStringLiteral("000111 nav panel -R.."));
        EXPECT_EQ(column(QStringLiteral("SELECT tourokubi || '|' || HKN_ID || '|' || ifnull(kakaku,'') FROM Book "
                                        "WHERE BOOK_ID=123")).at(0), before);
        type(box(r.box), QString::fromLatin1(r.correction));
    }
    EXPECT_EQ(box("HKN_ID")->text(), QStringLiteral("3"));
    dialogs.clearShown();
    // With both fixed, the price's comma form is accepted.
    window->B4Click();
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    // The stored forms: a date as text SQLite reads, the price as its number.
    EXPECT_EQ(column(QStringLiteral("SELECT tourokubi || '|' || HKN_ID || '|' || typeof(kakaku) || '|' || kakaku FROM Book "
                                    "WHERE BOOK_ID=123")),
              QStringList{QStringLiteral("2020-04-01|3|real|1650.0")});
    EXPECT_EQ(box("tourokubi")->text(), QStringLiteral("2020/04/01"));
}

TEST_F(FBOOKTest, LeavingTheNumberBoxNamesAWrongValueOfAnotherBox)
{
    window->B2Click();
    // An impossible discard date in another box is refused when the number box is left, and
    // nothing reaches the table.
    type(box("haiki_date"), QStringLiteral("2024/02/30"));
    EXPECT_FALSE(window->DBE1Exit());
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「廃棄年月日」"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(box("haiki_date")->text(), QStringLiteral("2024/02/30"));
    EXPECT_TRUE(column(QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=124")).at(0).isEmpty());
}

TEST_F(FBOOKTest, DeleteRemovesTheBookWithItsLoansAndReservations)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
    window->B1Click();
    // Answering No deletes nothing and keeps the panel enabled.
    dialogs.answer(Dialogs::Answer::No);
    window->B5Click();
    EXPECT_EQ(ids().size(), 3);
    EXPECT_TRUE(window->panel()->isEnabled());   // a "No" leaves the panel as it was

    dialogs.answer(Dialogs::Answer::Yes);
    // Yes deletes after a warning, together with book 2's loan and reservation, and the window
    // moves on to 123 in browse.
    window->B5Click();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("削除します。"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(ids(), (QStringList{"1", "123"}));
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID FROM kashibo")), QStringList{QStringLiteral("123")});
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(current(), 123);
    EXPECT_EQ(buttonStates(), QStringLiteral("111000 nav - number..."));
}

TEST_F(FBOOKTest, NumberSearchByEachNumberFormAndByIsbn)
{
    // Book 5 holds a 12-character ISBN for the shortened-key case.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (5, '978410101001')"));
    const struct {
        const char* typed;
        int isbnLength;
        qint64 found;   // 0: not found
        const char* message;
        bool emptied;
    } cases[] = {
        {"0000123", 13, 123, nullptr, true},
        {"1230000000001", 13, 1, nullptr, true},       // a label barcode: its last 7 digits
        {"9784101010014", 13, 2, nullptr, true},       // the first book with the ISBN
        {"978-4-10-101001-4", 12, 5, nullptr, true},   // cut to 12 characters
        {"9784000000000", 13, 0, "この図書のISBNコードは、まだ登録されていません。", false},
        {"77", 13, 0, "該当する本はありません。", true},
    };
    for (const auto& c : cases) {
        dialogs.clearShown();
        dm().IsbnLength = c.isbnLength;
        // Starting each case on book 1 makes the unfound cases show that the position did not
        // move.
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
        const qint64 before = current();
        window->searchBox()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(window->searchBox(), Qt::Key_Return);
        EXPECT_EQ(current(), c.found ? c.found : before) << c.typed;
        if (c.message) EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.typed;
        else EXPECT_EQ(dialogs.count(), 0) << c.typed;
        EXPECT_EQ(window->searchBox()->text().isEmpty(), c.emptied) << c.typed;
    }
}

TEST_F(FBOOKTest, IsbnKeys)
{
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"4-08-720009-X", "9784087200096"}, {"978-4-10-101001-4", "9784101010014"}, {"12345", "12345"},
        {"", ""},                             {"4x08x720009x", "9784087200096"},      {"41010100X1", "410101001"},
        {"4101010013", "9784101010014"},
    };
    for (const auto& c : cases) EXPECT_EQ(BookKeys::isbnLookupKey(QString::fromUtf8(c.text)), QString::fromUtf8(c.key)) << c.text;
}

TEST_F(FBOOKTest, IsbnEnterAsksTheChosenSourcesInOrder)
{
    // The first search path returns a hit, the second 404, and the shop path 500.
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    server.serve(QStringLiteral("/api/oaipmh"), 404, "text/plain", "");
    const QString shop = QStringLiteral("/services/api/BooksBook/Search/20170404");
    server.serve(shop, 500, "text/plain", "");
    const struct {
        int source;
        const char* typed;
        QStringList paths;
    } cases[] = {
        {3, "4-10-101001-X", {shop, QStringLiteral("/api/opensearch"), QStringLiteral("/api/oaipmh")}},
        {2, "9784101010014", {QStringLiteral("/api/opensearch"), QStringLiteral("/api/oaipmh"), shop}},
        {0, "12345", {}},
        {1, "9784101010014", {shop}},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        dialogs.clearShown();
        window->B2Click();
        window->source(c.source)->click();
        type(box("ISBN"), QString::fromUtf8(c.typed));
        QTest::keyClick(box("ISBN"), Qt::Key_Return);
        QStringList paths;
        for (const auto& r : server.requests()) paths << r.path;
        EXPECT_EQ(paths, c.paths) << c.source;
        // When the shop fails but the hit is served, a notice names the failed shop, and title and
        // call number come from the hit.
        if (!c.paths.isEmpty() && c.source >= 2) {
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("A.楽天からの引当が出来ませんでした。")});
            EXPECT_EQ(box("syomei2")->text(), QStringLiteral("こころ "));
            EXPECT_EQ(box("seikyu")->text(), QStringLiteral("913-ナ-"));
        }
        // Writing each new book lets the next case start its own.
        window->B4Click();
    }
}

TEST_F(FBOOKTest, PagesAreLockedWhileANewRecordIsOpen)
{
    window->pages()->setCurrentIndex(1);
    // The marker follows the current tab.
    EXPECT_TRUE(window->markers()[1]->isVisibleTo(window.get()));
    window->pages()->setCurrentIndex(0);
    window->B2Click();
    // While a new book is open, changing page is refused with a message and the page stays at 0.
    window->pages()->setCurrentIndex(3);
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("新規登録の作業中ですので、他の画面には移動できません。")});
}

TEST_F(FBOOKTest, BookshopPageOpensOnlyWebAddresses)
{
    QStringList opened;
    // The hook records each open request and returns true so nothing is really opened.
    Shell::ScopedHook hook([&opened](const Shell::Call& call) {
        opened << call.target;
        return true;
    });
    Sql::exec(db(), QStringLiteral("UPDATE Book SET URL='https://books.example/1' WHERE BOOK_ID=1"));
    Sql::exec(db(), QStringLiteral("UPDATE Book SET URL='file:///etc/passwd' WHERE BOOK_ID=2"));
    dm().BOOK->Refresh();
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 123);
    // Book 123 has no URL: the button is hidden, and clicking shows the no-data message.
    EXPECT_FALSE(window->rakutenButton()->isVisibleTo(window.get()));
    window->RakutenUrlClick();
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    EXPECT_TRUE(window->rakutenButton()->isVisibleTo(window.get()));
    window->RakutenUrlClick();
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
    // A file URL is not opened and shows the same message, so only the web address reaches the
    // shell.
    window->RakutenUrlClick();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://books.example/1")});
    EXPECT_EQ(dialogs.texts(), QStringList(2, QStringLiteral("表示するためのデータがありません。")));
}

// Passing a ticked discard box during any edit used to set the discard date
// to today, moving a book discarded years ago into this year's ledger.
TEST_F(FBOOKTest, DiscardDateChangesOnlyWhenTheTickChanges)
{
    struct Case { bool discarded; int clicks; const char* date; };
    // The date is kept when the tick ends where it began, even after two toggles. Unticking clears
    // it, and ticking an undiscarded book sets the clock's date.
    const Case cases[] = {
        {true, 0, "2020-03-01"},
        {true, 2, "2020-03-01"},   // ticked off and on again
        {true, 1, ""},
        {false, 0, ""},
        {false, 1, "2024-06-10"},
    };
    for (const Case& c : cases) {
        Sql::exec(db(), QStringLiteral("UPDATE Book SET haikiF=?, haiki_date=? WHERE BOOK_ID=1"),
                  {c.discarded ? 1 : 0, c.discarded ? QVariant(QStringLiteral("2020-03-01")) : QVariant()});
        dm().BOOK->Refresh();
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
        window->B1Click();
        type(box("syomei2"), QStringLiteral("一（改）"));
        for (int i = 0; i < c.clicks; ++i) window->panel()->check(QStringLiteral("haikiF"))->click();
        window->HaikiExit();
        // Calling HaikiExit twice shows the date reacts to the tick changing, not to each exit.
        window->HaikiExit();   // passing the box again changes nothing more
        window->B4Click();
        EXPECT_EQ(Sql::toDate(Sql::scalar(db(), QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=1"))),
                  QDate::fromString(QLatin1String(c.date), Qt::ISODate))
            << c.discarded << c.clicks;
        // The title edit made alongside is written in every case.
        EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=1")).toString(),
                  QStringLiteral("一（改）"));
    }
}

// An ISBN typed into the box used to be stored as typed (ISBN-10, hyphens).
TEST_F(FBOOKTest, TypedIsbnIsStoredNormalised)
{
    struct Case { const char* typed; int length; const char* stored; };
    // An ISBN-10 becomes 13 digits, a 12-digit ISBN gains its check digit, and a wrong check digit
    // is replaced. With IsbnLength 12 the stored form has 12 characters. Text that is no ISBN is
    // stored as typed.
    const Case cases[] = {
        {"4-10-101001-3", 13, "9784101010014"},
        {"978410101001", 13, "9784101010014"},
        {"9784101010015", 13, "9784101010014"},
        {"978-4-10-101001-4", 12, "978410101001"},
        {"", 13, ""},
        {"12345", 13, "12345"},   // no ISBN: kept as typed
    };
    for (const Case& c : cases) {
        dm().IsbnLength = c.length;
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
        window->B1Click();
        type(box("ISBN"), QString::fromUtf8(c.typed));
        window->B4Click();
        EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID=1")).toString(),
                  QLatin1String(c.stored)) << c.typed;
    }
}

TEST_F(FBOOKTest, ColourSwatchDiscardDateAndClosingRemembersChoices)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B1Click();
    type(box("yobi1_ID"), QStringLiteral("9"));
    const QColor nine = window->panel()->swatch()->palette().color(QPalette::Window);
    // Code 9 paints the swatch red.
    EXPECT_EQ(nine, QColor(255, 0, 0));
    // setText without textEdited does not repaint the swatch, so it keeps code 9's colour.
    box("yobi1_ID")->setText(QStringLiteral("25"));
    EXPECT_EQ(window->panel()->swatch()->palette().color(QPalette::Window), nine);

    // Ticking sets the clock's date in the box; unticking empties it.
    window->panel()->check(QStringLiteral("haikiF"))->click();
    window->HaikiExit();
    EXPECT_EQ(box("haiki_date")->text(), QStringLiteral("2024/06/10"));
    window->panel()->check(QStringLiteral("haikiF"))->click();
    window->HaikiExit();
    EXPECT_EQ(box("haiki_date")->text(), QString());
    window->B4Click();

    window->source(4)->click();
    window->colourByLocationBox()->setChecked(true);
    EXPECT_TRUE(dm().ColorByLocation);
    // FormClose stores the source as head value PM8 and the colour-by-location tick as "T" in
    // Regist record 12.
    window->FormClose();
    EXPECT_EQ(dm().headValue(QStringLiteral("PM8")).toInt(), 4);
    EXPECT_EQ(Regist(dm(), 12).S(1), QStringLiteral("T"));

    showWindow();
    EXPECT_EQ(window->sourceIndex(), 4);
    EXPECT_TRUE(window->colourByLocationBox()->isChecked());
    // Reopening restores both, and following the location disables the colour code box.
    EXPECT_TRUE(box("yobi1_ID")->testAttribute(Qt::WA_ForceDisabled));
}

TEST_F(FBOOKTest, EachMarkerStandsOverItsTab)
{
    // Real geometry needs the window shown before the markers are placed.
    window->show();
    window->placeMarkers();
    QTabBar* bar = window->pages()->tabBar();
    for (int i = 0; i < 6; ++i) {
        QLabel* marker = window->markers()[i];
        // A marker's centre must lie within its tab horizontally and its top must be above the
        // tab.
        const int centre = marker->mapTo(window.get(), marker->rect().center()).x();
        const QRect tab(bar->mapTo(window.get(), bar->tabRect(i).topLeft()), bar->tabRect(i).size());
        EXPECT_GE(centre, tab.left()) << i;
        EXPECT_LE(centre, tab.right()) << i;
        EXPECT_LT(marker->mapTo(window.get(), QPoint(0, 0)).y(), tab.top()) << i;
    }
}

TEST_F(FBOOKTest, ChangingPageClosesTheStockCheckListsAndClearsItsChoices)
{
    StockCheckPage* stock = window->stockPage();
    window->pages()->setCurrentIndex(4);
    // Opens the state list on the first sub-page and the target list on the second.
    stock->StateClick(1);
    ASSERT_TRUE(stock->stateList()->Active());
    stock->setCurrentIndex(1);
    stock->TargetStateClick(0);
    ASSERT_TRUE(stock->targetList()->Active());

    // Leaving the stock page closes the lists and resets both choices to -1 and the sub-page to 0.
    window->pages()->setCurrentIndex(3);
    EXPECT_FALSE(stock->stateList()->Active());
    EXPECT_EQ(stock->state(), -1);
    window->pages()->setCurrentIndex(4);
    EXPECT_EQ(stock->currentIndex(), 0);
    EXPECT_EQ(stock->targetState(), -1);
    EXPECT_FALSE(stock->targetList()->Active());
}

TEST_F(FBOOKTest, AuxiliaryPageLinksOpenTheirManuals)
{
    // The manual address is the Maker/Site value, then "Tosyo", then the manual's file name.
    QSettings ini(dm().BaseFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Maker/Site"), QStringLiteral("https://maker.example"));
    ini.setValue(QStringLiteral("Manuals/BookDataExchange"), QStringLiteral("io.pdf"));
    ini.setValue(QStringLiteral("Manuals/BookDataBatch"), QStringLiteral("batch.pdf"));
    ini.sync();
    QStringList opened;
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened << call.target;
        return true;
    });
    QWidget* page = window->pages()->widget(3);
    // The link buttons are found by their captions on page 3.
    for (const char* caption : {"図書データの入出力について", "書誌データの一括処理など"}) {
        QPushButton* link = nullptr;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8(caption)) link = b;
        ASSERT_NE(link, nullptr) << caption;
        link->click();
    }
    EXPECT_EQ(opened, (QStringList{"https://maker.example/Tosyo/io.pdf", "https://maker.example/Tosyo/batch.pdf"}));
}

namespace {

void minimiseAndRestore(QWidget* window)
{
    // processEvents after each state change delivers the hide and show events that a taskbar
    // minimise and restore would cause.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    QCoreApplication::processEvents();
}

} // namespace

// Restoring the window from the taskbar ran its opening again: the pending
// edit was dropped, the window went back to browsing and forgot its new
// book, which then stayed empty in the catalogue.
TEST_F(FBOOKTest, RestoringTheWindowKeepsTheWorkInProgress)
{
    // Built without FormShow, so the opening runs from the show event as the menu opens it.
    window = std::make_unique<TFBOOK>(dm());   // opened by its showing, as the menu opens it
    window->show();
    window->B2Click();
    type(box("syomei2"), QStringLiteral("書きかけ"));
    // Restoring must not rerun the opening: new mode, its mark, number 124 and the typed title
    // remain.
    minimiseAndRestore(window.get());
    EXPECT_EQ(window->mode(), TFBOOK::Mode::New);
    EXPECT_TRUE(window->newRecordMark());
    EXPECT_EQ(current(), 124);
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("書きかけ"));
    dialogs.answer(Dialogs::Answer::Yes);   // dropping what was typed
    // Agreeing to drop the typed text removes the unwritten 124.
    window->reject();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123"}));

    window = std::make_unique<TFBOOK>(dm());
    window->show();
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B1Click();
    type(box("syomei1"), QStringLiteral("直したシリーズ"));
    minimiseAndRestore(window.get());
    // The edit survives a restore too, and writes afterwards.
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Edit);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(box("syomei1")->text(), QStringLiteral("直したシリーズ"));
    window->B4Click();
    EXPECT_EQ(column(QStringLiteral("SELECT syomei1 FROM Book WHERE BOOK_ID=1")), QStringList{QStringLiteral("直したシリーズ")});
}

// Ticking 廃棄フラグ and writing with F4 or closing with Esc stored the tick
// without its date (and an untick kept the old date): the date followed the
// tick only when the focus left the box while the row was still edited.
TEST_F(FBOOKTest, DiscardDateFollowsTheTickHoweverTheRowIsWritten)
{
    enum class Way { F4, WriteButton, Esc, NextBook };
    struct Case { Way way; bool discarded; const char* date; };
    // For each way of ending the edit while focus is still in the tick box, ticking an undiscarded
    // book stores the clock's date and unticking a discarded one clears its date.
    const Case cases[] = {
        {Way::F4, false, "2024-06-10"},          {Way::F4, true, ""},
        {Way::WriteButton, false, "2024-06-10"}, {Way::WriteButton, true, ""},
        {Way::Esc, false, "2024-06-10"},         {Way::Esc, true, ""},
        {Way::NextBook, false, "2024-06-10"},    {Way::NextBook, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.way) << " discarded " << c.discarded);
        Sql::exec(db(), QStringLiteral("UPDATE Book SET haikiF=?, haiki_date=? WHERE BOOK_ID=1"),
                  {c.discarded ? 1 : 0, c.discarded ? QVariant(QStringLiteral("2020-03-01")) : QVariant()});
        window = std::make_unique<TFBOOK>(dm());
        window->show();
        window->activateWindow();
        // Keys reach the widgets only once the window is really active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
        window->B1Click();
        QCheckBox* tick = window->panel()->check(QStringLiteral("haikiF"));
        tick->setFocus();
        QTest::keyClick(tick, Qt::Key_Space);   // the focus stays in the box
        ASSERT_EQ(tick->isChecked(), !c.discarded);
        switch (c.way) {
        case Way::F4: QTest::keyClick(tick, Qt::Key_F4); break;
        case Way::WriteButton: window->button(kWrite)->click(); break;
        case Way::Esc: QTest::keyClick(tick, Qt::Key_Escape); break;
        case Way::NextBook: window->NavigatorClick(TFBOOK::Nav::Next); break;
        }
        EXPECT_EQ(column(QStringLiteral("SELECT haikiF || '|' || ifnull(haiki_date, '') FROM Book WHERE BOOK_ID=1")),
                  QStringList{QString::number(c.discarded ? 0 : 1) + u'|' + QLatin1String(c.date)});
        window.reset();
    }
    // Leaves a window in place after the loop has reset the last one.
    window = std::make_unique<TFBOOK>(dm());
}

// F2 while the book being edited could not be written showed the refusal,
// then dropped the edit and started a new book all the same.
TEST_F(FBOOKTest, NewRecordKeepsAnEditThatCannotBeWritten)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B1Click();
    type(box("syomei2"), QStringLiteral("一（改）"));
    type(box("tourokubi"), QStringLiteral("2024/13/45"));
    box("syomei2")->setFocus();
    // New while the edit holds an impossible date is refused with one message naming the
    // received-date field. The window stays in edit on book 1, keeps both typed texts, moves focus
    // to the refused box, and adds no book.
    window->B2Click();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Edit);
    EXPECT_FALSE(window->newRecordMark());
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(box("tourokubi")->text(), QStringLiteral("2024/13/45"));
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("一（改）"));
    EXPECT_EQ(window->focusWidget(), box("tourokubi"));
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123"}));

    // Corrected, F2 writes it and starts the new book.
    type(box("tourokubi"), QStringLiteral("2024/01/05"));
    // Once corrected, new writes the edit first and then opens 124.
    window->B2Click();
    EXPECT_EQ(window->mode(), TFBOOK::Mode::New);
    EXPECT_EQ(column(QStringLiteral("SELECT syomei2 || '|' || tourokubi FROM Book WHERE BOOK_ID=1")),
              QStringList{QStringLiteral("一（改）|2024-01-05")});
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123", "124"}));
}

// "MARCデータの読込み" closed the book table under an unwritten edit.
TEST_F(FBOOKTest, MarcLoadWritesThePendingEditFirst)
{
    int loads = 0;
    // Counts each MARC loader run and rejects it.
    dialogs.execByDefault([&](QDialog* d) {
        if (qobject_cast<TBookMarcLoad*>(d)) ++loads;
        return int(QDialog::Rejected);
    });
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B1Click();
    type(box("syomei2"), QStringLiteral("一（改）"));
    // The pending title is written before the loader opens.
    window->MarcLoadClick();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(column(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=1")), QStringList{QStringLiteral("一（改）")});

    // An edit that cannot be written stays, and the loading waits for it.
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
    window->B1Click();
    type(box("tourokubi"), QStringLiteral("2024/13/45"));
    dialogs.clearShown();
    // A write that is refused keeps the loader closed, and the window stays in edit with the typed
    // date.
    window->MarcLoadClick();
    EXPECT_EQ(loads, 1);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(box("tourokubi")->text(), QStringLiteral("2024/13/45"));
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Edit);
}

// During 新規登録 or 複写登録 the number search, F1 (then the navigator),
// another page and a delete answered No moved the window onto another book
// while it stayed in that mode: the number box then renumbered that book
// away from its loans, and the new book could be left empty for good.
TEST_F(FBOOKTest, ANewOrCopiedBookKeepsTheWindowUntilItIsWrittenOrDeleted)
{
    enum class Way { NumberSearch, F1ThenNavigator, Navigator, OtherPage, DeleteAnsweredNo };
    const Way ways[] = {Way::NumberSearch, Way::F1ThenNavigator, Way::Navigator, Way::OtherPage, Way::DeleteAnsweredNo};
    // Every path that could move the dataset away from the new or copied book must leave it on
    // 124, in the same mode, with the same buttons.
    for (const TFBOOK::Mode mode : {TFBOOK::Mode::New, TFBOOK::Mode::Copy}) {
        for (const Way way : ways) {
            SCOPED_TRACE(testing::Message() << (mode == TFBOOK::Mode::New ? "new" : "copy") << " way " << int(way));
            window = std::make_unique<TFBOOK>(dm());
            showActive(window.get());
            dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
            if (mode == TFBOOK::Mode::New) {
                window->B2Click();
            } else {
                dialogs.answer(Dialogs::Answer::Yes);
                window->B3Click();
            }
            const QString states = buttonStates();
            ASSERT_EQ(current(), 124);
            EXPECT_FALSE(window->searchBox()->isEnabled());
            dialogs.clearShown();
            switch (way) {
            case Way::NumberSearch:
                window->searchBox()->setText(QStringLiteral("2"));
                QTest::keyClick(window->searchBox(), Qt::Key_Return);
                // Calls the search handler directly too, since the search box is disabled in these
                // modes.
                window->Edit1KeyPress();
                break;
            case Way::F1ThenNavigator:
                QTest::keyClick(window.get(), Qt::Key_F1);
                window->NavigatorClick(TFBOOK::Nav::First);
                break;
            case Way::Navigator: window->NavigatorClick(TFBOOK::Nav::Prior); break;
            case Way::OtherPage:
                window->pages()->setCurrentIndex(1);
                EXPECT_EQ(window->pages()->currentIndex(), 0);
                EXPECT_EQ(dialogs.texts(),
                          QStringList{QStringLiteral("新規登録の作業中ですので、他の画面には移動できません。")});
                break;
            case Way::DeleteAnsweredNo:
                dialogs.answer(Dialogs::Answer::No);
                window->B5Click();
                break;
            }
            EXPECT_EQ(current(), 124);
            EXPECT_EQ(window->mode(), mode);
            EXPECT_EQ(buttonStates(), states);

            // The number box renumbers the new book only.
            type(box("BOOK_ID"), QStringLiteral("9"));
            EXPECT_TRUE(window->DBE1Exit());
            EXPECT_EQ(column(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=2")), QStringList{QStringLiteral("二")});
            EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=2")), QStringList{QStringLiteral("1")});
            // An unwritten new book goes with the window once the user agrees
            // to drop the number typed; a copy stays.
            if (mode == TFBOOK::Mode::New) dialogs.answer(Dialogs::Answer::Yes);
            window->reject();
            const QStringList kept = mode == TFBOOK::Mode::New ? QStringList{"1", "2", "123"}
                                                                : QStringList{"1", "2", "9", "123"};
            EXPECT_EQ(ids(), kept);
            window.reset();
            // Removes the extra books so each iteration starts from the three fixture books.
            Sql::exec(db(), QStringLiteral("DELETE FROM Book WHERE BOOK_ID NOT IN (1, 2, 123)"));
        }
    }
}

// F2, F1, another book, an edit and F4 wrote that edit, ended the new book
// and left it empty in the catalogue.
TEST_F(FBOOKTest, F1DuringANewBookLeavesNoEmptyBookBehind)
{
    showActive(window.get());
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
    window->B2Click();
    QTest::keyClick(window.get(), Qt::Key_F1);
    window->NavigatorClick(TFBOOK::Nav::First);
    type(box("syomei2"), QStringLiteral("新しい本"));
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Browse);
    EXPECT_FALSE(window->newRecordMark());
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID || ':' || ifnull(syomei2, '') FROM Book ORDER BY BOOK_ID")),
              (QStringList{"1:一", "2:二", "123:百二十三", "124:新しい本"}));
    window->reject();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123", "124"}));
}

// Esc, ✕ or 閉じる with a value that could not be written showed the
// refusal, then closed the window and dropped the whole edit.
TEST_F(FBOOKTest, ClosingWithAValueThatCannotBeWrittenKeepsTheWindowOnItsBox)
{
    enum class Close { Esc, CrossButton, CloseButton };
    // Esc goes to the focused widget, the cross calls close, and the close button is found by its
    // caption.
    const auto close = [&](Close how) {
        switch (how) {
        case Close::Esc: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        case Close::CrossButton: window->close(); break;
        case Close::CloseButton:
            for (QPushButton* b : window->findChildren<QPushButton*>())
                if (b->text() == QStringLiteral("閉じる(&C)")) b->click();
            break;
        }
    };
    for (const TFBOOK::Mode mode : {TFBOOK::Mode::Edit, TFBOOK::Mode::Copy}) {
        for (const Close how : {Close::Esc, Close::CrossButton, Close::CloseButton}) {
            SCOPED_TRACE(testing::Message() << (mode == TFBOOK::Mode::Edit ? "edit" : "copy") << " close " << int(how));
            window = std::make_unique<TFBOOK>(dm());
            showActive(window.get());
            dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
            if (mode == TFBOOK::Mode::Edit) {
                window->B1Click();
            } else {
                dialogs.answer(Dialogs::Answer::Yes);
                window->B3Click();
            }
            const qint64 book = current();
            type(box("syomei2"), QStringLiteral("直した題"));
            type(box("tourokubi"), QStringLiteral("2024/13/45"));
            box("syomei2")->setFocus();
            dialogs.clearShown();
            // Each way is refused with one message: the window stays open in the same mode with
            // focus on the refused box, the typed texts remain, and the table is unchanged.
            close(how);
            EXPECT_TRUE(window->isVisible());
            ASSERT_EQ(dialogs.count(), 1);
            EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
            EXPECT_EQ(window->focusWidget(), box("tourokubi"));
            EXPECT_EQ(box("tourokubi")->text(), QStringLiteral("2024/13/45"));
            EXPECT_EQ(box("syomei2")->text(), QStringLiteral("直した題"));
            EXPECT_EQ(window->mode(), mode);
            EXPECT_EQ(column(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=%1").arg(book)),
                      QStringList{QStringLiteral("一")});

            // Corrected, the same way closes the window and writes the edit.
            type(box("tourokubi"), QStringLiteral("2024/04/01"));
            dialogs.clearShown();
            // Once corrected, the same way closes and writes the edit without a message.
            close(how);
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(column(QStringLiteral("SELECT syomei2 || '|' || tourokubi FROM Book WHERE BOOK_ID=%1").arg(book)),
                      QStringList{QStringLiteral("直した題|2024-04-01")});
            window.reset();
            // Restores book 1 and removes copies for the next iteration.
            Sql::runScript(db(), QStringLiteral("DELETE FROM Book WHERE BOOK_ID NOT IN (1, 2, 123);"
                                                "UPDATE Book SET syomei2='一', tourokubi=NULL WHERE BOOK_ID=1;"));
        }
    }

    // The unwritten new book goes with the window whatever it holds, once
    // the user agrees to drop what was typed.
    window = std::make_unique<TFBOOK>(dm());
    showActive(window.get());
    window->B2Click();
    type(box("tourokubi"), QStringLiteral("2024/13/45"));
    dialogs.clearShown();
    dialogs.answer(Dialogs::Answer::Yes);
    // A new book closes on Esc despite the impossible date once Yes confirms the warning, and is
    // deleted.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(ids(), (QStringList{"1", "2", "123"}));
}

// Enter stopped on the box before one switched off: the number box in
// 修正 mode, the colour code while it follows the storage location.
TEST_F(FBOOKTest, EnterPassesOverTheBoxesThatAreSwitchedOff)
{
    struct Case {
        TFBOOK::Mode mode;
        bool colourByLocation;
        const char* from;
        const char* to;
    };
    // Enter skips disabled boxes: in edit the number box is off, so kintaiF goes to ISBN; in new
    // mode it goes to BOOK_ID. Following the location switches off yobi1_ID, so haiki_date goes
    // straight to kintaiF.
    const Case cases[] = {
        {TFBOOK::Mode::Edit, false, "kintaiF", "ISBN"},
        {TFBOOK::Mode::New, false, "kintaiF", "BOOK_ID"},
        {TFBOOK::Mode::New, false, "haiki_date", "yobi1_ID"},
        {TFBOOK::Mode::New, true, "haiki_date", "kintaiF"},
        {TFBOOK::Mode::Edit, true, "haiki_date", "kintaiF"},
        {TFBOOK::Mode::Edit, false, "yobi1_ID", "kintaiF"},
        {TFBOOK::Mode::Edit, false, "seikyu", "kenmei1"},
    };
    showActive(window.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.colourByLocation ? " by location" : ""));
        window->colourByLocationBox()->setChecked(c.colourByLocation);
        if (c.mode == TFBOOK::Mode::Edit) window->B1Click();
        else window->B2Click();
        QWidget* from = window->panel()->findChild<QWidget*>(QLatin1String(c.from));
        ASSERT_NE(from, nullptr);
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        ASSERT_NE(window->focusWidget(), nullptr);
        EXPECT_EQ(window->focusWidget()->objectName(), QLatin1String(c.to));
        // Deleting the new book or cancelling the edit resets the window for the next case.
        if (c.mode == TFBOOK::Mode::New) {
            dialogs.answer(Dialogs::Answer::Yes);
            window->B5Click();
        } else {
            window->B6Click();
        }
    }
}

// Enter on a check box of 補助作業 opened "廃棄図書の連続設定": the page's
// buttons were the dialog's auto-default buttons.
TEST_F(FBOOKTest, EnterOnACheckBoxOrAChoicePressesNoButton)
{
    int opened = 0;
    dialogs.execByDefault([&](QDialog*) {
        ++opened;
        return int(QDialog::Rejected);
    });
    showActive(window.get());
    // No push button is default or auto-default, so Return in a field cannot press one.
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
    }
    window->pages()->setCurrentIndex(3);
    QCheckBox* tick = window->colourByLocationBox();
    tick->setFocus();
    // Return on the tick neither opens a dialog nor toggles it.
    QTest::keyClick(tick, Qt::Key_Return);
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(tick->isChecked());
    // On every page, a tick or a choice is no way to start a button.
    for (int page = 1; page < window->pages()->count(); ++page) {
        window->pages()->setCurrentIndex(page);
        for (QAbstractButton* choice : window->pages()->widget(page)->findChildren<QAbstractButton*>()) {
            const bool tickOrChoice = qobject_cast<QCheckBox*>(choice) || qobject_cast<QRadioButton*>(choice);
            if (!tickOrChoice || !choice->isVisible() || !choice->isEnabled()) continue;
            SCOPED_TRACE(choice->text().toStdString());
            choice->setFocus();
            dialogs.clearShown();
            QTest::keyClick(choice, Qt::Key_Return);
            EXPECT_EQ(opened, 0);
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
            EXPECT_TRUE(window->isVisible());
            break;
        }
    }
}
