/*
 * These tests drive the bulk registration page of the book window end to end on a real database.
 * Numbers and ISBNs are scanned into the staging table Book2, and staging CSV files are read and
 * written. Rows are marked provisional by yobi2=1, looked up in a batch against the fixture HTTP
 * server, and finally registered into Book. BulkPageTest shows the window on the fixed day,
 * switches to the bulk page and keeps a pointer to it. Tests call the page's slots directly and
 * check the database rows and the recorded dialogs. LookupPageTest adds three provisional rows and
 * opens the second sub-page, where a grid, a navigator, code lists and an edit panel all follow
 * one current row.
 */
#include "catalogue/BulkPage.h"

#include "BulkDb.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/U_FBOOK.h"
#include "BookWindowFixture.h"
#include "data/LookupFixture.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Shell.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"
#include "support/UnreadableFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>

namespace {

// Every test starts with Book holding only number 5 and with location 3 named, so the 'already
// registered' cases and the code-list captions are predictable.
class BulkPageTest : public booktest::BookWindowTest {
protected:
    void SetUp() override
    {
        BookWindowTest::SetUp();
        // Emptying Book leaves 5 as the only registered number. Naming location 3 gives the code
        // lists a caption to show.
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book;"
            "INSERT INTO Book (BOOK_ID, syomei2) VALUES (5, '五');"
            "UPDATE HKN SET HKN='図書室' WHERE HKN_ID=3;"));
        showWindow();
        // The bulk page sits at index 5 of the window's pages.
        window->pages()->setCurrentIndex(5);
        page = window->bulkPage();
        // Dialogs raised while the window opens are dropped, so each test counts only its own.
        dialogs.clearShown();
    }

    // Sets the text and calls the slot that Enter would, as a barcode reader ends its input. The
    // number box goes to NumberEnter and any other box to IsbnEnter.
    void scan(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        if (box == page->numberBox()) page->NumberEnter();
        else page->IsbnEnter();
    }
    QStringList rows(const QString& sql) { return bulktest::rows(db(), sql); }
    // Writes the bytes unchanged to in.csv, with no encoding applied, so callers pass the file's
    // exact bytes. The QFile closes at the end of the scope, flushing the data before ReadCsv
    // opens the path.
    QString csvFile(const QByteArray& bytes)
    {
        const QString name = folder.root() + QStringLiteral("/in.csv");
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return name;
    }

    // Owned by the window. It is valid until the window is reset in TearDown or rebuilt by
    // showWindow, after which it must be read again from bulkPage().
    BulkPage* page = nullptr;
};

// The entry sub-page opens with the fixed clock's day in the date box and a count of zero. Each of
// the three code pickers starts with no item chosen and its 'none' box ticked.
TEST_F(BulkPageTest, ShowingThePageStartsTheEntry)
{
    EXPECT_EQ(page->subPages()->currentIndex(), 0);
    EXPECT_EQ(page->dateBox()->text(), QStringLiteral("2024/06/10"));
    EXPECT_EQ(page->countBox()->text(), QStringLiteral("0"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(page->picker(i)->currentIndex(), -1);
        EXPECT_TRUE(page->noneBox(i)->isChecked());
    }
}

TEST_F(BulkPageTest, ScanningNumbersAndIsbns)
{
    // At length 12 ISBNs are stored without a check digit, so 9784101010014 becomes 978410101001.
    dm().IsbnLength = 12;
    // Choosing location 3 in picker 0 and calling PickerChosen clears its 'none' box. The location
    // then goes into every row staged afterwards.
    page->picker(0)->setCurrentIndex(page->picker(0)->findData(3));
    page->PickerChosen(0);
    EXPECT_FALSE(page->noneBox(0)->isChecked());
    scan(page->numberBox(), QStringLiteral("100"));
    scan(page->isbnBox(), QStringLiteral("9784101010014"));
    // A number and ISBN pair that is taken empties both boxes for the next book.
    EXPECT_TRUE(page->numberBox()->text().isEmpty());
    EXPECT_TRUE(page->isbnBox()->text().isEmpty());
    // A ten-character ISBN with X keeps the X behind 978.
    scan(page->numberBox(), QStringLiteral("101"));
    // Eight characters is neither 10 nor 13, so the ISBN is refused, isbnError stays set, and the
    // row still waits for its ISBN.
    scan(page->isbnBox(), QStringLiteral("4-10-10X"));   // not 10 characters: refused
    EXPECT_TRUE(page->isbnError());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("ISBNの番号ではありません。バーコードの読み取りをやり直してください。"));
    // The ten-character form is taken as 978 plus its first nine characters, 410101001. At length
    // 12 this gives 978410101001, the same as row 100.
    scan(page->isbnBox(), QStringLiteral("410101001X"));
    EXPECT_FALSE(page->isbnError());
    // Both rows carry the picked location 3 and the fixed day. Funding and yobi2 stay empty, since
    // rows scanned on the entry sub-page are not yet provisional.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, yobi2 FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100|2024-06-10|978410101001|3||"),
                           QStringLiteral("101|2024-06-10|978410101001|3||")}));
    EXPECT_EQ(page->countBox()->text(), QStringLiteral("2"));
}

