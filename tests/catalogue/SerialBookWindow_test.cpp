/*
 * Tests the windows that change books one scan at a time: the scanned-text parser, the discard and
 * not-for-loan window TFBook_WK6, and the storage-location window TFBook_WK7. The fixture fixes
 * the clock, reseeds Book with books 1 to 3 on location 1 and HKN with locations 1 and 5, and
 * scripts every dialog. A scan is imitated by filling a line edit and pressing Return. A CSV batch
 * goes CsvReadClick, then CsvRunClick, and the numbers still to do are read back from Renzoku1 in
 * the hm database. Pause requests are recorded in pauses instead of waited out.
 */
#include "catalogue/SerialBookWindow.h"

#include "catalogue/U_FBook_WK6.h"
#include "catalogue/U_FBook_WK7.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>

namespace {

// The cases pin how scannedNumber reads a scan: framing asterisks are dropped, so "*0001234*"
// gives 1234 shown as "0001234"; thirteen digits give their last nine, so "1234567890123" gives
// 567890123 and "0000000000042" gives 42; "abc" gives 0 with nothing shown.
TEST(SerialBookNumber, ScannedTextsGiveTheirBookNumber)
{
    struct Case {
        const char* text;
        qint64 number;
        const char* shown;
    };
    const Case cases[] = {
        {"*0001234*", 1234, "0001234"},
        {"123456789012", 1678901, "123456789012"},   // 12 digits: "1" and digits 6 to 11
        {"1234567890123", 567890123, "1234567890123"},
        {"0000000000042", 42, "0000000000042"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) {
        QString shown;
        // The number is the return value and the text to show comes back through the pointer;
        // streaming c.text names the failing case.
        EXPECT_EQ(SerialBookWindow::scannedNumber(QString::fromLatin1(c.text), &shown), c.number) << c.text;
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    }
}

class SerialBookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        // Every test starts from three books on location 1 with no discard or not-for-loan flag,
        // so any flag read back was set by the window under test.
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book; DELETE FROM HKN;"
            "INSERT INTO HKN VALUES (1, '図書室'); INSERT INTO HKN VALUES (5, '学級文庫');"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, haikiF, kintaiF) VALUES"
            " (1, 'a', 1, 0, 0), (2, 'b', 1, 0, 0), (3, 'c', 1, 0, 0);"));
    }
    void TearDown() override { Clock::setFixed(QDateTime()); }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }
    QVariant stored(const QString& sql) { return Sql::scalar(db(), sql); }
    // Always writes numbers.csv in the same temp folder as UTF-8, so a later call replaces the
    // earlier file; the caller supplies the heading line and the CRLF endings.
    QString csv(const QString& body)
    {
        const QString file = temp.file(QStringLiteral("numbers.csv"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
        return file;
    }
    // Lists the Book_ID values still in Renzoku1 in insertion (rowid) order, comma-joined: the
    // state a CSV run leaves behind.
    QString leftOver()
    {
        QStringList out;
        QSqlQuery q = Sql::exec(dm().hmDb(), QStringLiteral("SELECT Book_ID FROM Renzoku1 ORDER BY rowid"));
        while (q.next()) out << q.value(0).toString();
        return out.join(u',');
    }
    // Imitates a barcode reader: the Return key press is what makes the window act on the text.
    static void scan(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    MainDbFolder folder;
    TempFolder temp;
    ScriptedDialogs dialogs;
    // Filled by the hook each window gets through setPause, so tests check pause lengths without
    // waiting.
    QList<int> pauses;
};

TEST_F(SerialBookTest, DiscardScanSetsFlagAndDateThenPauses)
{
    TFBook_WK6 w(dm());
    w.setPause([this](int ms) { pauses << ms; });
    // Discard mode shows only the discard panel; the date picked after FormShow, not the clock's
    // date, is the one stored.
    w.setMode(QStringLiteral("haiki"));
    w.FormShow();
    EXPECT_EQ(w.dateEdit()->date(), QDate(2024, 6, 10));
    EXPECT_FALSE(w.haikiPanel()->isHidden());
    EXPECT_TRUE(w.kintaiPanel()->isHidden());
    w.dateEdit()->setDate(QDate(2024, 3, 31));

    // A found book gets haikiF 1 and the picked date, one 1000 ms pause, an emptied field and no
    // dialog.
    scan(w.haikiField(), QStringLiteral("*0000002*"));
    EXPECT_EQ(stored(QStringLiteral("SELECT haikiF FROM Book WHERE BOOK_ID=2")).toInt(), 1);
    EXPECT_EQ(Sql::toDate(stored(QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=2"))), QDate(2024, 3, 31));
    EXPECT_EQ(pauses, QList<int>{1000});
    EXPECT_EQ(w.haikiField()->text(), QString());
    EXPECT_TRUE(w.haikiHint()->isHidden());
    EXPECT_EQ(dialogs.count(), 0);

    // A number with no book shows one dialog, leaves the digits without their asterisks in the
    // field, and asks for no pause.
    scan(w.haikiField(), QStringLiteral("*0000099*"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("該当する本はありません。"));
    EXPECT_EQ(w.haikiField()->text(), QStringLiteral("0000099"));
    EXPECT_EQ(pauses.size(), 1);
}

TEST_F(SerialBookTest, NotForLoanScanSetsTheFlagWithoutPause)
{
    TFBook_WK6 w(dm());
    w.setPause([this](int ms) { pauses << ms; });
    // In not-for-loan mode a plain number without asterisks is accepted; only kintaiF changes and
    // no pause is asked for.
    w.setMode(QStringLiteral("kintai"));
    w.FormShow();
    EXPECT_TRUE(w.haikiPanel()->isHidden());
    scan(w.kintaiField(), QStringLiteral("3"));
    EXPECT_EQ(stored(QStringLiteral("SELECT kintaiF FROM Book WHERE BOOK_ID=3")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT haikiF FROM Book WHERE BOOK_ID=3")).toInt(), 0);
    EXPECT_TRUE(pauses.isEmpty());
    EXPECT_EQ(w.kintaiField()->text(), QString());
}

TEST_F(SerialBookTest, CsvRunChangesFoundBooksAndKeepsTheOthers)
{
    TFBook_WK6 w(dm());
    w.setMode(QStringLiteral("haiki"));
    w.FormShow();
    dialogs.fileName(csv(QStringLiteral("番号\r\n1\r\n999\r\n3\r\n")));
    // Reading loads all three numbers into Renzoku1, including 999, which has no book, and shows
    // the run button.
    w.CsvReadClick();
    EXPECT_FALSE(w.runButton()->isHidden());
    EXPECT_TRUE(w.leftOverHeading()->isHidden());
    EXPECT_EQ(leftOver(), QStringLiteral("1,999,3"));

    // The run marks the books found and removes their numbers, keeps 999, then shows a message and
    // the left-over heading.
    w.CsvRunClick();
    EXPECT_EQ(stored(QStringLiteral("SELECT group_concat(BOOK_ID) FROM Book WHERE haikiF=1")).toString(), QStringLiteral("1,3"));
    EXPECT_EQ(leftOver(), QStringLiteral("999"));
    EXPECT_EQ(dialogs.last().text, QStringLiteral("該当する本がない物がありました。"));
    EXPECT_FALSE(w.leftOverHeading()->isHidden());

    // Closing hides the run button but leaves Renzoku1 as it is.
    w.FormClose();
    EXPECT_TRUE(w.runButton()->isHidden());
    EXPECT_EQ(leftOver(), QStringLiteral("999"));   // kept until the next reading
}

TEST_F(SerialBookTest, CsvOfExistingBooksLeavesNothingAndSaysNothing)
{
    TFBook_WK7 w(dm());
    w.FormShow();
    // Index 1 of the location list is location 5 here, which LocationChosen puts into the code
    // field.
    w.locations()->setCurrentIndex(1);
    w.LocationChosen(1);
    EXPECT_EQ(w.codeField()->text(), QStringLiteral("5"));
    dialogs.fileName(csv(QStringLiteral("番号\r\n2\r\n3\r\n")));
    w.CsvReadClick();
    dialogs.clearShown();
    w.CsvRunClick();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_EQ(leftOver(), QString());
    EXPECT_TRUE(w.leftOverHeading()->isHidden());
    // Book 1 is not in the file and keeps location 1; books 2 and 3 move to 5.
    EXPECT_EQ(stored(QStringLiteral("SELECT group_concat(HKN_ID) FROM Book ORDER BY BOOK_ID")).toString(), QStringLiteral("1,5,5"));
}

// A CSV run that stops at an error changes no book and says only the error:
// "該当する本がない物がありました。" after it blamed numbers whose books exist.
TEST_F(SerialBookTest, ACsvRunStoppedByAnErrorSaysOnlyTheError)
{
    struct Case {
        const char* error;
        std::function<void()> before, after;
        bool location;   // the storage-location window, else the discard window
        QString code;    // its code field
    };
    // A code that is not a number on the location window, and a trigger that aborts every update
    // of Book, once on each window.
    const Case cases[] = {
        {"a code that is no number", [] {}, [] {}, true, QStringLiteral("3x")},
        {"a write the file refuses",
         [this] {
             // RAISE(ABORT) in a BEFORE UPDATE trigger makes the run's first write to Book fail.
             Sql::exec(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Book BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END"));
         },
         [this] { Sql::exec(db(), QStringLiteral("DROP TRIGGER refuse")); }, false, {}},
        {"a write the file refuses (location)",
         [this] {
             Sql::exec(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Book BEGIN "
                                            "SELECT RAISE(ABORT, 'refused'); END"));
         },
         [this] { Sql::exec(db(), QStringLiteral("DROP TRIGGER refuse")); }, true, QStringLiteral("5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Snapshots every column of every book, so any change the failed run made shows up.
        const auto books = [this] {
            QStringList out;
            QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"));
            while (q.next()) {
                QStringList cells;
                for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
                out << cells.join(u'|');
            }
            return out;
        };
        const QStringList before = books();
        // Held as the shared base, so one set of calls drives both windows.
        std::unique_ptr<SerialBookWindow> w;
        if (c.location) {
            auto* wk7 = new TFBook_WK7(dm());
            wk7->FormShow();
            wk7->codeField()->setText(c.code);
            w.reset(wk7);
        } else {
            auto* wk6 = new TFBook_WK6(dm());
            wk6->setMode(QStringLiteral("haiki"));
            wk6->FormShow();
            w.reset(wk6);
        }
        dialogs.fileName(csv(QStringLiteral("番号\r\n1\r\n999\r\n3\r\n")));
        w->CsvReadClick();
        dialogs.clearShown();
        c.before();
        w->CsvRunClick();
        // The trigger is dropped before any ASSERT can leave the loop, so a failing case does not
        // leave it for the next.
        c.after();
        ASSERT_EQ(dialogs.count(), 1) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
        // Only the non-number code case checks the wording; the trigger cases check the error icon
        // alone.
        if (!c.code.isEmpty() && c.code != QStringLiteral("5"))
            EXPECT_EQ(dialogs.last().text, QStringLiteral("保管場所コードが正しくありません。"));
        EXPECT_TRUE(w->leftOverHeading()->isHidden());
        EXPECT_EQ(books(), before);
        EXPECT_EQ(leftOver(), QStringLiteral("1,999,3"));   // every number still to do
        w->FormClose();
    }
}

TEST_F(SerialBookTest, LocationScanSetsClearsOrRefusesTheCode)
{
    TFBook_WK7 w(dm());
    w.setPause([this](int ms) { pauses << ms; });
    w.FormShow();
    w.codeField()->setText(QStringLiteral("5"));
    // With code 5, a scan moves book 2 to location 5 and asks for one 600 ms pause.
    scan(w.numberField(), QStringLiteral("2"));
    EXPECT_EQ(stored(QStringLiteral("SELECT HKN_ID FROM Book WHERE BOOK_ID=2")).toInt(), 5);
    EXPECT_EQ(pauses, QList<int>{600});
    EXPECT_TRUE(w.doneNote()->isHidden());
    EXPECT_EQ(w.numberField()->text(), QString());

    // An empty code field stores NULL as the location rather than being refused.
    w.codeField()->clear();
    scan(w.numberField(), QStringLiteral("2"));
    EXPECT_TRUE(stored(QStringLiteral("SELECT HKN_ID FROM Book WHERE BOOK_ID=2")).isNull());

    // A code that is no number is not stored.
    w.codeField()->setText(QStringLiteral("5; x"));
    scan(w.numberField(), QStringLiteral("1"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_EQ(stored(QStringLiteral("SELECT HKN_ID FROM Book WHERE BOOK_ID=1")).toInt(), 1);
}

} // namespace
