// The book window's new and copied books, the focus it gives and its
// closing rules, driven through the real window on a real file, with
// another workstation's connection where one takes part.
#include "BookWindowFixture.h"
#include "catalogue/BookPanel.h"
#include "catalogue/U_FBOOK.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"
#include "support/ActiveWindow.h"
#include "support/AtStatement.h"
#include "support/FileLock.h"
#include "support/OwnConnection.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <sqlite3.h>

namespace {

const QString kTaken = QStringLiteral("登録番号 124 は、ほかのパソコンで先に登録されました。\n次の空き番号 125 で登録しますか？\n"
                                      "（「いいえ」のときは、図書番号に別の番号を入力してください。）");
const QString kDuplicate = QStringLiteral("登録番号の重複が無いかどうかを確認してください。");
const QString kDiscard = QStringLiteral("新規登録で入力したデータは、まだ書き込まれていません。\n書き込まずに画面を閉じますか？");

class BookEntryTest : public booktest::BookWindowTest {
protected:
    void SetUp() override
    {
        BookWindowTest::SetUp();
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book;"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF) VALUES (1, '一', 1, 1, 1, 0);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF) VALUES (2, '二', 2, 1, 1, 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, kashidashiF) VALUES (123, '百二十三', 3, 2, 4, 1);"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (2, '240001', '1');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (123, '240001', '1');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (123, 1, '240002');"));
        dialogs.clearShown();
        window = std::make_unique<TFBOOK>(dm());
        showActive(window.get());
    }

    static void type(QLineEdit* box, const QString& text)
    {
        box->setText(text);
        emit box->textEdited(text);
    }
    // What a scanner or the keyboard sends into the box that has the focus
    // (Latin letters and digits).
    static void keys(const QString& text, bool enter = true)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        if (enter) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QStringList rows(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // Every book with its title, loans and reservations.
    QStringList library()
    {
        return rows(QStringLiteral(
            "SELECT BOOK_ID || ':' || ifnull(syomei2, '') || ':' || (SELECT COUNT(*) FROM kashibo k WHERE k.BOOK_ID = b.BOOK_ID)"
            " || ':' || (SELECT COUNT(*) FROM yoyaku y WHERE y.Book_ID = b.BOOK_ID) FROM Book b ORDER BY BOOK_ID"));
    }
    QWidget* focused() { return QApplication::focusWidget(); }
    QString selected(const char* column) { return box(column)->selectedText(); }
};

// The other workstation stores book 124 between the read of the highest
// number and this window's insert of it.
struct OtherWorkstationTakes124 {
    AtStatement hook;
    explicit OtherWorkstationTakes124(const QSqlDatabase& db)
        : hook(db, AtStatement::Before, "INSERT INTO Book", [file = db.databaseName()] {
              withOwnConnection(file, QStringLiteral("other-workstation"), [](QSqlDatabase& other) {
                  ASSERT_TRUE(other.isOpen());
                  Sql::exec(other, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (124, '他の端末の本')"));
              });
          }, AtStatement::Prefix)
    {
    }
};

} // namespace

// After the other workstation took the offered number, the row stayed
// appended and unsaved while the table fell back to the last stored book:
// レコード削除 then deleted that book with its loans and reservations, and
// a too long number left the number box open on it, to renumber it away
// from its loans.
TEST_F(BookEntryTest, ANumberTakenMeanwhileTouchesNothingStored)
{
    enum class Then { Delete, TooLongNumber, OtherNumber, NextNumber, Close };
    const struct Case {
        TFBOOK::Mode mode;
        Then then;
        QStringList added;   // besides the other workstation's 124
    } cases[] = {
        {TFBOOK::Mode::New, Then::Delete, {}},
        {TFBOOK::Mode::New, Then::TooLongNumber, {}},
        {TFBOOK::Mode::New, Then::OtherNumber, {"300:新しい本:0:0"}},
        {TFBOOK::Mode::New, Then::NextNumber, {"125:新しい本:0:0"}},
        {TFBOOK::Mode::New, Then::Close, {}},
        {TFBOOK::Mode::Copy, Then::Delete, {}},
        {TFBOOK::Mode::Copy, Then::TooLongNumber, {}},
        {TFBOOK::Mode::Copy, Then::OtherNumber, {"300:新しい本:0:0"}},
        {TFBOOK::Mode::Copy, Then::NextNumber, {"125:新しい本:0:0"}},
    };
    const QStringList before = library();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mode == TFBOOK::Mode::New ? "new" : "copy") << " then " << int(c.then));
        window = std::make_unique<TFBOOK>(dm());
        showActive(window.get());
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
        dialogs.clearShown();
        {
            OtherWorkstationTakes124 other(db());
            if (c.mode == TFBOOK::Mode::New) {
                dialogs.answer(c.then == Then::NextNumber ? Dialogs::Answer::Yes : Dialogs::Answer::No);
                window->B2Click();
            } else {
                dialogs.answer(Dialogs::Answer::Yes);
                dialogs.answer(c.then == Then::NextNumber ? Dialogs::Answer::Yes : Dialogs::Answer::No);
                window->B3Click();
            }
            ASSERT_TRUE(other.hook.ran());
        }
        // Said as what it is, with the next free number offered.
        ASSERT_FALSE(dialogs.texts().isEmpty());
        ASSERT_EQ(dialogs.texts().last(), kTaken);
        EXPECT_EQ(window->mode(), c.mode);
        EXPECT_EQ(focused(), box("BOOK_ID"));
        dialogs.clearShown();
        switch (c.then) {
        case Then::Delete:
            EXPECT_EQ(box("BOOK_ID")->text(), QStringLiteral("124"));
            dialogs.answer(Dialogs::Answer::Yes);
            window->B5Click();
            EXPECT_EQ(window->mode(), TFBOOK::Mode::Browse);
            break;
        case Then::TooLongNumber:
            EXPECT_EQ(selected("BOOK_ID"), QStringLiteral("124"));
            keys(QStringLiteral("1234567890"));
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("登録番号として使用できません。")});
            EXPECT_EQ(window->mode(), TFBOOK::Mode::Browse);
            EXPECT_FALSE(window->panel()->isEnabled());
            break;
        case Then::OtherNumber:
        case Then::NextNumber:
            if (c.then == Then::OtherNumber) keys(QStringLiteral("300"));
            else EXPECT_EQ(box("BOOK_ID")->text(), QStringLiteral("125"));
            type(box("syomei2"), QStringLiteral("新しい本"));
            window->B4Click();
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(window->mode(), TFBOOK::Mode::Browse);
            break;
        case Then::Close:
            window->reject();
            EXPECT_FALSE(window->isVisible());
            EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
            break;
        }
        window.reset();
        QStringList expected = before;
        expected << QStringLiteral("124:他の端末の本:0:0") << c.added;
        std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
            return a.section(u':', 0, 0).toLongLong() < b.section(u':', 0, 0).toLongLong();
        });
        EXPECT_EQ(library(), expected);
        Sql::exec(db(), QStringLiteral("DELETE FROM Book WHERE BOOK_ID NOT IN (1, 2, 123)"));
    }
}

