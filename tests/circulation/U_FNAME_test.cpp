/*
 * Tests for the borrower register window TFNAME over the BorrowerDb fixture's three borrowers.
 * SetUp opens and shows the window, and each test then drives it through its click handlers, its
 * boxes and scripted dialog answers. The tests check the Name, kashibo and yoyaku tables and the
 * messages shown. They cover jumping by either number, the fixed-number and sex rules on entry and
 * on save, single, range, blank and full deletions and wipes, CSV output and input in several
 * encodings, and what closing saves, repairs and lists.
 */
#include "support/Bytes.h"
#include "circulation/U_FNAME.h"
#include "platform/Text.h"

#include "BorrowerDb.h"
#include "app/FeatureWindows.h"
#include "circulation/U_FName_wk2.h"
#include "circulation/U_Fname_WK5.h"
#include "support/CommitWhileShown.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {


// Each test gets its own TFNAME. The window is destroyed before the base TearDown releases the
// database it reads.
class FNAMETest : public BorrowerDb {
protected:
    void SetUp() override
    {
        BorrowerDb::SetUp();
        m_window = std::make_unique<TFNAME>(*m_dm);
        // FormShow opens the list. The tests rely on it starting at the first borrower in user
        // number order.
        m_window->FormShow();
    }
    void TearDown() override
    {
        m_window.reset();
        BorrowerDb::TearDown();
    }

    // Fixed number of the list's current record, read from the NAME_ID field.
    QString currentId() const { return m_window->list()->text(QStringLiteral("NAME_ID")); }

    std::unique_ptr<TFNAME> m_window;
};

TEST_F(FNAMETest, IsOpenedByTheMainMenuButton)
{
    // The factory is looked up by the main menu caption and builds the window as a plain QDialog,
    // so the test casts it back to TFNAME.
    const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("利用者登録"));
    ASSERT_TRUE(make);
    std::unique_ptr<QDialog> w(make(*m_dm, nullptr));
    EXPECT_TRUE(qobject_cast<TFNAME*>(w.get()));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("利用者名の登録"));
}

TEST_F(FNAMETest, ListsInEitherOrderAndJumps)
{
    EXPECT_EQ(m_window->list()->RecordCount(), 3);
    // The fixture's user numbers are 10101 (240002), 10102 (240001) and 20101 (012345), so 240002
    // comes first.
    EXPECT_EQ(currentId(), QStringLiteral("240002"));   // user number order
    EXPECT_EQ(m_window->jumpHint()->text(), QStringLiteral("利用者番号を入れてEntKeyを押すとジャンプ"));
    m_window->jumpBox()->setText(QStringLiteral("20101"));
    m_window->JumpEnter();
    EXPECT_EQ(currentId(), QStringLiteral("012345"));
    // 20101 is the third user number in sort order, so the grid's current row is index 2.
    EXPECT_EQ(m_window->DBGrid1()->currentIndex().row(), 2);
    EXPECT_EQ(m_window->nameBox()->text(), QStringLiteral("鈴木 一郎"));

    // Switching the order keeps the current record and changes the hint to name the fixed number.
    m_window->OrderClick(TFNAME::Order::NameId);
    EXPECT_EQ(m_window->jumpHint()->text(), QStringLiteral("固定番号を入れてEntKeyを押すとジャンプ"));
    EXPECT_EQ(currentId(), QStringLiteral("012345"));
    m_window->jumpBox()->setText(QStringLiteral("240002"));
    QTest::keyClick(m_window->jumpBox(), Qt::Key_Return);
    EXPECT_EQ(currentId(), QStringLiteral("240002"));
    // In fixed-number order the box matches only fixed numbers, so a user number finds nothing and
    // a message says so.
    m_window->jumpBox()->setText(QStringLiteral("10101"));   // a user number, not a fixed number
    m_window->JumpEnter();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("検索できませんでした。")});
}

