// The desk's reservation tabs driven as the librarian drives them: numbers
// scanned into the real fields, the list's titles clicked, its buttons
// pressed; then the queue, the flags and the messages read back.
#include "circulation/ReservationList.h"
#include "circulation/ReservationTabs.h"
#include "circulation/U_Fgyoumu1.h"
#include "DeskTestSupport.h"
#include "platform/report/ReportPreview.h"
#include "support/OwnConnection.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>

using namespace desktest;

namespace {

// Shared by copies 2001 and 2002, so reserving one copy flags the other as well.
const QString kIsbnA = QStringLiteral("9784000000011");

class ReservationDesk : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // ISBN keys are compared at 13 digits here; ShortIsbnKeysFlagOnlyTheCopy lowers this to
        // 12.
        ws->dm->IsbnLength = 13;
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"));
        addBorrower(QStringLiteral("100003"), QStringLiteral("20301"), QStringLiteral("鈴木一郎"));
        addBook(2001, QStringLiteral("走れメロス"), kIsbnA);
        addBook(2002, QStringLiteral("走れメロス"), kIsbnA);   // a second copy of the title
        addBook(2003, QStringLiteral("雪国"));                 // no ISBN
        addBook(2004, QStringLiteral("坊っちゃん"));
        addBook(2005, QStringLiteral("羅生門"));
    }
    // Shows the desk on the given tab: 2 is a book's reservation queue, 3 the list of every
    // reservation.
    std::unique_ptr<TFgyoumu1> openDesk(int tab)
    {
        auto desk = std::make_unique<TFgyoumu1>(*ws->dm, nullptr);
        desk->show();
        desk->tabs()->setCurrentIndex(tab);
        return desk;
    }
    // Rows of a list as "column|column|...", as the grid shows them.
    static QStringList shown(const QAbstractItemModel* m)
    {
        // Reads display data, so values come out as the grid formats them, dates with slashes.
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c) cells << m->index(r, c).data().toString();
            out << cells.join(u'|');
        }
        return out;
    }
    QStringList queue()
    {
        QStringList out;
        // Eight columns joined by commas, ordered by book then running number, so expectations do
        // not depend on insertion order.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT Book_ID, yoyaku_No, Name_ID, Seito_No, Name, ISBN_ID, "
                                                   "yoyakubi, yoyakuDTime FROM yoyaku ORDER BY Book_ID, yoyaku_No"));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 8; ++i) cells << q.value(i).toString();
            out << cells.join(u',');
        }
        return out;
    }
    QList<qint64> reservedBooks()
    {
        QList<qint64> ids;
        // Books whose yoyakuF is 1, the reservation mark.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT BOOK_ID FROM Book WHERE yoyakuF=1 ORDER BY BOOK_ID"));
        while (q.next()) ids << q.value(0).toLongLong();
        return ids;
    }
};

TEST_F(ReservationDesk, ScannedBookAndBorrowerMakeReservationsWithRunningNumbers)
{
    addLoan(2001, QStringLiteral("100003"), QStringLiteral("20301"), QStringLiteral("2024-06-01"),
            QStringLiteral("2024-06-15"));   // a book on loan may be reserved
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();

    scan(tabs->edit11(), QStringLiteral("2001"));
    // The reading is padded to seven digits, and the copy's title and ISBN key are looked up
    // without any message.
    EXPECT_EQ(tabs->edit11()->text(), QStringLiteral("0002001"));
    EXPECT_EQ(tabs->edit15()->text(), QStringLiteral("走れメロス"));
    EXPECT_EQ(desk->currentIsbnKey(), kIsbnA);
    EXPECT_TRUE(dialogs->texts().isEmpty());

    // The first reservation takes the desk's fixed time, 09:00 as the queue shows; the clock moves
    // to 09:30 before the second.
    scan(tabs->edit8(), QStringLiteral("10101"));
    Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 30)));
    scan(tabs->edit8(), QStringLiteral("9990000100001"));   // the same borrower again, by his card
    // Both report completion and get running numbers 1 and 2: a second reservation of the same
    // title by one borrower is not refused.
    EXPECT_EQ(dialogs->texts(), (QStringList{QStringLiteral("予約が完了しました。"), QStringLiteral("予約が完了しました。")}));
    // The borrower field is emptied after each reservation while the name field keeps the last
    // borrower's name.
    EXPECT_TRUE(tabs->edit8()->text().isEmpty());
    EXPECT_EQ(tabs->edit10()->text(), QStringLiteral("山田太郎"));
    EXPECT_EQ(queue(), (QStringList{
                           QStringLiteral("2001,1,100001,10101,山田太郎,9784000000011,2024-06-10,2024-06-10 09:00:00"),
                           QStringLiteral("2001,2,100001,10101,山田太郎,9784000000011,2024-06-10,2024-06-10 09:30:00")}));
    // The copy and every copy of the title are marked.
    EXPECT_EQ(reservedBooks(), (QList<qint64>{2001, 2002}));
    EXPECT_EQ(shown(tabs->bookList()),
              (QStringList{QStringLiteral("2024/06/10 09:00:00|10101|山田太郎|"),
                           QStringLiteral("2024/06/10 09:30:00|10101|山田太郎|")}));
    EXPECT_EQ(tabs->bookCount()->text(), QStringLiteral("2 件"));

    // The next scan replaces the number the reservation left in the field:
    // the other copy of the title lists the same queue.
    EXPECT_EQ(tabs->edit11()->selectedText(), QStringLiteral("0002001"));
    scan(tabs->edit11(), QStringLiteral("2002"));
    EXPECT_EQ(tabs->edit11()->text(), QStringLiteral("0002002"));
    // Both copies share the ISBN key, so 2002 lists the same two reservations.
    EXPECT_EQ(tabs->bookList()->rowCount(), 2);
}

