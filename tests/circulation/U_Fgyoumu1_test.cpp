// The lending desk driven as a scanner drives it: digits and Enter typed
// into the real fields, then the database and the messages read back.
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "DeskTestSupport.h"
#include "data/Regist.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Shell.h"

#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>

using namespace desktest;

namespace {

// Fixture for the lending tab. 100002 already has one open loan, 100003's user number begins with
// a zero, and 100004's count is null. Book 1100234 is the one a 12-digit reading resolves to.
class LendingDesk : public DeskTest {
protected:
    void SetUp() override
    {
        DeskTest::SetUp();
        addBorrower(QStringLiteral("100001"), QStringLiteral("10101"), QStringLiteral("山田太郎"));
        addBorrower(QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("佐藤花子"), 1);
        addBorrower(QStringLiteral("100003"), QStringLiteral("01234"), QStringLiteral("鈴木一郎"));
        addBorrower(QStringLiteral("100004"), QStringLiteral("20201"), QStringLiteral("高橋次郎"), QVariant());
        addBook(1001, QStringLiteral("走れメロス"));
        addBook(1002, QStringLiteral("銀河鉄道の夜"));
        addBook(1003, QStringLiteral("坊っちゃん"));
        addBook(1004, QStringLiteral("羅生門"));
        addBook(1100234, QStringLiteral("雪国"));
    }
    // Each call builds and shows a desk on the given data module, so two workstations can each
    // have their own. The overload uses this workstation's.
    std::unique_ptr<TFgyoumu1> openDesk(TDM& dm)
    {
        auto desk = std::make_unique<TFgyoumu1>(dm, nullptr);
        desk->show();
        return desk;
    }
    std::unique_ptr<TFgyoumu1> openDesk() { return openDesk(*ws->dm); }
    // Confirmation off, so that a lending shows no window unless a test wants it.
    void confirmationOff(TFgyoumu1& desk) { desk.lendConfirmOff()->setChecked(true); }
};

// Reg row 2's N1 is the new-book embargo in days. The due date is the loan date plus the 14-day
// loan period, and the limit is 3 books.
TEST_F(LendingDesk, OpensOnLendingWithDatesFromSettings)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=7 WHERE ID=2"));
    auto desk = openDesk();
    EXPECT_EQ(desk->tabs()->currentIndex(), 0);
    EXPECT_EQ(desk->dateEdit1()->date(), QDate(2024, 6, 10));
    EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 6, 24));
    EXPECT_EQ(desk->lendingLimit(), 3);
    EXPECT_EQ(desk->embargoDays(), 7);
    EXPECT_EQ(desk->label59()->text(), QStringLiteral("貸 出 数　3 冊"));
    EXPECT_TRUE(desk->fixedLabel()->isHidden());
    EXPECT_TRUE(desk->lendConfirmOn()->isChecked());
    EXPECT_TRUE(workList(*ws->dm).isEmpty());
    // Group lending lifts the limit, and the label changes with it.
    desk->groupLending()->setChecked(true);
    EXPECT_EQ(desk->label59()->text(), QStringLiteral("貸 出 数　制限なし"));
}

TEST_F(LendingDesk, OpensSilentlyWithRememberedChoicesOnAFreshWorkDatabase)
{
    // Restoring the remembered "なし" ran the user's handler on a work list
    // not yet made, and the desk opened with the busy message.
    {
        // Regist row 50's P(2) and P(3) hold the lending and return confirmation switches. Both
        // are set to off before the desk opens.
        Regist r(*ws->dm, 50);
        r.setP(2, 1);
        r.setP(3, 1);
        r.save();
    }
    // The work database has no WK01 yet. Opening must make it and restore both switches without
    // showing any message.
    ASSERT_FALSE(Sql::tableExists(ws->dm->hmDb(), QStringLiteral("WK01")));
    auto desk = openDesk();
    EXPECT_EQ(dialogs->count(), 0) << dialogs->texts().join(u'\n').toStdString();
    EXPECT_TRUE(desk->lendConfirmOff()->isChecked());
    EXPECT_TRUE(desk->returnConfirmOff()->isChecked());
    EXPECT_TRUE(Sql::tableExists(ws->dm->hmDb(), QStringLiteral("WK01")));
}

