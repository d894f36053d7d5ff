/*
 * Exercises the catalogue window's book exchange panel: merging another data file into the
 * library, writing and reading book lists as CSV, and converting nine-character ISBNs. Each test
 * starts from a fixture that seeds three books, installs a shared range dialog, shows the window
 * and takes its exchange panel. File choosers, range dialogs and message answers are scripted on
 * `dialogs` before each click. After the click, the test checks the messages it recorded and the
 * Book rows. Rows come back from `queryRows` as one string each, with columns joined by '|' and a
 * NULL shown as nothing.
 */
#include "catalogue/BookExchange.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_SetRenge0.h"
#include "data/LookupFixture.h"
#include "data/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"
#include "support/QueryRows.h"
#include "support/SharedFileState.h"
#include "support/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlRecord>
#include <unistd.h>

namespace {

// Fixture shared by every test. It owns the range dialog and the catalogue window, and keeps a
// non-owning pointer to the window's exchange panel.
class BookExchangeTest : public lookuptest::LookupTest {
protected:
    // Book 1 has every checked column. Book 2 has a nine-character ISBN and book 3 a ten-character
    // one, which the ISBN conversion test tells apart. Recorded dialogs are cleared last, so
    // anything shown while the window opens is not counted by tests that expect an exact message
    // list.
    void SetUp() override
    {
        LookupTest::SetUp();
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book;"
            "INSERT INTO Book (BOOK_ID, syomei2, cyosya1, ISBN, kakaku, tourokubi, kintaiF) VALUES (1, 'こころ', '夏目', '9784101010014', 700, '2020-01-01', 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (2, '二', '410101001');"
            "INSERT INTO Book (BOOK_ID, syomei2, ISBN) VALUES (3, '三', '4101010014');"));
        range = std::make_unique<TSetRenge0>(dm());
        TSetRenge0::setShared(range.get());
        window = std::make_unique<TFBOOK>(dm());
        window->FormShow();
        exchange = window->exchange();
        dialogs.clearShown();
    }
    // Runs in the reverse order of SetUp. The shared pointer is cleared before the range object is
    // freed, so no test leaves a dangling shared pointer behind.
    void TearDown() override
    {
        window.reset();
        TSetRenge0::setShared(nullptr);
        range.reset();
    }
    // Each result row becomes one string, such as "1|こころ". The overload below runs against the
    // fixture's own database.
    QStringList rows(QSqlDatabase d, const QString& sql) { return queryRows(d, sql, QString()); }
    QStringList rows(const QString& sql) { return rows(db(), sql); }
    QString file(const QString& name) { return folder.root() + u'/' + name; }
    // The book numbers from 1 to `to`, then the file to write.
    void chooseRange(const QString& to, const QString& fileName)
    {
        // The cast is static, so the next dialog executed must be the range dialog. The handler
        // fills the book numbers, runs the dialog and reports it accepted, without user input.
        dialogs.onExec([to](QDialog* d) {
            auto* r = static_cast<TSetRenge0*>(d);
            r->fromBox()->setText(QStringLiteral("1"));
            r->toBox()->setText(to);
            r->RunClick();
            return int(QDialog::Accepted);
        });
        // Queued after the range handler, because the save chooser comes after the range is
        // chosen.
        dialogs.fileName(fileName);
    }

    // Another data file of this program, holding the given books.
    QString otherFile(const QString& inserts)
    {
        // The file gets the very CREATE statement of the library's Book, so its columns, types and
        // key match. Only the listed rows are inserted.
        const QString name = file(QStringLiteral("Quirabook.db3"));
        {
            // The connection lives in its own scope so the handle is destroyed before
            // `removeDatabase`. Qt warns about removing a connection that is still in use.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(name);
            EXPECT_TRUE(other.open());
            Sql::runScript(other, Sql::scalar(db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Book'")).toString());
            Sql::runScript(other, inserts);
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        return name;
    }

    std::unique_ptr<TSetRenge0> range;
    std::unique_ptr<TFBOOK> window;
    // Owned by `window`, so it is valid only between SetUp and the `window.reset()` in TearDown.
    BookExchange* exchange = nullptr;
};

// No mode is set, so the panel's default applies. Book 1 is already in the library and keeps its
// own title, while book 10 is new and comes in. The total label then counts four books, and the
// BOOK dataset ends on book 10.
TEST_F(BookExchangeTest, MergeAddOnlyKeepsBooksOfBothFiles)
{
    const QString other = otherFile(QStringLiteral(
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, '別の本');"
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (10, '十');"));
    dialogs.fileName(other);
    exchange->MergeClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1")),
              (QStringList{QStringLiteral("1|こころ"), QStringLiteral("2|二"), QStringLiteral("3|三"), QStringLiteral("10|十")}));
    EXPECT_EQ(window->totalLabel()->text(), QStringLiteral("4"));
    EXPECT_EQ(dm().BOOK->value(QStringLiteral("BOOK_ID")).toInt(), 10);
}

// With update-and-add chosen, the other file's book 1 replaces the library's book 1, and book 10
// is added as before.
TEST_F(BookExchangeTest, MergeUpdateAndAddOverwritesEqualNumbers)
{
    const QString other = otherFile(QStringLiteral(
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, '別の本');"
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (10, '十');"));
    exchange->updateAndAdd()->setChecked(true);
    dialogs.fileName(other);
    exchange->MergeClick();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book WHERE BOOK_ID IN (1, 10) ORDER BY 1")),
              (QStringList{QStringLiteral("1|別の本"), QStringLiteral("10|十")}));
}

// The library itself chosen as the file to merge, under any spelling, once
// held every workstation off the shared file for as long as the merge ran.
// It is refused before anything is opened, with a message of its own; a
// copy of it is another file and merges as any other.
TEST_F(BookExchangeTest, MergeRefusesTheLibraryItselfUnderAnyName)
{
    // The spellings differ only as paths. The symbolic link and the hard link point at the same
    // file under another name. The hard link shares no path text with the library, so only a
    // comparison of the file itself can catch it.
    const QString live = folder.dataFolder() + QStringLiteral("QuiraData.db3");
    // The directory must exist for "sub/.." to resolve back into the data folder.
    ASSERT_TRUE(QDir().mkpath(folder.dataFolder() + QStringLiteral("sub")));
    const QString linked = file(QStringLiteral("linked.db3"));
    const QString hardLinked = file(QStringLiteral("hard.db3"));
    ASSERT_TRUE(QFile::link(live, linked));
    ASSERT_EQ(::link(QFile::encodeName(live).constData(), QFile::encodeName(hardLinked).constData()), 0);
    const QString spellings[] = {
        live,
        folder.dataFolder() + QStringLiteral("/sub/../QuiraData.db3"),
        QDir::cleanPath(folder.dataFolder()) + QStringLiteral("//./QuiraData.db3"),
        linked,
        hardLinked,
    };
    const QString shared = folder.dataFolder() + QStringLiteral("QuiraData.db3");
    // Two modes times five spellings make ten merges, and every one must be refused with the same
    // error message.
    for (const bool addOnly : {true, false})
        for (const QString& spelling : spellings) {
            SCOPED_TRACE(spelling.toStdString() + (addOnly ? " add only" : " update and add"));
            (addOnly ? exchange->addOnly() : exchange->updateAndAdd())->setChecked(true);
            // A snapshot of the shared file taken before the merge. Comparing it afterwards shows
            // the refusal wrote nothing.
            const SharedFileState before = sharedFileState(shared);
            dialogs.clearShown();
            dialogs.fileName(spelling);
            exchange->MergeClick();
            EXPECT_EQ(dialogs.texts(),
                      QStringList{QStringLiteral("選んだファイルは、いま使っている図書データ（QuiraData.db3）そのものです。\r\n"
                                                 "併合するのは、別に入力した図書データのファイルです。")});
            EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
            // The second database connection was never opened, so the chosen file was never opened
            // either.
            EXPECT_FALSE(dm().db1().isOpen());
            EXPECT_EQ(sharedFileState(shared), before);
            EXPECT_TRUE(dm().BOOK->Active());
        }
    // A copy is a file of its own.
    const QString copy = file(QStringLiteral("copy.db3"));
    // A copy has its own identity on disk, so it is accepted even though its books are the
    // library's own, and the merge completes.
    ASSERT_TRUE(QFile::copy(live, copy));
    dialogs.clearShown();
    dialogs.fileName(copy);
    exchange->MergeClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
}

// A book of the other file without a number (its Book made by another tool
// without the key) once came in under a number SQLite chose, and the merge
// said it was done: such books are left out, in both modes.
TEST_F(BookExchangeTest, MergeLeavesOutBooksWithoutANumber)
{
    for (const bool addOnly : {true, false}) {
        SCOPED_TRACE(addOnly);
        // Each mode gets its own file name, so the second pass builds a fresh file. The library,
        // however, carries over the first pass's results.
        const QString name = file(addOnly ? QStringLiteral("a.db3") : QStringLiteral("b.db3"));
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keyless"));
            other.setDatabaseName(name);
            ASSERT_TRUE(other.open());
            QString create = Sql::scalar(db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Book'")).toString();
            // Everything after INTEGER up to the comma is dropped, taking the key constraint with
            // it. That lets BOOK_ID hold NULL and '' in this file.
            create.replace(QRegularExpression(QStringLiteral("BOOK_ID\\s+INTEGER[^,]*,"), QRegularExpression::CaseInsensitiveOption),
                           QStringLiteral("BOOK_ID INTEGER,"));
            // Fails if a key is still declared elsewhere in the statement, which would keep the
            // keyless rows from being inserted at all.
            ASSERT_FALSE(create.contains(QStringLiteral("PRIMARY KEY"), Qt::CaseInsensitive)) << create.toStdString();
            Sql::runScript(other, create);
            Sql::runScript(other, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (NULL, '番号なし');"
                                                 "INSERT INTO Book (BOOK_ID, syomei2) VALUES ('', '空の番号');"
                                                 "INSERT INTO Book (BOOK_ID, syomei2) VALUES (2, '二の新版');"
                                                 "INSERT INTO Book (BOOK_ID, syomei2) VALUES (20, '二十');"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("keyless"));
        (addOnly ? exchange->addOnly() : exchange->updateAndAdd())->setChecked(true);
        dialogs.clearShown();
        dialogs.fileName(name);
        exchange->MergeClick();
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
        // The NULL and '' rows are absent in both modes. Book 20 is added both times. Book 2 keeps
        // its title in add-only and takes the new edition's title in update-and-add.
        EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1")),
                  (QStringList{QStringLiteral("1|こころ"), addOnly ? QStringLiteral("2|二") : QStringLiteral("2|二の新版"),
                               QStringLiteral("3|三"), QStringLiteral("20|二十")}));
    }
}

TEST_F(BookExchangeTest, MergeOfAFileThatIsNoDataFileChangesNothing)
{
    // The file exists but holds plain text, so opening it as a data file fails. The merge must
    // report that, leave the three books and keep BOOK active.
    const QString bad = file(QStringLiteral("bad.db3"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    dialogs.fileName(bad);
    exchange->MergeClick();
    // It used to end without a word.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("図書データの併合が出来ませんでした。")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Book")), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(dm().BOOK->Active());
}

// A small file whose Book computes a title of 30 million characters for each
// of its rows once grew the shared file by hundreds of megabytes, and the
// merge said "完了しました。". Such a file is refused before a row is read,
// and the shared file stays as it was.
TEST_F(BookExchangeTest, MergeRefusesAFileThatComputesItsBooks)
{
    const QString name = file(QStringLiteral("Quirabook.db3"));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("computed"));
        other.setDatabaseName(name);
        ASSERT_TRUE(other.open());
        QString create = Sql::scalar(db(), QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Book'")).toString();
        // Turns syomei2 from VARChar(60) into a generated column. Each row then yields a title of
        // 30,000,000 characters, computed only when the row is read.
        create.replace(QRegularExpression(QStringLiteral("syomei2\\s+VARChar\\(60\\)")),
                       QStringLiteral("syomei2 AS (printf('%.*c', 30000000, 'x'))"));
        // Proves the pattern matched, so the test really builds a file with a computed column.
        ASSERT_TRUE(create.contains(QStringLiteral("printf")));
        Sql::runScript(other, create);
        // Inserts books 100 through 107, eight rows. Reading them would produce 240 million title
        // characters.
        Sql::runScript(other, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 107) "
                                             "INSERT INTO Book (BOOK_ID) SELECT i FROM n;"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("computed"));
    // A generated column declared with AS alone is virtual in SQLite and is not stored. The file
    // stays small while its computed data would be huge.
    ASSERT_LT(QFileInfo(name).size(), 64 * 1024);
    const QString shared = folder.dataFolder() + QStringLiteral("QuiraData.db3");
    for (const bool addOnly : {true, false}) {
        const SharedFileState before = sharedFileState(shared);
        dialogs.clearShown();
        (addOnly ? exchange->addOnly() : exchange->updateAndAdd())->setChecked(true);
        dialogs.fileName(name);
        exchange->MergeClick();
        // The refusal names the table and the column. The shared file is compared to its snapshot
        // to show no row was written in either mode.
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("図書データの併合が出来ませんでした。\r\n"
                                                              "Book の列 syomei2 は計算で作られる列です。")});
        EXPECT_EQ(sharedFileState(shared), before);
        EXPECT_TRUE(dm().BOOK->Active());
    }
}

// Books whose values the catalogue's columns cannot take (a title wider than
// its column, a price that is no number) are left out; the others come in.
TEST_F(BookExchangeTest, MergeLeavesOutBooksWithValuesTheirColumnsCannotTake)
{
    // The shown schema declares syomei2 as VARChar(60). Book 11's 61-character title and book 12's
    // non-numeric price are left out. Book 13's date written with slashes is normalised and kept.
    const QString other = otherFile(QStringLiteral(
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (10, '十');"
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (11, printf('%.61c', 'x'));"
        "INSERT INTO Book (BOOK_ID, syomei2, kakaku) VALUES (12, '十二', 'たかい');"
        "INSERT INTO Book (BOOK_ID, syomei2, tourokubi) VALUES (13, '十三', '2024/6/1');"));
    dialogs.fileName(other);
    exchange->MergeClick();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2, tourokubi FROM Book WHERE BOOK_ID >= 10 ORDER BY 1")),
              (QStringList{QStringLiteral("10|十|"), QStringLiteral("13|十三|2024-06-01")}));
}

