// The desk while another workstation holds the shared file at a chosen
// moment: at opening, during a scan, just after a return's commit. Every
// message must say what was stored, and no message may wait for the
// librarian while this desk holds the file.
#include "circulation/ReservationTabs.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "DeskTestSupport.h"
#include "platform/DataSet.h"
#include "support/AtStatement.h"
#include "support/OwnConnection.h"
#include "support/HeldOnFile.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <optional>

using namespace desktest;

namespace {

const QString kBusy = QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。");
const QString kReturnFailed = QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。");

class DeskUnderLock : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"));
        addBook(1001, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
        addBook(1002, QStringLiteral("銀河鉄道の夜"));
        addBook(1005, QStringLiteral("新しい本"), QString(), QStringLiteral("2024-06-08 00:00:00"));
        Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 50"));
        // A message or window that waits for the librarian while this desk
        // holds the file would keep every other workstation waiting.
        dialogs->whenShown([this](const Dialogs::Message& m) {
            EXPECT_EQ(heldOnFile(db), QStringList()) << m.text.toStdString();
        });
    }
    void TearDown() override
    {
        desk.reset();
        DeskTest::TearDown();
    }
    QString file() const { return dataFolder() + QStringLiteral("QuiraData.db3"); }
    void openDesk()
    {
        desk = std::make_unique<TFgyoumu1>(*ws->dm, nullptr);
        desk->show();
    }
    // Answers the next confirmation window.
    void confirmNext()
    {
        dialogs->onExec([this](QDialog* d) {
            EXPECT_EQ(heldOnFile(db), QStringList());
            auto* k = qobject_cast<Tkakunin*>(d);
            EXPECT_NE(k, nullptr);
            if (!k) return int(QDialog::Rejected);
            confirmations << k->text();
            k->yesButton()->click();
            return k->result();
        });
    }

    std::unique_ptr<TFgyoumu1> desk;
    QStringList confirmations;
};

// Opened while another workstation held the file, the desk ran with the due
// date of today and a limit of 0 until it was closed. Now it has this
// workstation's own loan period and limit at once, and the school's embargo
// and fixed due date from the next scan on.
TEST_F(DeskUnderLock, OpenedUnderALockItReadsItsOwnSettingsAndTheSharedOnesAtTheNextScan)
{
    struct Case {
        bool fixedDue;
        bool group;
        QDate due;   // of the loan made
    };
    const Case cases[] = {{true, false, QDate(2024, 7, 20)}, {false, true, QDate(2024, 6, 24)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixedDue);
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo"));
        Sql::exec(db, QStringLiteral("UPDATE Book SET kashidashiF=0"));
        Sql::exec(db, QStringLiteral("UPDATE Name SET mihenkyakuSU=0"));
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=7, N2=?, D2='2024-07-20' WHERE ID=2"), {c.fixedDue ? 1 : 0});
        dialogs->clearShown();
        std::optional<FileLock> other(std::in_place, file());
        openDesk();
        EXPECT_EQ(dialogs->texts(), QStringList{kBusy});
        EXPECT_EQ(desk->loanDays(), 14);
        EXPECT_EQ(desk->lendingLimit(), 3);
        EXPECT_EQ(desk->label59()->text(), QStringLiteral("貸 出 数　3 冊"));
        EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 6, 24));

        // Still held at the first scan: the scan waits, the number kept for the next.
        scan(desk->edit3(), QStringLiteral("10101"));
        EXPECT_EQ(dialogs->texts(), (QStringList{kBusy, kBusy}));
        EXPECT_EQ(desk->edit3()->selectedText(), QStringLiteral("10101"));
        other.reset();

        if (c.group) desk->groupLending()->setChecked(true);
        scan(desk->edit3(), QStringLiteral("10101"));
        EXPECT_EQ(desk->edit6()->text(), QStringLiteral("山田太郎"));
        EXPECT_EQ(desk->embargoDays(), 7);
        EXPECT_EQ(desk->fixedDue(), c.fixedDue);
        EXPECT_EQ(desk->fixedLabel()->isHidden(), !c.fixedDue);
        EXPECT_EQ(desk->dateEdit2()->date(), c.due);
        scan(desk->edit4(), QStringLiteral("1005"));
        EXPECT_EQ(dialogs->last().text, QStringLiteral("この本は新刊図書ですので、まだ貸出が出来ません。"));
        scan(desk->edit4(), QStringLiteral("1001"));
        scan(desk->edit4(), QStringLiteral("1002"));
        confirmNext();
        scan(desk->edit4(), QStringLiteral("ACTION"));
        EXPECT_EQ(dialogs->texts().size(), 3) << dialogs->texts().join(u'|').toStdString();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID='100001' AND henkyakuyotei=? "
                                       "AND kashidashibi='2024-06-10'"),
                        {Sql::dateValue(c.due)}),
                  2);
        EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 2);

        // Read at last, the settings are the school's again and are kept on closing.
        desk->close();
        desk.reset();
        EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), c.fixedDue ? 1 : 0);
        EXPECT_EQ(count(QStringLiteral("SELECT N1 FROM Reg WHERE ID=2")), 7);
        if (c.fixedDue) {
            EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), QDate(2024, 7, 20));
        }
    }
}

