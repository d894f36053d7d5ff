/*
 * Tests the window that swaps each borrower's current user number (seito_No) for the next-year
 * number (Seito_NO2), using the year-end database fixture. SetUp builds and shows a fresh
 * Tkoushin2 over *m_dm, and TearDown destroys it before the base fixture's own teardown. Each test
 * calls a click handler directly, then checks the messages recorded by m_dialogs and the rows left
 * in Name. The fixture's six borrowers hold 10101, 10102, 10201, 30101, 30102 and 30103, and every
 * next-year number starts empty.
 */
#include "circulation/U_koushin2.h"

#include "YearEndDb.h"
#include "circulation/U_Fname_WK5.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/Spreadsheet.h"
#include "platform/XlsxReader.h"
#include "support/CommitWhileShown.h"
#include "support/OwnConnection.h"

#include <QFile>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class NewNumbersWindow : public YearEndDb {
protected:
    void SetUp() override
    {
        YearEndDb::SetUp();
        m_window = std::make_unique<Tkoushin2>(*m_dm);
        m_window->show();
    }
    void TearDown() override
    {
        // The window is built on *m_dm, so it is destroyed before the base teardown runs.
        m_window.reset();
        YearEndDb::TearDown();
    }
    // A null QVariant binds SQL NULL here, so tests can set either an empty or a null next-year
    // number.
    void setNew(const QString& nameId, const QVariant& number)
    {
        Sql::exec(db(), QStringLiteral("UPDATE Name SET Seito_NO2=? WHERE NAME_ID=?"), {number, nameId});
    }
    std::unique_ptr<Tkoushin2> m_window;
    // Holds the exported CSV and xlsx files and is removed along with the fixture.
    QTemporaryDir m_files;
};

TEST_F(NewNumbersWindow, ChangeIsRefusedWhileANumberIsMissing)
{
    // Both an empty string and NULL count as a missing number, and each case repeats the whole
    // setup so the two runs do not depend on each other.
    const std::pair<const char*, QVariant> cases[] = {{"empty", QStringLiteral("")}, {"null", QVariant()}};
    for (const auto& [what, missing] : cases) {
        SCOPED_TRACE(what);
        // Every borrower gets a number with its first digit replaced by 2, so 10101 becomes 20101;
        // the next line then blanks 000003 only.
        Sql::exec(db(), QStringLiteral("UPDATE Name SET Seito_NO2='2' || substr(seito_No, 2)"));
        setNew(QStringLiteral("000003"), missing);
        m_dialogs.clearShown();
        m_window->ChangeClick();
        EXPECT_EQ(m_dialogs.texts(),
                  QStringList{QStringLiteral("新年度の利用者番号がすべて入力されていませんので、この処理は実行できません。")});
        // The refusal comes before any change, so 000001 still holds 10101.
        EXPECT_EQ(rows(QStringLiteral("SELECT seito_No FROM Name WHERE NAME_ID='000001'")), QStringList{"10101"});
    }
}

TEST_F(NewNumbersWindow, ChangeReplacesEveryNumberAndEmptiesTheNewOnes)
{
    // Each next-year number is the current one plus 10000, so 10201 becomes 20201 and 30101
    // becomes 40101.
    Sql::exec(db(), QStringLiteral("UPDATE Name SET Seito_NO2=CAST(seito_No + 10000 AS TEXT)"));
    m_dialogs.answer(Dialogs::Answer::Yes);
    m_window->ChangeClick();
    EXPECT_EQ(m_dialogs.last().text,
              QStringLiteral("この処理を実行すると、新利用者番号は。新年度の利用者番号に変わります。\r\r実行しますか。"));
    EXPECT_EQ(rows(QStringLiteral("SELECT seito_No, Seito_NO2 FROM Name ORDER BY NAME_ID")),
              (QStringList{"20101|", "20102|", "20201|", "40101|", "40102|", "40103|"}));
    // The list is reopened with all six rows and positioned on the first one.
    EXPECT_EQ(m_window->list().RecordCount(), 6);
    EXPECT_EQ(m_window->list().value(QStringLiteral("seito_No")).toString(), QStringLiteral("20101"));
}