// The range is 1 to 2, so the file holds a header and two books, three lines in all. The header
// may or may not be quoted. The table is then emptied and the file read back through CsvInClick,
// so every checked column must survive the round trip.
TEST_F(BookExchangeTest, CsvOutAndInRoundTrip)
{
    const QString out = file(QStringLiteral("Book.CSV"));
    chooseRange(QStringLiteral("2"), out);
    exchange->CsvOutClick();
    // The range dialog is titled for book codes when used for the CSV export.
    EXPECT_EQ(range->windowTitle(), QStringLiteral("図書コード"));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = Text::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    f.close();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\"登録番号\",\"登録日\"")) || lines[0].startsWith(QStringLiteral("登録番号,")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("内容紹介\"")) || lines[0].endsWith(QStringLiteral("内容紹介")));

    Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    dialogs.fileName(out);
    exchange->CsvInClick();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2, cyosya1, ISBN, kakaku, tourokubi, kintaiF FROM Book ORDER BY 1")),
              (QStringList{QStringLiteral("1|こころ|夏目|9784101010014|700|2020-01-01|1"), QStringLiteral("2|二||410101001|||0")}));
}

// Over an existing file the completion message follows the answer to the
// overwrite question: declined, the file stays as it was and nothing is said.
TEST_F(BookExchangeTest, CsvOutOverAnExistingFileSaysDoneOnlyWhenWritten)
{
    const QString out = file(QStringLiteral("Book.CSV"));
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Returns an empty array when the file cannot be opened, so a missing file never matches
    // "old".
    const auto contents = [&out] {
        QFile f(out);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    chooseRange(QStringLiteral("3"), out);
    // Declining the overwrite question must leave "old" in place and must not show the completion
    // message.
    dialogs.answer(Dialogs::Answer::No);
    exchange->CsvOutClick();
    EXPECT_EQ(contents(), QByteArray("old"));
    EXPECT_FALSE(dialogs.texts().contains(QStringLiteral("完了しました。"))) << dialogs.texts().join(u'/').toStdString();

    dialogs.clearShown();
    chooseRange(QStringLiteral("3"), out);
    // Accepting replaces the contents and only then shows the completion message.
    dialogs.answer(Dialogs::Answer::Yes);
    exchange->CsvOutClick();
    EXPECT_NE(contents(), QByteArray("old"));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("完了しました。")));
}