TEST_F(FNAMETest, FixedNumberBoxChecksOnEnter)
{
    // Each value is typed into the fixed-number box and checked when Return is pressed. The
    // expected messages give the rule message for 012345 and 099999 but none for 100000, and the
    // duplicate message for a stored number, after the rule message when both apply.
    struct Case { const char* typed; QStringList messages; };
    const Case cases[] = {
        {"012345", {QStringLiteral("固定番号は数値６桁にしてください。"), QStringLiteral("固定番号が重複しています。")}},
        {"099999", {QStringLiteral("固定番号は数値６桁にしてください。")}},
        {"100000", {}},
        {"abc", {QStringLiteral("固定番号は数値６桁にしてください。")}},
        {"240001", {QStringLiteral("固定番号が重複しています。")}},
    };
    // One AddClick serves all cases: the same pending row takes each typed value in turn.
    m_window->AddClick();
    for (const Case& c : cases) {
        // Clearing the shown list makes each case compare only its own messages.
        m_dialogs.clearShown();
        m_window->nameIdBox()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(m_window->nameIdBox(), Qt::Key_Return);
        EXPECT_EQ(m_dialogs.texts(), c.messages) << c.typed;
    }
}

TEST_F(FNAMETest, AddsEditsAndCancels)
{
    // Adding enables the fixed-number box. A successful PostClick disables it again.
    m_window->AddClick();
    EXPECT_TRUE(m_window->nameIdBox()->isEnabled());
    m_window->nameIdBox()->setText(QStringLiteral("240010"));
    m_window->seitoNoBox()->setText(QStringLiteral("30101"));
    m_window->sexBox()->setText(QStringLiteral("2"));
    m_window->nameBox()->setText(QStringLiteral("高橋 三恵"));
    EXPECT_TRUE(m_window->PostClick());
    EXPECT_FALSE(m_window->nameIdBox()->isEnabled());
    // Sex is stored as typed, 2, beside the user number and the name.
    EXPECT_EQ(rows(QStringLiteral("SELECT seito_No, sex, NAME FROM Name WHERE NAME_ID='240010'")),
              QStringList{QStringLiteral("30101|2|高橋 三恵")});

    m_window->jumpBox()->setText(QStringLiteral("10102"));
    m_window->JumpEnter();
    m_window->EditClick();
    m_window->nameBox()->setText(QStringLiteral("山田 太"));
    // Cancelling an edit puts the stored name back into the box.
    m_window->CancelClick();
    EXPECT_EQ(m_window->nameBox()->text(), QStringLiteral("山田 太郎"));
    m_window->EditClick();
    m_window->seitoNoBox()->setText(QStringLiteral("10103"));
    EXPECT_TRUE(m_window->PostClick());
    // 10102 belonged to 240001, whose user number is now 10103.
    EXPECT_EQ(column(QStringLiteral("SELECT seito_No FROM Name WHERE NAME_ID='240001'")), QStringList{QStringLiteral("10103")});
    // None of these steps shows a dialog.
    EXPECT_EQ(m_dialogs.count(), 0);
}

TEST_F(FNAMETest, SavingRefusesAnEmptyOrDuplicateFixedNumber)
{
    struct Case { const char* id; QStringList messages; };
    // An empty fixed number draws only the save message. A duplicate draws the entry check's
    // message first and then the save message.
    const Case cases[] = {
        {"", {QStringLiteral("固定番号が空白であるか、重複しています。")}},
        {"240001", {QStringLiteral("固定番号が重複しています。"), QStringLiteral("固定番号が空白であるか、重複しています。")}},
    };
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        m_window->AddClick();
        m_window->nameIdBox()->setText(QString::fromUtf8(c.id));
        m_window->nameBox()->setText(QStringLiteral("新しい人"));
        EXPECT_FALSE(m_window->PostClick());
        EXPECT_EQ(m_dialogs.texts(), c.messages) << c.id;
        // A refused save keeps the row pending with the box enabled, so the loop cancels it before
        // the next case.
        EXPECT_TRUE(m_window->editing());            // the row stays pending
        EXPECT_TRUE(m_window->nameIdBox()->isEnabled());
        m_window->CancelClick();
    }
    // Nothing was stored: only the fixture's three borrowers remain.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("3")});
}

