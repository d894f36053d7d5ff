/*
 * Tests the lending-register windows. These are the register editor Tkashibo, the period deletion
 * TkashiboDEL, the check list Tkashibo_chk of books on loan twice, and the loan history
 * TFkashidashiShiryo. SetUp fixes the clock at 2024-06-15 10:00 and builds a MainDbFolder with its
 * TDM. It adds two books, two borrowers and five loans, autoID 1 to 5. Windows are opened through
 * FeatureWindows by menu title, as the application opens them. In the editor a grid edit is held
 * for its row and written when the row is left, the list is read again, printed or closed. The ✕
 * button drops whatever the row still holds, and changed() reports a held or written change.
 * Questions and file names are scripted through ScriptedDialogs.
 */
#include "circulation/U_kashibo.h"
#include "circulation/U_kashiboDEL.h"
#include "circulation/U_kashibo_chk.h"
#include "circulation/U_FkashidashiShiryo.h"

#include "app/FeatureWindows.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Sql.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDateEdit>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>

using Dialogs::Answer;

namespace {

// Fixture with the register data and helpers to read rows back.
class LendingRegister : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed before any window exists, so dates that default to today read
        // 2024-06-15.
        Clock::setFixed(QDateTime(QDate(2024, 6, 15), QTime(10, 0)));
        // MainDbFolder owns the database and the TDM; dm only borrows it.
        m_db = std::make_unique<MainDbFolder>();
        dm = m_db->dm.get();
        Sql::runScript(m_db->db(), QStringLiteral(
            "INSERT INTO Book (BOOK_ID, syomei1, syomei2) VALUES (123, '星', '星の本');"
            "INSERT INTO Book (BOOK_ID, syomei1, syomei2) VALUES (124, '海', '海の本');"
            "INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('240001', '10101', '山田 太郎');"
            "INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('240002', '01202', '佐藤 花子');"
            // autoID 1..5: two open loans of 123, a loan returned in April, one
            // returned in May, and a returned loan of a borrower who left.
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi) VALUES (123, '240001', '1', '2024-04-02');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi) VALUES (123, '240002', '1', '2024-04-03');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi) VALUES (124, '240001', '', '2024-04-05', '2024-04-20');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi) VALUES (124, '240002', '', '2024-04-25', '2024-05-01');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi) VALUES (124, '999999', '', '2024-03-01', '2024-03-10');"));
    }
    // The database is released first, while the fixed clock still stands.
    void TearDown() override
    {
        m_db.reset();
        Clock::setFixed({});
    }

    // The condition is pasted into the statement, so it is only given conditions written in the
    // tests.
    QStringList ids(const QString& where = QStringLiteral("1=1"))
    {
        QStringList out;
        QSqlQuery q = Sql::exec(m_db->db(), QStringLiteral("SELECT autoID FROM kashibo WHERE %1 ORDER BY autoID").arg(where));
        while (q.next()) out << q.value(0).toString();
        return out;
    }
    // Walks the dataset from First to Eof and leaves its cursor at the end.
    static QStringList listed(TDataSet* ds, const QString& field = QStringLiteral("autoID"))
    {
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next()) out << ds->text(field);
        return out;
    }
    // Opens the editor with the menu's factory; ownership passes from the QDialog pointer to the
    // Tkashibo pointer returned.
    std::unique_ptr<Tkashibo> editor()
    {
        std::unique_ptr<QDialog> d(FeatureWindows::find(QStringLiteral("貸出簿の編集"))(*dm, nullptr));
        auto w = std::unique_ptr<Tkashibo>(qobject_cast<Tkashibo*>(d.release()));
        w->show();
        return w;
    }

    // The user moves to another row of the grid: the first, or the second
    // when on the first.
    static void leaveRow(Tkashibo* w)
    {
        QAbstractItemModel* m = w->grid()->model();
        const QModelIndex at = w->grid()->currentIndex();
        // The column is kept; qMax turns the -1 column of an empty current index into column 0.
        w->grid()->setCurrentIndex(m->index(at.row() == 0 ? 1 : 0, qMax(0, at.column())));
        // Lets the row-change handling run, which writes a held row, before the test reads the
        // database.
        QCoreApplication::processEvents();
    }
    // Maps each shown column through fieldOf to its dataset field name, ignoring case; returns -1
    // if the field is not shown.
    static int columnOf(Tkashibo* w, const QString& field)
    {
        auto* model = static_cast<DataSetModel*>(w->grid()->model());
        for (int c = 0; c < model->columnCount(); ++c)
            if (w->list()->fields()[model->fieldOf(c)].name.compare(field, Qt::CaseInsensitive) == 0) return c;
        return -1;
    }
    // Returns the flag, the lent date, the return date and the due date joined by '|', with NULLs
    // as empty; loan 1 starts as "1|2024-04-02||".
    QString loan(int id)
    {
        return Sql::scalar(m_db->db(), QStringLiteral("SELECT kashiFlg || '|' || IFNULL(kashidashibi, '') || '|' || "
                                                      "IFNULL(henkyakubi, '') || '|' || IFNULL(henkyakuyotei, '') "
                                                      "FROM kashibo WHERE autoID=?"),
                           {id})
            .toString();
    }

    std::unique_ptr<MainDbFolder> m_db;
    TDM* dm = nullptr;
    // A ScriptedDialogs per test, holding the answers queued and the messages shown.
    ScriptedDialogs dialogs;
};