// F2 put the focus into 図書番号 without selecting the number offered: a
// scanned label was added behind it ("8" and "0000012" made book 80000012).
// Enter, F1 and the other boxes the window chooses did the same.
TEST_F(BookEntryTest, ABoxTheWindowFocusesIsReplacedByTheNextScan)
{
    QTest::keyClick(window.get(), Qt::Key_F2);
    ASSERT_EQ(focused(), box("BOOK_ID"));
    EXPECT_EQ(selected("BOOK_ID"), QStringLiteral("124"));
    keys(QStringLiteral("0000012"));
    EXPECT_EQ(focused(), box("ISBN"));
    EXPECT_EQ(window->newRecordKey(), 12);
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID FROM Book WHERE BOOK_ID > 123")), QStringList{});

    // Enter from box to box: each box reached shows what it holds, selected.
    type(box("syomei1"), QStringLiteral("シリーズ"));
    type(box("syomei2"), QStringLiteral("書名"));
    box("tourokubi")->setFocus();
    for (const char* next : {"syomei1", "syomei2"}) {
        QTest::keyClick(focused(), Qt::Key_Return);
        ASSERT_EQ(focused(), box(next));
        EXPECT_EQ(selected(next), box(next)->text());
    }
    keys(QStringLiteral("Kokoro"), false);
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("Kokoro"));
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_EQ(rows(QStringLiteral("SELECT syomei1 || '|' || syomei2 FROM Book WHERE BOOK_ID = 12")),
              QStringList{QStringLiteral("シリーズ|Kokoro")});

    // F1: the series title, selected.
    QTest::keyClick(window.get(), Qt::Key_F1);
    ASSERT_EQ(focused(), box("syomei1"));
    EXPECT_EQ(selected("syomei1"), QStringLiteral("シリーズ"));
    // A look-up source chosen while editing: the ISBN box, selected.
    type(box("ISBN"), QStringLiteral("9784101010014"));
    window->source(1)->click();
    ASSERT_EQ(focused(), box("ISBN"));
    EXPECT_EQ(selected("ISBN"), QStringLiteral("9784101010014"));
    window->B6Click();
}

