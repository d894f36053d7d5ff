// Returns, cancellations after lending and the on-loan check of the desk's
// "返却" tab, scanned into the real fields.
#include "circulation/Desk.h"
#include "circulation/ReservationTabs.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "DeskTestSupport.h"
#include "platform/DataSet.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <optional>

using namespace desktest;

namespace {

// Fixture for the return tab: borrower 100001 holds two open loans and has an open-loan count of 2
// to match, borrower 100002 holds none, and book 5003 is not on loan. Each test starts with a
// fresh desk already switched to the return tab.
class ReturnDesk : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        // The last argument is the open-loan count stored in Name.mihenkyakuSU. The tests read it
        // back and expect each return or cancel to lower it by one, so 2 here drops to 1.
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"), 2);
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"), 0);
        // Only 5001 gets a third argument, an ISBN key. A copy added later with the same key, and
        // reserved under that key, therefore queues behind a return of 5001.
        addBook(5001, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
        addBook(5002, QStringLiteral("銀河鉄道の夜"));
        addBook(5003, QStringLiteral("坊っちゃん"));
        // The due date of this loan lies before the return date the tests expect, so returning
        // 5001 shows the due field in red. The second loan's due date lies after it.
        addLoan(5001, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-05-18"),
                QStringLiteral("2024-06-01"));
        addLoan(5002, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-05"),
                QStringLiteral("2024-06-19"));
        // The desk is built on this workstation's data module with no parent widget. The
        // unique_ptr alone owns it.
        desk = std::make_unique<TFgyoumu1>(*ws->dm, nullptr);
        desk->show();
        // Index 1 is the return tab and index 0 the lending tab, as LendingWordSwitchesBack and
        // LendThenReturnAtTheSameDesk check.
        desk->tabs()->setCurrentIndex(1);
    }
    void TearDown() override
    {
        // The desk was built on *ws->dm, so it is released before the base TearDown.
        desk.reset();
        DeskTest::TearDown();
    }
    // Answers the confirmation, keeping its text and colour.
    void expectConfirmation()
    {
        // onExec queues one handler per expected modal window, used in the order they are queued.
        // pending() later counts the handlers no window consumed.
        dialogs->onExec([this](QDialog* d) {
            auto* k = qobject_cast<Tkakunin*>(d);
            EXPECT_NE(k, nullptr);
            // A wrong window type is rejected rather than dereferenced, so the failure shows as a
            // test error instead of a crash.
            if (!k) return int(QDialog::Rejected);
            confirmed = k->text();
            confirmedColour = k->colour();
            // Clicking yes lets the dialog set its own result, and that result is what the stubbed
            // exec hands back to the desk.
            k->yesButton()->click();
            return k->result();
        });
    }

    std::unique_ptr<TFgyoumu1> desk;
    // Holds the text the last confirmation showed, read by the assertions after the scan.
    QString confirmed;
    QColor confirmedColour;
};