TEST_F(LendingDesk, TopBarClosesAndOpensTheDeskManual)
{
    // The manual's location is built from the site in the ini file, a Tosyo folder and the desk's
    // manual file name.
    QSettings ini(ws->dm->BaseFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Maker/Site"), QStringLiteral("https://maker.example"));
    ini.setValue(QStringLiteral("Manuals/LendingDesk"), QStringLiteral("desk.pdf"));
    ini.sync();
    QStringList opened;
    // The shell hook records the target instead of opening it and reports success.
    Shell::ScopedHook hook([&](const Shell::Call& call) {
        opened << call.target;
        return true;
    });
    auto desk = openDesk();
    QStringList captions;
    for (QPushButton* b : desk->findChildren<QPushButton*>()) captions << b->text();
    EXPECT_TRUE(captions.contains(QStringLiteral("閉じる(&C)")));
    for (QPushButton* b : desk->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("貸出・返却と予約について")) b->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://maker.example/Tosyo/desk.pdf")});
}

// One row of the borrower-reading table: the reading, the NAME_ID it should find, the field's text
// afterwards and the message shown.
struct BorrowerCase {
    const char* reading;
    const char* nameId;     // found borrower, or "" for nobody
    const char* field;      // the borrower field afterwards
    const char* message;    // "" for none
};

// A 5-digit reading is taken as a user number and a 6-digit one as a fixed number. For a 13-digit
// card only the last 6 digits count, and non-digits are dropped. The stored user number 01234 is
// not found by the reading 01234. Four digits find nobody, silently. A reading without digits
// leaves the field empty.
TEST_F(LendingDesk, BorrowerNumberForms)
{
    const BorrowerCase cases[] = {
        {"10101", "100001", "100001", ""},                        // user number
        {"100002", "100002", "100002", ""},                       // fixed number
        {"9990000100001", "100001", "100001", ""},                // card: last 6 digits
        {"ID-10102*", "100002", "100002", ""},                    // only the digits count
        {"01234", "", "", "該当する人はいません。"},              // compared as a number
        {"99999", "", "", "該当する人はいません。"},
        {"1234", "", "1234", ""},                                 // no such length: nobody, silently
        {"abc", "", "", ""},
    };
    for (const BorrowerCase& c : cases) {
        SCOPED_TRACE(c.reading);
        auto desk = openDesk();
        dialogs->clearShown();
        scan(desk->edit3(), QString::fromUtf8(c.reading));
        EXPECT_EQ(desk->edit3()->text(), QString::fromUtf8(c.field));
        EXPECT_EQ(dialogs->texts().join(u'/'), QString::fromUtf8(c.message));
        // After a match the field shows the fixed number, edit1 shows the user number read back
        // from Name, and edit6 is filled.
        if (*c.nameId) {
            const QString seito = value(QStringLiteral("SELECT seito_No FROM Name WHERE NAME_ID=?"),
                                        {QString::fromUtf8(c.nameId)}).toString();
            EXPECT_EQ(desk->edit1()->text(), seito);
            EXPECT_FALSE(desk->edit6()->text().isEmpty());
        } else {
            EXPECT_TRUE(desk->edit1()->text().isEmpty());
        }
        // Cancelling first lets the next case open a fresh desk without a borrower left over.
        desk->Button2Click();   // cancel, so that the desk closes without a borrower
    }
}

// Worked readings: 13 digits "9999000001003" lose the first four, leaving 000001003, which is
// 1003. 12 digits "123451002345" become "1" plus digits 6 to 11 ("100234"), which is 1100234. 11
// and 10 digits keep the last seven.
TEST_F(LendingDesk, BookNumberForms)
{
    struct Case {
        const char* reading;
        qint64 book;
    };
    const Case cases[] = {
        {"1001", 1001},
        {"0001002", 1002},          // seven digits with leading zeros
        {"9999000001003", 1003},    // 13 digits: the first 4 dropped
        {"123451002345", 1100234},  // 12 digits: "1" and digits 6 to 11
        {"12340001004", 1004},      // 11 digits: the last 7
        {"9990001001", 1001},       // 10 digits: the last 7
        {"000001002", 1002},        // 9 digits stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reading);
        auto desk = openDesk();
        // Group lending keeps the limit out of the way, so each reading only tests the number
        // form.
        desk->groupLending()->setChecked(true);
        dialogs->clearShown();
        scan(desk->edit3(), QStringLiteral("100001"));
        scan(desk->edit4(), QString::fromUtf8(c.reading));
        EXPECT_EQ(dialogs->texts(), QStringList());
        EXPECT_EQ(workList(*ws->dm), QList<qint64>{c.book});
        // Each accepted copy empties the field for the next scan and adds one to the list.
        EXPECT_EQ(desk->edit4()->text(), QString());   // ready for the next scan
        EXPECT_EQ(desk->loanCount(), 1);
        desk->Button2Click();
    }
}

TEST_F(LendingDesk, ControlWordsSwitchAndCancel)
{
    auto desk = openDesk();
    // Control words work in either case here, "return" and "LENDING" alike.
    scan(desk->edit3(), QStringLiteral("return"));
    EXPECT_EQ(desk->tabs()->currentIndex(), 1);
    scan(desk->edit5(), QStringLiteral("LENDING"));
    EXPECT_EQ(desk->tabs()->currentIndex(), 0);

    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("1001"));
    ASSERT_EQ(workList(*ws->dm).size(), 1);
    // "cancel" in the book field drops the borrower, the name and the work list. It closes the
    // open-loans dataset and writes no loan.
    scan(desk->edit4(), QStringLiteral("cancel"));
    EXPECT_TRUE(desk->edit3()->text().isEmpty());
    EXPECT_TRUE(desk->edit6()->text().isEmpty());
    EXPECT_TRUE(workList(*ws->dm).isEmpty());
    EXPECT_FALSE(desk->openLoans()->Active());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 0);
}