// Opened under a lock, the desk replaced a due date the librarian had set by
// hand with the date of the settings it read at the next scan.
TEST_F(DeskUnderLock, ADueDateSetByHandOutlivesTheSettingsReadLate)
{
    struct Case {
        bool workFile;   // the workstation's own file held, not the shared one
        bool fixedDue;
    };
    const Case cases[] = {{false, true}, {false, false}, {true, false}};
    const QDate byHand(2024, 6, 28);
    Sql::exec(ws->dm->hmDb(), QStringLiteral("PRAGMA busy_timeout = 50"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "work file " << c.workFile << ", fixed " << c.fixedDue);
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo"));
        Sql::exec(db, QStringLiteral("UPDATE Book SET kashidashiF=0"));
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=?, D2='2024-07-20' WHERE ID=2"), {c.fixedDue ? 1 : 0});
        dialogs->clearShown();
        {
            FileLock other(c.workFile ? ws->programFolder() + QStringLiteral("/HM.db3") : file());
            openDesk();
        }
        ASSERT_FALSE(dialogs->texts().isEmpty());
        desk->dateEdit2()->setDate(byHand);
        scan(desk->edit3(), QStringLiteral("10101"));
        EXPECT_EQ(desk->edit6()->text(), QStringLiteral("山田太郎"));
        EXPECT_EQ(desk->fixedDue(), c.fixedDue);
        EXPECT_EQ(desk->fixedLabel()->isHidden(), !c.fixedDue);
        EXPECT_EQ(desk->dateEdit2()->date(), byHand);
        scan(desk->edit4(), QStringLiteral("1001"));
        confirmNext();
        scan(desk->edit4(), QStringLiteral("ACTION"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1001 AND henkyakuyotei=?"),
                        {Sql::dateValue(byHand)}),
                  1);
        // A date the desk puts there itself is its own again.
        QTest::mouseDClick(desk->dueLabel(), Qt::LeftButton);
        EXPECT_EQ(desk->dateEdit2()->date(), c.fixedDue ? QDate(2024, 6, 24) : QDate(2024, 7, 20));
        desk->close();
        desk.reset();
    }
}

// Switching the fixed due date on needs the school's stored date: while it
// cannot be read the switch is refused, never made with today's date.
TEST_F(DeskUnderLock, TheFixedDueSwitchWaitsForTheStoredDate)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=0, D2='2024-07-20' WHERE ID=2"));
    {
        FileLock other(file());
        openDesk();
        desk->DueLabelDblClick();
    }
    EXPECT_EQ(dialogs->texts(), (QStringList{kBusy, kBusy}));
    EXPECT_FALSE(desk->fixedDue());
    EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 6, 24));
    desk->DueLabelDblClick();
    EXPECT_TRUE(desk->fixedDue());
    EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 7, 20));
}