// A pupil registered at another workstation while the question was up had no
// next-year number, and the change gave him none: his user number was lost.
TEST_F(NewNumbersWindow, APupilRegisteredElsewhereDuringTheQuestionStopsTheChange)
{
    const std::pair<const char*, QVariant> cases[] = {{"empty", QStringLiteral("")}, {"null", QVariant()}};
    const QString file = db().databaseName();
    for (const auto& [what, missing] : cases) {
        SCOPED_TRACE(what);
        // Removes the 000007 row inserted by the previous iteration, so the insert below can
        // succeed again.
        Sql::exec(db(), QStringLiteral("DELETE FROM Name WHERE NAME_ID='000007'"));
        Sql::exec(db(), QStringLiteral("UPDATE Name SET Seito_NO2=CAST(seito_No + 10000 AS TEXT)"));
        const QStringList before = rows(QStringLiteral("SELECT NAME_ID, seito_No, Seito_NO2 FROM Name ORDER BY NAME_ID"));
        m_dialogs.clearShown();
        m_dialogs.answer(Dialogs::Answer::Yes);
        const QVariant newcomer = missing;
        int registered = 0;
        // When the confirmation appears, a second connection to the same file inserts 000007 with
        // a missing next-year number, as another workstation could while the question is open.
        m_dialogs.whenShown([&](const Dialogs::Message& m) {
            if (!m.text.startsWith(QStringLiteral("この処理を実行すると"))) return;
            withOwnConnection(file, QStringLiteral("registering-elsewhere"), [&](QSqlDatabase& other) {
                QSqlQuery q(other);
                q.prepare(QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, Seito_NO2) "
                                         "VALUES ('000007', '10103', '木村 七', ?)"));
                q.addBindValue(newcomer);
                if (q.exec()) ++registered;
            });
        });
        m_window->ChangeClick();
        // The test only proves something if the concurrent insert really happened, exactly once.
        ASSERT_EQ(registered, 1);
        EXPECT_EQ(m_dialogs.texts(),
                  (QStringList{QStringLiteral("この処理を実行すると、新利用者番号は。新年度の利用者番号に変わります。\r\r実行しますか。"),
                               QStringLiteral("新年度の利用者番号がすべて入力されていませんので、この処理は実行できません。")}));
        // Nothing was changed: all other rows match the snapshot, the newcomer keeps 10103, and no
        // transaction is left open.
        EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, seito_No, Seito_NO2 FROM Name WHERE NAME_ID<>'000007' "
                                      "ORDER BY NAME_ID")),
                  before);
        EXPECT_EQ(rows(QStringLiteral("SELECT seito_No FROM Name WHERE NAME_ID='000007'")), QStringList{"10103"});
        EXPECT_FALSE(Sql::inTransaction(db()));
        EXPECT_FALSE(m_dialogs.failed());
        // Clears the hook so it does not fire on dialogs shown after this iteration.
        m_dialogs.whenShown({});
    }
}

TEST_F(NewNumbersWindow, DuplicateCheckListsRepeatedNonEmptyNumbers)
{
    // Every next-year number is still empty here, so empty values must not count as duplicates.
    m_window->DuplicateClick();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("利用者番号の重複はありません。")});

    setNew(QStringLiteral("000001"), QStringLiteral("20101"));
    setNew(QStringLiteral("000002"), QStringLiteral("20101"));
    // Two empty numbers are kept so the list must still leave them out; only 20101, held twice, is
    // expected.
    setNew(QStringLiteral("000003"), QStringLiteral(""));
    setNew(QStringLiteral("000004"), QStringLiteral(""));
    QStringList listed;
    // The result dialog is intercepted instead of run modally, and its dataset is read row by row;
    // returning 0 is used as the exec result.
    m_dialogs.onExec([&listed](QDialog* d) {
        auto* w = qobject_cast<TFname_wk5*>(d);
        EXPECT_TRUE(w);
        if (!w) return 0;
        EXPECT_EQ(w->windowTitle(), QStringLiteral("利用者番号の重複チェック"));
        TDataSet* ds = w->model()->dataSet();
        for (ds->First(); !ds->Eof(); ds->Next())
            listed << ds->text(QStringLiteral("seito_No2")) + u'|' + ds->text(QStringLiteral("cnt"));
        return 0;
    });
    m_window->DuplicateClick();
    EXPECT_EQ(listed, QStringList{"20101|2"});
}