// Copy 5004 shares 5001's ISBN key and is reserved by 100002, so the return of 5001 must offer
// that title's queue. The kintaiF flag on 5001 drives the marker label checked below.
TEST_F(ReturnDesk, ReturnClosesTheLoanAndOffersTheQueue)
{
    addBook(5004, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
    addReservation(5004, 1, QStringLiteral("100002"), QStringLiteral("9784000000011"),
                   QStringLiteral("2024-06-02 10:00:00"));
    setFlag(5001, QStringLiteral("kintaiF"));
    expectConfirmation();
    QStringList holders;
    bool lendForm = true;
    // This second handler is queued after the confirmation, so it serves the holders window that
    // follows a completed return.
    dialogs->onExec([&](QDialog* d) {
        auto* w2 = qobject_cast<TFgyoumu1_W2*>(d);
        EXPECT_NE(w2, nullptr);
        lendForm = w2->lendForm();
        for (int i = 0; i < w2->list()->RecordCount(); ++i) {
            w2->list()->MoveTo(i);
            holders << w2->list()->text(QStringLiteral("Name"));
        }
        w2->closeButton()->click();
        return w2->result();
    });

    // A 13-digit card reading: the first four digits are dropped, leaving 000005001, which is book
    // 5001. The nine-digit form appears in edit16. The on-loan check takes the same reading as it
    // stands and finds nothing.
    scan(desk->edit5(), QStringLiteral("9999000005001"));
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_EQ(confirmed, QStringLiteral("返却が正常に出来ました。"));
    EXPECT_EQ(confirmedColour, QColor(255, 255, 0));
    // On a return the holders window opens in its non-lending form.
    EXPECT_FALSE(lendForm);
    EXPECT_EQ(holders, QStringList{QStringLiteral("佐藤花子")});
    // Zero means both queued handlers were used: one confirmation, then one holders window.
    EXPECT_EQ(dialogs->pending(), 0);

    // A return keeps the kashibo row. It empties kashiFlg and stores the desk's date as
    // henkyakubi, while a cancel deletes the row.
    EXPECT_EQ(value(QStringLiteral("SELECT kashiFlg FROM kashibo WHERE BOOK_ID=5001")).toString(), QString());
    EXPECT_EQ(value(QStringLiteral("SELECT henkyakubi FROM kashibo WHERE BOOK_ID=5001")).toString(),
              QStringLiteral("2024-06-10"));
    EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=5001")), 0);
    // The borrower's count goes from 2 to 1.
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 1);

    EXPECT_EQ(desk->label31()->text(), QStringLiteral("返却図書の確認"));
    // The kintaiF flag alone gives this marker text. CancelDeletesTheLoanWithoutTheQueue shows
    // that haikiF, when also set, takes its place.
    EXPECT_EQ(desk->label52()->text(), QStringLiteral("襟帯図書"));
    EXPECT_EQ(desk->edit2()->text(), QStringLiteral("山田太郎"));
    EXPECT_EQ(desk->edit19()->text(), QStringLiteral("10101"));
    EXPECT_EQ(desk->edit9()->text(), QStringLiteral("走れメロス"));
    EXPECT_EQ(desk->edit16()->text(), QStringLiteral("000005001"));
    EXPECT_EQ(desk->edit17()->text(), QStringLiteral("913/ア"));
    EXPECT_EQ(desk->edit18()->text(), QStringLiteral("図書室"));
    EXPECT_EQ(desk->edit21()->text(), QStringLiteral("2024/05/18"));
    EXPECT_EQ(desk->edit22()->text(), QStringLiteral("2024/06/01"));
    // The red base marks a due date before the return date. A loan not yet due gets grey, as the
    // cancel test checks.
    EXPECT_EQ(desk->edit22()->palette().color(QPalette::Base), QColor(Qt::red));   // overdue
    // edit23, loanCount and openLoans all give the borrower's loans still open after the return:
    // loan 5002 only.
    EXPECT_EQ(desk->edit23()->text(), QStringLiteral("1"));
    EXPECT_EQ(desk->loanCount(), 1);
    EXPECT_EQ(desk->openLoans()->RecordCount(), 1);
    // The scan field is emptied for the next copy, and the choice goes back to return.
    EXPECT_TRUE(desk->edit5()->text().isEmpty());
    EXPECT_TRUE(desk->returnChoice()->isChecked());
}