TEST_F(FNAMETest, SavingRefusesASexThatIsNoNumberAndKeepsIt)
{
    m_window->AddClick();
    m_window->nameIdBox()->setText(QStringLiteral("240010"));
    m_window->nameBox()->setText(QStringLiteral("新しい人"));
    // setText goes around the validator, so PostClick itself must refuse the value.
    m_window->sexBox()->setText(QStringLiteral("x"));   // pasted past the box's digit filter
    EXPECT_FALSE(m_window->PostClick());
    ASSERT_EQ(m_dialogs.count(), 1);
    EXPECT_TRUE(m_dialogs.last().text.contains(QStringLiteral("性別"))) << m_dialogs.last().text.toStdString();
    EXPECT_TRUE(m_window->editing());
    // The refused text stays in the box. Once it is corrected, the same pending row saves.
    EXPECT_EQ(m_window->sexBox()->text(), QStringLiteral("x"));
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name WHERE NAME_ID='240010'")), QStringList{QStringLiteral("0")});
    m_window->sexBox()->setText(QStringLiteral("1"));
    EXPECT_TRUE(m_window->PostClick());
    EXPECT_EQ(column(QStringLiteral("SELECT sex FROM Name WHERE NAME_ID='240010'")), QStringList{QStringLiteral("1")});
}

TEST_F(FNAMETest, DeletingABorrowerDeletesTheirLoansAndReservations)
{
    m_window->jumpBox()->setText(QStringLiteral("10102"));
    m_window->JumpEnter();
    // The scripted Yes answers the warning that DeleteClick asks before deleting.
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->DeleteClick();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("カーソル位置のレコードを削除しますか。"));
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Warning);
    // 240001 (10102) is gone with its loans and reservations. Loans 3 and 4 and reservation 6
    // belong to others.
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID FROM Name ORDER BY NAME_ID")),
              QStringList({QStringLiteral("012345"), QStringLiteral("240002")}));
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID")),
              QStringList({QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(column(QStringLiteral("SELECT Book_ID FROM yoyaku")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(m_window->list()->RecordCount(), 2);

    // With No, the second DeleteClick deletes nothing and two borrowers remain.
    m_dialogs.answer(Dialogs::Answer::No);
    m_window->DeleteClick();
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("2")});
}

// Deleting while a new row was pending used to cancel it and then delete the
// stored borrower the cursor fell back on, with all their loans.
TEST_F(FNAMETest, DeletingDuringAnAddOnlyCancelsTheAdd)
{
    // When adding, only the pending row goes, so 240001 stays with all four loans. When editing,
    // the edited borrower 240001 is deleted with its loans, which leaves two.
    struct Case { bool adding; QStringList borrowers; int loans; };
    const Case cases[] = {
        {true, {QStringLiteral("012345"), QStringLiteral("240001"), QStringLiteral("240002")}, 4},
        {false, {QStringLiteral("012345"), QStringLiteral("240002")}, 2},   // an edit: the edited borrower goes
    };
    // Each case first jumps to 10102. The edit case runs on what the add case left, which still
    // holds 240001.
    for (const Case& c : cases) {
        m_window->jumpBox()->setText(QStringLiteral("10102"));
        m_window->JumpEnter();
        if (c.adding) {
            m_window->AddClick();
            m_window->nameIdBox()->setText(QStringLiteral("240010"));
        } else {
            m_window->EditClick();
        }
        m_dialogs.answer(Dialogs::Answer::Yes);
        m_window->DeleteClick();
        // In both cases the window leaves editing and the fixed-number box is disabled.
        EXPECT_FALSE(m_window->editing()) << c.adding;
        EXPECT_FALSE(m_window->nameIdBox()->isEnabled()) << c.adding;
        EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID FROM Name ORDER BY NAME_ID")), c.borrowers) << c.adding;
        EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM kashibo")), QStringList{QString::number(c.loans)}) << c.adding;
        // The reopened list has as many rows as the register.
        EXPECT_EQ(m_window->list()->RecordCount(), c.borrowers.size()) << c.adding;
    }
}

TEST_F(FNAMETest, RangeDeletionTakesExactlyThoseBorrowersLoans)
{
    // Answers the range window by typing both bounds and pressing OK, then returns the window's
    // own result so DeleteRangeClick sees how it closed.
    m_dialogs.onExec([](QDialog* d) {
        auto* range = qobject_cast<TFName_wk2*>(d);
        EXPECT_TRUE(range);
        // Any other dialog is ended as rejected, and no range is typed.
        if (!range) return int(QDialog::Rejected);
        range->Edit1()->setText(QStringLiteral("10101"));
        range->Edit2()->setText(QStringLiteral("10199"));
        range->OKBtnClick();
        return range->result();
    });
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->DeleteRangeClick();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("削除してもいいですか。"));
    // 10101 through 10199 covers 240002 and 240001. 012345, at 20101, stays.
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID FROM Name")), QStringList{QStringLiteral("012345")});
    // The loan lent to 012345 under the number 10150 stays: it is not theirs to delete.
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID FROM kashibo")), QStringList{QStringLiteral("3")});
    EXPECT_EQ(column(QStringLiteral("SELECT Book_ID FROM yoyaku")), QStringList{QStringLiteral("6")});
    // After the deletion the list is open again with the one remaining borrower.
    EXPECT_TRUE(m_window->list()->Active());
    EXPECT_EQ(m_window->list()->RecordCount(), 1);
}