TEST_F(BookExchangeTest, CsvInReadsQuotedLineBreaksIsbnsAndReportsBadBooks)
{
    const QString in = file(QStringLiteral("in.csv"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Fields are placed by counting commas, and the ISBN sits in the 29th field. Book 1's date
    // comes back as 2021-02-03, and its title keeps the CRLF inside its quotes. Book 20's
    // hyphenated ISBN-10 becomes a 13-digit ISBN. Book 23's differs only in its last character and
    // lands on the same value. Book 21's ten digits stay as written. The lines "x" and "22" are
    // refused.
    f.write("\xEF\xBB\xBF" "h1,h2,h3,h4,h5\r\n"
            "1,2021/02/03,,\"改行\r\nあり\",副\r\n"
            "20,,,,,,,,,,,,,,,,,,,,,,,,,,,,\"4-10-101001-4\"\r\n"
            "21,,,,,,,,,,,,,,,,,,,,,,,,,,,,4978101010\r\n"
            "23,,,,,,,,,,,,,,,,,,,,,,,,,,,,4-10-101001-3\r\n"
            "x,,,\r\n"
            "22,,,,,,,,,,,,,,,,,,abc\r\n");
    f.close();
    exchange->ReadBookCsv(in);
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, syomei2, syomei3, cyosya1, ISBN, kintaiF FROM Book "
                                  "WHERE BOOK_ID IN (1, 20, 21, 23) ORDER BY 1")),
              (QStringList{QStringLiteral("1|2021-02-03|改行\r\nあり|副|||"), QStringLiteral("20|||||9784101010014|"),
                           QStringLiteral("21|||||4978101010|"),
                           // The ISBN-10 becomes the ISBN-13 with its own check digit.
                           QStringLiteral("23|||||9784101010014|")}));
    // The lines not stored, listed in one message at the end.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("読み込みエラー 【図書番号】 x\r\n読み込みエラー 【図書番号】 22")});
    // The progress bar ends full even though two lines were refused.
    EXPECT_EQ(exchange->progress()->value(), exchange->progress()->maximum());
}