// A reservation without an ISBN key sits on 5002. A cancel must still not open the holders window.
// The catch-all handler turns any window besides the confirmation into a failure.
TEST_F(ReturnDesk, CancelDeletesTheLoanWithoutTheQueue)
{
    addReservation(5002, 1, QStringLiteral("100002"), QString(), QStringLiteral("2024-06-02 10:00:00"));
    setFlag(5002, QStringLiteral("kintaiF"));
    setFlag(5002, QStringLiteral("haikiF"));
    expectConfirmation();
    dialogs->onExec([](QDialog* d) {
        ADD_FAILURE() << "unexpected window " << d->windowTitle().toStdString();
        return int(QDialog::Rejected);
    });
    // Cancel is chosen before the scan. The check at the end shows the desk puts the choice back
    // to return once the cancel is done.
    desk->cancelChoice()->setChecked(true);
    scan(desk->edit5(), QStringLiteral("5002"));
    EXPECT_EQ(confirmed, QStringLiteral("貸出取消をしました。"));
    // One handler is left, so the catch-all never ran and no window came after the confirmation.
    EXPECT_EQ(dialogs->pending(), 1);   // no holders window after a cancel
    // A cancel deletes the loan row outright instead of closing it as a return does.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5002")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=5002")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 1);
    EXPECT_EQ(desk->label31()->text(), QStringLiteral("貸出後取消図書の確認"));
    EXPECT_EQ(desk->label52()->text(), QStringLiteral("廃棄図書"));
    // The due date of 5002 is not yet past, so its field gets the grey base, not red.
    EXPECT_EQ(desk->edit22()->palette().color(QPalette::Base), QColor(192, 192, 192));
    EXPECT_TRUE(desk->returnChoice()->isChecked());
}

// A copy with no open loan is refused with one message. everything() snapshots the data before and
// after to prove nothing was written, and the scan field is still emptied.
TEST_F(ReturnDesk, BookNotOnLoanIsRefused)
{
    const QStringList before = everything();
    scan(desk->edit5(), QStringLiteral("5003"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("貸出中の図書ではありません。確認してみてください。")});
    EXPECT_EQ(everything(), before);
    EXPECT_TRUE(desk->edit5()->text().isEmpty());
}

// Copy 5003 gets two open loans at once: first 100002's, whose count is 0, then 100001's. One scan
// closes both.
TEST_F(ReturnDesk, CopyWithTwoOpenLoansAndCountAtZero)
{
    addLoan(5003, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-01"),
            QStringLiteral("2024-06-15"));
    addLoan(5003, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-02"),
            QStringLiteral("2024-06-16"));
    // With the return confirmation off, no window opens, so no handler is queued.
    desk->returnConfirmOff()->setChecked(true);
    scan(desk->edit5(), QStringLiteral("5003"));
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5003 AND kashiFlg='1'")), 0);
    // Both rows are closed with the same return date.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5003 AND henkyakubi='2024-06-10'")), 2);
    // The first loan's borrower had a count of 0: it stays 0; the other's is untouched.
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 0);
    // 100001's count stays at 2 even though his loan of 5003 was closed too. Only the first loan's
    // borrower is touched.
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 2);
    // The borrower shown is the one of the first loan added.
    EXPECT_EQ(desk->edit2()->text(), QStringLiteral("佐藤花子"));
}

