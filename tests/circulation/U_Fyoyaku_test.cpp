/*
 * Tests the reservation window TFyoyaku. A borrower number typed into Edit4 and confirmed with
 * Return adds a yoyaku row for the book shown in Edit1 to Edit3, sets that book's flag and lists
 * the book's reservations. The fixture opens the window the way the search does: it fills the
 * three edits and filters dm().YOYAKU by Book_ID before showing it. Results are then read back
 * through one() and flag(). Books 1 and 2 share an ISBN, so one reservation covers both copies,
 * while books 3 and 4 share only a title and stay separate. Answers to questions are scripted
 * through dialogs, which also records every message shown.
 */
#include "circulation/U_Fyoyaku.h"

#include "SearchDb.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "support/CommitWhileShown.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace searchtest;

namespace {

// Fixture with four books and three borrowers, plus helpers to open the window and type a number.
class FyoyakuTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // Positional book fields, mostly empty; only the id, the title and the ISBN matter here.
        addBooks({
            {1, {}, QStringLiteral("はらぺこあおむし"), {}, {}, {}, {}, QStringLiteral("9784033280103")},
            {2, {}, QStringLiteral("はらぺこあおむし"), {}, {}, {}, {}, QStringLiteral("9784033280103")},
            {3, {}, QStringLiteral("郷土の歴史"), {}, {}, {}, {}, QString()},
            {4, {}, QStringLiteral("郷土の歴史"), {}, {}, {}, {}, QString()},
        });
        // Arguments are the fixed number, the user number and the name.
        addBorrower(QStringLiteral("240001"), QStringLiteral("10101"), QStringLiteral("青木 一郎"));
        addBorrower(QStringLiteral("240002"), QStringLiteral("10102"), QStringLiteral("井上 花子"));
        addBorrower(QStringLiteral("240003"), QStringLiteral("10103"), QStringLiteral("上田 次郎"));
    }
    void TearDown() override
    {
        // The window goes first, while the database it uses still exists.
        window.reset();
        SearchTest::TearDown();
    }

    // Opens the window for a book as the search does.
    TFyoyaku& open(qint64 bookId)
    {
        // The previous window is released before a new one is built, so only one exists at a time.
        window.reset();
        const QString isbn = one(QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID=?"), {bookId}).toString();
        window = std::make_unique<TFyoyaku>(dm());
        window->Edit1()->setText(QString::number(bookId));
        window->Edit2()->setText(one(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=?"), {bookId}).toString());
        window->Edit3()->setText(isbn);
        // Closing before setFilter and reopening afterwards makes the list show only this book's
        // reservations, with the id bound rather than pasted.
        dm().YOYAKU->Close();
        dm().YOYAKU->setFilter(QStringLiteral("Book_ID=?"), {bookId});
        dm().YOYAKU->Open();
        window->show();
        return *window;
    }
    // Types the number one key at a time and presses Return, as at the desk.
    void enter(const QString& number)
    {
        QTest::keyClicks(window->Edit4(), number);
        QTest::keyClick(window->Edit4(), Qt::Key_Return);
    }
    // Counts reservations of every book, not just the open one.
    int reservations() { return one(QStringLiteral("SELECT COUNT(*) FROM yoyaku")).toInt(); }
    // Reservation time stamps must differ for the queue order.
    void later(int minutes) { Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(10, minutes))); }

    // Kept across open() calls so that TearDown can release the last window.
    std::unique_ptr<TFyoyaku> window;
};