TEST_F(BookExchangeTest, CsvInStoresEveryLineBreakInAValueAsCrLf)
{
    // The same book is written with each line-break convention, both between records and inside a
    // quoted title. The file name is reused and rewritten on every pass.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"LF", "h1,h2,h3,h4,h5\n1,,,\"一行目\n二行目\",副\n"},
        {"CR", "h1,h2,h3,h4,h5\r1,,,\"一行目\r二行目\",副\r"},
        {"CR LF", "h1,h2,h3,h4,h5\r\n1,,,\"一行目\r\n二行目\",副\r\n"},
        {"mixed", "h1,h2,h3,h4,h5\r\n1,,,\"一行目\n二行目\",副\r\n"},
    };
    for (const auto& file : files) {
        const QString in = this->file(QStringLiteral("lines.csv"));
        QFile f(in);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + file.bytes);
        f.close();
        exchange->ReadBookCsv(in);
        EXPECT_EQ(rows(QStringLiteral("SELECT syomei2, syomei3 FROM Book WHERE BOOK_ID=1")),
                  QStringList{QStringLiteral("一行目\r\n二行目|副")})
            << file.name;
    }
    // Reading every line without error shows no message at all.
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(BookExchangeTest, TheCsvPanelCarriesItsReadOnlyNote)
{
    // The note must be read-only and carry these lines in this order. A split on '\n' compares
    // them one by one.
    const QPlainTextEdit* note = exchange->csvNote();
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isReadOnly());
    EXPECT_EQ(note->toPlainText().split(u'\n'),
              (QStringList{"【CSV出力】", "　　・出力される文字形式はUTF-8です。", "【CSV入力】",
                           "　　・同一の図書番号があると、上書きされます。", " 　・不正なデータがあると、正常に入力できません。", "",
                           "【他のデータを取り込むときの注意点】", "　　・数冊程度の図書登録を行なって”CSV出力”をします。",
                           "　　・出力した項目名の順番に合わせて入力したいデータを編集します。",
                           "　　・CSV形式(UTF8)で保存して、”CSV入力”をしてください。", "　　・ISBNは数値型に変更して保存してください。"}));
}