// Each case names one refused number and the single message it must raise. None of them may stage
// a row.
TEST_F(BulkPageTest, NumbersThatCannotBeStaged)
{
    const struct {
        const char* number;
        const char* message;
    } cases[] = {
        {"", "図書番号を入力してください"},
        {"1234567890", "登録番号として使用できません。"},
        {"12a", "登録番号として使用できません。"},
        {"5", "この図書番号はすでに登録されています。"},   // in Book
        {"7", "この図書番号はすでに登録されています。"},   // staged just before
    };
    // Row 7 is staged beforehand, so the last case meets an existing staging row.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID) VALUES (7)"));
    for (const auto& c : cases) {
        // Cleared per case, so each case expects exactly its own message.
        dialogs.clearShown();
        scan(page->numberBox(), QString::fromUtf8(c.number));
        EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.number;
    }
    // All five refusals leave Book2 as it was, holding only the row 7 added by the test.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("7")});
    // An ISBN scanned after a refused number writes nowhere, and says so
    // (it used to be dropped without a word).
    dialogs.clearShown();
    // After a refused number the page has no row to put the ISBN on. Row 7's ISBN stays NULL,
    // which reads back as empty.
    scan(page->isbnBox(), QStringLiteral("9784101010014"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ISBN2 FROM Book2")), QStringList{QString()});
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral(
                                   "図書番号が読み込まれていないため、このISBNは登録していません。図書番号から読み取りをやり直してください。")});
    EXPECT_TRUE(page->isbnBox()->text().isEmpty());
}

TEST_F(BulkPageTest, ARegistrationDateThatIsNoDateStagesNothing)
{
    // Month 13 and day 45 make no date.
    page->dateBox()->setText(QStringLiteral("2024/13/45"));
    scan(page->numberBox(), QStringLiteral("100"));
    ASSERT_EQ(dialogs.count(), 1);
    // The number is refused with one message naming the registration date field. The date box
    // keeps its text for correction and nothing is staged.
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日（登録日）」"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(page->dateBox()->text(), QStringLiteral("2024/13/45"));
    EXPECT_TRUE(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")).isEmpty());
    // Dashes are accepted as well as slashes; the date is stored as 2024-04-01.
    page->dateBox()->setText(QStringLiteral("2024-04-01"));
    scan(page->numberBox(), QStringLiteral("100"));
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, tourokubi2 FROM Book2")), QStringList{QStringLiteral("100|2024-04-01")});
}

TEST_F(BulkPageTest, EmptyIsbnAsksBeforeLeavingTheRowWithout)
{
    scan(page->numberBox(), QStringLiteral("100"));
    // An empty ISBN raises a question. Answering No leaves the row waiting with isbnError set; Yes
    // stores the row without an ISBN.
    dialogs.answer(Dialogs::Answer::No);
    scan(page->isbnBox(), QString());
    EXPECT_TRUE(page->isbnError());
    dialogs.answer(Dialogs::Answer::Yes);
    scan(page->isbnBox(), QString());
    EXPECT_FALSE(page->isbnError());
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2")), QStringList{QStringLiteral("100|")});
    // The boxes are ready for the next book: its number is not appended to 100.
    EXPECT_TRUE(page->numberBox()->text().isEmpty());
    EXPECT_TRUE(page->isbnBox()->text().isEmpty());
    // insert appends to the current text, so this would give 100101 if the number box still held
    // 100.
    page->numberBox()->insert(QStringLiteral("101"));
    page->NumberEnter();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
}

TEST_F(BulkPageTest, LeavingTheIsbnBoxByMouseTakesTheIsbnAsEnterDoes)
{
    dm().IsbnLength = 13;
    scan(page->numberBox(), QStringLiteral("100"));
    page->isbnBox()->setText(QStringLiteral("9784101010014"));
    // A focus-out with MouseFocusReason stands for a click elsewhere. The page then handles the
    // ISBN as it does on Enter, storing it and emptying both boxes.
    QFocusEvent leave(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(page->isbnBox(), &leave);
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2")), QStringList{QStringLiteral("100|9784101010014")});
    EXPECT_TRUE(page->numberBox()->text().isEmpty());
    EXPECT_TRUE(page->isbnBox()->text().isEmpty());
    // A wrong ISBN is refused on leaving, too, and stays for correction.
    scan(page->numberBox(), QStringLiteral("101"));
    // Five characters are refused. Unlike a good ISBN, the text stays in the box so it can be
    // corrected.
    page->isbnBox()->setText(QStringLiteral("12345"));
    dialogs.clearShown();
    QApplication::sendEvent(page->isbnBox(), &leave);
    EXPECT_TRUE(page->isbnError());
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("ISBNの番号ではありません。バーコードの読み取りをやり直してください。")});
    EXPECT_EQ(page->isbnBox()->text(), QStringLiteral("12345"));
}

TEST_F(BulkPageTest, TenDigitIsbnsBecomeIsbn13WithTheirOwnCheckDigit)
{
    dm().IsbnLength = 13;
    scan(page->numberBox(), QStringLiteral("100"));
    // The old check digit is dropped and a new one computed. Both 4101010013 and 410101001X become
    // 9784101010014.
    scan(page->isbnBox(), QStringLiteral("4101010013"));
    scan(page->numberBox(), QStringLiteral("101"));
    scan(page->isbnBox(), QStringLiteral("410101001X"));
    // The file's ISBN has ten characters, so it is taken as ISBN-10: 978 plus 978123456 gives
    // 978978123456. Its weighted sum (1,3,1,3...) is 141, so the check digit is 10-1=9.
    page->ReadCsv(csvFile("h\r\n102,2020/04/01,9781234567\r\n"));
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100|9784101010014"), QStringLiteral("101|9784101010014"),
                           QStringLiteral("102|9789781234569")}));
}