// The length of the entry decides whether it is read as a card barcode, a fixed number or a user
// number.
TEST_F(FyoyakuTest, EntryLengthChoosesTheBorrowerKey)
{
    const struct {
        const char* typed;
        const char* nameId;   // empty: nothing reserved, no message
    } cases[] = {
        {"2000000240002", "240002"},   // card barcode: its last six digits are the fixed number
        {"240003", "240003"},           // fixed number
        {"10101", "240001"},            // user number
        {"1010", ""},                   // other length: ignored silently
        {"10-1-01", "240001"},          // only digits count (and the same borrower again)
    };
    // Book 3 has no ISBN, so each reservation touches only that copy.
    open(3);
    for (const auto& c : cases) {
        // Shown messages are cleared so that each case's count starts at zero.
        dialogs->clearShown();
        const int before = reservations();
        enter(QString::fromLatin1(c.typed));
        // The box is emptied after every entry, even one that is ignored.
        EXPECT_TRUE(window->Edit4()->text().isEmpty()) << c.typed;
        EXPECT_TRUE(window->borrowerPanel()->isVisibleTo(window.get())) << c.typed;
        // An empty expected id marks an entry that must leave both the table and the messages
        // untouched.
        if (QByteArray(c.nameId).isEmpty()) {
            EXPECT_EQ(reservations(), before) << c.typed;
            EXPECT_EQ(dialogs->count(), 0) << c.typed;
            continue;
        }
        // Exactly one row per borrower: the last case reaches 240001 again and must not add a
        // second row.
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=3 AND Name_ID=?"), {c.nameId}).toInt(), 1)
            << c.typed;
    }
    // The last case met the user number's reservation again.
    EXPECT_EQ(dialogs->last().text, QStringLiteral("既に予約しています。"));
    // One reservation for each of the three distinct borrowers.
    EXPECT_EQ(reservations(), 3);
    // The borrower panel shows the borrower entered last.
    EXPECT_EQ(window->nameBox()->text(), QStringLiteral("青木 一郎"));
    EXPECT_EQ(window->seitoNoBox()->text(), QStringLiteral("10101"));
}

// The duplicate check has finished its read before it says so: while the
// message is up another workstation can write.
TEST_F(FyoyakuTest, AReservationMadeAlreadyIsSaidWithTheFileFree)
{
    // A first reservation is made, so the second entry hits the duplicate check.
    open(3);
    enter(QStringLiteral("10101"));
    ASSERT_EQ(reservations(), 1);
    dialogs->clearShown();
    // Tries a commit from the test's connection while a message is shown.
    const CommitWhileShown other(*dialogs, db);
    enter(QStringLiteral("10101"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("既に予約しています。")});
    // One attempt while the message was up, and nothing refused.
    EXPECT_EQ(other.tries(), 1);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
    // The duplicate added no row.
    EXPECT_EQ(reservations(), 1);
}

// A user number with no borrower shows a message and writes nothing.
TEST_F(FyoyakuTest, UnknownBorrowerChangesNothing)
{
    open(3);
    enter(QStringLiteral("99999"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("該当する利用者はいません。")});
    EXPECT_EQ(reservations(), 0);
    // The book's flag stays clear.
    EXPECT_EQ(flag(3), 0);
}

// A book without an ISBN is reserved as that copy alone.
TEST_F(FyoyakuTest, BookWithoutIsbnReservesOnlyThatCopy)
{
    open(3);
    enter(QStringLiteral("10101"));
    // Success is reported once.
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("予約が完了しました。")});
    QSqlQuery row = Sql::exec(db, QStringLiteral("SELECT yoyaku_No, Book_ID, Name_ID, Seito_No, Name, yoyakubi,"
                                                 " yoyakuDTime, ISBN_ID, Memo FROM yoyaku"));
    ASSERT_TRUE(row.next());
    // The first reservation of a book is numbered 1.
    EXPECT_EQ(row.value(0).toInt(), 1);
    EXPECT_EQ(row.value(1).toInt(), 3);
    EXPECT_EQ(row.value(2).toString(), QStringLiteral("240001"));
    EXPECT_EQ(row.value(3).toString(), QStringLiteral("10101"));
    EXPECT_EQ(row.value(4).toString(), QStringLiteral("青木 一郎"));
    // Both date fields come from the fixed clock; no later() call has moved it from the fixture's
    // time yet.
    EXPECT_EQ(Sql::toDate(row.value(5)), QDate(2024, 6, 10));
    EXPECT_EQ(Sql::toDateTime(row.value(6)), QDateTime(QDate(2024, 6, 10), QTime(9, 30)));
    // A book with an empty ISBN is stored under the all-nines ISBN_ID, not an empty value.
    EXPECT_EQ(row.value(7).toString(), QStringLiteral("9999999999999"));
    EXPECT_TRUE(row.value(8).isNull());
    EXPECT_EQ(flag(3), 1);
    EXPECT_EQ(flag(4), 0) << "the same title without ISBN is another book";
    // The window's list already holds the new row.
    EXPECT_EQ(window->list()->RecordCount(), 1);
}