// Lines that change only unindexed columns, indexed ones (title, ISBN),
// nothing, or bring a new book: each book ends as its line says, and the
// indexes agree with the table.
TEST_F(BookExchangeTest, CsvInStoresEveryKindOfChange)
{
    // Book 5 starts with sakujoF set. Its CSV line repeats its title and ISBN, and afterwards
    // sakujoF is still 1.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN, sakujoF) VALUES (5, '五', '9784000000005', 1)"));
    const QString in = file(QStringLiteral("in.csv"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF" "h\r\n"
            "1,2020/01/01,,こころ,,夏目,,,,,,,,800,,,,,,,,,1,,,,,,9784101010014\r\n"   // the price
            "2,,,弐,,,,,,,,,,100,,,,,,,,,,,,,,,410101001\r\n"                        // the title and the price
            "3,,,三,,,,,,,,,,,,,,,,,,,,,,,,,4101010014\r\n"                           // the ISBN, made 13 digits
            "4,,,四\r\n"                                                               // a new book
            "5,,,五,,,,,,,,,,,,,,,,,,,,,,,,,9784000000005\r\n");                      // nothing
    f.close();
    exchange->ReadBookCsv(in);
    EXPECT_EQ(dialogs.texts(), QStringList());
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, syomei2, cyosya1, kakaku, kintaiF, ISBN, sakujoF FROM Book "
                                  "ORDER BY 1")),
              (QStringList{QStringLiteral("1|2020-01-01|こころ|夏目|800|1|9784101010014|"),
                           QStringLiteral("2||弐||100||410101001|"), QStringLiteral("3||三||||9784101010014|"),
                           QStringLiteral("4||四|||||"), QStringLiteral("5||五||||9784000000005|1")}));
    // INDEXED BY forces the lookup through the title index. Only book 2 is found, under its new
    // title, so the index no longer holds the old one.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID FROM Book INDEXED BY Book_syomei2 WHERE syomei2 IN ('二', '弐')")),
              QStringList{QStringLiteral("2")});
    // Books 1 and 3 share the ISBN once book 3's ten digits are made 13. The ISBN index must find
    // both.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID FROM Book INDEXED BY ISBN WHERE ISBN = '9784101010014' ORDER BY 1")),
              (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // SQLite's own check that the table and its indexes agree after the updates.
    EXPECT_EQ(rows(QStringLiteral("PRAGMA integrity_check")), QStringList{QStringLiteral("ok")});
}