// The check list, opened as the menu opens it, lists book 123, which has two open loans.
TEST_F(LendingRegister, CheckListShowsBooksLentTwiceThroughTheMenuOpener)
{
    std::unique_ptr<QDialog> d(FeatureWindows::find(QStringLiteral("貸出簿のチェック"))(*dm, nullptr));
    // The query opener runs on the created window and returns the number of rows found.
    const FeatureWindows::QueryOpener open = FeatureWindows::queryOpener(QStringLiteral("貸出簿のチェック"));
    ASSERT_TRUE(open);
    // One book is on loan more than once.
    EXPECT_EQ(open(d.get()), 1);
    auto* w = qobject_cast<Tkashibo_chk*>(d.get());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("要チェックリスト"));
    w->query()->First();
    EXPECT_EQ(w->query()->text(QStringLiteral("cnt")), QStringLiteral("2"));
    EXPECT_EQ(w->query()->text(QStringLiteral("Book_ID")), QStringLiteral("123"));
    EXPECT_EQ(w->query()->text(QStringLiteral("syomei2")), QStringLiteral("星の本"));
    // When rows exist, activation shows no message.
    w->FormActivate();
    EXPECT_EQ(dialogs.count(), 0);
}

// With nothing to report, the check list says so and closes itself.
TEST_F(LendingRegister, CleanCheckListSaysSoAndClosesItself)
{
    // Returning loan 2 leaves book 123 with a single open loan.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE kashibo SET kashiFlg='' WHERE autoID=2"));
    Tkashibo_chk w(*dm);
    // Run before show, so the message and the closing both come with showing.
    EXPECT_EQ(w.OpenQuery(), 0);
    w.show();
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("点検の結果問題ありません。")});
    EXPECT_FALSE(w.query()->Active());
    // Closing is queued, so the window is hidden only once events have run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

// Deleting by return date removes returned loans whose return date lies in the range.
TEST_F(LendingRegister, PeriodDeletionRemovesOnlyReturnedLoansInTheRange)
{
    TkashiboDEL w(*dm);
    w.show();
    // The date range starts at today's fixed date.
    EXPECT_EQ(w.dateFrom()->date(), QDate(2024, 6, 15));
    // Button 1 selects the return date; the question shown then begins with that date kind.
    w.kind()->button(1)->click();
    w.dateFrom()->setDate(QDate(2024, 4, 1));
    w.dateTo()->setDate(QDate(2024, 4, 30));
    // Answering No deletes nothing.
    dialogs.answer(Answer::No);
    w.RunClick();
    EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("返却日 ")));
    EXPECT_TRUE(dialogs.last().text.endsWith(QStringLiteral("までのデータを削除します。")));
    EXPECT_EQ(ids().size(), 5);
    dialogs.answer(Answer::Yes);
    w.RunClick();
    // Only loan 3 was returned in April: loan 4 came back on 05-01, and loans 1 and 2 are still
    // out.
    EXPECT_EQ(ids(), (QStringList{"1", "2", "4", "5"}));
    // The TDM keeps the range start as text in the locale's short date form.
    EXPECT_EQ(dm->RangeFromText, QLocale().toString(QDate(2024, 4, 1), QLocale::ShortFormat));
}

// The default lending-date range skips loans still out.
TEST_F(LendingRegister, LendingDateRangeKeepsOpenLoans)
{
    TkashiboDEL w(*dm);
    w.show();
    w.dateFrom()->setDate(QDate(2024, 4, 1));
    w.dateTo()->setDate(QDate(2024, 4, 30));
    dialogs.answer(Answer::Yes);
    w.RunClick();
    // Loans 1 to 4 were lent in April; 1 and 2 are still out, so only 3 and 4 go, and loan 5, lent
    // in March, stays.
    EXPECT_EQ(ids(), (QStringList{"1", "2", "5"}));
}

