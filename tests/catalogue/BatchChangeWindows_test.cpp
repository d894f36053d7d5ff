/*
 * Checks the book window's batch deletion of a book-number range and its batch code change against
 * a seeded main file. The fixture seeds five books with loans, reservations and open-loan counts.
 * Each test either calls the range deletion directly or drives the windows with answers queued in
 * ScriptedDialogs, then reads the tables back as comma-joined lists. Table-driven tests call SetUp
 * again for each case, because gtest runs it only once per test and the cases need the same rows
 * each time.
 */
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBook_wk4.h"
#include "platform/DataSet.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class BatchChangeTest : public ::testing::Test {
protected:
    // The four tables are emptied first, so each repeated call starts from the same rows.
    // mihenkyakuSU is seeded as each borrower's open-loan count: A has 2 and 3 (4 is returned), so
    // 2; B has 1. The deletion tests expect these counts to fall as open loans go.
    void SetUp() override
    {
        // Books 1..5; 2 and 4 discarded. Borrower A has open loans of 2 and 3
        // (and a returned one of 4), borrower B an open loan of 5.
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book; DELETE FROM kashibo; DELETE FROM yoyaku; DELETE FROM Name;"
            "INSERT INTO Book (BOOK_ID, syomei2, NDC_ID, HKN_ID, haikiF, kashidashiF) VALUES"
            " (1, 'a', 910, NULL, 0, 0), (2, 'b', 910, 3, 1, 1), (3, 'c', 480, NULL, 0, 1),"
            " (4, 'd', 913.6, 3, 1, 0), (5, 'e', NULL, 1, 0, 1);"
            "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000001', '10001', 'A', 2), ('000002', '10002', 'B', 1);"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (2, '000001', '1'), (3, '000001', '1'),"
            " (4, '000001', '0'), (5, '000002', '1');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (2, 1, '000002'), (3, 1, '000002');"));
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }
    // Returns the first column of every row, joined with commas. A NULL reads as an empty string,
    // so book 1's and book 3's missing HKN_ID show as gaps, as in ",3,,3,1".
    QString list(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << q.value(0).toString();
        return out.join(u',');
    }
    QString books() { return list(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID")); }
    QString loans() { return list(QStringLiteral("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID")); }
    QString reservations() { return list(QStringLiteral("SELECT Book_ID FROM yoyaku ORDER BY Book_ID")); }
    // Ordered by NAME_ID, so A's count comes first and B's second.
    QString counts() { return list(QStringLiteral("SELECT mihenkyakuSU FROM Name ORDER BY NAME_ID")); }

    MainDbFolder folder;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(BatchChangeTest, RangeDeletionTakesLoansReservationsAndOpenLoanCounts)
{
    struct Case {
        qint64 from, to;
        bool discardedOnly;
        const char* books;
        const char* loans;
        const char* reservations;
        const char* counts;
    };
    // Case 1 (2..3, all books) leaves 1,4,5, and the loans and reservations of 2 and 3 go with
    // them. A drops from 2 to 0 and B stays at 1. Case 2 (discarded only) removes 2 and 4. A drops
    // by one, for the open loan of 2; the returned loan of 4 does not count. Case 3 has its start
    // above its end and changes nothing.
    const Case cases[] = {
        {2, 3, false, "1,4,5", "4,5", "", "0,1"},
        {1, 5, true, "1,3,5", "3,5", "3", "1,1"},   // the discarded 2 and 4 only
        {100, 50, false, "1,2,3,4,5", "2,3,4,5", "2,3", "2,1"},
    };
    for (const Case& c : cases) {
        SetUp();
        TFBOOK_DEL::deleteRange(db(), c.from, c.to, c.discardedOnly);
        EXPECT_EQ(books(), QLatin1String(c.books)) << c.from << c.discardedOnly;
        EXPECT_EQ(loans(), QLatin1String(c.loans)) << c.from << c.discardedOnly;
        EXPECT_EQ(reservations(), QLatin1String(c.reservations)) << c.from << c.discardedOnly;
        EXPECT_EQ(counts(), QLatin1String(c.counts)) << c.from << c.discardedOnly;
    }
}

// A deleted copy that held its title's last reservation used to leave the
// other copies showing "予約あり" for ever.
TEST_F(BatchChangeTest, RangeDeletionLeavesOtherCopiesReservedOnlyWhileAReservationHoldsThem)
{
    struct Case {
        const char* extra;
        qint64 from, to;
        bool discardedOnly;
        const char* flags;   // BOOK_ID:yoyakuF of the remaining copies with an ISBN
    };
    // Books 1 and 2 share one ISBN and 3 and 5 another, and all four start flagged. In case 1,
    // deleting 2 removes the only reservation of 1's title, so 1 drops to 0. In case 2, deleting 3
    // does the same to 5. The last case reserves 3 and 5's title through book 4 under that ISBN
    // less its final digit, so deleting 3 leaves 5 flagged.
    const Case cases[] = {
        {"", 2, 2, false, "1:0,3:1,5:1"},
        {"", 3, 3, false, "1:1,2:1,5:0"},
        {"", 1, 5, true, "1:0,3:1,5:1"},   // the discarded 2 and 4 only
        {"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (1, 1, '000001');", 2, 2, false, "1:1,3:1,5:1"},
        // A reservation of the title under its 12-digit key, made through a copy without ISBN.
        {"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, ISBN_ID) VALUES (4, 1, '000001', '978400000002');", 3, 3, false,
         "1:1,2:1,5:1"},
    };
    for (const Case& c : cases) {
        SetUp();
        Sql::runScript(db(), QStringLiteral(
            "UPDATE Book SET ISBN = '9784000000019', yoyakuF = 1 WHERE BOOK_ID IN (1, 2);"
            "UPDATE Book SET ISBN = '9784000000026', yoyakuF = 1 WHERE BOOK_ID IN (3, 5);") + QString::fromUtf8(c.extra));
        TFBOOK_DEL::deleteRange(db(), c.from, c.to, c.discardedOnly);
        // A NULL ISBN is not <> '', so book 4, which has no ISBN, is left out of the list.
        EXPECT_EQ(list(QStringLiteral("SELECT BOOK_ID || ':' || yoyakuF FROM Book WHERE ISBN <> '' ORDER BY BOOK_ID")),
                  QLatin1String(c.flags)) << c.extra << c.from;
    }
}

TEST_F(BatchChangeTest, AFailingRangeDeletionChangesNothing)
{
    // The trigger aborts every delete on Book, so deleteRange must throw. The checks that follow
    // require loans, reservations and counts to be untouched as well, so none of the range
    // deletion's changes may outlast the failure.
    Sql::exec(db(), QStringLiteral("CREATE TRIGGER stop BEFORE DELETE ON Book BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_THROW(TFBOOK_DEL::deleteRange(db(), 1, 5, false), Sql::Error);
    EXPECT_EQ(books(), QStringLiteral("1,2,3,4,5"));
    EXPECT_EQ(loans(), QStringLiteral("2,3,4,5"));
    EXPECT_EQ(reservations(), QStringLiteral("2,3"));
    EXPECT_EQ(counts(), QStringLiteral("2,1"));
}

TEST_F(BatchChangeTest, DeletionWindowAsksNormalisesAndAlwaysCloses)
{
    TFBOOK_DEL w(dm());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("図書の削除"));
    EXPECT_EQ(w.startBox()->text(), QStringLiteral("1"));
    EXPECT_EQ(w.endBox()->text(), QStringLiteral("0"));
    EXPECT_TRUE(w.discardedChoice()->isChecked());

    // The test expects a start of "0003" to become "3", and the end, still at its initial 0, to
    // follow it to 3. A non-numeric end falls back to "0".
    w.startBox()->setText(QStringLiteral("0003"));
    w.StartExit();
    EXPECT_EQ(w.startBox()->text(), QStringLiteral("3"));
    EXPECT_EQ(w.endBox()->text(), QStringLiteral("3"));
    w.endBox()->setText(QStringLiteral("x"));
    w.EndExit();
    EXPECT_EQ(w.endBox()->text(), QStringLiteral("0"));

    // No: nothing deleted, the window closes all the same.
    w.endBox()->setText(QStringLiteral("5"));
    w.allChoice()->setChecked(true);
    dialogs.answer(Dialogs::Answer::No);
    w.RunClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("データを削除します。ほんとうに削除してもよいですか。"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    // The window ends Accepted even when the question is answered No.
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(books(), QStringLiteral("1,2,3,4,5"));

    // The start is still 3 from StartExit, the end is 5 and all books are chosen. A Yes therefore
    // deletes 3 to 5 and leaves 1 and 2. The two shown dialogs are the two confirmation questions.
    dialogs.answer(Dialogs::Answer::Yes);
    w.RunClick();
    EXPECT_EQ(books(), QStringLiteral("1,2"));
    EXPECT_EQ(dialogs.count(), 2);   // no completion message
}

TEST_F(BatchChangeTest, BookWindowClosesAndReopensTheBookTableAroundTheDeletion)
{
    TFBOOK window(dm());
    window.FormShow();
    EXPECT_EQ(window.totalLabel()->text(), QStringLiteral("5"));
    bool closedMeanwhile = false;
    // Runs in place of the deletion dialog's modal exec. It records whether the BOOK dataset was
    // closed while the dialog was open, deletes 4..5 and returns the dialog's result. The total
    // label is then expected to go from 5 to 3.
    dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<TFBOOK_DEL*>(d);
        EXPECT_NE(w, nullptr);
        closedMeanwhile = !dm().BOOK->Active();
        w->allChoice()->setChecked(true);
        w->endBox()->setText(QStringLiteral("5"));
        w->startBox()->setText(QStringLiteral("4"));
        dialogs.answer(Dialogs::Answer::Yes);
        w->RunClick();
        return w->result();
    });
    QPushButton* button = nullptr;
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("データの一括削除")) button = b;
    ASSERT_TRUE(button);
    button->click();
    EXPECT_TRUE(closedMeanwhile);
    EXPECT_TRUE(dm().BOOK->Active());
    EXPECT_TRUE(window.navigator()->isEnabled());
    EXPECT_EQ(window.totalLabel()->text(), QStringLiteral("3"));

    // The second button must open the code-change window. Returning 0 closes it without a change,
    // and no scripted answer may be left over.
    dialogs.onExec([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("FBook_wk4"));
        return 0;
    });
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("コードの一括変換")) b->click();
    EXPECT_EQ(dialogs.pending(), 0);
    window.FormClose();
}