TEST_F(FNAMETest, DeletesRowsWithoutUserNumber)
{
    // One row with a NULL user number and one with an empty one, and a loan for the NULL row.
    Sql::runScript(db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No) VALUES ('300001', NULL);"
                                        "INSERT INTO Name (NAME_ID, seito_No) VALUES ('300002', '');"
                                        "INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (9, '300001');"));
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->DeleteBlankClick();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("利用者番号が空白のデータを削除します。"));
    // Both blank rows are deleted, which leaves the fixture's three.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("3")});
    // The blank borrower's loan is not deleted with them.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM kashibo WHERE NAME_ID='300001'")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(m_window->list()->RecordCount(), 3);
}

TEST_F(FNAMETest, WipesEveryName)
{
    // After the Yes, the window reports with an information icon. Every name in Name and in yoyaku
    // then reads as the same placeholder, and the shown record's box follows.
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->WipeNamesClick();
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT NAME FROM Name")), QStringList{QStringLiteral("ああああああ")});
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT Name FROM yoyaku")), QStringList{QStringLiteral("ああああああ")});
    EXPECT_EQ(m_window->nameBox()->text(), QStringLiteral("ああああああ"));
}

// The two updates ran without a transaction: a write failing between them
// wiped the register's names and left the children's names in the
// reservations.
TEST_F(FNAMETest, WipingNamesIsAllOrNothing)
{
    // Snapshots taken before the wipe, compared after the failed run.
    const QStringList names = column(QStringLiteral("SELECT NAME FROM Name ORDER BY NAME_ID"));
    const QStringList reserved = column(QStringLiteral("SELECT Name FROM yoyaku ORDER BY rowid"));
    ASSERT_FALSE(reserved.isEmpty());
    // The trigger lets the Name update run and aborts the yoyaku update that follows it.
    Sql::exec(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON yoyaku BEGIN SELECT RAISE(ABORT, '書けません'); END"));
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->WipeNamesClick();
    // The error message carries the trigger's text. Both tables are unchanged and no transaction
    // is left open.
    EXPECT_TRUE(m_dialogs.last().text.contains(QStringLiteral("書けません"))) << m_dialogs.last().text.toStdString();
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM Name ORDER BY NAME_ID")), names);
    EXPECT_EQ(column(QStringLiteral("SELECT Name FROM yoyaku ORDER BY rowid")), reserved);
    EXPECT_FALSE(Sql::inTransaction(db()));
}

TEST_F(FNAMETest, WritesTheBorrowerFile)
{
    // The path is in the test's temporary folder. fileName scripts what the save chooser returns.
    const QString file = m_tmp.file(QStringLiteral("Name.CSV"));
    m_dialogs.fileName(file);
    m_window->CsvOutClick();
    // A byte-for-byte comparison with a fixture file: encoding, quoting and line ends must all
    // match.
    EXPECT_EQ(readBytes(file), readBytes(QStringLiteral(QUIRA_FIXTURES "/csv/name_export.csv")));
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
    // A cancelled chooser still ends with the same message.
    m_dialogs.clearShown();
    // An empty name stands for a cancelled chooser.
    m_dialogs.fileName(QString());
    m_window->CsvOutClick();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("完了しました。")});
}