// Putting the focus into the borrower field starts a new borrower; getting
// it back from a message box does not.
TEST_F(LendingDesk, FocusIntoBorrowerFieldStartsAfresh)
{
    // The window must be active for the focus reasons below to reach the field.
    auto desk = openDesk();
    desk->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(desk.get()));
    scan(desk->edit3(), QStringLiteral("10101"));
    // An accepted borrower moves focus to the book field.
    EXPECT_TRUE(desk->edit4()->hasFocus());
    scan(desk->edit4(), QStringLiteral("1001"));
    ASSERT_EQ(workList(*ws->dm), QList<qint64>{1001});

    // Focus coming back to the window, as after a message box, keeps the borrower and the list.
    desk->edit3()->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_EQ(desk->edit3()->text(), QStringLiteral("100001"));
    EXPECT_EQ(workList(*ws->dm), QList<qint64>{1001});
    // Focus is moved away first so the next setFocus really gives edit3 a focus-in. The mouse
    // reason then clears the borrower and the list.
    desk->edit4()->setFocus();
    desk->edit3()->setFocus(Qt::MouseFocusReason);
    EXPECT_TRUE(desk->edit3()->text().isEmpty());
    EXPECT_TRUE(workList(*ws->dm).isEmpty());
}

TEST_F(LendingDesk, TabChangeRefusedWhileLending)
{
    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("1001"));
    // While a list is being built, a change of tab is refused with a message and undone. The
    // borrower and the list stay as they were.
    desk->tabs()->setCurrentIndex(1);
    EXPECT_EQ(dialogs->last().text, QStringLiteral("現在貸出処理を行っていますので、他の処理を行うことは出来ません。"));
    EXPECT_EQ(desk->tabs()->currentIndex(), 0);
    EXPECT_EQ(desk->edit3()->text(), QStringLiteral("100001"));
    EXPECT_EQ(workList(*ws->dm), QList<qint64>{1001});
}

// Each book fails the check named and every later one: the first refusal in
// the fixed order is the one shown, and nothing is listed.
TEST_F(LendingDesk, ChecksRefuseInTheirOrder)
{
    // Book 2001 is registered five days before the desk's date, inside the seven-day embargo. It
    // fails every check, 2002 every check from kintaiF on, and so on down to 2004, which is only
    // on loan.
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=7 WHERE ID=2"));
    addBook(2001, QStringLiteral("新刊"), {}, QStringLiteral("2024-06-05 00:00:00"));
    addBook(2002, QStringLiteral("禁帯"));
    addBook(2003, QStringLiteral("廃棄"));
    addBook(2004, QStringLiteral("貸出中"));
    for (qint64 id : {2001, 2002, 2003, 2004}) setFlag(id, QStringLiteral("kashidashiF"));
    for (qint64 id : {2001, 2002, 2003}) setFlag(id, QStringLiteral("haikiF"));
    for (qint64 id : {2001, 2002}) setFlag(id, QStringLiteral("kintaiF"));

    auto desk = openDesk();
    // With no borrower, any copy is refused first, and the field is emptied.
    scan(desk->edit4(), QStringLiteral("1001"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("利用者がいないので、この処理は出来ません。"));
    EXPECT_TRUE(desk->edit4()->text().isEmpty());

    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("1001"));
    const struct {
        const char* reading;
        const char* message;
    } refusals[] = {
        {"7777", "この図書はまだ図書登録が出来ていませんので、貸出が出来ません。"},
        {"2001", "この本は新刊図書ですので、まだ貸出が出来ません。"},
        {"2002", "この本は「貸出禁止図書」です。"},
        {"2003", "この本は「廃棄図書」です。"},
        {"2004", "この本は現在、貸出中です。"},
        {"1001", "既に選択しています。"},
    };
    // The refusals come in this order: not registered, new, lending banned, discarded, on loan,
    // already listed. Each shows the first check its book fails and leaves the field empty.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.reading);
        scan(desk->edit4(), QString::fromUtf8(r.reading));
        EXPECT_EQ(dialogs->last().text, QString::fromUtf8(r.message));
        EXPECT_TRUE(desk->edit4()->text().isEmpty());
    }
    // Only 1001, accepted before the table, is listed, and nothing is written.
    EXPECT_EQ(workList(*ws->dm), QList<qint64>{1001});
    EXPECT_EQ(desk->loanCount(), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 0);
}