// The editor lists the newest loan first, and it filters and searches.
TEST_F(LendingRegister, EditorListsNewestFirstFiltersAndSearches)
{
    auto w = editor();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("貸出簿ファイルの編集"));
    // Newest first means descending autoID.
    EXPECT_EQ(listed(w->list()), (QStringList{"5", "4", "3", "2", "1"}));
    // Button 0 shows only loans still out; button 1 brings every loan back.
    w->onLoanOnly()->button(0)->click();
    EXPECT_EQ(listed(w->list()), (QStringList{"2", "1"}));
    w->onLoanOnly()->button(1)->click();

    // User number 10101 belongs to fixed number 240001, who has loans 3 and 1.
    w->userSearch()->setText(QStringLiteral("10101"));
    w->UserSearchEnter();
    EXPECT_EQ(listed(w->list()), (QStringList{"3", "1"}));
    // User numbers compare as text: the leading zero finds the pupil, the
    // number without it finds nobody.
    w->userSearch()->setText(QStringLiteral("01202"));
    w->UserSearchEnter();
    EXPECT_EQ(listed(w->list()), (QStringList{"4", "2"}));
    w->userSearch()->setText(QStringLiteral("1202"));
    w->UserSearchEnter();
    EXPECT_TRUE(listed(w->list()).isEmpty());
    // Typed text is bound, never pasted into the statement.
    w->userSearch()->setText(QStringLiteral("1' OR '1'='1"));
    w->UserSearchEnter();
    EXPECT_TRUE(listed(w->list()).isEmpty());

    // A book search also empties the user-search box.
    w->bookSearch()->setText(QStringLiteral("123"));
    w->BookSearchEnter();
    EXPECT_TRUE(w->userSearch()->text().isEmpty());
    EXPECT_EQ(listed(w->list()), (QStringList{"2", "1"}));
    // Clear brings back all five rows.
    w->ClearClick();
    EXPECT_EQ(listed(w->list()).size(), 5);
}

// Closing runs the rebuild dialog only when something was changed.
TEST_F(LendingRegister, ClosingAfterAChangeRunsTheRebuildAndOnlyThen)
{
    int rebuilds = 0;
    // Counts every dialog run, which here can only be the rebuild.
    dialogs.onExec([&](QDialog*) { ++rebuilds; return 0; });
    {
        auto w = editor();
        // The rebuild factory is swapped for one building a plain dialog.
        w->setRebuild([](TDM&, QWidget*) -> QDialog* { return new QDialog; });
        w->reject();
    }
    EXPECT_EQ(rebuilds, 0);
    {
        auto w = editor();
        w->setRebuild([](TDM&, QWidget*) -> QDialog* { return new QDialog; });
        // Row 0 is autoID 5, the newest loan.
        ASSERT_TRUE(w->EditCell(0, QStringLiteral("henkyakubi"), QStringLiteral("2024-06-01")));
        // The book number is not editable.
        EXPECT_FALSE(w->EditCell(0, QStringLiteral("Book_ID"), 1));
        EXPECT_TRUE(w->changed());
        // Closing writes the held row, then runs the rebuild once.
        w->reject();
    }
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT henkyakubi FROM kashibo WHERE autoID=5")).toString(),
              QStringLiteral("2024-06-01"));
}