TEST_F(ReservationDesk, BooksThatCannotBeReservedAreRefused)
{
    // With Reg row 2's N1 at 10, book 2010, registered 2024-06-05, is refused as not yet lendable
    // on the desk's date.
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=10 WHERE ID=2"));
    addBook(2010, QStringLiteral("新刊"), {}, QStringLiteral("2024-06-05 00:00:00"));
    // A discarded flag and a lending ban both lead to the same refusal message.
    setFlag(2004, QStringLiteral("haikiF"));
    setFlag(2005, QStringLiteral("kintaiF"));
    struct Case {
        const char* reading;
        const char* message;
    };
    const Case cases[] = {
        {"9999", "該当図書がありません。"},
        {"2010", "この図書はまだ貸出が出来ません。"},
        {"2004", "この図書は貸出が禁止または廃棄されている図書です。"},
        {"2005", "この図書は貸出が禁止または廃棄されている図書です。"},
    };
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        dialogs->clearShown();
        tabs->edit15()->setText(QStringLiteral("前の書名"));
        scan(tabs->edit11(), QString::fromUtf8(c.reading));
        EXPECT_EQ(dialogs->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(tabs->edit11()->text().isEmpty());
        // A refused book closes the queue list.
        EXPECT_FALSE(tabs->bookList()->isOpen());
        // A borrower scanned now reserves nothing: the book field is empty.
        scan(tabs->edit8(), QStringLiteral("10101"));
        // Still only the refusal message: the borrower scan shows nothing more.
        EXPECT_EQ(dialogs->count(), 1);
    }
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(ReservationDesk, UnknownOrMalformedBorrowersReserveNothing)
{
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    scan(tabs->edit11(), QStringLiteral("2003"));
    scan(tabs->edit8(), QStringLiteral("1234"));      // no such length: silently nothing
    EXPECT_TRUE(dialogs->texts().isEmpty());
    // Neither the wrong-length nor the unknown number closes the book's queue.
    EXPECT_TRUE(tabs->bookList()->isOpen());
    scan(tabs->edit8(), QStringLiteral("99999"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("該当する生徒はいません。")});
    EXPECT_TRUE(tabs->bookList()->isOpen());
    EXPECT_TRUE(queue().isEmpty());

    // A number typed by hand into the book field is checked at the borrower's Enter.
    dialogs->clearShown();
    // Setting the text directly skips the book lookup, so the number is checked only at the
    // borrower's Enter.
    tabs->edit11()->setText(QStringLiteral("7777"));
    scan(tabs->edit8(), QStringLiteral("10101"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("図書番号を確認してください。")});
    EXPECT_TRUE(queue().isEmpty());
}

TEST_F(ReservationDesk, ReservationWithoutIsbnHoldsForTheCopyAlone)
{
    addBook(2013, QStringLiteral("雪国"));   // another copy without ISBN
    addReservation(2013, 1, QStringLiteral("100002"), QString(), QStringLiteral("2024-06-01 10:00:00"));
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    scan(tabs->edit11(), QStringLiteral("2003"));
    EXPECT_EQ(tabs->bookList()->rowCount(), 0);   // the other copy's queue is not this one's
    scan(tabs->edit8(), QStringLiteral("100001"));
    // Without an ISBN the reservation stores none and starts its own running number at 1, though
    // 2013 already has a number 1.
    EXPECT_EQ(value(QStringLiteral("SELECT ISBN_ID FROM yoyaku WHERE Book_ID=2003")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT yoyaku_No FROM yoyaku WHERE Book_ID=2003")).toInt(), 1);
    EXPECT_EQ(tabs->bookList()->rowCount(), 1);
    // 2013 stays flagged and 2003 joins it; neither copy's queue includes the other's.
    EXPECT_EQ(reservedBooks(), (QList<qint64>{2003, 2013}));
}

TEST_F(ReservationDesk, ShortIsbnKeysFlagOnlyTheCopy)
{
    ws->dm->IsbnLength = 12;
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    scan(tabs->edit11(), QStringLiteral("2001"));
    scan(tabs->edit8(), QStringLiteral("10102"));
    // A 12-digit key stores the ISBN cut to 12, and copy 2002, sharing the full ISBN, is not
    // flagged.
    EXPECT_EQ(value(QStringLiteral("SELECT ISBN_ID FROM yoyaku")).toString(), kIsbnA.left(12));
    EXPECT_EQ(reservedBooks(), QList<qint64>{2001});
}

TEST_F(ReservationDesk, FailedReservationStoresNothing)
{
    // The flag update after the new row fails, as on a file another workstation holds.
    Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse AFTER UPDATE OF yoyakuF ON Book BEGIN SELECT RAISE(ABORT, "
                                 "'busy'); END"));
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    scan(tabs->edit11(), QStringLiteral("2001"));
    scan(tabs->edit8(), QStringLiteral("10101"));
    // The failure is reported in a message rather than thrown, and the queue list stays open.
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("正常に予約が出来ませんでした。")});
    // The row written before the failing flag update is rolled back with it.
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_TRUE(reservedBooks().isEmpty());
    EXPECT_TRUE(tabs->bookList()->isOpen());
}

