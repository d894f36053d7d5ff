/*
 * Tests the one master-list window that serves four lookup tables, each reached from its own
 * main-menu caption. The areas covered are CSV export and import, the cases where an import
 * refuses a file and keeps the list, the 20-row limit, checks on a new row's code, Enter
 * navigation and the printed report. kMembers ties each caption to its table, window title, CSV
 * heading and export file name, and most tests loop over it. Every window is opened through
 * fromMenu, which runs the test's action inside the live window and then accepts it. Assertions
 * placed after fromMenu therefore see what closing the window left in the database. rows() reads a
 * table back as "code=name" strings for comparison.
 */
#include "catalogue/MasterWindow.h"

#include "app/MenuFixture.h"
#include "support/CommitWhileShown.h"
#include "catalogue/U_FHKN.h"
#include "catalogue/U_FNDC.h"
#include "catalogue/U_FUKEIRE.h"
#include "catalogue/U_FZAIGEN.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/report/Document.h"
#include "platform/report/Report.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace {

// One row of kMembers. title is the expected window title and header the exact first line the
// export writes. The fields are UTF-8 C strings; callers convert them with QString::fromUtf8, or
// with QLatin1String for the ASCII table names.
struct MemberCase {
    const char* menuCaption;
    const char* table;
    const char* title;
    const char* header;
    const char* fileName;
    const char* reportTitle;
};

// Order matters, because tests address entries by index: [0] is NDC, [1] HKN, [2] ZAIGEN and [3]
// UKEIRE. Index 1 is the list that has the 追加 button and the 20-row note.
const MemberCase kMembers[] = {
    {"日本十進分類", "NDC", "図書分類マスタ", "\"NDC_ID\",\"NDC\"", "図書分類マスタ.CSV", "NDCコード一覧表"},
    {"書籍保管場所", "HKN", "保管場所マスター", "\"ID\",\"保管場所\"", "保管場所マスタ.CSV", "図書の保管場所一覧表"},
    {"財　　　　源", "ZAIGEN", "財源マスター", "\"ID\",\"財源\"", "購入財源マスタ.CSV", "購入財源一覧表"},
    {"受 　入 　先", "UKEIRE", "FUKEIRE", "\"ID\",\"受入先\"", "受入先マスタ.CSV", "受入先一覧表"},
};

class MasterTest : public ::testing::Test {
protected:
    TDM& dm() { return f.dm(); }
    QSqlDatabase db() { return f.db(); }
    // Resolves a name against the fixture folder's root, where every CSV in these tests is written
    // and read.
    QString path(const QString& name) { return QDir(f.folder.root()).filePath(name); }
    // Reads columns 0 and 1 of every row, ordered by the first column, as "code=name". For
    // example, rows (1,'いち') and (13,'十三') give {"1=いち","13=十三"}. A fractional code prints as it
    // is stored, e.g. "913.6".
    QStringList rows(const QString& table)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table));
        while (q.next()) out << q.value(0).toString() + u'=' + q.value(1).toString();
        return out;
    }
    // Opens the window from its main-menu button and runs the action inside it.
    void fromMenu(const MemberCase& c, const std::function<void(MasterWindow&)>& action)
    {
        // The exec handler stands in for the modal loop. It runs FormShow before the action and
        // returns Accepted. If the dialog is not a MasterWindow, it records a failure and skips
        // the action.
        f.dialogs.onExec([&](QDialog* d) {
            auto* w = qobject_cast<MasterWindow*>(d);
            EXPECT_NE(w, nullptr) << c.menuCaption;
            if (w) {
                w->FormShow();
                action(*w);
                w->accept();   // closed as by its close button
            }
            return int(QDialog::Accepted);
        });
        // The click comes after the handler is registered, because the window opened by this
        // caption runs only inside that handler.
        f.click(0, QString::fromUtf8(c.menuCaption));
    }
    void writeFile(const QString& name, const QString& text)
    {
        // Encodes the text in CP932, the same encoding the tests decode exports with. QFile closes
        // when it leaves scope, before any import opens the file.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text::encode(text, Text::Encoding::Cp932));
    }

    MenuFixture f;
};