// Deleting the loans of borrowers with no Name row keeps any loan still out.
TEST_F(LendingRegister, DeletingLoansOfLeftBorrowersKeepsOpenLoans)
{
    // Loan 1, still out, now belongs to a borrower who does not exist either.
    Sql::exec(m_db->db(), QStringLiteral("UPDATE kashibo SET NAME_ID='888888' WHERE autoID=1"));
    auto w = editor();
    dialogs.answer(Answer::Yes);
    // Only loan 5 is both returned and without a borrower, so it alone goes.
    w->OrphanDeleteClick();
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(listed(w->list()).size(), 4);
    dialogs.answer(Answer::Yes);
    // Row 0 is now the newest remaining loan, autoID 4.
    ASSERT_TRUE(w->DeleteRow(0));
    EXPECT_EQ(ids(), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(w->changed());
}

// The CSV holds the rows listed, after the book filter.
TEST_F(LendingRegister, CsvHoldsTheListedRowsInTheFileOrder)
{
    auto w = editor();
    w->bookSearch()->setText(QStringLiteral("123"));
    w->BookSearchEnter();
    const QString file = m_db->root() + QStringLiteral("/kashibo.CSV");
    // The save dialog is scripted to return this path.
    dialogs.fileName(file);
    w->CsvClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("完了しました。"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The byte-order mark is dropped and lines split on CRLF: a header plus the two loans of book
    // 123.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Quotes are stripped, so the check holds whether fields are quoted or not.
    EXPECT_TRUE(QString(lines[0]).remove(u'"').startsWith(QStringLiteral("図書番号,連番,書名,利用者番号,氏名,貸出中,貸出日,返却予定日,返却日")))
        << lines[0].toStdString();
    // The first data row is loan 2, the first listed; the user number keeps its leading zero.
    EXPECT_TRUE(QString(lines[1]).remove(u'"').startsWith(QStringLiteral("123,2,星の本,01202,"))) << lines[1].toStdString();

    // Declining to overwrite the file writes nothing and says no "done".
    f.close();
    dialogs.clearShown();
    dialogs.fileName(file);
    // Answers the overwrite question with No.
    dialogs.answer(Dialogs::Answer::No);
    w->CsvClick();
    EXPECT_FALSE(dialogs.texts().contains(QStringLiteral("完了しました。")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file still holds exactly the lines written before.
    EXPECT_EQ(QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), lines);
}

// Only the flag and the date columns can be edited; the title cannot.
TEST_F(LendingRegister, GridEditsOnlyTheFlagAndDates)
{
    auto w = editor();
    QAbstractItemModel* m = w->grid()->model();
    auto* model = static_cast<DataSetModel*>(m);
    int flagColumn = -1, titleColumn = -1;
    for (int c = 0; c < m->columnCount(); ++c) {
        const QString name = w->list()->fields()[model->fieldOf(c)].name;
        if (name == QStringLiteral("kashiFlg")) flagColumn = c;
        if (name == QStringLiteral("syomei2")) titleColumn = c;
    }
    ASSERT_GE(flagColumn, 0);
    EXPECT_FALSE(m->flags(m->index(0, titleColumn)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->setData(m->index(0, titleColumn), QStringLiteral("x")));
    // Row 4 is autoID 1, the oldest loan, which is still out.
    w->grid()->setCurrentIndex(m->index(4, flagColumn));
    ASSERT_TRUE(m->setData(m->index(4, flagColumn), QStringLiteral("")));   // autoID 1 returned
    EXPECT_TRUE(w->changed());
    // Leaving the row writes the held flag.
    leaveRow(w.get());
    // Stored as the desk stores a return, so the period clean-up sees it as returned.
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT kashiFlg FROM kashibo WHERE autoID=1")).toString(), QString());
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT count(*) FROM kashibo WHERE autoID=1 AND kashiFlg <> 1")).toInt(), 1);
}

// A text that is no date is refused with a message and stays in the cell for correction.
TEST_F(LendingRegister, GridRefusesADateThatIsNoDateAndWritesNothing)
{
    auto w = editor();
    QAbstractItemModel* m = w->grid()->model();
    auto* model = static_cast<DataSetModel*>(m);
    int returnColumn = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (w->list()->fields()[model->fieldOf(c)].name == QStringLiteral("henkyakubi")) returnColumn = c;
    ASSERT_GE(returnColumn, 0);
    const QString before = Sql::scalar(m_db->db(), QStringLiteral("SELECT henkyakubi FROM kashibo WHERE autoID=3")).toString();
    EXPECT_FALSE(m->setData(m->index(2, returnColumn), QStringLiteral("2024/13/45")));   // autoID 3
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("返却日")));
    // A refused value is neither held nor written.
    EXPECT_FALSE(w->changed());
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT henkyakubi FROM kashibo WHERE autoID=3")).toString(), before);
    // The cell opens again with the typed text, for correction.
    QCoreApplication::processEvents();
    QLineEdit* again = nullptr;
    // The visible line edit in the viewport is the reopened cell editor.
    for (QLineEdit* box : w->grid()->viewport()->findChildren<QLineEdit*>())
        if (box->isVisible()) again = box;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->text(), QStringLiteral("2024/13/45"));
    EXPECT_EQ(w->grid()->currentIndex(), m->index(2, returnColumn));
    // Both the shown and the stored form of a real date are taken, stored alike.
    for (const QString& typed : {QStringLiteral("2024/04/21"), QStringLiteral("2024-04-22")}) {
        w->grid()->setCurrentIndex(m->index(2, returnColumn));
        ASSERT_TRUE(m->setData(m->index(2, returnColumn), typed)) << typed.toStdString();
        leaveRow(w.get());
        // Either form is stored with dashes: "2024/04/21" becomes "2024-04-21".
        EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT henkyakubi FROM kashibo WHERE autoID=3")).toString(),
                  QString(typed).replace(u'/', u'-'));
    }
}

// Printing lists only the rows shown after a book search.
TEST_F(LendingRegister, PrintListsTheShownLoans)
{
    auto w = editor();
    w->bookSearch()->setText(QStringLiteral("124"));
    w->BookSearchEnter();
    QStringList texts;
    // Collects the text of every page of the preview instead of showing it.
    dialogs.onExec([&](QDialog* d) {
        const report::Document& doc = qobject_cast<report::ReportPreview*>(d)->document();
        for (int i = 0; i < doc.pageCount(); ++i) texts << doc.texts(i);
        return 0;
    });
    w->PrintClick();
    EXPECT_TRUE(texts.contains(QStringLiteral("図書の貸出簿一覧")));
    EXPECT_TRUE(texts.contains(QStringLiteral("返却予定日")));
    // Book 124 has three loans, so its title appears three times.
    EXPECT_EQ(texts.count(QStringLiteral("海の本")), 3);
    EXPECT_FALSE(texts.contains(QStringLiteral("星の本")));
}