TEST_F(LendingDesk, EmbargoCountsTheTimeOfRegistration)
{
    struct Case {
        int days;
        const char* registered;
        bool admitted;
    };
    // Registration time counts, not just the day. A copy registered seven days ago at 10:00 is
    // still refused, one registered at 00:00 is admitted, and with zero days a copy registered
    // later today is refused. A copy with no registration date always passes.
    const Case cases[] = {
        {7, "2024-06-03 10:00:00", false},   // turns 7 days old at 10:00 today
        {7, "2024-06-03 00:00:00", true},
        {0, "2024-06-10 10:00:00", false},   // registered later today
        {0, "2024-06-10 00:00:00", true},
        {30, "", true},                      // no registration date
    };
    qint64 id = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registered);
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=? WHERE ID=2"), {c.days});
        // A fresh id per case keeps the earlier cases' books out of the way.
        addBook(++id, QStringLiteral("本"), {}, *c.registered ? QVariant(QString::fromUtf8(c.registered)) : QVariant());
        auto desk = openDesk();
        desk->groupLending()->setChecked(true);
        dialogs->clearShown();
        scan(desk->edit3(), QStringLiteral("10101"));
        scan(desk->edit4(), QString::number(id));
        EXPECT_EQ(workList(*ws->dm).contains(id), c.admitted);
        EXPECT_EQ(dialogs->texts().isEmpty(), c.admitted);
        desk->Button2Click();
    }
}

TEST_F(LendingDesk, LimitAppliesToNormalLendingOnly)
{
    auto desk = openDesk();
    confirmationOff(*desk);
    // The limit is 3 and 100002 has 1 open loan, so 1001 and 1002 fit and 1003 is refused.
    scan(desk->edit3(), QStringLiteral("10102"));   // one open loan already
    EXPECT_EQ(desk->edit7()->text(), QStringLiteral("1"));
    scan(desk->edit4(), QStringLiteral("1001"));
    scan(desk->edit4(), QStringLiteral("1002"));
    scan(desk->edit4(), QStringLiteral("1003"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("貸出数がオーバーしています。"));
    // The lower-case word is not taken as the action. It is refused again with the limit message,
    // making two messages in all.
    scan(desk->edit4(), QStringLiteral("action"));   // the word only passes as printed
    EXPECT_EQ(dialogs->count(), 2);
    EXPECT_EQ(dialogs->last().text, QStringLiteral("貸出数がオーバーしています。"));
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{1001, 1002}));

    // With group lending, 1003 and 1004 are accepted. The action then lends all four, and the
    // count goes from 1 to 5.
    desk->groupLending()->setChecked(true);
    scan(desk->edit4(), QStringLiteral("1003"));
    scan(desk->edit4(), QStringLiteral("1004"));
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{1001, 1002, 1003, 1004}));
    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 5);
}

TEST_F(LendingDesk, LimitZeroRefusesEveryBook)
{
    // A head value kashisuu of 0 sets the limit to 0, so even a first book is refused.
    ws->dm->setHeadValue(QStringLiteral("kashisuu"), 0);
    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("1001"));
    EXPECT_EQ(dialogs->texts(), QStringList{QStringLiteral("貸出数がオーバーしています。")});
    EXPECT_TRUE(workList(*ws->dm).isEmpty());
}