TEST_F(MasterTest, EachMemberExportsAndReadsBackItsList)
{
    for (const MemberCase& c : kMembers) {
        const QString table = QLatin1String(c.table);
        Sql::exec(db(), QStringLiteral("DELETE FROM %1").arg(table));
        // Row 2's name holds double quotes, so the export's quoting and the import's unquoting are
        // both exercised on the round trip.
        Sql::exec(db(), QStringLiteral("INSERT INTO %1 VALUES (1, 'いち'), (2, 'に \"引用\"'), (13, '十三')").arg(table));
        const QStringList before = rows(table);
        const QString file = path(QString::fromUtf8(c.fileName));
        fromMenu(c, [&](MasterWindow& w) {
            EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.title));
            EXPECT_EQ(w.model()->rowCount(), 3);
            f.dialogs.fileName(file);
            w.CsvOutClick();
            // The export must leave the window's table open for the import that follows.
            EXPECT_TRUE(w.table().Active());
            // Deletes directly in the database behind the open window, keeping only the first row.
            // A rowCount of 3 afterwards can then only come from the import.
            Sql::exec(db(), QStringLiteral("DELETE FROM %1 WHERE rowid > 1").arg(table));
            f.dialogs.fileName(file);
            w.CsvInClick();
            EXPECT_EQ(w.model()->rowCount(), 3);
        });
        EXPECT_EQ(rows(table), before) << c.table;
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The export ends lines with CRLF: the heading plus three data lines gives 4 parts once
        // the empty tail after the last CRLF is skipped.
        const QStringList lines = Text::decodeCp932(written.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[0], QString::fromUtf8(c.header));
        // Codes are written bare and names in quotes.
        EXPECT_EQ(lines[1], QStringLiteral("1,\"いち\""));
        // After each window closes, the NDC dataset is expected closed, whichever table the window
        // showed.
        EXPECT_FALSE(dm().NDC->Active());
    }
    // The scripted dialogs collect unexpected prompts; failed() reports them once, for all members
    // together.
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'\n').toStdString();
}

// A line the list cannot take is said after the list is stored: while the
// messages are up another workstation can write.
TEST_F(MasterTest, ABadLineIsSaidAfterTheListIsStored)
{
    // The file's third line has an extra field. The import keeps the lines before and after it,
    // then reports the bad line together with the ID of the last good line.
    writeFile(QStringLiteral("h.CSV"), QStringLiteral("\"HKN_ID\",\"HKN\"\r\n1,\"図書室\"\r\n2,\"学級\",\"文庫\"\r\n3,\"廊下\"\r\n"));
    QStringList storedAt;
    // The callback runs each time a message is shown and snapshots HKN. Two identical snapshots of
    // the stored list prove both messages came only after the commit. Two write tries with none
    // refused show that another connection could write while the messages were up.
    const CommitWhileShown other(f.dialogs, db(), [&](const Dialogs::Message&) { storedAt << rows(QStringLiteral("HKN")).join(u','); });
    // The HKN entry is found by table name, so this test does not depend on kMembers' order.
    const MemberCase* hkn = nullptr;
    for (const MemberCase& c : kMembers)
        if (QLatin1String(c.table) == QLatin1String("HKN")) hkn = &c;
    ASSERT_NE(hkn, nullptr);
    fromMenu(*hkn, [&](MasterWindow& w) {
        f.dialogs.fileName(path(QStringLiteral("h.CSV")));
        w.CsvInClick();
    });
    EXPECT_EQ(f.dialogs.texts(),
              (QStringList{QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"),
                           QStringLiteral("問題が考えられるところのID番号：\n\r3行目（直前の正しい行のID：1）")}));
    EXPECT_EQ(storedAt, (QStringList(2, QStringLiteral("1=図書室,3=廊下"))));
    EXPECT_EQ(other.tries(), 2);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
}