TEST_F(BatchChangeTest, CodeChangeReplacesCodesWithinTheRange)
{
    struct Case {
        int item;
        const char* before;
        const char* after;
        const char* from;
        const char* to;
        const char* message;
        const char* column;
        const char* values;   // the column of books 1..5 afterwards
    };
    // The item index picks the column: 0 is NDC_ID, 1 is HKN_ID, 2 is Zaigen_ID, and -1 is no
    // choice. A blank before-code matches books without one: books 1 and 3 become 3. The range
    // 1..3 limits the change to book 2. A blank after-code clears the matched codes. NDC 910 on
    // books 1 and 2 becomes 930, while 913.6 stays. No book lies in 6..9.
    const Case cases[] = {
        {-1, "3", "5", "1", "5", "変換対象が選択されていません。", "HKN_ID", ",3,,3,1"},
        {1, "3", "5", "", "5", "図書番号が指定されていません。", "HKN_ID", ",3,,3,1"},
        {1, "", "3", "1", "5", "変換が出来ました。", "HKN_ID", "3,3,3,3,1"},   // blank: books without a location
        {1, "3", "5", "1", "3", "変換が出来ました。", "HKN_ID", ",5,,3,1"},
        {1, "3", "", "1", "5", "変換が出来ました。", "HKN_ID", ",,,,1"},
        {0, "910", "930", "1", "5", "変換が出来ました。", "NDC_ID", "930,930,480,913.6,"},
        {2, "7", "8", "6", "9", "変換対象のデータがありません。", "Zaigen_ID", ",,,,"},
        // Typed codes are values, never SQL: nothing matches, nothing is stored.
        {1, "3 or 1=1", "5", "1", "5", "変換前のコードが数値ではありません。", "HKN_ID", ",3,,3,1"},
        // A before-code that is no number matches no book: refused, never
        // reported as done having changed nothing.
        {1, "３", "5", "1", "5", "変換前のコードが数値ではありません。", "HKN_ID", ",3,,3,1"},
        {1, "x", "", "1", "5", "変換前のコードが数値ではありません。", "HKN_ID", ",3,,3,1"},
        {0, "nan", "930", "1", "5", "変換前のコードが数値ではありません。", "NDC_ID", "910,910,480,913.6,"},
        // A code no book in the range has: nothing to change, though books without one are there.
        {1, "7", "5", "1", "5", "変換対象のデータがありません。", "HKN_ID", ",3,,3,1"},
        {1, "3", "5; DELETE FROM Book", "1", "5", "変換後のコードが数値ではありません。", "HKN_ID", ",3,,3,1"},
        // A class code is a finite number: "nan" and "inf" are no codes.
        {0, "910", "nan", "1", "5", "変換後のコードが数値ではありません。", "NDC_ID", "910,910,480,913.6,"},
        {0, "910", "inf", "1", "5", "変換後のコードが数値ではありません。", "NDC_ID", "910,910,480,913.6,"},
        {0, "910", "-INF", "1", "5", "変換後のコードが数値ではありません。", "NDC_ID", "910,910,480,913.6,"},
    };
    for (const Case& c : cases) {
        SetUp();
        dialogs.clearShown();
        TFBook_wk4 w(dm());
        // No item is chosen when the window opens, so the -1 case runs with that default.
        EXPECT_EQ(w.items()->checkedId(), -1);
        if (c.item >= 0) w.items()->button(c.item)->setChecked(true);
        w.beforeBox()->setText(QString::fromUtf8(c.before));
        w.afterBox()->setText(QString::fromUtf8(c.after));
        w.fromBox()->setText(QLatin1String(c.from));
        w.toBox()->setText(QLatin1String(c.to));
        // Only a change that goes ahead asks first, so only then is a Yes queued. Every refusal
        // has to come before any question, or it would meet an unscripted one.
        const bool asks = QString::fromUtf8(c.message) == QStringLiteral("変換が出来ました。");
        if (asks) dialogs.answer(Dialogs::Answer::Yes);
        w.RunClick();
        EXPECT_EQ(dialogs.last().text, QString::fromUtf8(c.message)) << c.before << " " << c.after;
        EXPECT_EQ(list(QStringLiteral("SELECT %1 FROM Book ORDER BY BOOK_ID").arg(QLatin1String(c.column))),
                  QLatin1String(c.values)) << c.before << " " << c.after;
        if (asks) {
            EXPECT_EQ(dialogs.texts().first(), QStringLiteral("コード変換を実行します。"));
        }
        EXPECT_FALSE(dialogs.failed());
    }
}

// With No, only the question is shown and HKN_ID keeps its seeded values.
TEST_F(BatchChangeTest, CodeChangeDeclinedChangesNothing)
{
    TFBook_wk4 w(dm());
    w.items()->button(1)->setChecked(true);
    w.beforeBox()->setText(QStringLiteral("3"));
    w.afterBox()->setText(QStringLiteral("5"));
    w.fromBox()->setText(QStringLiteral("1"));
    w.toBox()->setText(QStringLiteral("5"));
    dialogs.answer(Dialogs::Answer::No);
    w.RunClick();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_EQ(list(QStringLiteral("SELECT HKN_ID FROM Book ORDER BY BOOK_ID")), QStringLiteral(",3,,3,1"));
}