// A title in Shift_JIS inside a UTF-8 file cannot be read: that book is
// reported, not stored with replacement characters; the others are read.
TEST_F(BookExchangeTest, CsvInReportsALineItCannotRead)
{
    const QString in = file(QStringLiteral("in.csv"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Book 30's quoted title is not valid UTF-8, so that line alone is reported. Book 31 in the
    // same file is stored.
    f.write("\xEF\xBB\xBF" "h1,h2,h3,h4\r\n"
            "30,,,\"\x82\xb1\x82\xb1\x82\xeb\"\r\n"
            "31,,,\"こころ\"\r\n");
    f.close();
    exchange->ReadBookCsv(in);
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book WHERE BOOK_ID >= 30")),
              QStringList{QStringLiteral("31|こころ")});
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("読み込みエラー 【図書番号】 30")});
}

// Book numbers out of the catalogue's range, quoted values that never
// close, and many bad lines: every such line is left out, and all of them
// are listed in one message.
TEST_F(BookExchangeTest, CsvInListsEveryRefusedLineInOneMessage)
{
    // Books -5, 0 and the ten- and eighteen-digit numbers are refused, and the nine-digit
    // 999999999 is accepted. Adding 300 lines with non-numeric numbers and one unclosed quote
    // gives 4 + 300 + 1 = 305 refused lines.
    QByteArray csv = "\xEF\xBB\xBF" "h1,h2,h3,h4\r\n"
                     "-5,,,\"負\"\r\n0,,,\"零\"\r\n1234567890,,,\"十桁\"\r\n123456789012345678,,,\"十八桁\"\r\n"
                     "41,,,\"正しい\"\r\n999999999,,,\"最大\"\r\n";
    for (int i = 0; i < 300; ++i) csv += "x" + QByteArray::number(i) + ",,,\r\n";
    csv += "40,,,\"閉じない\r\n";   // its quote finds no end in the rest of the file
    const QString in = file(QStringLiteral("in.csv"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    exchange->ReadBookCsv(in);
    // The query also covers zero and negatives, proving none of them came in, while 41 and
    // 999999999 did.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book WHERE BOOK_ID >= 40 OR BOOK_ID <= 0")),
              (QStringList{QStringLiteral("41|正しい"), QStringLiteral("999999999|最大")}));
    ASSERT_EQ(dialogs.count(), 1);
    // The message lists the refused lines in file order, up to Text::kListedLines of them. A last
    // line then counts the rest: 305 minus the listed lines.
    const QStringList lines = dialogs.last().text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.mid(0, 5), (QStringList{QStringLiteral("読み込みエラー 【図書番号】 -5"), QStringLiteral("読み込みエラー 【図書番号】 0"),
                                           QStringLiteral("読み込みエラー 【図書番号】 1234567890"),
                                           QStringLiteral("読み込みエラー 【図書番号】 123456789012345678"),
                                           QStringLiteral("読み込みエラー 【図書番号】 x0")}));
    ASSERT_EQ(lines.size(), Text::kListedLines + 1);
    EXPECT_EQ(lines.last(), QStringLiteral("ほか %1 件").arg(305 - Text::kListedLines));
}