// A 12-digit ISBN of the file used to be stored without its check digit in
// a 13-digit database.
TEST_F(BulkPageTest, CsvIsbnsAreStoredNormalisedWithTheirOwnCheckDigit)
{
    // Hyphens are removed. At length 13 a 12-digit body gains its computed check digit and a wrong
    // check digit is replaced. At length 12 the check digit is dropped.
    struct Case { const char* isbn; int length; const char* stored; };
    const Case cases[] = {
        {"978410101001", 13, "9784101010014"},
        {"978-4-10-10100-1", 13, "9784101010014"},
        {"9784101010015", 13, "9784101010014"},   // a wrong check digit is corrected
        {"978-4-10-101001-4", 13, "9784101010014"},
        {"9784101010014", 12, "978410101001"},
        {"978410101001", 12, "978410101001"},
    };
    for (const Case& c : cases) {
        dm().IsbnLength = c.length;
        // Emptied each round, so 100 is free again and the single row read back belongs to this
        // case.
        Sql::exec(db(), QStringLiteral("DELETE FROM Book2"));
        page->ReadCsv(csvFile(QByteArray("h\r\n100,2020/04/01,") + c.isbn + "\r\n"));
        EXPECT_EQ(rows(QStringLiteral("SELECT ISBN2 FROM Book2")), QStringList{QString::fromLatin1(c.stored)})
            << c.isbn << " " << c.length;
    }
}

TEST_F(BulkPageTest, EditPanelRefusesAValueItsColumnCannotHold)
{
    // Row 100 is provisional and titled, so FinalClick would move it to Book if its values were
    // good.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, yobi2) VALUES (100, '本', '2024-06-10', 1)"));
    page->subPages()->setCurrentIndex(1);
    QLineEdit* date = page->editBox(QStringLiteral("tourokubi2"));
    date->selectAll();
    // keyClicks types into the panel as a user would, so the edit goes through the panel's own
    // change handling.
    QTest::keyClicks(date, QStringLiteral("2024/13/45"));
    dialogs.clearShown();
    // The bad date stops final registration with one message naming the field. The box keeps its
    // text, Book2 keeps the old date and nothing reaches Book.
    page->FinalClick();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("受入日"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(date->text(), QStringLiteral("2024/13/45"));
    EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi2 FROM Book2")), QStringList{QStringLiteral("2024-06-10")});
    EXPECT_TRUE(rows(QStringLiteral("SELECT BOOK_ID FROM Book WHERE BOOK_ID=100")).isEmpty());
    // Corrected, in the stored form, it goes through.
    date->selectAll();
    // The stored form with dashes is accepted, and final registration then copies the row with the
    // new date.
    QTest::keyClicks(date, QStringLiteral("2024-06-11"));
    page->FinalClick();
    EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi FROM Book WHERE BOOK_ID=100")), QStringList{QStringLiteral("2024-06-11")});
}

TEST_F(BulkPageTest, FinalRegistrationRefusesStagedValuesBookCannotHold)
{
    // Each of three provisional rows has a value of its own for Book's columns: a month-13 date,
    // the non-numeric location 'abc', and a price with a thousands separator.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, yobi2) VALUES (100, '日付', '2024/13/45', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, HKN_ID2, yobi2) VALUES (101, '場所', 'abc', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, kakaku, yobi2) VALUES (102, '価格', '2024/06/10', '1,650', 1);"));
    page->subPages()->setCurrentIndex(1);
    dialogs.clearShown();
    // Only 102 moves to Book. Its '1,650' is stored as the real number 1650 and its slashed date
    // is stored with dashes.
    page->FinalClick();
    // The price with its separator is stored as its number; the others stay staged.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, typeof(kakaku), kakaku FROM Book WHERE BOOK_ID >= 100")),
              QStringList{QStringLiteral("102|2024-06-10|real|1650")});
    // The refused rows 100 and 101 stay staged.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
    // All refused rows share one message that lists each number with the field at fault.
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join(u'|').toStdString();
    const QString text = dialogs.last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("次の図書番号のデータが不正ですので、本登録できません。")));
    EXPECT_TRUE(text.contains(QStringLiteral("100：「受入日」"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("101：「保管場所」"))) << text.toStdString();
}

TEST_F(BulkPageTest, CsvReadingStagesFreeNumbersAndListsTheOthers)
{
    // Row 8 is already provisional, so the file's record 8 must be listed, not staged.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (8, 1)"));
    // The header line is made of field names. The records repeat the BulkCsv test's input, plus
    // 999 with no CR after it.
    const QString file = csvFile(
        "BOOK2_ID,tourokubi2,ISBN2,HKN_ID2,ZAIGEN_ID2,UKEIRE_ID2,yobi2\r\n"
        "100,2020-04-01,9784101010014,1,2,3\r\n"
        "101,2020/04/02,\"4061-0,0000-1\",x,2,3\r\n"
        "5,2020/04/02,9784101010014,1,2,3\r\n"
        "8,2020/04/02,9784101010014,1,2,3\r\n"
        "100,2020/04/02,9784101010014,1,2,3\r\n"
        "999,2020/04/02,9784101010014,1,2,3");   // after the last CR: not read
    dialogs.clearShown();
    page->ReadCsv(file);
    // Rows with yobi2 NULL are the ones just read, while row 8 keeps its yobi2 of 1.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2 FROM Book2 "
                                  "WHERE yobi2 is null ORDER BY 1")),
              (QStringList{QStringLiteral("100|2020-04-01|9784101010014|1|2|3"),
                           QStringLiteral("101|2020-04-02|||2|3")}));
    // The count box shows the two rows just staged, 100 and 101.
    EXPECT_EQ(page->countBox()->text(), QStringLiteral("2"));
    const QStringList texts = dialogs.texts();
    // The page shows one dialog for each non-empty list of the read, in the same order as
    // BulkCsv::listMessages.
    ASSERT_EQ(texts.size(), 4) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("次の図書番号はすでに登録されていますので")));
    EXPECT_TRUE(texts[0].endsWith(QStringLiteral("\n\r\n\r5  ")));
    EXPECT_TRUE(texts[1].endsWith(QStringLiteral("8  100  ")));
    EXPECT_TRUE(texts[2].endsWith(QStringLiteral("101  ")));
    EXPECT_TRUE(texts[3].startsWith(QStringLiteral("次の図書番号のISBNコードは正しくありません")));
    EXPECT_TRUE(texts[3].endsWith(QStringLiteral("101  ")));
}