TEST_F(MasterTest, ReadingIntoNdcReplacesTheWholeListAndKeepsDecimals)
{
    // NDC codes keep their fraction: 913.6 is stored and exported as 913.6. After the import the
    // table holds exactly the file's two rows.
    writeFile(QStringLiteral("n.CSV"), QStringLiteral("\"NDC_ID\",\"NDC\"\r\n913,\"小説\"\r\n913.6,\"日本の小説\"\r\n"));
    fromMenu(kMembers[0], [&](MasterWindow& w) {
        f.dialogs.fileName(path(QStringLiteral("n.CSV")));
        w.CsvInClick();
        f.dialogs.fileName(path(QStringLiteral("out.CSV")));
        w.CsvOutClick();
    });
    EXPECT_EQ(rows(QStringLiteral("NDC")), (QStringList{"913=小説", "913.6=日本の小説"}));
    QFile out(path(QStringLiteral("out.CSV")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(Text::decodeCp932(out.readAll()),
              QStringLiteral("\"NDC_ID\",\"NDC\"\r\n913,\"小説\"\r\n913.6,\"日本の小説\"\r\n"));
}

// A file that holds no storable line leaves each list as it was and says so;
// a UTF-16 file saved without a byte-order mark is read as UTF-16.
TEST_F(MasterTest, ReadingAFileWithNothingToStoreKeepsTheList)
{
    const QString text = QStringLiteral("\"ID\",\"名称\"\r\n7,\"七\"\r\n8,\"八\"\r\n");
    // The UTF-16LE encoding with its first two bytes dropped, i.e. without the byte-order mark, so
    // the import has to recognise UTF-16 from the content alone.
    QByteArray utf16 = Text::encode(text, Text::Encoding::Utf16LeBom).mid(2);
    // Three files with no data line: zero bytes, a UTF-8 byte-order mark alone, and a heading
    // alone.
    const std::pair<const char*, QByteArray> files[] = {
        {"empty", QByteArray()}, {"mark only", QByteArray("\xEF\xBB\xBF")}, {"heading only", QByteArray("ID,NDC\r\n")}};
    // Runs for NDC, whose codes may be fractions, and for HKN, whose codes must be whole numbers.
    for (const MemberCase& c : {kMembers[0], kMembers[1]}) {
        const QString table = QLatin1String(c.table);
        Sql::exec(db(), QStringLiteral("DELETE FROM %1").arg(table));
        Sql::exec(db(), QStringLiteral("INSERT INTO %1 VALUES (1, 'いち'), (2, 'に')").arg(table));
        const QStringList before = rows(table);
        for (const auto& [name, bytes] : files) {
            QFile file(path(QStringLiteral("bad.CSV")));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            f.dialogs.clearShown();
            fromMenu(c, [&](MasterWindow& w) {
                f.dialogs.fileName(path(QStringLiteral("bad.CSV")));
                w.CsvInClick();
                EXPECT_EQ(w.model()->rowCount(), 2) << name;
            });
            EXPECT_EQ(rows(table), before) << c.table << " " << name;
            EXPECT_TRUE(f.dialogs.texts().join(u'\n').contains(QStringLiteral("データは変更していません。"))) << name;
        }
        QFile file(path(QStringLiteral("u16.CSV")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(utf16);
        file.close();
        fromMenu(c, [&](MasterWindow& w) {
            f.dialogs.fileName(path(QStringLiteral("u16.CSV")));
            w.CsvInClick();
        });
        // The UTF-16 file does replace the list: codes 1 and 2 are gone and 7 and 8 are stored.
        EXPECT_EQ(rows(table), (QStringList{"7=七", "8=八"})) << c.table;
    }
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'\n').toStdString();
}

// A location, funding or acquisition file whose code was no number used to
// replace the list with the line stored under a code the database made up.
TEST_F(MasterTest, AFileWithACodeThatIsNoNumberKeepsTheList)
{
    // Each code is refused, each in a different way: a kanji, an empty field, a letter before a
    // digit, the word nan, and exponent notation. None may be converted to a number.
    const char* codes[] = {"一", "", "x7", "nan", "1e3"};
    for (const MemberCase& c : kMembers) {
        const QString table = QLatin1String(c.table);
        Sql::exec(db(), QStringLiteral("DELETE FROM %1").arg(table));
        Sql::exec(db(), QStringLiteral("INSERT INTO %1 VALUES (1, 'いち')").arg(table));
        for (const char* code : codes) {
            // The second line of the file is valid. Refusing the third therefore also shows that
            // nothing of the file is stored: the list keeps 1=いち.
            writeFile(QStringLiteral("m.CSV"), QStringLiteral("\"ID\",\"名称\"\r\n2,\"に\"\r\n%1,\"図書室\"\r\n")
                                                   .arg(QString::fromUtf8(code)));
            f.dialogs.clearShown();
            fromMenu(c, [&](MasterWindow& w) {
                f.dialogs.fileName(path(QStringLiteral("m.CSV")));
                w.CsvInClick();
                EXPECT_EQ(w.model()->rowCount(), 1) << c.table << " " << code;
            });
            EXPECT_EQ(rows(table), QStringList{"1=いち"}) << c.table << " " << code;
            // Exactly one warning, naming the file's line and the code as written.
            ASSERT_EQ(f.dialogs.count(), 1) << c.table << " " << code;
            EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Warning);
            EXPECT_EQ(f.dialogs.last().text, QStringLiteral("3行目のコード '%1' は数値ではありませんので、読み込みませんでした。\r\n"
                                                            "データは変更していません。").arg(QString::fromUtf8(code)));
        }
    }
    // A whole number is a code of every list; a fraction only of the NDC list.
    writeFile(QStringLiteral("m.CSV"), QStringLiteral("\"ID\",\"名称\"\r\n 2 ,\"に\"\r\n2.5,\"図書室\"\r\n"));
    // The spaces around 2 are accepted by both lists. 2.5 makes HKN refuse the whole file and keep
    // the 1=いち left by the loop above, while NDC stores both rows.
    for (const MemberCase& c : {kMembers[0], kMembers[1]}) {
        fromMenu(c, [&](MasterWindow& w) {
            f.dialogs.fileName(path(QStringLiteral("m.CSV")));
            w.CsvInClick();
        });
        EXPECT_EQ(rows(QLatin1String(c.table)), c.table == QByteArray("NDC") ? QStringList({"2=に", "2.5=図書室"})
                                                                              : QStringList{"1=いち"}) << c.table;
    }
}

// A whole-number code beyond 64 bits reached the key column as no value, so
// SQLite numbered the row itself: {3=図書室, 5=閉架} became {1=図書室, 7=...}
// and the books coded 3 or 5 pointed at nothing.
TEST_F(MasterTest, AWholeNumberCodeTooLargeToStoreKeepsTheList)
{
    // refused marks codes outside the signed 64-bit range. 9223372036854775807 is the largest
    // value in that range and 9223372036854775808 is one past it. "+5" checks that a leading plus
    // sign is accepted.
    struct Case { const char* code; bool refused; };
    const Case cases[] = {
        {"99999999999999999999", true}, {"-99999999999999999999", true}, {"9223372036854775808", true},
        {"9223372036854775807", false}, {"+5", false},
    };
    const MemberCase& c = kMembers[1];   // HKN: an integer code
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        Sql::exec(db(), QStringLiteral("DELETE FROM HKN"));
        Sql::exec(db(), QStringLiteral("INSERT INTO HKN VALUES (3, '図書室')"));
        writeFile(QStringLiteral("m.CSV"), QStringLiteral("\"ID\",\"保管場所\"\r\n3,\"図書室\"\r\n%1,\"閉架\"\r\n")
                                               .arg(QString::fromLatin1(k.code)));
        f.dialogs.clearShown();
        fromMenu(c, [&](MasterWindow& w) {
            f.dialogs.fileName(path(QStringLiteral("m.CSV")));
            w.CsvInClick();
        });
        if (k.refused) {
            EXPECT_EQ(rows(QStringLiteral("HKN")), QStringList{"3=図書室"});
            ASSERT_EQ(f.dialogs.count(), 1);
            EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Warning);
            EXPECT_EQ(f.dialogs.last().text, QStringLiteral("3行目のコード '%1' はコードの範囲を超えていますので、読み込みませんでした。\r\n"
                                                            "データは変更していません。").arg(QString::fromLatin1(k.code)));
        } else {
            // An accepted code must be stored as the same integer. toLongLong keeps
            // 9223372036854775807 unchanged and turns "+5" into 5.
            EXPECT_EQ(rows(QStringLiteral("HKN")),
                      (QStringList{"3=図書室", QString::number(QString::fromLatin1(k.code).toLongLong()) + QStringLiteral("=閉架")}));
        }
    }
}