// Opened under a lock, the desk showed no fixed due date, whatever the
// school had stored. A double-click on "返却日" turns over what the screen
// showed, never the stored switch read behind it; closing stores what is
// shown for every workstation.
TEST_F(DeskUnderLock, TheDueDateSwitchTurnsOverWhatTheScreenShowed)
{
    struct Case {
        bool stored;
        bool scannedFirst;   // a scan has read and shown the stored switch
        bool fixedAfter;
        QDate due;
    };
    const Case cases[] = {
        {true, false, true, QDate(2024, 7, 20)},
        {false, false, true, QDate(2024, 7, 20)},
        {true, true, false, QDate(2024, 6, 24)},
        {false, true, true, QDate(2024, 7, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stored " << c.stored << ", scanned first " << c.scannedFirst);
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=?, D2='2024-07-20' WHERE ID=2"), {c.stored ? 1 : 0});
        {
            FileLock other(file());
            openDesk();
        }
        EXPECT_TRUE(desk->fixedLabel()->isHidden());
        EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 6, 24));
        if (c.scannedFirst) {
            scan(desk->edit3(), QStringLiteral("10101"));
            EXPECT_EQ(desk->fixedLabel()->isHidden(), !c.stored);
        }
        QTest::mouseDClick(desk->dueLabel(), Qt::LeftButton);
        EXPECT_EQ(desk->fixedDue(), c.fixedAfter);
        EXPECT_EQ(desk->fixedLabel()->isHidden(), !c.fixedAfter);
        EXPECT_EQ(desk->dateEdit2()->date(), c.due);
        desk->close();
        desk.reset();
        EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), c.fixedAfter ? 1 : 0);
        EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), c.due);
    }
}