// An empty open-loan count is a count of none: the limit holds and the
// lending raises it.
TEST_F(LendingDesk, EmptyCountCountsAsNone)
{
    // 100004's null count acts as 0. Three books reach the limit of 3, the lending stores 3, and
    // on the next visit a fourth book is refused.
    auto desk = openDesk();
    confirmationOff(*desk);
    scan(desk->edit3(), QStringLiteral("20201"));
    for (const char* b : {"1001", "1002", "1003"}) scan(desk->edit4(), QString::fromUtf8(b));
    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(value(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100004'")).toInt(), 3);
    scan(desk->edit3(), QStringLiteral("20201"));
    scan(desk->edit4(), QStringLiteral("1004"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("貸出数がオーバーしています。"));
}

// After the holders window was declined the next scan was added to the
// number left in the field, so the next book was refused.
TEST_F(LendingDesk, TheNextScanAfterADeclinedBookIsReadAlone)
{
    // Another borrower's reservation on 1002 brings up the holders window, which this handler
    // declines.
    addReservation(1002, 1, QStringLiteral("100002"), QString(), QStringLiteral("2024-06-01 10:00:00"));
    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    dialogs->onExec([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    scan(desk->edit4(), QStringLiteral("1002"));
    // A declined book stays in the field. The next scan replaces it rather than being joined to
    // it, so 1003 is read alone.
    EXPECT_EQ(desk->edit4()->text(), QStringLiteral("1002"));
    scan(desk->edit4(), QStringLiteral("1003"));
    EXPECT_EQ(workList(*ws->dm), QList<qint64>{1003});
    EXPECT_TRUE(desk->edit4()->text().isEmpty());
    EXPECT_TRUE(dialogs->texts().isEmpty()) << dialogs->texts().join(u'|').toStdString();
}

// 4001 and 4003 are taken without a window, since 100001 heads their queues: title A through his
// reservation on 4002, and 4003 through a reservation of the copy itself. 4004 is reserved first
// by 100002 and so opens the holders window.
TEST_F(LendingDesk, LendsSeveralBooksWithReservations)
{
    const QString titleA = QStringLiteral("9784000000011");
    const QString titleB = QStringLiteral("9784000000028");
    addBook(4001, QStringLiteral("本A-1"), titleA);
    addBook(4002, QStringLiteral("本A-2"), titleA);
    addBook(4003, QStringLiteral("ISBNなし"));
    addBook(4004, QStringLiteral("本B"), titleB);
    // His own reservation of title A comes first, another borrower's after it.
    addReservation(4002, 1, QStringLiteral("100001"), titleA, QStringLiteral("2024-06-01 10:00:00"));
    addReservation(4002, 2, QStringLiteral("100002"), titleA, QStringLiteral("2024-06-02 10:00:00"));
    // His reservation of a copy without ISBN.
    addReservation(4003, 1, QStringLiteral("100001"), QString(), QStringLiteral("2024-06-01 11:00:00"));
    // Someone else is first for title B.
    addReservation(4004, 1, QStringLiteral("100002"), titleB, QStringLiteral("2024-06-01 09:00:00"));

    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("4001"));
    scan(desk->edit4(), QStringLiteral("4003"));

    // Declining leaves the number for another Enter; lending anyway lists it.
    QStringList queue;
    // The first window is closed without lending. The desk leaves 4004 in the field, selected, and
    // does not list it.
    dialogs->onExec([&](QDialog* d) {
        auto* w2 = qobject_cast<TFgyoumu1_W2*>(d);
        EXPECT_NE(w2, nullptr);
        EXPECT_TRUE(w2->lendForm());
        w2->closeButton()->click();
        return w2->result();
    });
    // The second window, reached by pressing Enter again, lends anyway. It lists the queue with
    // the user number in the second column.
    dialogs->onExec([&](QDialog* d) {
        auto* w2 = qobject_cast<TFgyoumu1_W2*>(d);
        // The queue's columns in the window's order (the user number used to stand last).
        QStringList heads;
        for (int c = 0; c < w2->grid()->model()->columnCount(); ++c)
            heads << w2->grid()->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_EQ(heads, (QStringList{"予約日時", "利用者番号", "氏名", "メモ"}));
        for (int i = 0; i < w2->list()->RecordCount(); ++i) {
            w2->list()->MoveTo(i);
            queue << w2->list()->text(QStringLiteral("Name")) + u':' + w2->list()->text(QStringLiteral("利用者番号"));
        }
        EXPECT_EQ(w2->titleField()->text(), QStringLiteral("本B"));
        w2->lendButton()->click();
        return w2->result();
    });
    scan(desk->edit4(), QStringLiteral("4004"));
    EXPECT_EQ(desk->edit4()->text(), QStringLiteral("4004"));
    // Selected: a scan of the next book replaces it instead of joining it.
    EXPECT_EQ(desk->edit4()->selectedText(), QStringLiteral("4004"));
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{4001, 4003}));
    // Enter on the same reading opens the holders window again, served by the second handler.
    QTest::keyClick(desk->edit4(), Qt::Key_Return);
    EXPECT_EQ(queue, QStringList{QStringLiteral("佐藤花子:10102")});
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{4001, 4003, 4004}));
    EXPECT_EQ(desk->loanCount(), 3);

    // The desk shows this confirmation window itself, so the handler checks it is the same object
    // and its green colour.
    Tkakunin* confirmation = desk->confirmationWindow();
    QString confirmed;
    dialogs->onExec([&](QDialog* d) {
        EXPECT_EQ(d, confirmation);
        confirmed = confirmation->text();
        EXPECT_EQ(confirmation->colour(), QColor(128, 255, 128));
        confirmation->yesButton()->click();
        return confirmation->result();
    });
    // A due date set by hand is the one the confirmation shows and the loans store.
    desk->dateEdit2()->setDate(QDate(2024, 6, 30));   // changed by hand
    // F1 in the book field starts the lending, which here shows the confirmation.
    QTest::keyClick(desk->edit4(), Qt::Key_F1);
    EXPECT_EQ(confirmed, QStringLiteral("貸出確認　\n返却日は2024/06/30です。"));
    EXPECT_EQ(dialogs->pending(), 0);

    QSqlQuery loans = Sql::exec(db, QStringLiteral("SELECT BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, "
                                                   "kashiFlg, ISBN_ID FROM kashibo ORDER BY BOOK_ID"));
    QStringList got;
    while (loans.next()) {
        QStringList cells;
        for (int i = 0; i < 7; ++i) cells << loans.value(i).toString();
        got << cells.join(u',');
    }
    // Each loan stores the borrower's user number, the loan date and the hand-set due date. It
    // also stores the copy's ISBN key, empty for 4003, which has none.
    EXPECT_EQ(got, (QStringList{QStringLiteral("4001,100001,10101,2024-06-10,2024-06-30,1,9784000000011"),
                                QStringLiteral("4003,100001,10101,2024-06-10,2024-06-30,1,"),
                                QStringLiteral("4004,100001,10101,2024-06-10,2024-06-30,1,9784000000028")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Book WHERE kashidashiF=1")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100001'")), 3);
    EXPECT_EQ(value(QStringLiteral("SELECT A1 FROM Reg WHERE ID=1")).toString(), QStringLiteral("A"));
    // His reservations of what he took are gone; the other borrower's stay.
    EXPECT_EQ(rows(QStringLiteral("yoyaku")).size(), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku WHERE Name_ID='100001'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT yoyakuF FROM Book WHERE BOOK_ID=4003")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT yoyakuF FROM Book WHERE BOOK_ID=4004")), 1);

    // The desk is ready for the next borrower.
    EXPECT_TRUE(desk->edit3()->text().isEmpty());
    EXPECT_TRUE(desk->edit6()->text().isEmpty());
    EXPECT_TRUE(workList(*ws->dm).isEmpty());
}