TEST_F(FNAMETest, ReadsTheBorrowerFileByFixedNumber)
{
    // A spreadsheet dropped the leading zero of 012345.
    const QString text = QStringLiteral("\"固定番号\",\"生徒番号\",\"性別\",\"氏名\"\r\n"
                                        "12345,20202,1,\"鈴木 一朗\"\r\n"
                                        "\"240003\",\"10103\",2,\"伊藤 愛\"\r\n"
                                        "A001,\"90101\",,\"職員\"\r\n");
    // As the program writes it, as text tools on Linux save it (its lines
    // were all refused), and as a spreadsheet saves CSV on Windows.
    const std::pair<const char*, QByteArray> files[] = {
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf-8 without mark", text.toUtf8()},
        {"code page 932", Text::encode(text, Text::Encoding::Cp932)},
    };
    const QString file = m_tmp.file(QStringLiteral("in.csv"));
    // All three files are read into the same database. A re-read line overwrites the borrower with
    // its fixed number, so each pass must leave the same five rows.
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        writeBytes(file, bytes);
        m_dialogs.fileName(file);
        m_window->CsvInClick();
        // No message at all means every line was read in each encoding.
        EXPECT_EQ(m_dialogs.count(), 0) << m_dialogs.texts().join(u'\n').toStdString();
        EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, seito_No, sex, NAME FROM Name ORDER BY NAME_ID")),
                  QStringList({QStringLiteral("012345|20202|1|鈴木 一朗"), QStringLiteral("240001|10102|1|山田 太郎"),
                               QStringLiteral("240002|10101|2|佐藤 花子"), QStringLiteral("240003|10103|2|伊藤 愛"),
                               QStringLiteral("A001|90101|<null>|職員")}));
        EXPECT_EQ(m_window->list()->RecordCount(), 5);
    }
}

// A line without a fixed number is refused and listed (stored, it would take
// an empty key the next such line overwrites); full-width digits are digits.
TEST_F(FNAMETest, BorrowerFileNeedsAFixedNumberAndReadsFullWidthDigits)
{
    const QString file = m_tmp.file(QStringLiteral("in.csv"));
    writeBytes(file, QByteArray("\xEF\xBB\xBF") + QStringLiteral(
        "\"固定番号\",\"生徒番号\",\"性別\",\"氏名\"\r\n"
        ",\"30101\",1,\"名無し一\"\r\n"
        "\"２４０００４\",\"30102\",2,\"全角 二\"\r\n"
        "\" \",\"30103\",1,\"名無し三\"\r\n"
        "\"１２３\",\"30104\",,\"全角 四\"\r\n").toUtf8());
    // The list comes after the commit: while it is up another workstation can write.
    const CommitWhileShown other(m_dialogs, db());
    m_dialogs.fileName(file);
    m_window->CsvInClick();
    EXPECT_EQ(m_dialogs.texts(),
              QStringList{QStringLiteral("次の行は読み込みませんでした。\r\n2行目：固定番号がありません\r\n4行目：固定番号がありません")});
    EXPECT_EQ(other.tries(), 1);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM Name WHERE seito_No LIKE '301%' ORDER BY NAME_ID")),
              QStringList({QStringLiteral("000123|30104|全角 四"), QStringLiteral("240004|30102|全角 二")}));
}