class ReservationListTab : public ReservationDesk {
protected:
    void SetUp() override
    {
        ReservationDesk::SetUp();
        // 2001 and 2002 share the ISBN, so each title queue holds two reservations; 2003, on loan,
        // has two from the same borrower.
        addReservation(2001, 1, QStringLiteral("100002"), kIsbnA, QStringLiteral("2024-06-03 10:00:00"));
        addReservation(2002, 1, QStringLiteral("100001"), kIsbnA, QStringLiteral("2024-06-01 10:00:00"));
        addReservation(2003, 1, QStringLiteral("100003"), QString(), QStringLiteral("2024-06-02 10:00:00"));
        addReservation(2003, 2, QStringLiteral("100003"), QString(), QStringLiteral("2024-06-04 10:00:00"));
        addLoan(2003, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-01"),
                QStringLiteral("2024-06-15"));
    }
    // Display text of one column of the whole list, top to bottom.
    QStringList column(ReservationTabs* tabs, int c)
    {
        QStringList out;
        for (int r = 0; r < tabs->allList()->rowCount(); ++r) out << tabs->allList()->index(r, c).data().toString();
        return out;
    }
};

TEST_F(ReservationListTab, OpensOnEveryReservationAndListsByBorrowerOrBook)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    // The tab opens on all four reservations with no option chosen and the borrower field hidden.
    EXPECT_EQ(tabs->allList()->rowCount(), 4);
    EXPECT_FALSE(tabs->byBorrower()->isChecked() || tabs->byBook()->isChecked() || tabs->showAll()->isChecked());
    EXPECT_TRUE(tabs->edit12()->isHidden());
    EXPECT_EQ(tabs->listCount()->text(), QStringLiteral("4 件"));
    const QStringList rows = shown(tabs->allList());
    // Columns: book number, title, running number, due date of the loan, user number, name, time
    // and memo.
    EXPECT_TRUE(rows.contains(QStringLiteral(
        "0002003|雪国|1|2024/06/15|20301|鈴木一郎|2024/06/02 10:00:00|")));

    tabs->showAll()->click();
    // After show-all the rows come in user-number order.
    EXPECT_EQ(column(tabs, 4), (QStringList{QStringLiteral("10101"), QStringLiteral("10102"), QStringLiteral("20301"),
                                            QStringLiteral("20301")}));

    // The present user number counts, not the one copied into the reservation.
    Sql::exec(db, QStringLiteral("UPDATE Name SET seito_No='20401' WHERE NAME_ID='100003'"));
    tabs->byBorrower()->click();
    EXPECT_FALSE(tabs->edit12()->isHidden());
    EXPECT_TRUE(tabs->edit14()->isHidden());
    // Both of 100003's reservations are found by his new number 20401.
    scan(tabs->edit12(), QStringLiteral("20401"));
    EXPECT_EQ(column(tabs, 0), (QStringList{QStringLiteral("0002003"), QStringLiteral("0002003")}));
    // A six-digit reading is taken as the borrower's NAME_ID.
    scan(tabs->edit12(), QStringLiteral("100001"));
    EXPECT_EQ(column(tabs, 0), QStringList{QStringLiteral("0002002")});
    // The old number 20301, still stored in the reservations, finds no one now, and the list
    // closes.
    scan(tabs->edit12(), QStringLiteral("20301"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("該当者はいません")});
    EXPECT_FALSE(tabs->allList()->isOpen());

    tabs->byBook()->click();
    dialogs->clearShown();
    scan(tabs->edit14(), QStringLiteral("2002"));   // the copy and its title, by time
    // Copy 2002's reservation from 6/1 comes before 2001's from 6/3.
    EXPECT_EQ(column(tabs, 0), (QStringList{QStringLiteral("0002002"), QStringLiteral("0002001")}));
    // The scanned copy becomes the desk's current book.
    EXPECT_EQ(desk->currentBook(), 2002);
    scan(tabs->edit14(), QStringLiteral("2005"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("この図書は予約者がいません")});
}