TEST_F(BulkPageTest, CsvWithLineFeedsOnlyOrAHeadingReadsNothing)
{
    // LF-only text has no record end, and a heading alone has no record after it. In both cases
    // Book2 stays empty.
    for (const QByteArray& bytes : {QByteArray("a,b,c\n100,2020/01/01,9784101010014\n"), QByteArray("a,b,c\r\n")}) {
        page->ReadCsv(csvFile(bytes));
        EXPECT_TRUE(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")).isEmpty());
    }
}

TEST_F(BulkPageTest, CsvRecordThatCannotBeStoredKeepsTheRowsReadBefore)
{
    // Row 50 is staged by scanning before any file is read.
    scan(page->numberBox(), QStringLiteral("50"));
    scan(page->isbnBox(), QStringLiteral("9784101010014"));
    dialogs.clearShown();
    // The second record has no number, so the whole read is refused and record 100 is not kept.
    // The page shows the invalid-data message.
    page->ReadCsv(csvFile("h\r\n100,2020/01/01,9784101010014\r\n,2020/01/01,\r\n"));
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("データが不正です。データの確認をお願いします。")));
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("50")});
}

// A file that cannot be read, or a list that cannot be written: said so,
// the staged rows and the earlier file stay as they were.
TEST_F(BulkPageTest, CsvFilesThatCannotBeReadOrWrittenAreReported)
{
    scan(page->numberBox(), QStringLiteral("50"));
    scan(page->isbnBox(), QStringLiteral("9784101010014"));
    dialogs.clearShown();
    const QString in = folder.root() + QStringLiteral("/locked.csv");
    // The unreadable file gives one message naming its path. The staged row 50 is untouched.
    ASSERT_TRUE(makeUnreadableFile(in));
    page->ReadCsv(in);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("ファイル %1 を読めません。").arg(in))) << dialogs.last().text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("50")});

    const QString out = folder.root() + QStringLiteral("/Book_karimae.CSV");
    // An earlier export is in place, so the test can check whether a failed write damages it.
    writeBytes(out, "old");
    dialogs.clearShown();
    // fileName supplies the save path and Yes answers the question that follows. The two dialogs
    // counted afterwards are that question and the write error.
    dialogs.fileName(out);
    dialogs.answer(Dialogs::Answer::Yes);
    {
        // While in scope, FileSizeLimit caps file writes at 16 bytes, so the export cannot be
        // written whole. The block ends the cap before the checks.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.set());
        page->CsvOutClick();
    }
    // The earlier file keeps its three bytes: a failed export leaves it as it was.
    EXPECT_EQ(readBytes(out), QByteArray("old"));
    ASSERT_EQ(dialogs.count(), 2);
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("ファイル %1 に書き込めません。").arg(out))) << dialogs.last().text.toStdString();
}

TEST_F(BulkPageTest, ProvisionalRegistrationMovesEveryRowAndDropsRegisteredNumbers)
{
    scan(page->numberBox(), QStringLiteral("100"));
    scan(page->isbnBox(), QStringLiteral("9784101010014"));
    scan(page->numberBox(), QStringLiteral("101"));
    // Number 101 is staged, and its ISBN box is left through IsbnExit without an ISBN.
    page->IsbnExit();
    // Book gains 101 after it was staged, so ProvisionalClick meets a number that is now
    // registered.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID) VALUES (101)"));   // another workstation
    dialogs.clearShown();
    // Staged rows become provisional with yobi2=1. A number Book now holds is dropped from Book2
    // and listed instead.
    page->ProvisionalClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("次の図書番号のレコードは既に登録済みの図書です。\n\r101  ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, yobi2 FROM Book2")), QStringList{QStringLiteral("100|1")});
    // The page then shows sub-page 1 with one row to look up, and the entry count is 0.
    EXPECT_EQ(page->subPages()->currentIndex(), 1);
    EXPECT_EQ(page->lookupCountBox()->text(), QStringLiteral("1"));
    EXPECT_EQ(page->countBox()->text(), QStringLiteral("0"));
}

TEST_F(BulkPageTest, BatchLookupFillsRowsWithIsbnAndLeavesTheOthers)
{
    // The library search answers with no hit and the bookshop search with a hit, so source 2 can
    // only get its data from the second service.
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_no_hit.xml"));
    serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), QStringLiteral("rakuten_hit.json"),
          "application/json");
    // Only 100 is provisional with an ISBN. 101 has no ISBN and 102 is not provisional, so both
    // must stay untouched.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (100, '9784101010014', 1);"
        "INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (101, NULL, 1);"
        "INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (102, '9784101010014', NULL);"));
    page->subPages()->setCurrentIndex(1);
    page->setSource(2);   // 国会+楽天: the bookshop fills what the library does not know
    dialogs.clearShown();
    page->BatchLookupClick();
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    // The run leaves SilentLookup at 0 once it is over.
    EXPECT_EQ(dm().SilentLookup, 0);
    EXPECT_FALSE(stored(QStringLiteral("syomei2"), 100, QStringLiteral("Book2")).toString().isEmpty());
    EXPECT_EQ(stored(QStringLiteral("kakaku"), 100, QStringLiteral("Book2")).toDouble(), 1650.0);
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 101, QStringLiteral("Book2")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 102, QStringLiteral("Book2")).isNull());
    // The look-up view still shows the two provisional rows, 100 and 101.
    EXPECT_EQ(page->lookupView().RecordCount(), 2);
}