// A number of more than six digits, or below zero, is no fixed number: the
// line is refused and listed, the others are read.
TEST_F(FNAMETest, BorrowerFileRefusesFixedNumbersOutOfRange)
{
    const QString file = m_tmp.file(QStringLiteral("in.csv"));
    // Seven digits, a negative number and eighteen full-width digits are refused. 240005 is
    // stored.
    writeBytes(file, QByteArray("\xEF\xBB\xBF") + QStringLiteral(
        "\"固定番号\",\"生徒番号\",\"性別\",\"氏名\"\r\n"
        "\"1234567\",\"30101\",1,\"七桁\"\r\n"
        "\"-12\",\"30102\",2,\"負\"\r\n"
        "\"１２３４５６７８９０１２３４５６７８\",\"30103\",1,\"十八桁\"\r\n"
        "\"240005\",\"30104\",,\"六桁\"\r\n").toUtf8());
    m_dialogs.fileName(file);
    m_window->CsvInClick();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("次の行は読み込みませんでした。\r\n2行目：固定番号が６桁の数値ではありません"
                                                            "\r\n3行目：固定番号が６桁の数値ではありません\r\n4行目：固定番号が６桁の数値ではありません")});
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, seito_No, NAME FROM Name WHERE seito_No LIKE '301%' ORDER BY NAME_ID")),
              QStringList({QStringLiteral("240005|30104|六桁")}));
}

// The boxes take a fixed number of six half-width digits and a sex of 1 or
// 2 (or none); a refused value stays in its box and nothing is stored.
TEST_F(FNAMETest, BoxesRefuseAFixedNumberOrSexOutsideTheRules)
{
    // Each case gives a fixed number, a sex and the one message expected when saving.
    struct Case { const char* id; const char* sex; QString message; };
    const QString idRule = QStringLiteral("固定番号は数値６桁にしてください。");
    const QString sexRule = QStringLiteral("性別は、男＝１，女＝２で入力してください。");
    const Case cases[] = {
        {"24001", "1", idRule},        {"2400100", "1", idRule}, {"２４００１０", "1", idRule},
        {"24001a", "", idRule},        {"240010", "3", sexRule}, {"240010", "0", sexRule},
        {"240010", "１", sexRule},
    };
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        m_window->AddClick();
        m_window->nameIdBox()->setText(QString::fromUtf8(c.id));
        m_window->sexBox()->setText(QString::fromUtf8(c.sex));
        m_window->nameBox()->setText(QStringLiteral("新しい人"));
        EXPECT_FALSE(m_window->PostClick()) << c.id << c.sex;
        EXPECT_EQ(m_dialogs.texts(), QStringList{c.message}) << c.id << c.sex;
        EXPECT_TRUE(m_window->editing());
        // The refused fixed number stays in its box.
        EXPECT_EQ(m_window->nameIdBox()->text(), QString::fromUtf8(c.id));
        m_window->CancelClick();
    }
    // No case stored a row.
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("3")});

    // Within the rules it is stored.
    m_dialogs.clearShown();
    // After the refusals, a valid row stores with no message.
    m_window->AddClick();
    m_window->nameIdBox()->setText(QStringLiteral("240010"));
    m_window->sexBox()->setText(QStringLiteral("2"));
    EXPECT_TRUE(m_window->PostClick());
    EXPECT_EQ(m_dialogs.count(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT sex FROM Name WHERE NAME_ID = '240010'")), QStringList{QStringLiteral("2")});
}

TEST_F(FNAMETest, FailedBorrowerImportChangesNothing)
{
    const QStringList before = rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID"));
    // The trigger aborts the insert of the line named refused, the second data line.
    Sql::exec(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Name WHEN NEW.NAME = 'refused' "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QString file = m_tmp.file(QStringLiteral("in.csv"));
    // No byte-order mark and a plain header. Stored, 12345 would overwrite 012345 and 300001 would
    // be added.
    writeBytes(file, QStringLiteral("a,b,c,d\r\n12345,1,1,x\r\n300001,1,1,refused\r\n300002,1,1,y\r\n").toUtf8());
    m_dialogs.fileName(file);
    m_window->CsvInClick();
    // One error message. The register is as before, so the first line's change was undone with the
    // rest.
    ASSERT_EQ(m_dialogs.count(), 1);
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID")), before);
    // The list is open again after the failed import.
    EXPECT_TRUE(m_window->list()->Active());
}

TEST_F(FNAMETest, ClosingSavesThenRepairsCountsAndListsDuplicates)
{
    // 240002 starts with a count of 2. After closing, the counts in fixed-number order are
    // expected to be 0, 0 and 2.
    Sql::exec(db(), QStringLiteral("UPDATE Name SET mihenkyakuSU = 2 WHERE NAME_ID = '240002'"));
    // The pending edit makes 240001 share 10101 with 240002.
    m_window->jumpBox()->setText(QStringLiteral("10102"));
    m_window->JumpEnter();
    m_window->EditClick();
    m_window->seitoNoBox()->setText(QStringLiteral("10101"));
    // Collects each row of the duplicate window in the column order the user sees.
    QStringList listed;
    m_dialogs.onExec([&](QDialog* d) {
        auto* dup = qobject_cast<TFname_wk5*>(d);
        EXPECT_TRUE(dup);
        if (!dup) return int(QDialog::Rejected);
        EXPECT_EQ(dup->windowTitle(), QStringLiteral("利用者番号の重複チェック"));
        DataSetModel* m = dup->model();
        QTableView* grid = dup->DBGrid1();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int visual = 0; visual < m->columnCount(); ++visual)
                cells << m->data(m->index(r, grid->horizontalHeader()->logicalIndex(visual))).toString();
            listed << cells.join(u'|');
        }
        QStringList titles;
        for (int visual = 0; visual < m->columnCount(); ++visual)
            titles << m->headerData(grid->horizontalHeader()->logicalIndex(visual), Qt::Horizontal).toString();
        EXPECT_EQ(titles, QStringList({QStringLiteral("利用者番号"), QStringLiteral("重複数")}));
        return int(QDialog::Accepted);
    });
    // reject runs the closing path: it saves the pending edit, repairs the counts and shows the
    // duplicate window.
    m_window->reject();
    EXPECT_EQ(listed, QStringList{QStringLiteral("10101|2")});
    EXPECT_EQ(column(QStringLiteral("SELECT mihenkyakuSU FROM Name ORDER BY NAME_ID")),
              QStringList({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("2")}));
    // Closing leaves the list closed.
    EXPECT_FALSE(m_window->list()->Active());
    EXPECT_EQ(m_dialogs.pending(), 0);
}