TEST_F(LendingDesk, IsbnKeyFollowsTheIsbnLength)
{
    addBook(4101, QStringLiteral("十三桁"), QStringLiteral("9784000000035"));
    for (int length : {13, 12}) {
        SCOPED_TRACE(length);
        // The ISBN key is cut to the configured length. With a length of 12 the stored key is the
        // first 12 digits of 9784000000035.
        ws->dm->IsbnLength = length;
        // Deleting the loans and clearing the flag lets the same copy be lent again in the next
        // pass.
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo"));
        setFlag(4101, QStringLiteral("kashidashiF"), 0);
        auto desk = openDesk();
        confirmationOff(*desk);
        scan(desk->edit3(), QStringLiteral("10101"));
        scan(desk->edit4(), QStringLiteral("4101"));
        EXPECT_EQ(desk->currentIsbnKey().size(), length);
        scan(desk->edit4(), QStringLiteral("ACTION"));
        EXPECT_EQ(value(QStringLiteral("SELECT ISBN_ID FROM kashibo")).toString(),
                  QStringLiteral("9784000000035").left(length));
    }
}

TEST_F(LendingDesk, EmptyListAndStaleBorrowerAreRefused)
{
    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    // The action with an empty list is refused.
    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("貸出図書のリストがありません。"));

    // The borrower leaves the register while his books are listed.
    scan(desk->edit4(), QStringLiteral("1001"));
    // The borrower is removed from Name after his book was listed. The lending button then
    // refuses, as it does for a number typed without Enter, and nothing is written.
    Sql::exec(db, QStringLiteral("DELETE FROM Name WHERE NAME_ID='100001'"));
    desk->button1()->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("利用者番号を入れてエンターキーを押して下さい。"));

    // A number typed without Enter names nobody.
    desk->edit3()->setText(QStringLiteral("123"));
    desk->button1()->click();
    EXPECT_EQ(dialogs->last().text, QStringLiteral("利用者番号を入れてエンターキーを押して下さい。"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Book WHERE kashidashiF=1")), 0);
}

// A failure half way through the lending leaves every table as it was and
// the desk as it was, so the same lending can be started again.
TEST_F(LendingDesk, FailureInsideTheLendingChangesNothing)
{
    addReservation(1001, 1, QStringLiteral("100001"), QString(), QStringLiteral("2024-06-01 10:00:00"));
    // The trigger aborts only the third loan's insert. The first two inserts and 1001's
    // reservation must be rolled back with it.
    Sql::exec(db, QStringLiteral("CREATE TRIGGER fail_third BEFORE INSERT ON kashibo WHEN NEW.BOOK_ID=1003 "
                                 "BEGIN SELECT RAISE(ABORT, 'injected'); END"));
    auto desk = openDesk();
    confirmationOff(*desk);
    scan(desk->edit3(), QStringLiteral("10101"));
    for (const char* b : {"1001", "1002", "1003"}) scan(desk->edit4(), QString::fromUtf8(b));
    const QStringList before = everything();

    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("貸出処理が正常に出来なかったので、もう一度実行してください。"));
    EXPECT_EQ(everything(), before);
    // The borrower and the list are kept, so the same lending can be run again.
    EXPECT_EQ(desk->edit3()->text(), QStringLiteral("100001"));
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{1001, 1002, 1003}));

    Sql::exec(db, QStringLiteral("DROP TRIGGER fail_third"));
    // Once the trigger is gone, the same list lends all three. The borrower's own reservation of
    // 1001 goes with it.
    desk->button1()->click();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashiFlg='1'")), 3);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), 0);
}