// A book with an ISBN is reserved as a title: every copy with that ISBN is flagged.
TEST_F(FyoyakuTest, BookWithIsbnReservesTheTitle)
{
    open(1);
    enter(QStringLiteral("10101"));
    EXPECT_EQ(flag(1), 1);
    EXPECT_EQ(flag(2), 1);
    EXPECT_EQ(flag(3), 0);
    // The reservation stores the title's ISBN.
    EXPECT_EQ(one(QStringLiteral("SELECT ISBN_ID FROM yoyaku")).toString(), QStringLiteral("9784033280103"));

    // The other copy's window lists the reservation made on the first, oldest first.
    later(0);
    open(2);
    enter(QStringLiteral("10102"));
    TDataSet& list = *window->list();
    // The window for copy 2 also lists the reservation made through copy 1.
    ASSERT_EQ(list.RecordCount(), 2);
    list.First();
    EXPECT_EQ(list.text(QStringLiteral("Seito_No")), QStringLiteral("10101"));
    list.Next();
    EXPECT_EQ(list.text(QStringLiteral("Seito_No")), QStringLiteral("10102"));
    // The first grid column is the reservation date and time.
    EXPECT_EQ(window->DBGrid1()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("予約日時"));
}

// A new number is the highest remaining number plus one, so a cancelled top number is handed out
// again.
TEST_F(FyoyakuTest, NumbersFollowTheHighestRemaining)
{
    open(3);
    enter(QStringLiteral("10101"));
    later(1);
    enter(QStringLiteral("10102"));
    EXPECT_EQ(one(QStringLiteral("SELECT MAX(yoyaku_No) FROM yoyaku WHERE Book_ID=3")).toInt(), 2);

    // Cancel the newest (second row of the list); its number is given again.
    window->list()->Last();
    // The answer is queued before the question is asked.
    dialogs->answer(Dialogs::Answer::Yes);
    window->CancelClick();
    later(2);
    enter(QStringLiteral("10103"));
    // After the cancel the highest remaining number is 1, so the new reservation gets 1 + 1 = 2.
    EXPECT_EQ(one(QStringLiteral("SELECT yoyaku_No FROM yoyaku WHERE Name_ID='240003'")).toInt(), 2);
    EXPECT_EQ(reservations(), 2);
}

// Flags on the copies are cleared only when the title's last reservation is cancelled.
TEST_F(FyoyakuTest, CancellingClearsFlagsOnlyWhenNothingRemains)
{
    open(1);
    enter(QStringLiteral("10101"));
    later(1);
    enter(QStringLiteral("10102"));
    ASSERT_EQ(reservations(), 2);

    // Anything but Yes keeps the reservation.
    dialogs->answer(Dialogs::Answer::No);
    window->CancelClick();
    EXPECT_EQ(reservations(), 2);
    EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(dialogs->last().text, QStringLiteral("ポインタ行の貸出予約を解消してもいいですか"));

    // Two cancellations in a row, each checking what remains.
    window->list()->First();
    dialogs->answer(Dialogs::Answer::Yes);
    window->CancelClick();
    EXPECT_EQ(reservations(), 1);
    EXPECT_EQ(flag(1), 1) << "one of two reservations of the copy cancelled";
    EXPECT_EQ(flag(2), 1);
    window->list()->First();
    dialogs->answer(Dialogs::Answer::Yes);
    window->CancelClick();
    EXPECT_EQ(reservations(), 0);
    EXPECT_EQ(flag(1), 0);
    EXPECT_EQ(flag(2), 0) << "the last reservation of the title frees every copy";
    EXPECT_FALSE(dialogs->failed());
}

// When the insert fails, the flag change made in the same transaction is undone too.
TEST_F(FyoyakuTest, FailedReservationIsRolledBack)
{
    // Something refuses the row: the flag update of the same transaction is undone.
    Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON yoyaku BEGIN SELECT RAISE(ABORT, 'no'); END"));
    open(1);
    enter(QStringLiteral("10101"));
    // The failure is reported with one message.
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("正常に予約が出来ませんでした。")});
    EXPECT_EQ(reservations(), 0);
    // Both copies' flags are back to 0.
    EXPECT_EQ(flag(1), 0);
    EXPECT_EQ(flag(2), 0);
    // The dataset is left browsing, not stuck in an insert.
    EXPECT_EQ(dm().YOYAKU->state(), TDataSet::State::Browse);
}

} // namespace