TEST_F(FNAMETest, ClosingWithoutDuplicatesShowsNothing)
{
    // With no shared user number, closing shows no dialog.
    m_window->reject();
    EXPECT_EQ(m_dialogs.count(), 0);
    EXPECT_FALSE(m_window->list()->Active());
}

TEST_F(FNAMETest, ClosingKeepsTheWindowWhenThePendingRowCannotBeSaved)
{
    m_window->AddClick();
    m_window->nameIdBox()->setText(QStringLiteral("240001"));
    // The pending row duplicates 240001, so saving fails and FormClose returns false. The list
    // stays open and the row stays pending.
    EXPECT_FALSE(m_window->FormClose());
    EXPECT_TRUE(m_window->list()->Active());
    EXPECT_TRUE(m_window->editing());
}

TEST_F(FNAMETest, EnterMovesThroughTheGridAndTheBoxes)
{
    // The window is shown so key events reach the grid.
    m_window->show();
    QTableView* grid = m_window->DBGrid1();
    // Starting in column 3 of row 0, Return wraps to column 0 of row 1, and the next Return moves
    // to column 1.
    grid->setCurrentIndex(grid->model()->index(0, 3));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 0);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().column(), 1);

    m_window->AddClick();
    m_window->nameIdBox()->setText(QStringLiteral("240011"));
    // Return in a fixed-number box whose value passes its checks moves focus on to the user number
    // box.
    QTest::keyClick(m_window->nameIdBox(), Qt::Key_Return);
    EXPECT_EQ(m_window->focusWidget(), m_window->seitoNoBox());
    m_window->CancelClick();
}

} // namespace