// The loan history searches by book number, ISBN and user number, and each search replaces the one
// before.
TEST_F(LendingRegister, LoanHistorySearchesByBookIsbnAndUser)
{
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET ISBN='9784000000001' WHERE BOOK_ID=123"));
    std::unique_ptr<QDialog> d(FeatureWindows::find(QStringLiteral("貸出図書資料出力"))(*dm, nullptr));
    auto* w = qobject_cast<TFkashidashiShiryo*>(d.get());
    ASSERT_TRUE(w);
    w->show();
    // All five loans to start with.
    EXPECT_EQ(w->list()->RecordCount(), 5);
    EXPECT_EQ(w->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("登録番号"));
    EXPECT_EQ(w->model()->columnCount(), 32);
    w->isbnSearch()->setText(QStringLiteral("9784000000001"));
    w->IsbnEnter();
    EXPECT_EQ(w->list()->RecordCount(), 2);
    w->isbnSearch()->setText(QStringLiteral("978-4000000001"));
    w->IsbnEnter();
    // The ISBN is compared as typed, so the hyphenated form finds nothing.
    EXPECT_EQ(w->list()->RecordCount(), 0);
    w->userSearch()->setText(QStringLiteral("01202"));
    w->UserEnter();
    EXPECT_EQ(listed(w->list(), QStringLiteral("autoID")), (QStringList{"2", "4"}));
    w->bookSearch()->setText(QStringLiteral("124"));
    w->BookEnter();
    // Three rows, not only loan 4: the book search replaced the user search rather than adding to
    // it.
    EXPECT_EQ(w->list()->RecordCount(), 3);
    w->bookSearch()->clear();
    // An empty box lists every loan again.
    w->BookEnter();
    EXPECT_EQ(w->list()->RecordCount(), 5);
}

// The loan history had no count of its rows, though every other grid
// without a footer shows one in a line under it.
TEST_F(LendingRegister, LoanHistoryCountsTheLoansItLists)
{
    std::unique_ptr<QDialog> d(FeatureWindows::find(QStringLiteral("貸出図書資料出力"))(*dm, nullptr));
    auto* w = qobject_cast<TFkashidashiShiryo*>(d.get());
    ASSERT_TRUE(w);
    w->show();
    // The count label shows the number of rows followed by 件.
    EXPECT_EQ(w->countLabel()->text(), QStringLiteral("5 件"));
    EXPECT_TRUE(w->countLabel()->isVisible());
    struct Case {
        // A pointer to the entry handler that runs the search for its box.
        void (TFkashidashiShiryo::*enter)();
        QLineEdit* box;
        const char* typed;
        const char* count;
    } cases[] = {
        {&TFkashidashiShiryo::BookEnter, w->bookSearch(), "124", "3 件"},
        {&TFkashidashiShiryo::UserEnter, w->userSearch(), "01202", "2 件"},
        {&TFkashidashiShiryo::IsbnEnter, w->isbnSearch(), "none", "0 件"},
        {&TFkashidashiShiryo::IsbnEnter, w->isbnSearch(), "", "5 件"},
    };
    for (const Case& c : cases) {
        c.box->setText(QString::fromUtf8(c.typed));
        (w->*c.enter)();
        EXPECT_EQ(w->countLabel()->text(), QString::fromUtf8(c.count)) << c.typed;
    }
}

} // namespace

// The navigator moves through the list in the order shown, and deletes the current row after a
// question.
TEST_F(LendingRegister, NavigatorMovesThroughTheListAndDeletesOneLoan)
{
    auto w = editor();
    using Nav = Tkashibo::Nav;
    // Last is the oldest loan, autoID 1, on grid row 4.
    w->NavigatorClick(Nav::Last);
    EXPECT_EQ(w->list()->text(QStringLiteral("autoID")), QStringLiteral("1"));
    EXPECT_EQ(w->grid()->currentIndex().row(), 4);
    // Two steps back from autoID 1 reach autoID 3.
    w->NavigatorClick(Nav::Prior);
    w->NavigatorClick(Nav::Prior);
    EXPECT_EQ(w->list()->text(QStringLiteral("autoID")), QStringLiteral("3"));
    w->NavigatorClick(Nav::Next);
    EXPECT_EQ(w->grid()->currentIndex().row(), 3);
    // First is the newest loan, autoID 5.
    w->NavigatorClick(Nav::First);
    EXPECT_EQ(w->list()->text(QStringLiteral("autoID")), QStringLiteral("5"));

    // The row chosen in the grid is the one deleted, after the question.
    w->grid()->setCurrentIndex(w->grid()->model()->index(2, 0));
    // Answering No leaves every row and changed() false.
    dialogs.answer(Answer::No);
    w->NavigatorClick(Nav::Delete);
    EXPECT_EQ(ids().size(), 5);
    EXPECT_FALSE(w->changed());
    dialogs.answer(Answer::Yes);
    w->NavigatorClick(Nav::Delete);
    // Only autoID 3, the row current in the grid, was deleted.
    EXPECT_EQ(ids(), (QStringList{"1", "2", "4", "5"}));
    EXPECT_TRUE(w->changed());
    // The cursor stays at the same position, where autoID 2 now stands.
    EXPECT_EQ(w->list()->text(QStringLiteral("autoID")), QStringLiteral("2"));
    // Cancel does not bring back a deleted row.
    w->NavigatorClick(Nav::Cancel);
    EXPECT_EQ(ids().size(), 4);
    w->reject();
}