// A service that trickles its answer once held the run for a minute per row
// with no way out: the progress window's cancel button stops the look-up in
// progress and the rows after it.
TEST_F(BulkPageTest, BatchLookupStopsWhenTheUserCancels)
{
    // The reply sends '{' and keeps dripping data every 50 ms without end, so the first look-up
    // can only finish by cancelling.
    FixtureHttpServer::Reply slow{200, "application/json", "{", {}};
    slow.dripMs = 50;
    slow.endless = true;
    server.serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), slow);
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (100, '9784101010014', 1);"
        "INSERT INTO Book2 (BOOK2_ID, ISBN2, yobi2) VALUES (101, '9784101010021', 1);"));
    page->subPages()->setCurrentIndex(1);
    page->setSource(1);   // 楽天book
    dialogs.clearShown();
    QTimer press;
    // Every 20 ms the timer looks for a visible progress dialog among the top-level widgets and
    // cancels it. It can only fire while BatchLookupClick processes events.
    QObject::connect(&press, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* progress = qobject_cast<QProgressDialog*>(w); progress && progress->isVisible()) progress->cancel();
    });
    press.start(20);
    page->BatchLookupClick();
    press.stop();
    // One request only: cancelling stops the run before row 101 is asked for.
    EXPECT_EQ(server.requestCount(), 1) << "the second row is never looked up";
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dm().SilentLookup, 0);
    // Neither row gets a title, and no dialog reports the cancel.
    for (const qint64 id : {100, 101}) EXPECT_TRUE(stored(QStringLiteral("syomei2"), id, QStringLiteral("Book2")).isNull());
    EXPECT_EQ(page->lookupView().RecordCount(), 2);
}

TEST_F(BulkPageTest, FinalRegistrationCopiesTitledRowsAndKeepsTheRest)
{
    // 100 is provisional with every code. 101 is provisional with no title, 5 is provisional but
    // already in Book, and 102 is not provisional.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, tourokubi2, syomei1, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi1, kakaku, yobi2) "
        "  VALUES (100, '2024-06-10', 'シリーズ', '9784101010014', 3, 4, 5, 9, 700, 1);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (101, 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (5, '重複', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (102, '読込みのみ', NULL);"));
    page->subPages()->setCurrentIndex(1);
    dialogs.clearShown();
    page->FinalClick();
    // Two messages come in order: first the number already registered, then the rows without a
    // title.
    EXPECT_EQ(dialogs.texts(),
              (QStringList{QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。\n\r\n\r5  "),
                           QStringLiteral("書名に記入が無い物は本登録できません。\n書名を登録してください。")}));
    // Staged columns map onto Book's own names, such as yobi1 to yobi1_ID. The lending and
    // disposal flags start at 0 and the disposal date is empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, syomei1, ISBN, HKN_ID, ZAIGEN_ID, UKEIRE_ID, yobi1_ID, "
                                  "kakaku, kashidashiF, haikiF, haiki_date FROM Book WHERE BOOK_ID=100")),
              QStringList{QStringLiteral("100|2024-06-10|シリーズ|9784101010014|3|4|5|9|700|0|0|")});
    // Only 100 leaves Book2. 5 and 101 are refused and kept, and 102 was never provisional.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("5"), QStringLiteral("101"), QStringLiteral("102")}));
    // The view filters on yobi2=1, so it shows 5 and 101.
    EXPECT_EQ(page->lookupView().RecordCount(), 2);
    EXPECT_EQ(page->lookupView().filter(), QStringLiteral("yobi2=1"));
}

TEST_F(BulkPageTest, DeletingRowsAsksFirst)
{
    // 100 and 101 are entry rows and 102 is provisional.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID) VALUES (100);"
        "INSERT INTO Book2 (BOOK2_ID) VALUES (101);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (102, 1);"));
    // Sub-page 0 is shown so its grid holds the entry rows; model row 1 is number 101.
    page->SubPageChange(0);
    page->stagingGrid()->setCurrentIndex(page->stagingGrid()->model()->index(1, 0));
    // Answers are queued: No for the first delete and Yes for the second. So the same question
    // about 101 appears twice, and only the second removes the row.
    dialogs.answer(Dialogs::Answer::No).answer(Dialogs::Answer::Yes);
    page->DeleteRowClick();
    page->DeleteRowClick();
    EXPECT_EQ(dialogs.texts(), (QStringList{QStringLiteral("101を削除します。"), QStringLiteral("101を削除します。")}));
    dialogs.answer(Dialogs::Answer::Yes);
    // DeleteAllClick removes 100 but leaves the provisional 102.
    page->DeleteAllClick();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("102")});
    page->subPages()->setCurrentIndex(1);
    dialogs.answer(Dialogs::Answer::Yes);
    // On sub-page 1, deleting the current provisional row removes 102 and brings the look-up count
    // to 0.
    page->DeleteProvisionalClick();
    EXPECT_TRUE(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")).isEmpty());
    EXPECT_EQ(page->lookupCountBox()->text(), QStringLiteral("0"));
}

TEST_F(BulkPageTest, StagingGridShowsItsCaptionsAndTheFileKeepsTheFieldNames)
{
    scan(page->numberBox(), QStringLiteral("100"));
    page->IsbnExit();
    QStringList heads;
    for (int c = 0; c < page->stagingGrid()->model()->columnCount(); ++c)
        heads << page->stagingGrid()->model()->headerData(c, Qt::Horizontal).toString();
    // The grid shows captions for six columns.
    EXPECT_EQ(heads, (QStringList{"図書番号", "登録日", "ISBN", "保管場所", "購入財源", "受入先"}));

    const QString file = folder.root() + QStringLiteral("/Book_karimae.CSV");
    dialogs.fileName(file);
    page->CsvOutClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The exported header quotes the field names and includes yobi2, which the grid does not show.
    // The first record starts with its number unquoted.
    EXPECT_TRUE(f.readLine().startsWith("\"BOOK2_ID\",\"tourokubi2\",\"ISBN2\",\"HKN_ID2\",\"ZAIGEN_ID2\",\"UKEIRE_ID2\",\"yobi2\""));
    EXPECT_TRUE(f.readLine().startsWith("100,"));
}