// The return is one transaction: a failure leaves the loan open, the flag
// and the count as they were.
TEST_F(ReturnDesk, FailureInsideTheReturnChangesNothing)
{
    // The trigger aborts any update of Name. The return updates Name when it lowers the count, so
    // the return fails part way and must be rolled back.
    Sql::exec(db, QStringLiteral("CREATE TRIGGER fail_name BEFORE UPDATE ON Name "
                                 "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    const QStringList before = everything();
    // The reservation tab's fields are filled beforehand so the test can see that a failed return
    // empties them too.
    desk->reservations()->edit8()->setText(QStringLiteral("10101"));
    desk->reservations()->edit10()->setText(QStringLiteral("佐藤花子"));
    desk->returnConfirmOff()->setChecked(true);
    scan(desk->edit5(), QStringLiteral("5001"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。")});
    EXPECT_EQ(everything(), before);
    // Unlike a completed return, a failed one leaves the reading in the field so the same scan can
    // be repeated.
    EXPECT_EQ(desk->edit5()->text(), QStringLiteral("5001"));
    // The borrower fields of this tab and of the reservation tab are emptied.
    for (QLineEdit* e : {desk->edit2(), desk->edit9(), desk->reservations()->edit8(), desk->reservations()->edit10()})
        EXPECT_TRUE(e->text().isEmpty());
}

// Two workstations take back the same copy: the second closes nothing and
// changes nothing.
TEST_F(ReturnDesk, SecondReturnOfTheSameCopyChangesNothing)
{
    // A second workstation on the same data folder reads the open loan of 5001 before this desk
    // returns it.
    Workstation other(dataFolder());
    const std::optional<Desk::OpenLoan> seenByOther = Desk::openLoan(*other.dm, QStringLiteral("5001"));
    ASSERT_TRUE(seenByOther);
    desk->returnConfirmOff()->setChecked(true);
    scan(desk->edit5(), QStringLiteral("5001"));
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 1);
    // Setting kashidashiF again makes the book look lent once more. The other workstation's close,
    // working from its earlier read, must then refuse and leave the count and the flag as they
    // are.
    setFlag(5001, QStringLiteral("kashidashiF"));   // e.g. lent again meanwhile
    EXPECT_FALSE(Desk::closeLoan(*other.dm, QStringLiteral("5001"), false, QDate(2024, 6, 10)));
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=5001")), 1);
}

// A returned copy whose record, place or borrower is no longer registered
// used to show the book or the borrower of the return before it.
TEST_F(ReturnDesk, WhatTheReturnedLoanLacksIsShownEmptyNotAsTheLastReturn)
{
    // Each case describes one change made between two returns, together with the fields expected
    // after the second return.
    struct Case {
        const char* what;
        const char* change;   // made before the second return
        const char* title;
        const char* callCode;
        const char* place;
        const char* name;
        const char* userNumber;
        bool marker;
    };
    const Case cases[] = {
        {"book gone", "DELETE FROM Book WHERE BOOK_ID=5003", "", "", "", "佐藤花子", "10102", false},
        {"place unknown", "UPDATE Book SET HKN_ID=99 WHERE BOOK_ID=5003", "坊っちゃん", "913/ア", "", "佐藤花子",
         "10102", true},
        {"borrower gone", "DELETE FROM Name WHERE NAME_ID='100002'", "坊っちゃん", "913/ア", "図書室", "", "", true},
    };
    // Every case is reset to the same data. 5001 is discarded and carries call code 910/ダ, so its
    // title, call code, borrower and marker would show through if the second return left any field
    // unfilled.
    desk->returnConfirmOff()->setChecked(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo"));   // the same start for each case
        Sql::exec(db, QStringLiteral("DELETE FROM Book"));
        Sql::exec(db, QStringLiteral("DELETE FROM Name"));
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"), 1);
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"), 1);
        addBook(5001, QStringLiteral("走れメロス"));
        addBook(5003, QStringLiteral("坊っちゃん"));
        setFlag(5001, QStringLiteral("haikiF"));
        Sql::exec(db, QStringLiteral("UPDATE Book SET seikyu='910/ダ' WHERE BOOK_ID=5001"));
        addLoan(5001, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-01"),
                QStringLiteral("2024-06-15"));
        addLoan(5003, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-02"),
                QStringLiteral("2024-06-16"));
        // The first return fills every field. The two assertions that follow prove the fields were
        // set before the second scan.
        scan(desk->edit5(), QStringLiteral("5001"));
        ASSERT_EQ(desk->edit9()->text(), QStringLiteral("走れメロス"));
        ASSERT_EQ(desk->edit2()->text(), QStringLiteral("山田太郎"));

        // The change is applied only now, after the first return and before the second.
        Sql::exec(db, QString::fromUtf8(c.change));
        scan(desk->edit5(), QStringLiteral("5003"));
        EXPECT_TRUE(dialogs->texts().isEmpty());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashiFlg='1'")), 0);   // returned
        // A short reading is shown as typed, unlike the nine-digit form that a 13-digit card
        // reading gives.
        EXPECT_EQ(desk->edit16()->text(), QStringLiteral("5003"));
        EXPECT_EQ(desk->edit9()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(desk->edit17()->text(), QString::fromUtf8(c.callCode));
        EXPECT_EQ(desk->edit18()->text(), QString::fromUtf8(c.place));
        EXPECT_EQ(desk->edit2()->text(), QString::fromUtf8(c.name));
        EXPECT_EQ(desk->edit19()->text(), QString::fromUtf8(c.userNumber));
        EXPECT_EQ(desk->edit21()->text(), QStringLiteral("2024/06/02"));
        // When the book record is gone, the marker label is hidden. When only the place or the
        // borrower is missing, it stays visible but empty.
        EXPECT_EQ(desk->label52()->isVisible(), c.marker);
        EXPECT_TRUE(desk->label52()->text().isEmpty());   // not the discarded mark of the first book
    }
}

// The return field accepts the switch word in lower case. The lending tab is opened and no message
// is shown.
TEST_F(ReturnDesk, LendingWordSwitchesBack)
{
    scan(desk->edit5(), QStringLiteral("lending"));
    EXPECT_EQ(desk->tabs()->currentIndex(), 0);
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

// edit20 only reports a copy's state. Non-digits are dropped, so "No.5003" finds 5003. A 13-digit
// reading is looked up as it stands and so is not found. An empty reading also gets the
// not-registered message.
TEST_F(ReturnDesk, OnLoanCheckTellsWithoutChanging)
{
    const struct {
        const char* reading;
        const char* message;
    } cases[] = {
        {"5001", "この本の書名は  走れメロス  で、 10101山田太郎 さんに貸出中です。"},
        {"No.5003", "この本の書名は  坊っちゃん  で貸出中ではありません。"},
        {"7777", "この本は登録されていません。"},
        {"9999000005001", "この本は登録されていません。"},   // digits taken as they are
        {"", "この本は登録されていません。"},
    };
    // The snapshot is taken once for all five readings, since none of them may write.
    const QStringList before = everything();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        // Clearing the shown messages before each reading makes each case expect exactly one
        // message.
        dialogs->clearShown();
        scan(desk->edit20(), QString::fromUtf8(c.reading));
        EXPECT_EQ(dialogs->texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(desk->edit20()->text().isEmpty());
    }
    EXPECT_EQ(everything(), before);
}

// A full round trip on one desk. With both confirmations off, no window opens. The count of 100002
// rises from 0 to 1 on lending and falls back to 0 on return.
TEST_F(ReturnDesk, LendThenReturnAtTheSameDesk)
{
    desk->tabs()->setCurrentIndex(0);
    desk->lendConfirmOff()->setChecked(true);
    desk->returnConfirmOff()->setChecked(true);
    scan(desk->edit3(), QStringLiteral("10102"));
    scan(desk->edit4(), QStringLiteral("5003"));
    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 1);
    // "RETURN" typed into the borrower field switches to the return tab.
    scan(desk->edit3(), QStringLiteral("RETURN"));
    ASSERT_EQ(desk->tabs()->currentIndex(), 1);
    scan(desk->edit5(), QStringLiteral("5003"));
    EXPECT_TRUE(dialogs->texts().isEmpty());
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5003 AND kashiFlg='1'")), 0);
    // edit23 shows the borrower's remaining open loans: none after this return.
    EXPECT_EQ(desk->edit23()->text(), QStringLiteral("0"));
}

// Another workstation starts a long write just after the return was
// committed. The return used to be reported as failed and the waiting
// reservation never offered; now each read that meets the lock says so, the
// return stands, and the queue is offered once the file is free again.
TEST_F(ReturnDesk, ACommittedReturnStandsWhenTheReadsAfterItMeetALock)
{
    // As in ReturnClosesTheLoanAndOffersTheQueue, copy 5004 carries the queue that a return of
    // 5001 should offer.
    addBook(5004, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
    addReservation(5004, 1, QStringLiteral("100002"), QStringLiteral("9784000000011"),
                   QStringLiteral("2024-06-02 10:00:00"));
    // A 50 ms busy timeout makes a read that meets the other lock fail quickly instead of waiting.
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 50"));
    const QString file = dataFolder() + QStringLiteral("QuiraData.db3");
    const QString notShown = QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、表示できない項目があります。");
    const QString queueUnread =
        QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、予約の確認が出来ませんでした。\r\n"
                       "予約の画面で、この本の予約を確かめてください。");
    struct Case {
        bool freedAfterFirstMessage;
        QStringList messages;
        bool queueOffered;
    };
    // In the first case the lock is released when the first message box appears, so the queue can
    // still be read and offered. In the second case the lock stays, and a second message replaces
    // the holders window.
    const Case cases[] = {{true, {notShown}, true}, {false, {notShown, queueUnread}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freedAfterFirstMessage);
        // The first case returned 5001, so the second case lends it again to have a loan to
        // return.
        if (&c != &cases[0])   // lent again
            addLoan(5001, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-05-18"),
                    QStringLiteral("2024-06-01"));
        dialogs->clearShown();
        // The lock lives in an optional so it can be taken inside the confirmation handler, that
        // is, after the return was committed.
        std::optional<FileLock> other;
        // The lock comes while the confirmation is up, after the commit.
        dialogs->onExec([&](QDialog* d) {
            auto* k = qobject_cast<Tkakunin*>(d);
            EXPECT_NE(k, nullptr);
            if (!k) return int(QDialog::Rejected);
            confirmed = k->text();
            other.emplace(file);
            k->yesButton()->click();
            return k->result();
        });
        // whenShown runs for each message box. Releasing the lock at the first one lets the reads
        // that follow succeed.
        if (c.freedAfterFirstMessage)
            dialogs->whenShown([&](const Dialogs::Message&) {
                if (other) other->release();
            });
        QStringList holders;
        if (c.queueOffered)
            dialogs->onExec([&](QDialog* d) {
                auto* w2 = qobject_cast<TFgyoumu1_W2*>(d);
                EXPECT_NE(w2, nullptr);
                if (!w2) return int(QDialog::Rejected);
                for (int i = 0; i < w2->list()->RecordCount(); ++i) {
                    w2->list()->MoveTo(i);
                    holders << w2->list()->text(QStringLiteral("Name"));
                }
                w2->closeButton()->click();
                return w2->result();
            });

        scan(desk->edit5(), QStringLiteral("5001"));
        // The hook is cleared before the next case, and the lock is dropped before the database is
        // read.
        dialogs->whenShown({});
        other.reset();
        EXPECT_EQ(confirmed, QStringLiteral("返却が正常に出来ました。"));
        EXPECT_EQ(dialogs->texts(), c.messages);
        EXPECT_EQ(holders, c.queueOffered ? QStringList{QStringLiteral("佐藤花子")} : QStringList());
        // Zero pending: in the first case both handlers were used, and in the second the only one
        // was.
        EXPECT_EQ(dialogs->pending(), 0);
        // Shown before the lock came, and stored.
        EXPECT_EQ(desk->edit9()->text(), QStringLiteral("走れメロス"));
        EXPECT_EQ(desk->edit2()->text(), QStringLiteral("山田太郎"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5001 AND kashiFlg='1'")), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=5001")), 0);
        EXPECT_TRUE(desk->edit5()->text().isEmpty());
        EXPECT_TRUE(desk->returnChoice()->isChecked());
    }
}

// A lock held before the return: nothing is written and the failure is said.
TEST_F(ReturnDesk, AReturnUnderALockChangesNothingAndSaysSo)
{
    // The lock is taken before the scan and held only for it, so the return's first write meets
    // it.
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 50"));
    desk->returnConfirmOff()->setChecked(true);
    {
        FileLock other(dataFolder() + QStringLiteral("QuiraData.db3"));
        scan(desk->edit5(), QStringLiteral("5001"));
    }
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。")});
    // The loan of 5001 is still open.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=5001 AND kashiFlg='1'")), 1);
}

} // namespace