// Enter in ISBN ran the look-up and kept the focus there, so the title
// typed next went into the ISBN box.
TEST_F(BookEntryTest, EnterInIsbnLooksUpThenMovesToTheRegistrationDate)
{
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    server.serve(QStringLiteral("/api/oaipmh"), 404, "text/plain", "");
    const struct {
        const char* typed;
        bool asked;
    } cases[] = {{"", false}, {"12345", false}, {"9784101010014", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        server.clearRequests();
        window->B2Click();
        window->source(0)->click();
        type(box("ISBN"), QString::fromUtf8(c.typed));
        box("ISBN")->setFocus();
        QTest::keyClick(box("ISBN"), Qt::Key_Return);
        EXPECT_EQ(server.requests().isEmpty(), !c.asked);
        EXPECT_EQ(focused(), box("tourokubi"));
        EXPECT_EQ(selected("tourokubi"), QStringLiteral("2024/06/10"));
        if (c.asked) {
            EXPECT_EQ(box("syomei2")->text(), QStringLiteral("こころ "));
        }
        dialogs.answer(Dialogs::Answer::Yes);
        window->B5Click();
    }
}

// Esc on a copy whose number another book has closed the window with a
// generic error and dropped the copy's corrections; Esc during 新規登録
// discarded what was typed without a word.
TEST_F(BookEntryTest, EscKeepsACopyWithATakenNumberAndAsksBeforeDroppingANewBook)
{
    dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 2);
    dialogs.answer(Dialogs::Answer::Yes);
    window->B3Click();
    ASSERT_EQ(focused(), box("BOOK_ID"));
    type(box("syomei2"), QStringLiteral("二（複写）"));
    type(box("BOOK_ID"), QStringLiteral("1"));
    dialogs.clearShown();
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(dialogs.texts(), QStringList{kDuplicate});
    EXPECT_EQ(focused(), box("BOOK_ID"));
    EXPECT_EQ(selected("BOOK_ID"), QStringLiteral("1"));
    EXPECT_EQ(box("syomei2")->text(), QStringLiteral("二（複写）"));
    EXPECT_EQ(window->mode(), TFBOOK::Mode::Copy);
    keys(QStringLiteral("7"), false);
    dialogs.clearShown();
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID || ':' || syomei2 FROM Book WHERE BOOK_ID IN (1, 7, 124) ORDER BY 1")),
              (QStringList{"1:一", "7:二（複写）"}));

    // 新規登録: nothing typed goes without a question; typed data is asked about.
    const struct {
        const char* typed;   // into the title
        Dialogs::Answer answer;
        bool closed;
    } cases[] = {{"", Dialogs::Answer::Yes, true}, {"書きかけ", Dialogs::Answer::No, false},
                 {"書きかけ", Dialogs::Answer::Yes, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        window = std::make_unique<TFBOOK>(dm());
        showActive(window.get());
        QTest::keyClick(window.get(), Qt::Key_F2);
        if (*c.typed) type(box("syomei2"), QString::fromUtf8(c.typed));
        dialogs.clearShown();
        if (*c.typed) dialogs.answer(c.answer);
        QTest::keyClick(focused(), Qt::Key_Escape);
        EXPECT_EQ(!window->isVisible(), c.closed);
        EXPECT_EQ(dialogs.texts(), *c.typed ? QStringList{kDiscard} : QStringList{});
        if (!c.closed) {
            EXPECT_EQ(window->mode(), TFBOOK::Mode::New);
            EXPECT_EQ(box("syomei2")->text(), QString::fromUtf8(c.typed));
            EXPECT_FALSE(Sql::inTransaction(db()));
            dialogs.answer(Dialogs::Answer::Yes);
            window->reject();
        }
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID > 123")), QStringList{QStringLiteral("0")});
    }
}

namespace {

int countingBusyHandler(void* counter, int)
{
    ++*static_cast<int*>(counter);
    return 0;
}

} // namespace

// Closing while another workstation held the file waited a busy time-out
// at each of three steps, then dropped the edit and said "try again".
TEST_F(BookEntryTest, ClosingUnderAnotherWorkstationsLockKeepsTheWorkWithoutWaiting)
{
    enum class Work { Edit, NewBook };
    for (const Work work : {Work::Edit, Work::NewBook}) {
        SCOPED_TRACE(int(work));
        window = std::make_unique<TFBOOK>(dm());
        showActive(window.get());
        dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 1);
        if (work == Work::Edit) {
            window->B1Click();
            type(box("syomei2"), QStringLiteral("一（改）"));
        } else {
            window->B2Click();
        }
        int waits = 0;
        sqlite3_busy_handler(Sql::handle(db()), countingBusyHandler, &waits);
        dialogs.clearShown();
        {
            FileLock other(db().databaseName());
            QTest::keyClick(focused(), Qt::Key_Escape);
            EXPECT_TRUE(window->isVisible());
            ASSERT_EQ(dialogs.count(), 1);
            EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("使用中"))) << dialogs.last().text.toStdString();
            EXPECT_EQ(waits, 0);
        }
        EXPECT_FALSE(Sql::inTransaction(db()));
        if (work == Work::Edit) {
            EXPECT_EQ(box("syomei2")->text(), QStringLiteral("一（改）"));
        }
        dialogs.clearShown();
        QTest::keyClick(focused(), Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID || ':' || syomei2 FROM Book WHERE BOOK_ID IN (1, 124) ORDER BY 1")),
                  QStringList{work == Work::Edit ? QStringLiteral("1:一（改）") : QStringLiteral("1:一")});
        Sql::exec(db(), QStringLiteral("UPDATE Book SET syomei2 = '一' WHERE BOOK_ID = 1"));
        sqlite3_busy_timeout(Sql::handle(db()), TDM::busyTimeout());
    }
}