// A file far larger than any list (another kind of file chosen by mistake)
// is refused with its size before it is read; the list stays.
TEST_F(MasterTest, AnOversizedFileIsRefusedUnread)
{
    const MemberCase& c = kMembers[1];
    Sql::exec(db(), QStringLiteral("DELETE FROM HKN"));
    Sql::exec(db(), QStringLiteral("INSERT INTO HKN VALUES (1, 'いち')"));
    writeFile(QStringLiteral("huge.CSV"), QStringLiteral("\"ID\",\"名称\"\r\n2,\"に\"\r\n"));
    // Growing the file to one byte over Files::kMaxWholeFileBytes means the refusal must come from
    // the size alone. The file's first lines are still a valid list.
    ASSERT_TRUE(QFile(path(QStringLiteral("huge.CSV"))).resize(Files::kMaxWholeFileBytes + 1));   // sparse
    f.dialogs.clearShown();
    fromMenu(c, [&](MasterWindow& w) {
        f.dialogs.fileName(path(QStringLiteral("huge.CSV")));
        w.CsvInClick();
    });
    EXPECT_EQ(rows(QStringLiteral("HKN")), QStringList{"1=いち"});
    ASSERT_EQ(f.dialogs.count(), 1);
    // Only the phrase 大きすぎる is checked, so the rest of the wording, including how the size is
    // shown, can change.
    EXPECT_TRUE(f.dialogs.last().text.contains(QStringLiteral("大きすぎる"))) << f.dialogs.last().text.toStdString();
}