// Clicking ✕ took the focus from the cell being typed into, which wrote the
// typed value before the cancel could drop it.
TEST_F(LendingRegister, NavigatorCancelDropsTheCellBeingTyped)
{
    auto w = editor();
    // The window must be active so that the cell editor can take focus.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* model = static_cast<DataSetModel*>(w->grid()->model());
    QAbstractButton* cancel = nullptr;
    // Finds the ✕ button by its text.
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->text() == QStringLiteral("✕")) cancel = b;
    ASSERT_NE(cancel, nullptr);
    const std::pair<const char*, const char*> cells[] = {{"kashiFlg", "0"}, {"henkyakubi", "2024/06/01"}};
    for (const auto& [field, typed] : cells) {
        int column = -1;
        for (int c = 0; c < model->columnCount(); ++c)
            if (w->list()->fields()[model->fieldOf(c)].name == QLatin1String(field)) column = c;
        ASSERT_GE(column, 0);
        // Row 4 is autoID 1, still out.
        const QModelIndex cell = model->index(4, column);   // autoID 1, on loan
        w->grid()->setCurrentIndex(cell);
        w->grid()->edit(cell);
        // A QPointer becomes null if the editor is deleted.
        QPointer<QLineEdit> box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_FALSE(box.isNull()) << field;
        box->setText(QString::fromLatin1(typed));
        // A real click, so that focus moves off the editor as it would for the user.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_TRUE(box.isNull() || !box->isVisible()) << field;
        // Neither the flag nor the return date was written.
        EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT kashiFlg || '|' || IFNULL(henkyakubi, '') FROM kashibo "
                                                        "WHERE autoID=1")).toString(),
                  QStringLiteral("1|")) << field;
        EXPECT_FALSE(w->changed()) << field;
    }
    w->reject();
}

// Clicking a column title cycles through ascending, descending and back to book-number order.
TEST_F(LendingRegister, ThirdTitleClickSortsByBookNumber)
{
    auto w = editor();
    auto* model = static_cast<DataSetModel*>(w->grid()->model());
    const int nameColumn = 4;   // 氏名
    // Ascending puts the empty name of the borrower who left first.
    model->sortByTitle(nameColumn);
    EXPECT_EQ(listed(w->list(), QStringLiteral("name")).first(), QString());   // the borrower who left
    model->sortByTitle(nameColumn);
    EXPECT_EQ(listed(w->list(), QStringLiteral("name")).first(), QStringLiteral("山田 太郎"));
    model->sortByTitle(nameColumn);
    // The third click falls back to book number order.
    EXPECT_EQ(listed(w->list(), QStringLiteral("Book_ID")), (QStringList{"123", "123", "124", "124", "124"}));
    w->reject();
}