TEST_F(BulkPageTest, ManualButtonOpensTheBulkManual)
{
    // The link is built from the Maker/Site setting, a fixed Tosyo folder and the Manuals entry of
    // Quira.ini in the base folder.
    QSettings ini(dm().BaseFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Maker/Site"), QStringLiteral("https://maker.example"));
    ini.setValue(QStringLiteral("Manuals/BulkRegistration"), QStringLiteral("bulk.pdf"));
    ini.sync();
    QStringList opened;
    // The hook collects every target the page passes to the shell.
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened << call.target;
        return true;
    });
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("一括図書登録について")) b->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://maker.example/Tosyo/bulk.pdf")});
}

class LookupPageTest : public BulkPageTest {
protected:
    void SetUp() override
    {
        BulkPageTest::SetUp();
        // NDC 910 and funding 7 are named. 100 carries an ISBN, location 3 and NDC 910; 101 has
        // only a date; 102 has nothing but yobi2.
        Sql::runScript(db(), QStringLiteral(
            "INSERT OR REPLACE INTO NDC (NDC_ID, NDC) VALUES (910, '日本文学');"
            "INSERT OR REPLACE INTO ZAIGEN (ZAIGEN_ID, ZAIGEN) VALUES (7, '寄贈');"
            "INSERT INTO Book2 (BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, NDC_ID, yobi2) VALUES (100, '2024-06-10', '9784101010014', 3, 910, 1);"
            "INSERT INTO Book2 (BOOK2_ID, tourokubi2, yobi2) VALUES (101, '2024-06-10', 1);"
            "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (102, 1);"));
        // With the NDC table closed, the 910 caption checked later can only appear if page->open()
        // opens it again.
        dm().NDC->Close();
        page->open();
        page->subPages()->setCurrentIndex(1);
        dialogs.clearShown();
    }
    // The number of the look-up view's current row, which the grid, panel and code lists follow.
    QString current() { return page->lookupView().text(QStringLiteral("BOOK2_ID")); }
};

TEST_F(LookupPageTest, GridNavigatorAndCodeLists)
{
    QStringList heads;
    QAbstractItemModel* model = page->lookupGrid()->model();
    for (int c = 0; c < model->columnCount(); ++c) heads << model->headerData(c, Qt::Horizontal).toString();
    // The grid shows three columns and none of its cells can be edited; edits go through the
    // panel.
    EXPECT_EQ(heads, (QStringList{"図書番号", "登録日", "ISBN"}));
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);

    EXPECT_EQ(current(), QStringLiteral("100"));
    // List items read as the code, two spaces, then the name.
    EXPECT_EQ(page->codeList(QStringLiteral("HKN_ID2"))->currentText(), QStringLiteral("3  図書室"));
    EXPECT_EQ(page->codeList(QStringLiteral("NDC_ID"))->currentText(), QStringLiteral("910  日本文学"));
    page->NavigatorClick(BulkPage::Nav::Last);
    EXPECT_EQ(current(), QStringLiteral("102"));
    EXPECT_EQ(page->lookupGrid()->currentIndex().row(), 2);
    // Row 102 has no location, so the list has no item chosen.
    EXPECT_EQ(page->codeList(QStringLiteral("HKN_ID2"))->currentIndex(), -1);
    page->NavigatorClick(BulkPage::Nav::Prior);
    EXPECT_EQ(current(), QStringLiteral("101"));

    // Choosing in a list writes its code into the row, kept when the row is left.
    QComboBox* places = page->codeList(QStringLiteral("ZAIGEN_ID2"));
    ASSERT_GT(places->count(), 0);
    // Setting the index alone writes nothing. Emitting activated stands for a user's choice, which
    // writes the item's code into row 101.
    places->setCurrentIndex(0);
    emit places->activated(0);
    // Moving to the first row posts the edit, so 101 holds the chosen code.
    page->NavigatorClick(BulkPage::Nav::First);
    EXPECT_EQ(current(), QStringLiteral("100"));
    EXPECT_EQ(stored(QStringLiteral("ZAIGEN_ID2"), 101, QStringLiteral("Book2")), places->itemData(0));
    page->NavigatorClick(BulkPage::Nav::Next);
    EXPECT_EQ(current(), QStringLiteral("101"));
}

// An ISBN typed into the panel used to be stored as typed (ISBN-10, hyphens).
TEST_F(LookupPageTest, TypedIsbnIsStoredNormalised)
{
    struct Case { const char* typed; int length; const char* stored; };
    const Case cases[] = {
        {"4-10-101001-3", 13, "9784101010014"},
        {"978410101001", 13, "9784101010014"},
        {"978-4-10-101001-4", 12, "978410101001"},
        {"12345", 13, "12345"},   // no ISBN: kept as typed
    };
    // Each round goes back to row 101 so the edit is its own, and moving to First posts it. The
    // 5-character text is no ISBN and is kept as typed.
    for (const Case& c : cases) {
        dm().IsbnLength = c.length;
        page->NavigatorClick(BulkPage::Nav::First);
        page->NavigatorClick(BulkPage::Nav::Next);
        ASSERT_EQ(current(), QStringLiteral("101"));
        QLineEdit* isbn = page->editBox(QStringLiteral("ISBN2"));
        isbn->setText(QString::fromUtf8(c.typed));
        // setText does not emit textEdited, so the signal is emitted by hand to mark the panel as
        // edited.
        emit isbn->textEdited(isbn->text());
        page->NavigatorClick(BulkPage::Nav::First);
        EXPECT_EQ(stored(QStringLiteral("ISBN2"), 101, QStringLiteral("Book2")).toString(), QLatin1String(c.stored))
            << c.typed;
    }
}