// A card the reservation tab could not act on stays in the borrower field,
// selected, so the next card scanned replaces it. Added to it, the next
// card was cut at the field's 13 characters and reserved the book for the
// pupil before.
TEST_F(DeskUnderLock, ACardTheReservationTabRefusedIsReplacedByTheNextCard)
{
    const QString notStored = QStringLiteral("正常に予約が出来ませんでした。");
    const QString noBook = QStringLiteral("図書番号を確認してください。");
    openDesk();
    desk->tabs()->setCurrentIndex(2);
    ReservationTabs* tabs = desk->reservations();
    std::optional<FileLock> other;
    std::optional<AtStatement> hook;
    const auto lockAt = [&](const char* sql) {
        hook.emplace(db, AtStatement::Before, sql, [&] { other.emplace(file()); });
    };
    const auto lift = [&] {
        hook.reset();
        other.reset();
    };
    struct Case {
        const char* refusal;
        QStringList messages;
        std::function<void()> refuse, lift;
        std::function<void()> between = [] {};   // the librarian's step before the next card
    };
    const Case cases[] = {
        {"the book read under a lock", {kBusy}, [&] { other.emplace(file()); }, lift},
        {"the borrower read under a lock", {kBusy}, [&] { lockAt("SELECT * FROM name WHERE name_ID=:0"); }, lift},
        // Still held, the file does not give the list back either.
        {"the write under a lock", {notStored, kBusy}, [&] { lockAt("BEGIN IMMEDIATE"); }, lift},
        {"the write refused", {notStored},
         [&] {
             Sql::exec(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON yoyaku BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END"));
         },
         [&] { Sql::exec(db, QStringLiteral("DROP TRIGGER refuse")); }},
        {"a book number typed wrong", {noBook}, [&] { tabs->edit11()->setText(QStringLiteral("7777")); }, [] {},
         [&] { scan(tabs->edit11(), QStringLiteral("1001")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        Sql::exec(db, QStringLiteral("DELETE FROM yoyaku"));
        scan(tabs->edit11(), QStringLiteral("1001"));
        ASSERT_EQ(tabs->edit11()->text(), QStringLiteral("0001001"));
        dialogs->clearShown();
        c.refuse();
        scan(tabs->edit8(), QStringLiteral("9990000100001"));
        c.lift();
        EXPECT_EQ(dialogs->texts(), c.messages);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 0);
        c.between();
        EXPECT_FALSE(tabs->edit8()->text().isEmpty());
        EXPECT_EQ(tabs->edit8()->selectedText(), tabs->edit8()->text());
        EXPECT_EQ(desk->focusWidget(), tabs->edit8());

        scan(tabs->edit8(), QStringLiteral("9990000100002"));
        EXPECT_EQ(dialogs->texts(), c.messages + QStringList{QStringLiteral("予約が完了しました。")});
        EXPECT_EQ(value(QStringLiteral("SELECT group_concat(Name_ID) FROM yoyaku")).toString(), QStringLiteral("100002"));
    }
}

// The reservation tab of a desk opened under a lock refuses a new book as
// the school's embargo says, not as a stand-in of none.
TEST_F(DeskUnderLock, TheReservationTabReadsTheEmbargoOpeningMissed)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=7 WHERE ID=2"));
    {
        FileLock other(file());
        openDesk();
    }
    desk->tabs()->setCurrentIndex(2);
    scan(desk->reservations()->edit11(), QStringLiteral("1005"));
    EXPECT_EQ(dialogs->texts(), (QStringList{kBusy, QStringLiteral("この図書はまだ貸出が出来ません。")}));
    EXPECT_EQ(desk->embargoDays(), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 0);
}

// A scan refused because the file was held stays in its field, selected:
// scanned again as the message asks, it is read alone. Appended, a return
// read "50015001" and was answered "not on loan" while the loan stayed open.
TEST_F(DeskUnderLock, AScanRefusedAsBusyIsReplacedByTheNextScan)
{
    addLoan(1002, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-01"),
            QStringLiteral("2024-06-15"));
    Sql::exec(db, QStringLiteral("UPDATE Name SET mihenkyakuSU=1 WHERE NAME_ID='100002'"));
    openDesk();
    desk->lendConfirmOff()->setChecked(true);
    desk->returnConfirmOff()->setChecked(true);
    struct Case {
        const char* field;
        QLineEdit* edit;
        QString reading, kept, message;
        std::function<void()> before, done;
    };
    const Case cases[] = {
        {"borrower", desk->edit3(), QStringLiteral("9990000100001"), QStringLiteral("100001"), kBusy, [] {},
         [&] {
             EXPECT_EQ(desk->edit3()->text(), QStringLiteral("100001"));
             EXPECT_EQ(desk->edit6()->text(), QStringLiteral("山田太郎"));
         }},
        {"book", desk->edit4(), QStringLiteral("9999000001001"), QStringLiteral("000001001"), kBusy, [] {},
         [&] { EXPECT_EQ(workList(*ws->dm), QList<qint64>{1001}); }},
        {"return", desk->edit5(), QStringLiteral("1002"), QStringLiteral("1002"), kReturnFailed,
         [&] {
             desk->edit3()->clear();
             desk->tabs()->setCurrentIndex(1);
         },
         [&] {
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1002 AND kashiFlg='1'")), 0);
             EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 0);
             EXPECT_EQ(desk->edit2()->text(), QStringLiteral("佐藤花子"));
             EXPECT_TRUE(desk->edit5()->text().isEmpty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        c.before();
        dialogs->clearShown();
        const QStringList before = everything();
        {
            FileLock other(file());
            scan(c.edit, c.reading);
        }
        EXPECT_EQ(dialogs->texts(), QStringList{c.message});
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(c.edit->text(), c.kept);
        EXPECT_EQ(c.edit->selectedText(), c.kept);
        scan(c.edit, c.reading);
        EXPECT_EQ(dialogs->texts(), QStringList{c.message});
        c.done();
    }
}

// A number of a length that finds nobody stays too, selected: a second
// scan must not join it and look up another pupil.
TEST_F(DeskUnderLock, ABorrowerNumberOfNoLengthIsReplacedByTheNextScan)
{
    openDesk();
    scan(desk->edit3(), QStringLiteral("1010"));
    EXPECT_EQ(desk->edit3()->selectedText(), QStringLiteral("1010"));
    scan(desk->edit3(), QStringLiteral("10102"));
    EXPECT_EQ(desk->edit6()->text(), QStringLiteral("佐藤花子"));
    EXPECT_TRUE(dialogs->texts().isEmpty());
}

// Another workstation takes the copy back and lends it to another pupil
// after the scan, just before this desk writes: the return closes, shows and
// counts the loan open when it writes, not the one open at the scan.
TEST_F(DeskUnderLock, AReturnClosesAndNamesTheLoanOpenWhenItWrites)
{
    addLoan(1001, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-05-20"),
            QStringLiteral("2024-06-03"));
    Sql::exec(db, QStringLiteral("UPDATE Name SET mihenkyakuSU=1 WHERE NAME_ID='100001'"));
    openDesk();
    desk->returnConfirmOff()->setChecked(true);
    desk->tabs()->setCurrentIndex(1);
    AtStatement hook(db, AtStatement::Before, "BEGIN IMMEDIATE", [&] {
        withOwnConnection(file(), QStringLiteral("other-desk"), [](QSqlDatabase& other) {
            for (const char* sql :
                 {"UPDATE kashibo SET kashiFlg='', henkyakubi='2024-06-10' WHERE BOOK_ID=1001 AND kashiFlg='1'",
                  "UPDATE Name SET mihenkyakuSU=0 WHERE NAME_ID='100001'",
                  "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg) "
                  "VALUES (1001, '100002', '10102', '2024-06-10', '2024-06-24', '1')",
                  "UPDATE Name SET mihenkyakuSU=1 WHERE NAME_ID='100002'"})
                Sql::exec(other, QString::fromLatin1(sql));
        });
    });
    scan(desk->edit5(), QStringLiteral("1001"));
    ASSERT_TRUE(hook.ran());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(u'|').toStdString();
    EXPECT_EQ(desk->edit2()->text(), QStringLiteral("佐藤花子"));
    EXPECT_EQ(desk->edit21()->text(), QStringLiteral("2024/06/10"));
    EXPECT_EQ(desk->edit22()->text(), QStringLiteral("2024/06/24"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1001 AND kashiFlg='1'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 0);
}

// The file is taken by another workstation the moment the return has been
// committed, so the returned book cannot be read. A pupil who reserved the
// title through another copy used to be missed: the queue is offered once
// the book can be read again, or the librarian is told to check it.
TEST_F(DeskUnderLock, TheTitlesQueueIsOfferedOnceTheReturnedBookCanBeRead)
{
    addBook(1004, QStringLiteral("走れメロス"), QStringLiteral("9784000000011"));
    addReservation(1004, 1, QStringLiteral("100002"), QStringLiteral("9784000000011"),
                   QStringLiteral("2024-06-02 10:00:00"));
    const QString notShown = QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、表示できない項目があります。");
    const QString queueUnread =
        QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、予約の確認が出来ませんでした。\r\n"
                       "予約の画面で、この本の予約を確かめてください。");
    openDesk();
    desk->tabs()->setCurrentIndex(1);
    // The fields of a return shown before.
    desk->edit9()->setText(QStringLiteral("銀河鉄道の夜"));
    desk->edit19()->setText(QStringLiteral("10109"));
    struct Case {
        bool freedAtTheMessage;
        QStringList messages;
        QStringList holders;
    };
    const Case cases[] = {{true, {notShown}, {QStringLiteral("佐藤花子")}}, {false, {notShown, queueUnread}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.freedAtTheMessage);
        addLoan(1001, QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("2024-06-01"),
                QStringLiteral("2024-06-15"));
        dialogs->clearShown();
        confirmations.clear();
        std::optional<FileLock> other;
        AtStatement hook(db, AtStatement::After, "COMMIT", [&] { other.emplace(file()); });
        if (c.freedAtTheMessage)
            dialogs->whenShown([&](const Dialogs::Message&) {
                EXPECT_EQ(heldOnFile(db), QStringList());
                other.reset();
            });
        confirmNext();
        QStringList holders;
        if (!c.holders.isEmpty())
            dialogs->onExec([&](QDialog* d) {
                EXPECT_EQ(heldOnFile(db), QStringList());
                auto* w2 = qobject_cast<TFgyoumu1_W2*>(d);
                EXPECT_NE(w2, nullptr);
                if (!w2) return int(QDialog::Rejected);
                EXPECT_FALSE(w2->lendForm());
                for (int i = 0; i < w2->list()->RecordCount(); ++i) {
                    w2->list()->MoveTo(i);
                    holders << w2->list()->text(QStringLiteral("Name"));
                }
                w2->closeButton()->click();
                return w2->result();
            });

        scan(desk->edit5(), QStringLiteral("1001"));
        EXPECT_TRUE(hook.ran());
        other.reset();
        EXPECT_EQ(dialogs->texts(), c.messages);
        EXPECT_EQ(confirmations, QStringList{QStringLiteral("返却が正常に出来ました。")});
        EXPECT_EQ(holders, c.holders);
        EXPECT_EQ(dialogs->pending(), 0);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1001 AND kashiFlg='1'")), 0);
        // What could not be read is not shown as another return's.
        EXPECT_EQ(desk->edit9()->text(), c.freedAtTheMessage ? QStringLiteral("走れメロス") : QString());
        EXPECT_EQ(desk->edit19()->text(), c.freedAtTheMessage ? QStringLiteral("10101") : QString());
        EXPECT_TRUE(desk->edit5()->text().isEmpty());
        dialogs->whenShown([this](const Dialogs::Message& m) {
            EXPECT_EQ(heldOnFile(db), QStringList()) << m.text.toStdString();
        });
    }
}

} // namespace