TEST_F(NewNumbersWindow, TypedNumbersAreStoredHalfWidthAndEnterMovesDown)
{
    QTableView* grid = m_window->grid();
    // Column 2 is the next-year number, as its header confirms.
    const int col = 2;
    EXPECT_EQ(m_window->model()->headerData(col, Qt::Horizontal).toString(), QStringLiteral("新利用者番号"));
    grid->setFocus();
    grid->setCurrentIndex(m_window->model()->index(0, col));
    grid->edit(grid->currentIndex());
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // Full-width digits typed into the editor must be stored as the half-width 20101.
    editor->setText(QStringLiteral("２０１０１"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Return commits the edit and moves the cursor down one row.
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT Seito_NO2 FROM Name WHERE NAME_ID='000001'")), QStringList{"20101"});
    // The present number and the name cannot be edited.
    grid->setCurrentIndex(m_window->model()->index(1, 0));
    // A null editor from the delegate shows that column 0 cannot be edited.
    EXPECT_EQ(grid->itemDelegate()->createEditor(grid->viewport(), {}, grid->currentIndex()), nullptr);
}

TEST_F(NewNumbersWindow, SearchMovesToTheFirstNumberAtOrAfterTheText)
{
    // No number starts with 2, and 10201 < "2" < 30101, so the search lands on 30101 at row 3.
    m_window->searchEdit()->setText(QStringLiteral("2"));
    QTest::keyClick(m_window->searchEdit(), Qt::Key_Return);
    EXPECT_EQ(m_window->grid()->currentIndex().row(), 3);   // 30101
    EXPECT_EQ(m_window->list().value(QStringLiteral("seito_No")).toString(), QStringLiteral("30101"));
}

TEST_F(NewNumbersWindow, CsvRoundTripFillsTheNewNumbersAndSkipsUnknownBorrowers)
{
    const QString file = m_files.filePath(QStringLiteral("SeitoNo_CNV.CSV"));
    m_dialogs.fileName(file);
    // The export path comes from the file name given to m_dialogs.
    m_window->CsvOutClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = Text::decode(f.readAll());
    f.close();
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // One header line plus one line per borrower, separated by CRLF, with every field quoted.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("\"利用者番号\",\"利用者\",\"新利用者番号\""));
    EXPECT_EQ(lines[1], QStringLiteral("\"10101\",\"青木 一\",\"\""));

    QString edited = lines[0] + QStringLiteral("\r\n");
    // Two known borrowers get numbers, while 77777 matches nobody and must be skipped without
    // adding a row.
    edited += QStringLiteral("\"10101\",\"青木 一\",\"20101\"\r\n\"30102\",\"小川 五\",\"40102\"\r\n"
                             "\"77777\",\"誰か\",\"88888\"\r\n");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The edited file is written back in CP932.
    f.write(Text::encode(edited, Text::Encoding::Cp932));
    f.close();
    m_dialogs.fileName(file);
    m_window->CsvInClick();
    EXPECT_EQ(rows(QStringLiteral("SELECT seito_No, Seito_NO2 FROM Name WHERE Seito_NO2 <> '' ORDER BY seito_No")),
              (QStringList{"10101|20101", "30102|40102"}));
    // Still six rows, so the unknown borrower was not inserted.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name")), QStringList{"6"});
    EXPECT_TRUE(m_window->list().Active());
}

// A user number nobody has is named after the workbook has been stored:
// while the message is up another workstation can write.
TEST_F(NewNumbersWindow, AnUnknownNumberInTheWorkbookIsSaidAfterTheCommit)
{
    const QString file = m_files.filePath(QStringLiteral("SeitoNo_CNV.xlsx"));
    {
        Spreadsheet::Workbook book;
        Spreadsheet::Worksheet* s = book.activeSheet();
        // 99999 matches no borrower. The sheet cells are 1-based, hence r + 1 and c + 1.
        const QList<QStringList> cells{{"利用者番号", "利用者", "新利用者番号"},
                                       {"10101", "青木 一", "20101"},
                                       {"99999", "誰か", "88888"},
                                       {"30102", "小川 五", "40102"}};
        for (int r = 0; r < cells.size(); ++r)
            for (int c = 0; c < cells[r].size(); ++c) s->setText(r + 1, c + 1, cells[r][c]);
        ASSERT_TRUE(book.saveAs(file));
    }
    QStringList storedAt;
    // The callback runs while a message is shown and records which next-year numbers the database
    // already holds at that moment.
    const CommitWhileShown other(m_dialogs, db(), [&](const Dialogs::Message&) {
        storedAt << rows(QStringLiteral("SELECT seito_No || '>' || Seito_NO2 FROM Name WHERE Seito_NO2 <> '' ORDER BY seito_No"));
    });
    m_dialogs.fileName(file);
    m_window->ExcelInClick();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("99999")});
    // Both known numbers are already stored when the 99999 message appears, so the import commits
    // before it reports.
    EXPECT_EQ(storedAt, (QStringList{"10101>20101", "30102>40102"}));
    EXPECT_EQ(other.tries(), 1);
    EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name WHERE seito_No = '99999'")), QStringList{"0"});
}

// A workbook whose sheet unpacks beyond the reader's limit once took the
// memory and ended the program: the window says why and stays usable.
TEST_F(NewNumbersWindow, AnExcelFileBeyondTheSizeLimitIsRefusedWithItsReason)
{
    const QString file = m_files.filePath(QStringLiteral("SeitoNo_CNV.xlsx"));
    // Shell calls are intercepted and reported as handled for the length of this test.
    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    setNew(QStringLiteral("000001"), QStringLiteral("20101"));
    m_dialogs.fileName(file);
    m_window->ExcelOutClick();
    ASSERT_TRUE(QFile::exists(file));
    // Clears the number again, so an import that did apply the file would put 20101 back and break
    // the snapshot comparison.
    setNew(QStringLiteral("000001"), QString());
    const QStringList before = rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID"));

    // A 256-byte entry limit makes the sheet just exported too big to read. The limit is reset to
    // 0 before any assertion can end the test early, so later tests do not inherit it.
    Spreadsheet::setMaxEntryBytes(256);
    m_dialogs.clearShown();
    m_dialogs.fileName(file);
    m_window->ExcelInClick();
    Spreadsheet::setMaxEntryBytes(0);
    // Exactly one error message is shown, and it must say the file is too large.
    ASSERT_EQ(m_dialogs.count(), 1);
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_TRUE(m_dialogs.last().text.contains(QStringLiteral("大きすぎる"))) << m_dialogs.last().text.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID")), before);
    // The window's list stays open, so the window can still be used after the refusal.
    EXPECT_TRUE(m_window->list().Active());
}