TEST_F(ReservationListTab, TitleClicksCycleAscendingDescendingAndReservationTime)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    QHeaderView* header = tabs->xdbGrid1()->horizontalHeader();
    // Names are in column 5.
    const int nameColumn = 5;
    const QStringList byTime = {QStringLiteral("山田太郎"), QStringLiteral("鈴木一郎"), QStringLiteral("佐藤花子"),
                                QStringLiteral("鈴木一郎")};
    // The expected orders are derived from the reservation-time order rather than written out.
    QStringList ascending = byTime;
    std::sort(ascending.begin(), ascending.end());
    QStringList descending = ascending;
    std::reverse(descending.begin(), descending.end());
    // Each click on the same heading steps ascending, descending, then back to reservation time.
    emit header->sectionClicked(nameColumn);
    EXPECT_EQ(column(tabs, nameColumn), ascending);
    emit header->sectionClicked(nameColumn);
    EXPECT_EQ(column(tabs, nameColumn), descending);
    emit header->sectionClicked(nameColumn);
    EXPECT_EQ(tabs->allList()->sort(), QStringLiteral("yoyakuDTime ASC"));
    EXPECT_EQ(column(tabs, nameColumn), byTime);
    // Another column starts its own cycle; the calculated user number sorts too.
    emit header->sectionClicked(4);
    EXPECT_EQ(column(tabs, 4).first(), QStringLiteral("10101"));
    emit header->sectionClicked(4);
    EXPECT_EQ(column(tabs, 4).first(), QStringLiteral("20301"));
}