// The panel showed no units and put the contents last.
TEST_F(LookupPageTest, PanelFollowsTheRegistrationPageOrderWithItsUnits)
{
    QGridLayout* grid = nullptr;
    for (QGridLayout* g : page->findChildren<QGridLayout*>())
        if (g->indexOf(page->editBox(QStringLiteral("key2"))) >= 0) grid = g;
    ASSERT_NE(grid, nullptr);
    const auto rowOf = [grid](QWidget* w) {
        int row = -1, column = -1, rows = 0, columns = 0;
        grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
        return row;
    };
    const auto textAt = [grid](int row, int column) {
        QLayoutItem* item = grid->itemAtPosition(row, column);
        auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
        return label ? label->text() : QString();
    };
    // The contents label sits on the row after the reading and NDC on the row after that. The size
    // and price boxes have their unit labels in column 2.
    const int reading = rowOf(page->editBox(QStringLiteral("key2")));
    EXPECT_EQ(textAt(reading + 1, 0), QStringLiteral("内容紹介"));
    EXPECT_EQ(rowOf(page->editBox(QStringLiteral("NDC_ID"))), reading + 2);
    EXPECT_EQ(textAt(rowOf(page->editBox(QStringLiteral("ookisa"))), 2), QStringLiteral("cm"));
    EXPECT_EQ(textAt(rowOf(page->editBox(QStringLiteral("kakaku"))), 2), QStringLiteral("円"));
}

// Arrow keys moved the grid but not the panel, so "削除" asked about
// another row than the one the grid showed.
TEST_F(LookupPageTest, ArrowKeysMoveThePanelWithTheGrid)
{
    QTableView* grid = page->lookupGrid();
    grid->setCurrentIndex(grid->model()->index(0, 0));
    // The Down arrow moves both the grid and the panel to 101, so the delete question names 101;
    // answering No keeps the row.
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(current(), QStringLiteral("101"));
    EXPECT_EQ(page->editBox(QStringLiteral("BOOK2_ID"))->text(), QStringLiteral("101"));
    dialogs.answer(Dialogs::Answer::No);
    page->DeleteProvisionalClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("101を削除します。"));
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(current(), QStringLiteral("100"));
}

TEST_F(LookupPageTest, ColourBoxIsClosedWhileTheLocationGivesTheColour)
{
    QLineEdit* colour = page->editBox(QStringLiteral("yobi1"));
    EXPECT_TRUE(colour->isEnabled());
    // The window's colour-by-location box disables the colour box yobi1 on the page while ticked
    // and enables it again when cleared.
    window->colourByLocationBox()->setChecked(true);
    EXPECT_FALSE(colour->isEnabled());
    window->colourByLocationBox()->setChecked(false);
    EXPECT_TRUE(colour->isEnabled());

    // Reopened with the setting on, the box starts closed.
    window->colourByLocationBox()->setChecked(true);
    // The setting outlives closing: the rebuilt window's page starts with the box disabled.
    window->FormClose();
    showWindow();
    EXPECT_FALSE(window->bulkPage()->editBox(QStringLiteral("yobi1"))->isEnabled());
}

TEST_F(LookupPageTest, EnterMovesThroughTheBoxesAndChecksTheNumber)
{
    // Focus checks need the window shown and active.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* number = page->editBox(QStringLiteral("BOOK2_ID"));
    QLineEdit* isbn = page->editBox(QStringLiteral("ISBN2"));
    isbn->setFocus();
    // Return moves focus on through the boxes: from the ISBN box to the number box, and from the
    // publisher to the year.
    QTest::keyClick(isbn, Qt::Key_Return);
    EXPECT_TRUE(number->hasFocus());
    QTest::keyClick(page->editBox(QStringLiteral("syuppansya")), Qt::Key_Return);
    EXPECT_TRUE(page->editBox(QStringLiteral("syuppannen"))->hasFocus());

    // A number longer than nine characters is refused and the change dropped.
    number->setFocus();
    // Ten characters are refused. The text goes back to 100 and focus stays on the number box.
    number->setText(QStringLiteral("1234567890"));
    emit number->textEdited(number->text());
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("登録番号として使用できません。"));
    EXPECT_EQ(number->text(), QStringLiteral("100"));
    EXPECT_TRUE(number->hasFocus());

    // The number of another staged row cannot be stored.
    number->setText(QStringLiteral("101"));
    emit number->textEdited(number->text());
    // NumberBoxExit returns false when the row cannot be written, as with 101, the number of
    // another staged row. Cancel drops the edit before the next case.
    EXPECT_FALSE(page->NumberBoxExit());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("登録番号の重複が無いかどうかを確認してください。"));
    page->lookupView().Cancel();

    // A wrong value of another box is named, not blamed on the number.
    QLineEdit* date = page->editBox(QStringLiteral("tourokubi2"));
    date->setText(QStringLiteral("2024/13/45"));
    emit date->textEdited(date->text());
    // The message names the date field, and the date box keeps its bad text.
    EXPECT_FALSE(page->NumberBoxExit());
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
    EXPECT_EQ(date->text(), QStringLiteral("2024/13/45"));
    page->lookupView().Cancel();
    // An empty number gets a message of its own.
    number->setText(QString());
    EXPECT_FALSE(page->NumberBoxExit());
    EXPECT_EQ(dialogs.last().text, QStringLiteral("登録番号がありません。"));
}