// HKN holds at most 20 rows. A 21-row file is refused with a warning and the single existing row
// is kept. With 20 rows already in the table, 追加 adds nothing and says nothing.
TEST_F(MasterTest, LimitedListsRefuseTheTwentyFirstRow)
{
    QString csv = QStringLiteral("\"ID\",\"保管場所\"\r\n");
    for (int i = 1; i <= 21; ++i) csv += QStringLiteral("%1,\"場所%1\"\r\n").arg(i);
    writeFile(QStringLiteral("h.CSV"), csv);
    Sql::exec(db(), QStringLiteral("DELETE FROM HKN"));
    Sql::exec(db(), QStringLiteral("INSERT INTO HKN VALUES (7, '図書室')"));
    fromMenu(kMembers[1], [&](MasterWindow& w) {
        f.dialogs.fileName(path(QStringLiteral("h.CSV")));
        w.CsvInClick();
        EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(rows(QStringLiteral("HKN")), QStringList{"7=図書室"});
        Sql::exec(db(), QStringLiteral("DELETE FROM HKN"));
        // Fills HKN with codes 1 to 20 directly in the database. The Close and Open that follow
        // make the window's table see those rows before 追加 is tried.
        Sql::runScript(db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<20) "
                                            "INSERT INTO HKN SELECT i, 'x' FROM n;"));
        w.table().Close();
        w.table().Open();
        f.dialogs.clearShown();
        w.button(QStringLiteral("追加"))->click();
        // The dataset stays in Browse, so no insert was started.
        EXPECT_EQ(w.table().state(), TDataSet::State::Browse);
        EXPECT_EQ(f.dialogs.count(), 0);
    });
    // 20 rows after closing show that the refused add left no row behind to be stored at close.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM HKN")).toInt(), 20);
}