// ✕ did not cancel a date or flag confirmed with Enter: each committed cell
// was written at once. The row is written when the user leaves it; ✕
// before that drops every change of the row.
TEST_F(LendingRegister, RowIsWrittenWhenLeftAndCancelDropsAllItsChanges)
{
    using Nav = Tkashibo::Nav;
    const QString before = loan(1);   // row 4, on loan
    ASSERT_EQ(before, QStringLiteral("1|2024-04-02||"));

    // The five ways a held row can end.
    enum class End { Cancel, LeaveRow, CloseWindow, Search, Print };
    struct Case { End end; bool written; };
    const Case cases[] = {{End::Cancel, false}, {End::LeaveRow, true}, {End::CloseWindow, true},
                          {End::Search, true},  {End::Print, true}};
    // Every dialog run, such as the print preview, returns at once.
    dialogs.execByDefault([](QDialog*) { return 0; });
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.end));
        // Puts loan 1 back before each case, since earlier cases wrote it.
        Sql::exec(m_db->db(), QStringLiteral("UPDATE kashibo SET kashiFlg='1', henkyakubi=NULL WHERE autoID=1"));
        auto w = editor();
        QAbstractItemModel* m = w->grid()->model();
        const int flag = columnOf(w.get(), QStringLiteral("kashiFlg"));
        const int returned = columnOf(w.get(), QStringLiteral("henkyakubi"));
        w->grid()->setCurrentIndex(m->index(4, returned));
        // The return date and the flag of row 4, autoID 1, are held together as one row change.
        ASSERT_TRUE(m->setData(m->index(4, returned), QStringLiteral("2024/06/01")));
        ASSERT_TRUE(m->setData(m->index(4, flag), QString()));
        // Held, shown, not yet written.
        EXPECT_EQ(loan(1), before);
        EXPECT_EQ(m->data(m->index(4, returned)).toString(), QStringLiteral("2024/06/01"));
        EXPECT_TRUE(w->changed());
        switch (c.end) {
        case End::Cancel: w->NavigatorClick(Nav::Cancel); break;
        case End::LeaveRow: leaveRow(w.get()); break;
        case End::CloseWindow: w->reject(); break;
        case End::Search:
            w->bookSearch()->setText(QStringLiteral("124"));
            w->BookSearchEnter();
            break;
        case End::Print: w->PrintClick(); break;
        }
        EXPECT_EQ(loan(1), c.written ? QStringLiteral("|2024-04-02|2024-06-01|") : before);
        // The window is closed, so there is nothing more in it to check.
        if (c.end == End::CloseWindow) continue;
        EXPECT_EQ(w->changed(), c.written);
        // The list shows what is stored.
        w->ClearClick();
        EXPECT_EQ(m->data(m->index(4, returned)).toString(), c.written ? QStringLiteral("2024/06/01") : QString());
        w->reject();
    }
}

// Editing a cell of another row leaves the row changed before: it is written,
// and a ✕ afterwards drops only the new row's change.
TEST_F(LendingRegister, EditingAnotherRowWritesTheRowBefore)
{
    auto w = editor();
    const int returned = columnOf(w.get(), QStringLiteral("henkyakubi"));
    // Row 4 is autoID 1 and row 3 is autoID 2; editing row 3 leaves row 4, which writes it.
    ASSERT_TRUE(w->EditCell(4, QStringLiteral("henkyakubi"), QStringLiteral("2024-06-01")));   // autoID 1
    ASSERT_TRUE(w->EditCell(3, QStringLiteral("henkyakubi"), QStringLiteral("2024-06-02")));   // autoID 2
    EXPECT_EQ(loan(1), QStringLiteral("1|2024-04-02|2024-06-01|"));
    EXPECT_EQ(loan(2), QStringLiteral("1|2024-04-03||"));
    // ✕ drops only row 3's held return date.
    w->NavigatorClick(Tkashibo::Nav::Cancel);
    EXPECT_EQ(loan(2), QStringLiteral("1|2024-04-03||"));
    EXPECT_EQ(w->grid()->model()->data(w->grid()->model()->index(3, returned)).toString(), QString());
    EXPECT_TRUE(w->changed());   // the first row was written
    w->reject();
}