TEST_F(LookupPageTest, TitleSearchFillsTheStagedRowWithoutIsbn)
{
    // The library search answers with a hit and the record service returns the record for it.
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    serve(QStringLiteral("/api/oaipmh"), QStringLiteral("ndl_record.xml"));
    page->NavigatorClick(BulkPage::Nav::Next);
    ASSERT_EQ(current(), QStringLiteral("101"));
    bool staged = false;
    // onExec runs the search window instead of showing it. It checks that the window was opened
    // for Book2 row 101, then searches by title, answers Yes and fetches the data.
    dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<TBook_Marc_Search_NDL*>(d);
        EXPECT_NE(w, nullptr);
        staged = w->Edit1->text() == QStringLiteral("Book2") && w->Edit2->text() == QStringLiteral("101");
        w->FormActivate();
        w->titleEdit()->setText(QStringLiteral("こころ"));
        w->Button1Click();
        dialogs.answer(Dialogs::Answer::Yes);
        w->DataGetClick();
        return w->result();
    });
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("書名検索(国会図書館)")) b->click();
    EXPECT_TRUE(staged);
    // The stored title ends with a space, exactly as the search writes it, and row 102 is
    // untouched.
    EXPECT_EQ(stored(QStringLiteral("syomei2"), 101, QStringLiteral("Book2")).toString(), QStringLiteral("こころ "));
    EXPECT_TRUE(stored(QStringLiteral("syomei2"), 102, QStringLiteral("Book2")).isNull());
    // After the search Book2 is closed again, and the page stays on 101 showing the new title.
    EXPECT_FALSE(dm().Book2->Active());
    EXPECT_EQ(current(), QStringLiteral("101"));
    EXPECT_EQ(page->editBox(QStringLiteral("syomei2"))->text(), QStringLiteral("こころ "));
}

} // namespace

// Esc or ✕ with a value the provisional row could not take showed the
// refusal, then closed the book window and dropped the row's whole edit.
// Changing the sub-page, or the page and back, with a panel value that could
// not be written told the refusal, then read the rows again and dropped the
// row's whole edit. The panel keeps it, on its box; corrected, the change of
// sub-page writes it.
TEST_F(LookupPageTest, ChangingTheSubPageKeepsAnEditThatCannotBeWritten)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A good publisher and a bad date are typed. Leaving the sub-page, or the page and back, tries
    // to write both and is refused.
    QLineEdit* date = page->editBox(QStringLiteral("tourokubi2"));
    QLineEdit* publisher = page->editBox(QStringLiteral("syuppansya"));
    // Setting the text and emitting textEdited marks the panel as edited, as typing would.
    const auto type = [](QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    };
    for (const bool pageAndBack : {false, true}) {
        SCOPED_TRACE(pageAndBack ? "page and back" : "sub-page");
        type(publisher, QStringLiteral("出版社"));
        type(date, QStringLiteral("2024/13/45"));
        dialogs.clearShown();
        if (pageAndBack) {
            // Going to page 0 and back to 5 triggers the same write as a change of sub-page.
            window->pages()->setCurrentIndex(0);
            window->pages()->setCurrentIndex(5);
        } else {
            page->subPages()->setCurrentIndex(0);
        }
        // One message only. The page, sub-page, row and focus return to the date box, both typed
        // texts stay, and Book2 still holds the old date and no publisher.
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join(u'|').toStdString();
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
        EXPECT_EQ(window->pages()->currentIndex(), 5);
        EXPECT_EQ(page->subPages()->currentIndex(), 1);
        EXPECT_EQ(window->focusWidget(), date);
        EXPECT_EQ(current(), QStringLiteral("100"));
        EXPECT_EQ(date->text(), QStringLiteral("2024/13/45"));
        EXPECT_EQ(publisher->text(), QStringLiteral("出版社"));
        EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi2 || '|' || ifnull(syuppansya, '') FROM Book2 WHERE BOOK2_ID=100")),
                  QStringList{QStringLiteral("2024-06-10|")});
    }
    // With a real date the change of sub-page writes both values, the date stored with dashes, and
    // raises no message.
    type(date, QStringLiteral("2024/07/01"));
    dialogs.clearShown();
    page->subPages()->setCurrentIndex(0);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(page->subPages()->currentIndex(), 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi2 || '|' || syuppansya FROM Book2 WHERE BOOK2_ID=100")),
              QStringList{QStringLiteral("2024-07-01|出版社")});
}

TEST_F(LookupPageTest, ClosingWithAValueThatCannotBeWrittenKeepsTheWindowOnItsBox)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* date = page->editBox(QStringLiteral("tourokubi2"));
    QLineEdit* publisher = page->editBox(QStringLiteral("syuppansya"));
    const auto type = [](QLineEdit* box, const QString& text) {
        box->setText(text);
        emit box->textEdited(text);
    };
    type(publisher, QStringLiteral("出版社"));
    type(date, QStringLiteral("2024/13/45"));
    // The bulk page is left before closing, so the refusal must bring the window back to it.
    window->pages()->setCurrentIndex(0);   // the edit waits on its page
    for (const bool esc : {true, false}) {
        SCOPED_TRACE(esc ? "Esc" : "✕");
        dialogs.clearShown();
        // Esc on the window and close() stand for the two ways out; each leaves the window
        // visible.
        if (esc) QTest::keyClick(window.get(), Qt::Key_Escape);
        else window->close();
        EXPECT_TRUE(window->isVisible());
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("「受入日」"))) << dialogs.last().text.toStdString();
        EXPECT_EQ(window->pages()->currentIndex(), 5);
        EXPECT_EQ(page->subPages()->currentIndex(), 1);
        EXPECT_EQ(window->focusWidget(), date);
        EXPECT_EQ(date->text(), QStringLiteral("2024/13/45"));
        EXPECT_EQ(publisher->text(), QStringLiteral("出版社"));
        EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi2 || '|' || ifnull(syuppansya, '') FROM Book2 WHERE BOOK2_ID=100")),
                  QStringList{QStringLiteral("2024-06-10|")});
    }
    // Corrected, Esc writes it and closes.
    type(date, QStringLiteral("2024/07/01"));
    dialogs.clearShown();
    // Esc from the date box after the correction writes the row and hides the window.
    QTest::keyClick(date, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT tourokubi2 || '|' || syuppansya FROM Book2 WHERE BOOK2_ID=100")),
              QStringList{QStringLiteral("2024-07-01|出版社")});
}