TEST_F(ReservationListTab, DeletingRemovesTheBorrowersReservationsOfTheCopyAndClearsFlagsWhenNoneRemain)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    tabs->byBook()->click();
    scan(tabs->edit14(), QStringLiteral("2003"));
    ASSERT_EQ(tabs->allList()->rowCount(), 2);
    // Row 1 is one of 100003's two reservations of 2003.
    tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(1, 0));

    // Answered No, the delete removes nothing.
    dialogs->answer(Dialogs::Answer::No);
    tabs->deleteButton()->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 4);
    EXPECT_EQ(tabs->allList()->rowCount(), 2);   // reopened after No as well

    tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(1, 0));
    dialogs->answer(Dialogs::Answer::Yes);
    tabs->deleteButton()->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("ポインタ行の貸出予約を解消してもいいですか。"));
    EXPECT_EQ(dialogs->last().icon, Dialogs::Icon::Warning);
    // Both of his reservations of the copy went, not only the selected row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=2003")), 0);
    EXPECT_EQ(tabs->allList()->rowCount(), 0);
    // 2003's flag is cleared once its queue is empty; 2001 and 2002 stay flagged.
    EXPECT_EQ(reservedBooks(), (QList<qint64>{2001, 2002}));

    // A title keeps its flags while another copy's reservation remains.
    scan(tabs->edit14(), QStringLiteral("2001"));
    ASSERT_EQ(tabs->allList()->rowCount(), 2);
    // The two rows may come in either order, so the row of copy 2001 is found by its book_ID.
    const int row = tabs->allList()->value(0, QStringLiteral("book_ID")).toInt() == 2001 ? 0 : 1;
    tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(row, 0));
    dialogs->answer(Dialogs::Answer::Yes);
    tabs->deleteButton()->click();
    // The reservation of 2002 remains under the same ISBN, so both copies stay flagged.
    EXPECT_EQ(reservedBooks(), (QList<qint64>{2001, 2002}));
    tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(0, 0));
    dialogs->answer(Dialogs::Answer::Yes);
    tabs->deleteButton()->click();
    // The title's last reservation goes and both flags clear.
    EXPECT_TRUE(reservedBooks().isEmpty());
    EXPECT_FALSE(dialogs->failed());
}

TEST_F(ReservationListTab, AReservationOfABorrowerNoLongerRegisteredCanBeDeleted)
{
    // Removing the borrower leaves his two reservations of 2003 with no Name row.
    Sql::exec(db, QStringLiteral("DELETE FROM Name WHERE NAME_ID='100003'"));
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    tabs->byBook()->click();
    scan(tabs->edit14(), QStringLiteral("2003"));
    ASSERT_EQ(tabs->allList()->rowCount(), 2);
    tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(0, 0));
    dialogs->answer(Dialogs::Answer::Yes);
    tabs->deleteButton()->click();
    // Both of that borrower's reservations of the copy went; others stay.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=2003")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 2);
    EXPECT_EQ(tabs->allList()->rowCount(), 0);
    EXPECT_FALSE(dialogs->failed());
}

// Another workstation changes the queue while a row is shown: what it runs
// on its own connection to the shared file.
class ChangedElsewhere : public ReservationListTab {
protected:
    // Runs the statements on a second named connection to the data file, each expected to succeed,
    // as another workstation would.
    void elsewhere(const QStringList& statements)
    {
        withOwnConnection(dataFolder() + QStringLiteral("QuiraData.db3"), QStringLiteral("other-desk"),
                          [&](QSqlDatabase& other) {
                              ASSERT_TRUE(other.isOpen());
                              for (const QString& sql : statements) {
                                  QSqlQuery q(other);
                                  EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
                              }
                          });
    }
    QStringList queueOf(qint64 bookId)
    {
        QStringList out;
        // IFNULL turns a null memo into an empty third field.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT yoyaku_No, Name_ID, IFNULL(Memo, '') FROM yoyaku "
                                                   "WHERE Book_ID=? ORDER BY yoyaku_No"),
                                {bookId});
        while (q.next()) out << QStringLiteral("%1,%2,%3").arg(q.value(0).toString(), q.value(1).toString(),
                                                               q.value(2).toString());
        return out;
    }
    static QString gone()
    {
        return QStringLiteral("この予約は他の場所で既に解消されたか、変更されています。\r\n"
                              "予約の一覧を表示し直しましたので、確認してください。");
    }
};