// Three rules are checked. A new HKN row needs a code no other row uses. HKN stores a row still
// being edited when its window closes. ZAIGEN, which has no 追加 button, drops a row still being
// inserted when its window closes.
TEST_F(MasterTest, StoringNeedsANewCodeAndOnlyHknKeepsAnEditAtClosing)
{
    Sql::exec(db(), QStringLiteral("DELETE FROM HKN"));
    Sql::exec(db(), QStringLiteral("DELETE FROM ZAIGEN"));
    Sql::exec(db(), QStringLiteral("INSERT INTO HKN VALUES (1, '図書室')"));
    fromMenu(kMembers[1], [&](MasterWindow& w) {
        EXPECT_EQ(w.note()->text(), QStringLiteral("最大登録数 20"));
        w.AddClick();
        // With only the name set, the post must fail with an error and keep the row in Insert for
        // correction.
        w.model()->setData(w.model()->index(1, 1), QStringLiteral("名前だけ"));
        EXPECT_FALSE(w.postPending());
        EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Error);
        EXPECT_EQ(w.table().state(), TDataSet::State::Insert);
        w.model()->setData(w.model()->index(1, 0), 1);
        EXPECT_FALSE(w.postPending());   // the code of another row
        // Code 2 is free, so this post succeeds.
        w.model()->setData(w.model()->index(1, 0), 2);
        EXPECT_TRUE(w.postPending());
        // A row still being edited when the window closes is stored.
        w.AddClick();
        w.model()->setData(w.model()->index(2, 0), 3);
        w.model()->setData(w.model()->index(2, 1), QStringLiteral("書庫"));
    });
    EXPECT_EQ(rows(QStringLiteral("HKN")), (QStringList{"1=図書室", "2=名前だけ", "3=書庫"}));
    // Deleting asks nothing.
    fromMenu(kMembers[1], [&](MasterWindow& w) {
        f.dialogs.clearShown();
        // Last moves to code 3, the highest, which the delete then removes.
        w.table().Last();
        w.DeleteClick();
        EXPECT_EQ(f.dialogs.count(), 0);
    });
    EXPECT_EQ(rows(QStringLiteral("HKN")), (QStringList{"1=図書室", "2=名前だけ"}));

    fromMenu(kMembers[2], [&](MasterWindow& w) {
        EXPECT_EQ(w.button(QStringLiteral("追加")), nullptr);
        EXPECT_EQ(w.note()->text(), QStringLiteral("最大登録数　20\r\n推奨登録数　 5"));
        // The navigator's Insert starts a row with code 5 and no name. The row is left unposted
        // when the window closes.
        w.NavigatorClick(MasterWindow::Nav::Insert);
        w.model()->setData(w.model()->index(0, 0), 5);
    });
    EXPECT_TRUE(rows(QStringLiteral("ZAIGEN")).isEmpty());
}