TEST_F(LendingDesk, BookGoneFromCatalogueRollsBack)
{
    auto desk = openDesk();
    scan(desk->edit3(), QStringLiteral("10101"));
    scan(desk->edit4(), QStringLiteral("1001"));
    scan(desk->edit4(), QStringLiteral("1002"));
    // 1002 leaves the catalogue after being listed. The whole lending is refused, 1001's flag
    // stays 0, and the list is kept.
    Sql::exec(db, QStringLiteral("DELETE FROM Book WHERE BOOK_ID=1002"));
    scan(desk->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(dialogs->last().text, QStringLiteral("図書データが見つからないので貸出処理が出来ません。"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=1001")), 0);
    EXPECT_EQ(workList(*ws->dm), (QList<qint64>{1001, 1002}));
}

// Two workstations list the same copy before either lends it: the first
// lending stores the loan, the second is refused whole, names the copy lent
// elsewhere and takes it off its list, so the rest is lent at the next try.
TEST_F(LendingDesk, SameCopyFromTwoWorkstations)
{
    // Two workstations share one data folder, and each has its own desk and work list. A lists
    // 1001 for 100001, while B lists 1002 and then 1001 for 100002.
    Workstation other(dataFolder());
    auto deskA = openDesk();
    auto deskB = openDesk(*other.dm);
    confirmationOff(*deskA);
    confirmationOff(*deskB);
    scan(deskA->edit3(), QStringLiteral("10101"));
    scan(deskB->edit3(), QStringLiteral("10102"));
    scan(deskA->edit4(), QStringLiteral("1001"));
    scan(deskB->edit4(), QStringLiteral("1002"));
    scan(deskB->edit4(), QStringLiteral("1001"));
    EXPECT_EQ(workList(*ws->dm), QList<qint64>{1001});
    EXPECT_EQ(workList(*other.dm), (QList<qint64>{1001, 1002}));
    EXPECT_TRUE(dialogs->texts().isEmpty());

    scan(deskA->edit4(), QStringLiteral("ACTION"));
    // B's lending is refused whole. The message names 1001 in its seven-digit form with its title,
    // 1001 is dropped from B's list, and nothing of B's is written.
    scan(deskB->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(dialogs->texts(),
              QStringList{QStringLiteral("次の図書は他の場所で貸出されましたので、リストから外しました。\r\n"
                                         "0001001「走れメロス」\r\n残りの図書は、もう一度貸出実行をしてください。")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1001 AND kashiFlg='1'")), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT NAME_ID FROM kashibo WHERE BOOK_ID=1001")).toString(),
              QStringLiteral("100001"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=1002")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 1);
    EXPECT_EQ(deskB->edit3()->text(), QStringLiteral("100002"));
    EXPECT_EQ(workList(*other.dm), QList<qint64>{1002});

    // The retry lends 1002 alone, and 100002's count goes from 1 to 2.
    scan(deskB->edit4(), QStringLiteral("ACTION"));
    EXPECT_EQ(value(QStringLiteral("SELECT NAME_ID FROM kashibo WHERE BOOK_ID=1002")).toString(),
              QStringLiteral("100002"));
    EXPECT_EQ(count(QStringLiteral("SELECT mihenkyakuSU FROM Name WHERE NAME_ID='100002'")), 2);
    deskB.reset();
    deskA.reset();
}

// Closing stores the due date in Reg row 2's D2 and the fixed switch in N2. Regist row 50's P(2)
// and P(3) keep the lending and return confirmation choices.
TEST_F(LendingDesk, ClosingStoresDueDateAndChoices)
{
    {
        auto desk = openDesk();
        EXPECT_FALSE(desk->fixedDue());
        desk->dateEdit2()->setDate(QDate(2024, 7, 20));
        desk->lendConfirmOff()->setChecked(true);
        desk->close();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 0);
    EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), QDate(2024, 7, 20));
    Regist r(*ws->dm, 50);
    EXPECT_EQ(r.P(1), 1);
    EXPECT_EQ(r.P(2), 1);
    EXPECT_EQ(r.P(3), 0);

    auto desk = openDesk();
    EXPECT_TRUE(desk->lendConfirmOff()->isChecked());
    // While the switch is off, a new desk shows the computed due date, not the stored D2.
    EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 6, 24));
    // Double-clicking the due label turns the fixed due date on and loads D2 into the field.
    // Closing then stores N2 as 1.
    QTest::mouseDClick(desk->dueLabel(), Qt::LeftButton);
    EXPECT_TRUE(desk->fixedDue());
    EXPECT_FALSE(desk->fixedLabel()->isHidden());
    EXPECT_EQ(desk->dateEdit2()->date(), QDate(2024, 7, 20));
    desk->close();
    EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 1);

    auto again = openDesk();
    EXPECT_TRUE(again->fixedDue());
    EXPECT_EQ(again->dateEdit2()->date(), QDate(2024, 7, 20));
    // Turning the switch off again goes back to the loan date plus 14 days and hides the fixed
    // mark.
    again->DueLabelDblClick();
    EXPECT_EQ(again->dateEdit2()->date(), QDate(2024, 6, 24));
    EXPECT_TRUE(again->fixedLabel()->isHidden());
}