// A row the database refuses to store stays held and the window open, so
// the correction is not lost.
TEST_F(LendingRegister, ARowThatCannotBeWrittenKeepsTheWindowOpen)
{
    // Refuses every update, carrying a message of its own.
    Sql::exec(m_db->db(), QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON kashibo BEGIN SELECT RAISE(ABORT, '書けません'); END"));
    auto w = editor();
    ASSERT_TRUE(w->EditCell(4, QStringLiteral("henkyakubi"), QStringLiteral("2024-06-01")));
    // Closing tries to write the held row; the refusal shows its message and keeps the window
    // open.
    w->reject();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("書けません"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->changed());
    Sql::exec(m_db->db(), QStringLiteral("DROP TRIGGER refuse"));
    // With the trigger gone, closing writes the row and hides the window.
    w->reject();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(loan(1), QStringLiteral("1|2024-04-02|2024-06-01|"));
}

// 印刷 printed the rows in the register's own order, whatever order the
// list showed after a click on a column title.
TEST_F(LendingRegister, PrintFollowsTheListsOrder)
{
    auto w = editor();
    auto* model = static_cast<DataSetModel*>(w->grid()->model());
    QStringList names;
    // Collects only the titles and names, in the order they print.
    dialogs.onExec([&](QDialog* d) {
        const report::Document& doc = qobject_cast<report::ReportPreview*>(d)->document();
        for (int i = 0; i < doc.pageCount(); ++i)
            for (const QString& t : doc.texts(i))
                if (t == QStringLiteral("山田 太郎") || t == QStringLiteral("佐藤 花子") || t == QStringLiteral("星の本") ||
                    t == QStringLiteral("海の本"))
                    names << t;
        return 0;
    });
    const int nameColumn = columnOf(w.get(), QStringLiteral("name"));
    model->sortByTitle(nameColumn);
    model->sortByTitle(nameColumn);   // descending: 山田, 山田, 佐藤, 佐藤, then the borrower who left
    QStringList shown;
    // Builds the expected order, a title then a name for each row as the list shows it.
    for (int row = 0; row < model->rowCount(); ++row) {
        shown << model->data(model->index(row, columnOf(w.get(), QStringLiteral("syomei2")))).toString();
        shown << model->data(model->index(row, nameColumn)).toString();
    }
    // Removes the empty name of the borrower who left, which prints nothing to collect.
    shown.removeAll(QString());
    ASSERT_EQ(shown.mid(0, 4), (QStringList{"海の本", "山田 太郎", "星の本", "山田 太郎"}));
    w->PrintClick();
    EXPECT_EQ(names, shown);
}

namespace {

// In a list of several pages sorted by a column, a corrected row deep in it:
// after the list is read anew the editor is on the row the user went to,
// whether the corrected row moved away from it or not.
TEST_F(LendingRegister, ACorrectedRowDeepInASortedListIsFoundAgain)
{
    // Adds 1000 returned loans whose return dates cycle through 40 days from 2023-05-01, 25 loans
    // on each date.
    Sql::runScript(m_db->db(), QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
        " INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi)"
        " SELECT 124, '240001', '', '2023-04-01', date('2023-05-01', '+' || (i % 40) || ' days') FROM n;"));
    auto w = editor();
    const int returned = columnOf(w.get(), QStringLiteral("henkyakubi"));
    // Emitting the header signal stands in for a click on the column title.
    emit w->grid()->horizontalHeader()->sectionClicked(returned);   // ascending
    // Moves the dataset's cursor to the row as a side effect.
    auto idAt = [&w](int row) {
        EXPECT_TRUE(w->list()->MoveTo(row));
        return w->list()->value(QStringLiteral("autoID"));
    };
    const int deep = 700;
    // The corrected row moves to the end (the latest return); the user then
    // goes on to the next row with the navigator, from the row's new place.
    {
        const QVariant moved = idAt(deep);
        w->grid()->setCurrentIndex(w->grid()->model()->index(deep, returned));
        // The latest return date of all, so the row sorts to the end once the list is read again.
        ASSERT_TRUE(w->EditCell(deep, QStringLiteral("henkyakubi"), QStringLiteral("2024-12-31")));
        // Stepping back writes the row, reads the list again and moves one before the row's new
        // place, the last one.
        w->NavigatorClick(Tkashibo::Nav::Prior);
        const int at = w->list()->RecNo();
        ASSERT_GE(at, 0);
        EXPECT_EQ(idAt(at + 1), moved);
        EXPECT_EQ(idAt(w->list()->RecordCount() - 1), moved);
    }
    // The user leaves a corrected row for the one after it: that row has
    // moved up one place, where it is found.
    {
        const QVariant next = idAt(deep + 1);
        w->grid()->setCurrentIndex(w->grid()->model()->index(deep, returned));
        // This row also moves to the end, so the row after it rises to the old position.
        ASSERT_TRUE(w->EditCell(deep, QStringLiteral("henkyakubi"), QStringLiteral("2025-01-01")));
        w->grid()->setCurrentIndex(w->grid()->model()->index(deep + 1, returned));
        QCoreApplication::processEvents();
        EXPECT_EQ(w->list()->value(QStringLiteral("autoID")), next);
        EXPECT_EQ(w->grid()->currentIndex().row(), w->list()->RecNo());
        // The editor is on that risen row, at position 700, with grid and dataset in step.
        EXPECT_EQ(w->list()->RecNo(), deep);
    }
    w->reject();
}

} // namespace

namespace {

// Correcting a cell near the end of a long list reads only the rows shown,
// not every row before them.
TEST_F(LendingRegister, ACorrectionAtTheEndReadsNoRowBetween)
{
    // Adds 2000 loans so that the list is read in parts.
    Sql::runScript(m_db->db(), QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
        " INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi)"
        " SELECT 124, '240001', '', '2023-04-01', '2023-05-01' FROM n;"));
    auto w = editor();
    w->NavigatorClick(Tkashibo::Nav::Last);
    const int last = w->list()->RecNo();
    // RecNo counts from zero, so the last row is RecordCount minus one.
    ASSERT_EQ(last + 1, w->list()->RecordCount());
    ASSERT_TRUE(w->EditCell(last, QStringLiteral("henkyakubi"), QStringLiteral("2024-06-01")));
    // The middle row was never read, either for the correction or for the cancel after it.
    EXPECT_FALSE(w->list()->isLoaded(last / 2));
    w->NavigatorClick(Tkashibo::Nav::Cancel);
    EXPECT_FALSE(w->list()->isLoaded(last / 2));
    w->reject();
}

} // namespace