TEST_F(MasterTest, ACodeThatIsNoNumberIsRefusedAndStaysForCorrection)
{
    const struct {
        int member;
        const char* wrong;
        const char* right;
        const char* stored;
    } cases[] = {{1, "abc", "２", "2"}, {0, "9x", "913.6", "913.6"}, {2, "1.5", "7", "7"}};
    for (const auto& c : cases) {
        const MemberCase& m = kMembers[c.member];
        Sql::exec(db(), QStringLiteral("DELETE FROM %1").arg(QLatin1String(m.table)));
        fromMenu(m, [&](MasterWindow& w) {
            w.NavigatorClick(MasterWindow::Nav::Insert);
            w.model()->setData(w.model()->index(0, 0), QString::fromUtf8(c.wrong));
            w.model()->setData(w.model()->index(0, 1), QStringLiteral("名前"));
            f.dialogs.clearShown();
            EXPECT_FALSE(w.postPending()) << m.table;
            EXPECT_EQ(f.dialogs.last().icon, Dialogs::Icon::Error);
            EXPECT_TRUE(f.dialogs.last().text.contains(QString::fromUtf8(c.wrong))) << f.dialogs.last().text.toStdString();
            // The refused text stays in the cell, so the user corrects it rather than retyping it.
            EXPECT_EQ(w.model()->index(0, 0).data().toString(), QString::fromUtf8(c.wrong));
            // Nothing reaches the table while the code is refused.
            EXPECT_TRUE(rows(QLatin1String(m.table)).isEmpty()) << m.table;
            w.model()->setData(w.model()->index(0, 0), QString::fromUtf8(c.right));
            EXPECT_TRUE(w.postPending()) << m.table;
        });
        EXPECT_EQ(rows(QLatin1String(m.table)), QStringList{QString::fromUtf8(c.stored) + QStringLiteral("=名前")}) << m.table;
    }
}

TEST_F(MasterTest, EnterMovesRightThenToTheNextRowsCode)
{
    Sql::exec(db(), QStringLiteral("DELETE FROM UKEIRE"));
    Sql::exec(db(), QStringLiteral("INSERT INTO UKEIRE VALUES (1, 'a'), (2, 'b')"));
    fromMenu(kMembers[3], [&](MasterWindow& w) {
        // The current cell is set first because GridEnter moves relative to it. It goes from a
        // code cell to the name, and from a name cell to the next row's code.
        w.grid()->setCurrentIndex(w.model()->index(0, 0));
        w.GridEnter();
        EXPECT_EQ(w.grid()->currentIndex(), w.model()->index(0, 1));
        w.GridEnter();
        EXPECT_EQ(w.grid()->currentIndex(), w.model()->index(1, 0));
    });
}

TEST_F(MasterTest, ThePrintedListFlowsDownThreeColumns)
{
    Sql::exec(db(), QStringLiteral("DELETE FROM NDC"));
    // Fills NDC with 120 rows named 分類1 to 分類120, so the report has many rows to lay out.
    Sql::runScript(db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<120) "
                                        "INSERT INTO NDC SELECT i, '分類' || i FROM n;"));
    fromMenu(kMembers[0], [&](MasterWindow& w) {
        report::Report r;
        w.buildReport(r);
        EXPECT_EQ(r.columnCount(), 3);
        EXPECT_DOUBLE_EQ(r.marginLeft(), 20);
        EXPECT_DOUBLE_EQ(r.marginTop(), 10);
        const auto doc = r.prepare();
        ASSERT_GE(doc->pageCount(), 1);
        const QStringList texts = doc->texts(0);
        EXPECT_TRUE(texts.contains(QStringLiteral("NDCコード一覧表")));
        EXPECT_TRUE(texts.contains(QStringLiteral("ＮＤＣ分類名")));
        EXPECT_TRUE(texts.contains(QStringLiteral("分類1")));
        EXPECT_TRUE(texts.contains(QStringLiteral("913")) || texts.contains(QStringLiteral("100")));
        // The preview opens modally from 印　刷.
        bool previewed = false;
        // PrintClick opens the preview through exec. The handler notes the call and rejects the
        // dialog so no preview stays open.
        f.dialogs.onExec([&](QDialog*) {
            previewed = true;
            return int(QDialog::Rejected);
        });
        w.PrintClick();
        EXPECT_TRUE(previewed);
    });
}

} // namespace