// With two desks open, closing one wrote back the fixed-due switch it had
// read at opening, undoing the switch the other desk had turned meanwhile.
TEST_F(LendingDesk, ClosingADeskKeepsTheSwitchAnotherDeskTurned)
{
    // Each case: N2 before either desk opens, whether the first-closed desk turns the switch, how
    // often the last-closed desk turns it, and N2 and D2 expected afterwards.
    struct Case {
        int stored;
        bool firstTurns;   // the desk closed first double-clicks "返却日"
        int lastTurns;     // double-clicks at the desk closed last
        int n2;
        QDate d2;
    };
    const Case cases[] = {
        {0, true, 0, 1, QDate(2024, 7, 20)},    // switched on at one desk, kept at closing the other
        {1, true, 0, 0, QDate(2024, 6, 24)},    // switched off likewise
        {0, true, 2, 1, QDate(2024, 7, 20)},    // turned and back is no change
        {1, true, 1, 0, QDate(2024, 6, 25)},    // the last desk turned it too: its own is stored
        {0, false, 0, 0, QDate(2024, 6, 24)},   // nobody turned it: the due date shown last is kept
    };
    // Desk first runs on the other workstation, desk last on this one, both on the same Reg row.
    Workstation other(dataFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << c.firstTurns << c.lastTurns);
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=?, D2='2024-07-20' WHERE ID=2"), {c.stored});
        auto last = openDesk();
        auto first = openDesk(*other.dm);
        if (c.firstTurns) QTest::mouseDClick(first->dueLabel(), Qt::LeftButton);
        else first->dateEdit2()->setDate(QDate(2024, 6, 30));
        first->close();
        // The last desk's loan date moves one day later. When its own turn sets the switch off,
        // the due date becomes one day later plus 14 days, one day past the default, as the fourth
        // case expects.
        last->dateEdit1()->setDate(QDate(2024, 6, 11));
        for (int i = 0; i < c.lastTurns; ++i) QTest::mouseDClick(last->dueLabel(), Qt::LeftButton);
        last->close();
        // A desk writes N2 only if it turned the switch itself. An even number of turns counts as
        // none.
        EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), c.n2);
        EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), c.d2);
    }
}

// A desk opened while a file was locked ran with loan period and limit 0 and,
// on closing, wrote those stand-ins into Reg row 2: the school's fixed due
// date was switched off for every workstation.
TEST_F(LendingDesk, ADeskThatCouldNotReadItsSettingsLeavesThemAsTheyWere)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=1, D2='2024-07-20' WHERE ID=2"));
    // Both connections get a 50 ms busy timeout, so the desk's settings reads fail quickly while a
    // file is locked.
    for (QSqlDatabase c : {db, ws->dm->hmDb()}) Sql::exec(c, QStringLiteral("PRAGMA busy_timeout = 50"));
    for (const QString& file : {dataFolder() + QStringLiteral("QuiraData.db3"),
                                ws->programFolder() + QStringLiteral("/HM.db3")}) {
        SCOPED_TRACE(file.toStdString());
        dialogs->clearShown();
        std::unique_ptr<TFgyoumu1> desk;
        {
            // The lock is held only while the desk opens. Each open that meets it must show only
            // the busy message.
            FileLock other(file);
            desk = openDesk();
        }
        ASSERT_FALSE(dialogs->texts().isEmpty());
        for (const QString& text : dialogs->texts())
            EXPECT_EQ(text, QStringLiteral("現在、他の場所で貸出処理をしていますので、お待ちください。"));
        // Closing a desk that could not read its settings must leave N2 and D2 as stored.
        desk->close();
        EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 1);
        EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), QDate(2024, 7, 20));
    }
    // Read once the file is free, the settings are kept on closing as before.
    auto desk = openDesk();
    EXPECT_TRUE(desk->fixedDue());
    EXPECT_EQ(desk->loanDays(), 14);
    desk->close();
    EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 1);
}

TEST_F(LendingDesk, OpenLoansListColoursOverdueRows)
{
    // 1003's due date is past and 1004's is not.
    addLoan(1003, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-05-01"),
            QStringLiteral("2024-05-15"));
    addLoan(1004, QStringLiteral("100002"), QStringLiteral("10102"), QStringLiteral("2024-06-05"),
            QStringLiteral("2024-06-19"));
    auto desk = openDesk();
    // A borrower read by fixed number loads his open loans into the list's model.
    scan(desk->edit3(), QStringLiteral("100002"));
    auto* model = desk->openLoansModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("登録番号"));
    // Rows follow the order the loans were added. Column 2 shows the due date with slashes.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("1003"));
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), QStringLiteral("2024/05/15"));
    // Only the overdue row gets a background colour. The other row has no background role at all.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 128, 128));
    EXPECT_FALSE(model->data(model->index(1, 0), Qt::BackgroundRole).isValid());
}

} // namespace