// A book file gone between its choosing and its reading was read as empty
// and "完了しました。" said.
TEST_F(BookExchangeTest, ABookFileGoneSinceItWasChosenIsSaidToBeMissing)
{
    const QStringList before = rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1"));
    // The name is chosen but never created, so reading it must fail. The message shows the path
    // with native separators, and the rows and BOOK stay as before.
    const QString gone = file(QStringLiteral("gone.csv"));
    dialogs.fileName(gone);
    exchange->CsvInClick();
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join(u'/').toStdString();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("図書データを読み込めませんでした。データは変更していません。\r\n"
                                                  "ファイル %1 が見つかりません。").arg(QDir::toNativeSeparators(gone)));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1")), before);
    EXPECT_TRUE(dm().BOOK->Active());
}

// A book file that cannot be read is said to be so, not done; a list that
// cannot be written is said to have failed and the earlier file stays.
TEST_F(BookExchangeTest, CsvFilesThatCannotBeReadOrWrittenAreReportedNotDone)
{
    const QStringList before = rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1"));
    const QString in = file(QStringLiteral("locked.csv"));
    // A file that exists but cannot be read. The message names it, and the rows stay unchanged.
    ASSERT_TRUE(makeUnreadableFile(in));
    dialogs.fileName(in);
    exchange->CsvInClick();
    ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join(u'/').toStdString();
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("ファイル %1 を読めません。").arg(in))) << dialogs.last().text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, syomei2 FROM Book ORDER BY 1")), before);

    const QString out = file(QStringLiteral("out/Book.CSV"));
    QDir().mkpath(file(QStringLiteral("out")));
    // An earlier list that a failed write must leave intact.
    writeBytes(out, "old");
    dialogs.clearShown();
    chooseRange(QStringLiteral("3"), out);
    dialogs.answer(Dialogs::Answer::Yes);
    {
        // The write runs only while `full` is in force, and the limit ends with the scope.
        // Afterwards the old contents remain, and no other file, hidden or not, is left in the
        // folder.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.set());
        exchange->CsvOutClick();
    }
    EXPECT_EQ(readBytes(out), QByteArray("old"));
    EXPECT_EQ(QDir(file(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Book.CSV")});
    // Recorded messages were cleared before the export. The last of the two is the write failure
    // naming the file.
    ASSERT_EQ(dialogs.count(), 2) << dialogs.texts().join(u'/').toStdString();
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("ファイル %1 に書き込めません。").arg(out))) << dialogs.last().text.toStdString();
}

TEST_F(BookExchangeTest, IsbnConversionPrefixesNineCharacterIsbnsOnly)
{
    // The button starts hidden and must be visible once revealed. The confirmation is answered
    // yes.
    exchange->revealIsbnConvert();
    EXPECT_TRUE(exchange->isbnConvertButton()->isVisibleTo(exchange));
    dialogs.answer(Dialogs::Answer::Yes);
    exchange->IsbnConvertClick();
    // Only book 2's nine characters get the 978 prefix, giving the twelve-character
    // '978410101001'. The 13- and 10-character ISBNs are left as they were.
    EXPECT_EQ(rows(QStringLiteral("SELECT ISBN FROM Book ORDER BY BOOK_ID")),
              (QStringList{QStringLiteral("9784101010014"), QStringLiteral("978410101001"), QStringLiteral("4101010014")}));
}

} // namespace