// Deleting a shown row took its running number only: when the reservation
// had gone and another pupil's had the number since, that one was deleted.
// A row's deletion acts on its book and borrower.
TEST_F(ChangedElsewhere, DeletingARowActsOnTheReservationItShowed)
{
    // A new reservation of 2001 under running number 1; arg fills in the borrower.
    const QString renumbered = QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, ISBN_ID, yoyakuDTime) "
                                              "VALUES (2001, 1, '%1', '9784000000011', '2024-06-10 08:00:00')");
    struct Case {
        const char* what;
        QStringList meanwhile;
        QStringList queueAfter;   // of copy 2001
        bool gone;
    };
    // Another pupil under the same number leaves that reservation alone and reports the row gone;
    // a deletion elsewhere also reports it; the same pupil's new reservation is deleted as his
    // with no message.
    const Case cases[] = {
        {"lent, and reserved by another pupil under the same number",
         {QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001"), renumbered.arg(QStringLiteral("100001"))},
         {QStringLiteral("1,100001,")}, true},
        {"deleted elsewhere", {QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001")}, {}, true},
        {"made anew by the same pupil",
         {QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001"), renumbered.arg(QStringLiteral("100002"))}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from 100002 holding number 1 of 2001.
        Sql::exec(db, QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001"));
        addReservation(2001, 1, QStringLiteral("100002"), kIsbnA, QStringLiteral("2024-06-03 10:00:00"));
        auto desk = openDesk(3);
        ReservationTabs* tabs = desk->reservations();
        tabs->byBook()->click();
        scan(tabs->edit14(), QStringLiteral("2001"));
        // Two rows, 2001's and 2002's, which share the ISBN.
        ASSERT_EQ(tabs->allList()->rowCount(), 2);
        const int row = tabs->allList()->value(0, QStringLiteral("book_ID")).toInt() == 2001 ? 0 : 1;
        ASSERT_EQ(tabs->allList()->text(row, QStringLiteral("name")), QStringLiteral("佐藤花子"));
        tabs->xdbGrid1()->setCurrentIndex(tabs->allList()->index(row, 0));
        dialogs->clearShown();
        // The other desk acts while the question is up.
        dialogs->whenShown([&](const Dialogs::Message& m) {
            if (m.text.startsWith(QStringLiteral("ポインタ行"))) elsewhere(c.meanwhile);
        });
        dialogs->answer(Dialogs::Answer::Yes);
        tabs->deleteButton()->click();
        // Cleared so later messages do not run the statements again.
        dialogs->whenShown({});
        EXPECT_EQ(queueOf(2001), c.queueAfter);
        // 2002's reservation and 2003's two are never touched.
        EXPECT_EQ(queueOf(2002), QStringList{QStringLiteral("1,100001,")});   // another copy of the title
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=2003")), 2);
        QStringList expected{QStringLiteral("ポインタ行の貸出予約を解消してもいいですか。")};
        if (c.gone) expected << gone();
        EXPECT_EQ(dialogs->texts(), expected);
        // The list shows the queue as it is now.
        EXPECT_EQ(tabs->allList()->rowCount(), 1 + int(c.queueAfter.size()));
        // 2002's reservation remains, so its flag stays 1 in every case.
        EXPECT_EQ(count(QStringLiteral("SELECT yoyakuF FROM Book WHERE BOOK_ID=2002")), 1);
        EXPECT_FALSE(dialogs->failed());
    }
}

// A memo typed on a shown row went to whichever reservation held its running
// number by then. It is stored only into the reservation the row showed.
TEST_F(ChangedElsewhere, AMemoIsStoredOnlyIntoTheReservationItsRowShowed)
{
    struct Case {
        const char* what;
        int tab;   // "予約" lists the book's queue, "予約状況" every reservation
        bool renumbered;
    };
    const Case cases[] = {
        {"book's queue, number given to another pupil", 2, true},
        {"whole list, number given to another pupil", 3, true},
        {"whole list, nothing changed", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sql::exec(db, QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001"));
        addReservation(2001, 1, QStringLiteral("100002"), kIsbnA, QStringLiteral("2024-06-03 10:00:00"));
        auto desk = openDesk(c.tab);
        ReservationTabs* tabs = desk->reservations();
        ReservationList* list = c.tab == 2 ? tabs->bookList() : tabs->allList();
        QTableView* grid = c.tab == 2 ? tabs->dbGrid5() : tabs->xdbGrid1();
        // The memo is column 3 in the queue grid and column 7 in the whole list.
        const int memoColumn = c.tab == 2 ? 3 : 7;
        if (c.tab == 2) {
            scan(tabs->edit11(), QStringLiteral("2001"));
        } else {
            tabs->byBook()->click();
            scan(tabs->edit14(), QStringLiteral("2001"));
        }
        // The row is found by name, since the two rows may come in either order.
        int row = -1;
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->text(r, QStringLiteral("name")) == QStringLiteral("佐藤花子")) row = r;
        ASSERT_GE(row, 0);
        const QModelIndex memo = list->index(row, memoColumn);
        // The grid needs focus and a current index before edit opens a line-edit editor inside its
        // viewport.
        grid->setFocus();
        grid->setCurrentIndex(memo);
        grid->edit(memo);
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        editor->insert(QStringLiteral("電話済み"));
        // The queue changes after typing and before Enter, so the check of the row's book and
        // borrower happens at commit.
        if (c.renumbered) {
            elsewhere({QStringLiteral("DELETE FROM yoyaku WHERE Book_ID=2001"),
                       QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, ISBN_ID, yoyakuDTime) "
                                      "VALUES (2001, 1, '100001', '9784000000011', '2024-06-10 08:00:00')")});
        }
        dialogs->clearShown();
        // Enter closes the editor; processing events lets the view hand the text to the list,
        // which then writes it.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        if (c.renumbered) {
            EXPECT_EQ(queueOf(2001), QStringList{QStringLiteral("1,100001,")});
            EXPECT_EQ(dialogs->texts(), QStringList{gone()});
            // The list shows the queue as it is now: no row of 佐藤花子.
            QStringList names;
            for (int r = 0; r < list->rowCount(); ++r) names << list->text(r, QStringLiteral("name"));
            EXPECT_FALSE(names.contains(QStringLiteral("佐藤花子")));
            // 山田太郎 now holds the reservations of both 2001 and 2002.
            EXPECT_EQ(names.count(QStringLiteral("山田太郎")), 2);
        } else {
            EXPECT_EQ(queueOf(2001), QStringList{QStringLiteral("1,100002,電話済み")});
            EXPECT_TRUE(dialogs->texts().isEmpty());
        }
        EXPECT_EQ(queueOf(2002), QStringList{QStringLiteral("1,100001,")});
    }
}

TEST_F(ReservationListTab, A13DigitCardCodeListsItsBorrowersReservations)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    tabs->byBorrower()->click();
    // Typed key by key: the field takes the whole code.
    tabs->edit12()->setFocus();
    // A 13-digit card code whose last six digits are the NAME_ID 100001, as 9990000100001 was
    // earlier.
    QTest::keyClicks(tabs->edit12(), QStringLiteral("1234567100001"));
    EXPECT_EQ(tabs->edit12()->text(), QStringLiteral("1234567100001"));
    QTest::keyClick(tabs->edit12(), Qt::Key_Return);
    EXPECT_EQ(column(tabs, 0), QStringList{QStringLiteral("0002002")});
    // The field is emptied once the list is shown.
    EXPECT_TRUE(tabs->edit12()->text().isEmpty());
}

TEST_F(ReservationListTab, EditedMemoIsStoredWithEnter)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    tabs->byBook()->click();
    scan(tabs->edit14(), QStringLiteral("2002"));
    QTableView* grid = tabs->xdbGrid1();
    const QModelIndex memo = tabs->allList()->index(0, 7);
    // Only the memo column is editable; the title column, 1, is not.
    EXPECT_FALSE(tabs->allList()->flags(tabs->allList()->index(0, 1)) & Qt::ItemIsEditable);
    grid->setFocus();
    grid->setCurrentIndex(memo);
    grid->edit(memo);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    editor->insert(QStringLiteral("電話済み"));   // typed through the input method
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();   // the view commits the editor's text after the key
    EXPECT_EQ(value(QStringLiteral("SELECT Memo FROM yoyaku WHERE Book_ID=2002 AND yoyaku_No=1")).toString(),
              QStringLiteral("電話済み"));
    EXPECT_EQ(memo.data().toString(), QStringLiteral("電話済み"));
    // The other copy's memo stays empty.
    EXPECT_TRUE(value(QStringLiteral("SELECT Memo FROM yoyaku WHERE Book_ID=2001")).toString().isEmpty());
}

TEST_F(ReservationListTab, AdjustmentCopiesPresentBorrowersAndIsbns)
{
    // The borrower's number and name and the book's ISBN change after the reservations were made.
    Sql::exec(db, QStringLiteral("UPDATE Name SET seito_No='20401', NAME='鈴木一朗' WHERE NAME_ID='100003'"));
    Sql::exec(db, QStringLiteral("UPDATE Book SET ISBN='9784000000028' WHERE BOOK_ID=2003"));
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    dialogs->answer(Dialogs::Answer::Yes);
    // Yes to the warning runs the adjustment, which copies present numbers, names and ISBNs from
    // Name and Book into every reservation.
    desk->reservations()->AdjustClick();
    EXPECT_EQ(dialogs->texts(),
              (QStringList{QStringLiteral("予約簿の調整をします。\n他の場所で図書ソフトが動いていないことを確認して実行してください。"),
                           QStringLiteral("予約簿の調整が終わりました。")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Book_ID=2003 AND Seito_No='20401' AND "
                                   "Name='鈴木一朗' AND ISBN_ID='9784000000028'")),
              2);
    // 佐藤花子's Name row was not changed, so her reservation keeps the same name.
    EXPECT_EQ(value(QStringLiteral("SELECT Name FROM yoyaku WHERE Book_ID=2001")).toString(), QStringLiteral("佐藤花子"));
    EXPECT_EQ(tabs->allList()->rowCount(), 4);
}

TEST_F(ReservationListTab, HiddenCleanUpDeletesLoansAndReservationsOfVanishedBooks)
{
    addLoan(2004, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-01"),
            QStringLiteral("2024-06-15"));
    // Books 2003 and 2004 vanish, leaving 2003's two reservations and the loans of both with no
    // book.
    Sql::exec(db, QStringLiteral("DELETE FROM Book WHERE BOOK_ID IN (2003, 2004)"));
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    EXPECT_TRUE(tabs->cleanUpButton()->isHidden());
    // The clean-up button appears only after a double-click on the corner widget.
    QTest::mouseDClick(tabs->corner(), Qt::LeftButton);
    EXPECT_FALSE(tabs->cleanUpButton()->isHidden());
    dialogs->answer(Dialogs::Answer::Yes);
    tabs->cleanUpButton()->click();
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("実行すると、予約簿と貸出簿の不要レコードが削除されます。")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 0);
}

TEST_F(ReservationListTab, PrintsTheListAsShown)
{
    auto desk = openDesk(3);
    ReservationTabs* tabs = desk->reservations();
    // Two clicks on the book-number heading: ascending, then descending.
    emit tabs->xdbGrid1()->horizontalHeader()->sectionClicked(0);
    emit tabs->xdbGrid1()->horizontalHeader()->sectionClicked(0);   // book number descending
    QStringList pages;
    dialogs->onExec([&](QDialog* d) {
        auto* preview = qobject_cast<report::ReportPreview*>(d);
        EXPECT_NE(preview, nullptr);
        if (!preview) return 0;
        const report::Document& doc = preview->document();
        EXPECT_EQ(doc.pageSize(), QSizeF(210, 297));
        for (int i = 0; i < doc.pageCount(); ++i) pages << doc.texts(i).join(u'|');
        return int(QDialog::Rejected);
    });
    desk->reservations()->PrintClick();
    ASSERT_EQ(pages.size(), 1);
    const QString page = pages.first();
    EXPECT_TRUE(page.startsWith(QStringLiteral("予　約　者　一　覧　表|テスト小学校|図書番号|書　　　籍|氏　　　名|予約日時|メモ|")))
        << page.toStdString();
    // Descending by book number puts 0002003 before 0002001 on the page.
    const qsizetype first = page.indexOf(QStringLiteral("0002003"));
    const qsizetype last = page.indexOf(QStringLiteral("0002001"));
    EXPECT_GE(first, 0);
    EXPECT_GT(last, first);
    EXPECT_TRUE(page.contains(QStringLiteral("0002002|走れメロス|山田太郎|2024/06/01 10:00:00")))
        << page.toStdString();
}

TEST_F(ReservationListTab, TabChangesEmptyTheReservationFields)
{
    auto desk = openDesk(2);
    ReservationTabs* tabs = desk->reservations();
    scan(tabs->edit11(), QStringLiteral("2001"));
    // Typed without Enter, so only the tab change empties it.
    tabs->edit8()->setText(QStringLiteral("101"));
    // Leaving the tab empties the borrower field; coming back finds all four fields empty and both
    // list buttons hidden.
    desk->tabs()->setCurrentIndex(3);
    EXPECT_TRUE(tabs->edit8()->text().isEmpty());
    desk->tabs()->setCurrentIndex(2);
    for (QLineEdit* e : {tabs->edit11(), tabs->edit15(), tabs->edit8(), tabs->edit10()})
        EXPECT_TRUE(e->text().isEmpty());
    EXPECT_TRUE(desk->lentListButton()->isHidden());
    EXPECT_TRUE(desk->returnedListButton()->isHidden());
}

} // namespace
