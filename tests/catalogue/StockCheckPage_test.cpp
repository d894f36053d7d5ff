/*
 * Tests the stock-check page of the TFBOOK window: reading a scanning tool's SQLite check file to
 * set tenkenF, clearing those marks, listing books by state and location, writing the lists to
 * CSV, printing them, and a target panel that discards or deletes books. The fixture fixes the
 * clock and seeds eight books, one borrower with two open loans and a reservation. It then builds
 * and shows TFBOOK and drops the dialogs of its opening. Dialogs are scripted: file names and
 * yes/no answers are queued, and onExec handlers inspect modal windows such as the result window
 * TFBook_chkOut or the report preview before closing them. Check files are written through named
 * connections that are removed after each use.
 */
#include "catalogue/StockCheckPage.h"

#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBook_chkOut.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/report/Document.h"
#include "platform/report/ReportPreview.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QRadioButton>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace {

// Books 1-8 over two locations:
//   1 loc 1 seen            2 loc 1 not seen        3 loc 2 not seen
//   4 loc 1 on loan (seen)  5 loc 2 on loan         6 loc 1 discarded seen
//   7 loc 2 discarded       8 loc 2 seen
class StockCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        // Marks before any reading: books 1, 4, 6 and 8 are seen, so counts after a read include
        // them.
        Sql::runScript(db(), QStringLiteral(
            "DELETE FROM Book; DELETE FROM HKN; DELETE FROM kashibo; DELETE FROM Name;"
            "INSERT INTO HKN VALUES (1, '図書室'); INSERT INTO HKN VALUES (2, '学級文庫');"
            "INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('240001', '1001', '山田');"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, kashidashiF, tenkenF, haikiF) VALUES"
            " (1, 'a', 1, 0, 1, 0), (2, 'b', 1, 0, 0, 0), (3, 'c', 2, 0, 0, 0), (4, 'd', 1, 1, 1, 0),"
            " (5, 'e', 2, 1, 0, 0), (6, 'f', 1, 0, 1, 1), (7, 'g', 2, 0, 0, 1), (8, 'h', 2, 0, 1, 0);"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakuyotei) VALUES (4, '240001', '1', '2024-06-20');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakuyotei) VALUES (5, '240001', '1', '2024-06-21');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (5, 1, '240001');"));
        // The window is built after the seed so FormShow loads this data; clearing shown dialogs
        // afterwards makes every count start at zero.
        window = std::make_unique<TFBOOK>(dm());
        window->FormShow();
        dialogs.clearShown();
    }
    void TearDown() override
    {
        window.reset();
        Clock::setFixed(QDateTime());
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }
    StockCheckPage& page() { return *window->stockPage(); }
    QString ids(const QString& sql)
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << q.value(0).toString();
        return out.join(u',');
    }
    // Walks the data set from First to Eof, so it leaves the cursor past the last record.
    static QString listed(TDataSet& list)
    {
        QStringList out;
        for (list.First(); !list.Eof(); list.Next()) out << list.text(QStringLiteral("BOOK_ID"));
        return out.join(u',');
    }
    // A stock-check file as the scanning tool writes it.
    QString checkFile(const QVariantList& numbers, bool withTable = true)
    {
        // Always ChkData.db3 in the temp folder; with withTable false the file is a database
        // holding only an unrelated table.
        const QString file = temp.file(QStringLiteral("ChkData.db3"));
        {
            QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chk"));
            f.setDatabaseName(file);
            EXPECT_TRUE(f.open());
            if (withTable) {
                Sql::exec(f, QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key autoincrement, Book_ID integer)"));
                // Each value is bound as a parameter, so a text is stored as it is, even in the
                // integer column.
                for (const QVariant& n : numbers) Sql::exec(f, QStringLiteral("INSERT INTO chkTBL (Book_ID) VALUES (?)"), {n});
            } else {
                Sql::exec(f, QStringLiteral("CREATE TABLE other (x)"));
            }
            f.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("chk"));
        return file;
    }
    // Reads the file and returns the result window's texts.
    QStringList read(const QString& file)
    {
        QStringList seen;
        dialogs.fileName(file);
        // When the result window is executed, its three count lines and the unknown-number list
        // are captured, and 1 is returned to close it.
        dialogs.onExec([&seen](QDialog* d) {
            auto* out = qobject_cast<TFBook_chkOut*>(d);
            seen << out->readLine()->text() << out->markedLine()->text() << out->missedLine()->text()
                 << out->notFoundList()->toPlainText();
            return 1;
        });
        page().ReadClick();
        return seen;
    }

    MainDbFolder folder;
    TempFolder temp;
    ScriptedDialogs dialogs;
    std::unique_ptr<TFBOOK> window;
};

TEST_F(StockCheckTest, ReadingMarksScannedBooksAndReportsTheCounts)
{
    TFBook_chkOut shared;
    // ReadClick uses the installed window; it is reset to null before shared goes out of scope.
    TFBook_chkOut::setShared(&shared);
    // State 1 lists books not seen, leaving out those on loan and those discarded: here 2 and 3.
    page().StateClick(1);
    ASSERT_EQ(listed(*page().stateList()), QStringLiteral("2,3"));

    // 2 is scanned twice, 999 has no book; marks of earlier readings stay.
    const QStringList seen = read(checkFile({3, 2, 2, 999}));
    TFBook_chkOut::setShared(nullptr);

    ASSERT_EQ(seen.size(), 4);
    // The read count is the rows in chkTBL, the duplicate and the unknown number included: 4.
    EXPECT_EQ(seen[0], QStringLiteral("読込したレコード数　　　　：4"));
    // The marked count is every seen book after the read, earlier marks included: 1, 2, 3, 4, 6
    // and 8, so 6.
    EXPECT_EQ(seen[1], QStringLiteral("チェック出来た図書数　　　：6"));
    // The missed count is read less marked: 4 - 6 = -2.
    EXPECT_EQ(seen[2], QStringLiteral("チェックできなかった図書数：-2"));
    EXPECT_EQ(seen[3], QStringLiteral("999\n"));   // CR LF read back through the text box
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE tenkenF=1 ORDER BY 1")), QStringLiteral("1,2,3,4,6,8"));
    // The chosen state is listed again after the reading.
    EXPECT_EQ(listed(*page().stateList()), QString());
    // The count label follows the emptied list, and the bar is back at zero once the result window
    // has closed.
    EXPECT_EQ(page().countLabel()->text(), QStringLiteral("0冊"));
    EXPECT_EQ(page().progress()->value(), 0);
}

// The stock-check tool still writing its file (a write open, nothing
// committed) held the library for the busy time-out and the reading failed.
// The file is only read: the books it has committed are marked.
TEST_F(StockCheckTest, AFileTheToolIsStillWritingIsReadAllTheSame)
{
    TFBook_chkOut shared;
    TFBook_chkOut::setShared(&shared);
    const QString file = checkFile({2, 3});
    QSqlDatabase tool = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tool"));
    tool.setDatabaseName(file);
    ASSERT_TRUE(tool.open());
    // BEGIN IMMEDIATE takes the file's write lock, and the row for book 5 stays uncommitted while
    // the page reads.
    Sql::exec(tool, QStringLiteral("BEGIN IMMEDIATE"));
    Sql::exec(tool, QStringLiteral("INSERT INTO chkTBL (Book_ID) VALUES (5)"));

    const QStringList seen = read(file);
    TFBook_chkOut::setShared(nullptr);
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
    ASSERT_EQ(seen.size(), 4);
    // Only the two committed rows are read, and book 5 stays unmarked.
    EXPECT_EQ(seen[0], QStringLiteral("読込したレコード数　　　　：2"));
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE tenkenF=1 ORDER BY 1")), QStringLiteral("1,2,3,4,6,8"));
    // The tool's own work goes on.
    Sql::exec(tool, QStringLiteral("COMMIT"));
    // Three rows after the commit: the reading left the tool's open transaction intact.
    EXPECT_EQ(Sql::scalar(tool, QStringLiteral("SELECT COUNT(*) FROM chkTBL")).toInt(), 3);
    tool.close();
    // An empty handle replaces tool so that no copy of the connection is left when removeDatabase
    // runs.
    tool = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tool"));
}

TEST_F(StockCheckTest, ScannedTextIsBoundNotPartOfTheStatement)
{
    // The text matches no book and is listed verbatim, so only book 3 joins the earlier marks.
    const QStringList seen = read(checkFile({QStringLiteral("0) OR (1=1"), 3}));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE tenkenF=1 ORDER BY 1")), QStringLiteral("1,3,4,6,8"));
    EXPECT_EQ(seen[3], QStringLiteral("0) OR (1=1\n"));
}

TEST_F(StockCheckTest, EmptyFileMarksNothingAndCountsZeroRead)
{
    const QStringList seen = read(checkFile({}));
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0], QStringLiteral("読込したレコード数　　　　：0"));
    // No rows read less the four marks already set gives -4; the unknown list is empty.
    EXPECT_EQ(seen[2], QStringLiteral("チェックできなかった図書数：-4"));
    EXPECT_EQ(seen[3], QString());
}

// A file that is not the scanning tool's stops the reading with words that
// say why (once the raw "no such table" text); a path that does not exist is
// left without a new empty file.
TEST_F(StockCheckTest, AFileThatIsNotAStockCheckFileStopsWithAClearMessageAndMarksNothing)
{
    const QString withoutTable = checkFile({}, false);
    const QString notDatabase = temp.file(QStringLiteral("memo.db3"));
    {
        QFile f(notDatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database, only some text that is long enough to be read as a header");
    }
    // One path inside a folder that does not exist, and one in an existing folder.
    const QString missing = temp.file(QStringLiteral("none/ChkData.db3"));
    const QString missingHere = temp.file(QStringLiteral("Nothing.db3"));
    const std::pair<QString, QString> cases[] = {
        {withoutTable, QStringLiteral("chkTBL がありません")},
        {notDatabase, QStringLiteral("データベースとして開けません")},
        {missing, QStringLiteral("ファイルが見つかりません。")},
        {missingHere, QStringLiteral("ファイルが見つかりません。")},
    };
    for (const auto& [file, says] : cases) {
        dialogs.clearShown();
        dialogs.fileName(file);
        page().ReadClick();
        ASSERT_EQ(dialogs.count(), 1) << file.toStdString();
        EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
        EXPECT_TRUE(dialogs.last().text.contains(says)) << dialogs.last().text.toStdString();
        // The message is the page's own words; the raw SQLite text is never part of it.
        EXPECT_FALSE(dialogs.last().text.contains(QStringLiteral("no such table"))) << file.toStdString();
        EXPECT_TRUE(dialogs.last().text.endsWith(file));
    }
    // Reading must not create the missing file or its folder, as an SQLite open for writing would.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(missingHere));
    EXPECT_FALSE(QDir(temp.file(QStringLiteral("none"))).exists());
    // No case changed a mark: only SetUp's 1, 4, 6 and 8 are seen.
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE tenkenF=1 ORDER BY 1")), QStringLiteral("1,4,6,8"));
}

TEST_F(StockCheckTest, CancelledOpenDialogReadsNothing)
{
    // An empty name from the open dialog is taken as a cancel: no message, nothing read.
    dialogs.fileName(QString());
    page().ReadClick();
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(StockCheckTest, ResetClearsEveryMarkOnlyOnYes)
{
    // Answering No to the warning leaves the four marks; Yes clears every one.
    dialogs.answer(Dialogs::Answer::No);
    page().ResetClick();
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM Book WHERE tenkenF=1")).toInt(), 4);
    dialogs.answer(Dialogs::Answer::Yes);
    page().ResetClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("点検フラグを初期化します、実行しますか。"));
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Warning);
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM Book WHERE tenkenF=1")).toInt(), 0);
}

TEST_F(StockCheckTest, EachStateListsItsBooksForAllOrOneLocation)
{
    struct Case {
        int state;
        int location;   // -1: 全て
        const char* expected;
    };
    // Location index 0 is location 1 and index 1 is location 2. By the seed: state 0 lists on-loan
    // books; 1 not seen, not on loan, not discarded; 2 seen, not on loan, not discarded; 3 seen,
    // not on loan, discarded included; 4 discarded; 5 discarded and seen.
    const Case cases[] = {
        {0, -1, "4,5"}, {0, 1, "5"},   // by the book's location
        {1, -1, "2,3"}, {1, 0, "2"},
        {2, -1, "1,8"}, {3, -1, "1,6,8"}, {3, 0, "1,6"},
        {4, -1, "6,7"}, {5, -1, "6"},  {5, 1, ""},
    };
    for (const Case& c : cases) {
        if (c.location < 0) {
            page().allBox()->setChecked(true);
        } else {
            page().locationBox()->setCurrentIndex(c.location);
            // Choosing a location unticks the all box, so the list narrows to that location.
            page().LocationChosen(c.location);
            EXPECT_FALSE(page().allBox()->isChecked());
        }
        page().StateClick(c.state);
        // State 0 fills the loan list; every other state fills the state list.
        TDataSet& list = c.state == 0 ? *page().loanList() : *page().stateList();
        EXPECT_EQ(listed(list), QString::fromLatin1(c.expected)) << c.state << " " << c.location;
        // The label shows the record count followed by 冊.
        EXPECT_EQ(page().countLabel()->text(), QString::number(list.RecordCount()) + QStringLiteral("冊"));
    }
    // The loan list carries the borrower and the seen mark.
    page().allBox()->setChecked(true);
    page().StateClick(0);
    TDataSet& loans = *page().loanList();
    loans.First();
    EXPECT_EQ(loans.text(QStringLiteral("NAME")), QStringLiteral("山田"));
    // Book 4 comes first and is seen, so its mark column shows an asterisk.
    EXPECT_EQ(loans.value(QStringLiteral("点検")).toString(), QStringLiteral("*"));
}

TEST_F(StockCheckTest, CsvWritesTheListUnderTheStateCaption)
{
    page().StateClick(4);
    const QString file = temp.file(QStringLiteral("out.CSV"));
    dialogs.fileName(file);
    page().CsvClick(true);
    EXPECT_EQ(dialogs.last().text, QStringLiteral("完了しました。"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file starts with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("図書番号"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("保管場所"))) << text.toStdString();
    EXPECT_EQ(text.count(u'\n'), 3) << text.toStdString();   // heading and books 6, 7
    EXPECT_EQ(page().stateList()->RecordCount(), 2);           // reopened

    // Declining to overwrite the file writes nothing and says no "done".
    f.close();
    dialogs.clearShown();
    dialogs.fileName(file);
    // No answers the overwrite question, so the file keeps the bytes of the first write.
    dialogs.answer(Dialogs::Answer::No);
    page().StateClick(1);
    page().CsvClick(true);
    EXPECT_FALSE(dialogs.texts().contains(QStringLiteral("完了しました。")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bytes);
}

TEST_F(StockCheckTest, OnLoanCsvHasTheColumnsInTheFileOrder)
{
    page().StateClick(0);
    const QString file = temp.file(QStringLiteral("tenken_xx.CSV"));
    dialogs.fileName(file);
    page().CsvClick(false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // mid(3) skips the byte order mark; rows end in CRLF.
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(0), QStringLiteral("\"図書番号\",\"請求記号\",\"シリーズ名\",\"書名\",\"tenkenF\",\"保管場所\","
                                             "\"返却予定日\",\"固定番号\",\"氏名\",\"利用者番号\",\"hkn_ID\",\"点検\",\"kashiFlg\""));
    EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("4,"))) << lines.value(1).toStdString();
    // Texts are quoted and numbers are not: the borrower's name and number, hkn_ID 1, the seen
    // mark and kashiFlg, in file order.
    EXPECT_TRUE(lines.value(1).contains(QStringLiteral("\"山田\",\"1001\",1,\"*\",\"1\""))) << lines.value(1).toStdString();
}

// The grids titled their mark columns with the file's labels, the due date
// was shown in full, the target file had its own column order, and the
// disposal page's location list closed without a choice kept "全て" cleared.
TEST_F(StockCheckTest, GridTitlesDueDateTargetFileAndTargetLocationList)
{
    // Finds the grid column showing the named data set field and returns its header with the
    // column, or an empty header and -1 when no column shows it.
    const auto title = [](QTableView* grid, const char* field) {
        auto* m = static_cast<DataSetModel*>(grid->model());
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->dataSet()->fields()[m->fieldOf(c)].name == QLatin1String(field))
                return std::make_pair(m->headerData(c, Qt::Horizontal).toString(), c);
        return std::make_pair(QString(), -1);
    };
    page().StateClick(0);
    EXPECT_EQ(title(page().grid(), "tenkenF").first, QStringLiteral("点検"));
    const int due = title(page().grid(), "henkyakuyotei").second;
    ASSERT_GE(due, 0);
    // The stored due date 2024-06-20 is shown in the grid as 24/06/20.
    EXPECT_EQ(page().grid()->model()->index(0, due).data().toString(), QStringLiteral("24/06/20"));

    page().TargetStateClick(0);   // discard mode, on loan
    EXPECT_EQ(title(page().targetGrid(), "sakujoF").first, QStringLiteral("処理対象"));
    const QString file = temp.file(QStringLiteral("targets.CSV"));
    dialogs.fileName(file);
    page().TargetCsvClick();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll().mid(3)).split(QStringLiteral("\r\n"));
    // The target CSV heading has its own five columns, with the delete tick first.
    EXPECT_EQ(lines.value(0), QStringLiteral("\"削除\",\"図書番号\",\"書名１\",\"書名２\",\"保管場所\""));

    page().targetLocationBox()->setCurrentIndex(0);
    page().TargetLocationChosen(0);
    EXPECT_FALSE(page().targetAllBox()->isChecked());
    // Index -1 closes the list with no choice, which ticks all again.
    page().targetLocationBox()->setCurrentIndex(-1);
    page().TargetLocationClosed();
    EXPECT_TRUE(page().targetAllBox()->isChecked());
}

TEST_F(StockCheckTest, LocationListClosedWithoutAChoiceTicksAllAgain)
{
    page().StateClick(1);
    page().locationBox()->setCurrentIndex(0);
    page().LocationChosen(0);
    EXPECT_FALSE(page().allBox()->isChecked());
    EXPECT_EQ(listed(*page().stateList()), QStringLiteral("2"));

    // Closed with a location still chosen: nothing changes.
    page().LocationClosed();
    EXPECT_FALSE(page().allBox()->isChecked());

    // Ticking by hand... then clearing it leaves no location; the list closes with none.
    page().allBox()->setChecked(true);
    // Ticking all clears the chosen location.
    EXPECT_EQ(page().locationBox()->currentIndex(), -1);
    page().allBox()->setChecked(false);
    page().LocationClosed();
    EXPECT_TRUE(page().allBox()->isChecked());
    // The list widens back to every location: 2 and 3.
    EXPECT_EQ(listed(*page().stateList()), QStringLiteral("2,3"));

    // The real list reports its closing once it has closed.
    page().allBox()->setChecked(false);
    page().locationBox()->showPopup();
    page().locationBox()->hidePopup();
    // The closing report arrives only once events are processed, so they are run before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page().allBox()->isChecked());
}

TEST_F(StockCheckTest, PrintShowsTheChosenListInTheReport)
{
    // The school name kept in head of the hm database is printed on the report.
    Sql::exec(dm().hmDb(), QStringLiteral("UPDATE head SET meisyou='第一小学校'"));
    // Nothing chosen: nothing printed.
    page().PrintClick();
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(page().printButton()->isEnabled());

    // Book 1 gets a series title and a call number so the seen list's first row fills every
    // column.
    Sql::exec(db(), QStringLiteral("UPDATE Book SET syomei1='シリーズ', seikyu='913-ア' WHERE BOOK_ID=1"));
    struct Case {
        int state;
        QString title;
        QStringList heads;
        QStringList row;   // the first row's cells
        int rows;
    };
    // The on-loan report prints the due date as 2024/06/20, not the grid's 24/06/20, and the user
    // number under its own heading.
    const Case cases[] = {
        {0, "貸出中図書", {"図書番号", "図　　　書", "保管場所", "番　号", "氏　　名", "返却予定日"},
         {"4", "d", "図書室", "1001", "山田", "2024/06/20"}, 2},
        {3, "確認図書(貸出除く・廃棄図書を含む)", {"図書番号", "図　　　書", "図　　　書", "請求記号", "保管場所"},
         {"1", "シリーズ", "a", "913-ア", "図書室"}, 3},
    };
    for (const Case& c : cases) {
        page().StateClick(c.state);
        QStringList texts;
        int pages = 0;
        bool closingLine = false;
        dialogs.onExec([&](QDialog* d) {
            const report::Document& doc = qobject_cast<report::ReportPreview*>(d)->document();
            pages = doc.pageCount();
            texts = doc.texts(0);
            for (const report::Item& it : doc.page(0).items) closingLine |= it.kind == report::Item::Line;
            // 210 by 297 is A4 in millimetres.
            EXPECT_EQ(doc.pageSize(), QSizeF(210, 297));
            return 0;
        });
        page().PrintClick();
        ASSERT_EQ(pages, 1);
        EXPECT_EQ(texts.value(0), c.title);
        EXPECT_TRUE(texts.contains(QStringLiteral("第一小学校")));
        // The print date comes from the fixed clock.
        EXPECT_TRUE(texts.contains(QStringLiteral("2024/06/10")));
        const int head = int(texts.indexOf(QStringLiteral("図書番号")));
        ASSERT_GE(head, 0);
        EXPECT_EQ(texts.mid(head, c.heads.size()), c.heads) << c.state;
        EXPECT_EQ(texts.mid(head + c.heads.size(), c.row.size()), c.row) << c.state;
        EXPECT_TRUE(texts.contains(QStringLiteral("1 of 1")));
        EXPECT_TRUE(closingLine);
        TDataSet& list = c.state == 0 ? *page().loanList() : *page().stateList();
        // After printing, the list is back on its first record with all its rows.
        EXPECT_EQ(list.RecNo(), 0);
        EXPECT_EQ(list.RecordCount(), c.rows);
    }
}

TEST_F(StockCheckTest, DiscardModeMarksTargetsAndDiscardsOnlyTheTickedOnes)
{
    page().discardDate()->setDate(QDate(2024, 7, 1));
    page().targetLocationBox()->setCurrentIndex(1);
    page().TargetLocationChosen(1);
    // State 1 in discard mode at location 2 lists only book 3 and sets its sakujoF, the target
    // tick.
    page().TargetStateClick(1);   // not seen, location 2
    EXPECT_EQ(page().targetCount()->text(), QStringLiteral("1冊"));
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE sakujoF=1")), QStringLiteral("3"));

    // Ticking all locations relists and ticks books 2 and 3.
    page().targetAllBox()->setChecked(true);   // all locations: 2 and 3
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE sakujoF=1 ORDER BY 1")), QStringLiteral("2,3"));

    // Untick book 2 in the grid; the tick is written to the book.
    QAbstractItemModel* m = page().targetGrid()->model();
    // Column 0 holds the tick; row 0 is book 2, and unticking it writes sakujoF 0 to that book.
    ASSERT_TRUE(m->setData(m->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE sakujoF=1")), QStringLiteral("3"));

    dialogs.answer(Dialogs::Answer::Yes);
    page().ExecuteClick();
    EXPECT_EQ(dialogs.last().text, QStringLiteral("処理対象マークがついたデータを実行します。"));
    // Book 3 joins 6 and 7 with the date picked on the page, not the clock's; the state is then
    // cleared and the list closed.
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE haikiF=1 ORDER BY 1")), QStringLiteral("3,6,7"));
    EXPECT_EQ(Sql::toDate(Sql::scalar(db(), QStringLiteral("SELECT haiki_date FROM Book WHERE BOOK_ID=3"))), QDate(2024, 7, 1));
    EXPECT_EQ(page().targetState(), -1);
    EXPECT_FALSE(page().targetList()->Active());
}

// Deleting used to take the returned loans of the deleted books too, so past
// statistics lost them for good.
TEST_F(StockCheckTest, DeleteModeRemovesBooksWithTheirOpenLoansAndReservations)
{
    // Borrower 240001 holds books 4 and 5 and still has book 1 out (a loan
    // made before book 1 was returned and scanned); 240002 holds nothing
    // deleted but keeps its count, and returned book 5 last year. Book 5's
    // reservation also held its title's other copy, book 8.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('240002', '1002', '川田', 0);"
        "UPDATE Name SET mihenkyakuSU = 3 WHERE NAME_ID = '240001';"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakuyotei) VALUES (1, '240001', '1', '2024-06-22');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, henkyakubi) VALUES (5, '240002', '0', '2023-10-02');"
        "UPDATE Book SET ISBN = '9784000000001', yoyakuF = 1 WHERE BOOK_ID IN (5, 8);"
        "UPDATE yoyaku SET ISBN_ID = '9784000000001';"));
    // Mode 1 is delete mode.
    page().ModeClick(1);
    page().targetLocationBox()->setCurrentIndex(0);
    page().TargetLocationChosen(0);   // no effect in delete mode
    page().TargetStateClick(0);       // on loan
    // Books 4 and 5 are on loan.
    EXPECT_EQ(page().targetCount()->text(), QStringLiteral("2冊"));

    dialogs.answer(Dialogs::Answer::No);
    // No keeps all eight books.
    page().ExecuteClick();
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM Book")).toInt(), 8);

    dialogs.answer(Dialogs::Answer::Yes);
    page().ExecuteClick();
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY 1")), QStringLiteral("1,2,3,6,7,8"));
    // The open loans and reservations of the deleted books go with them, in
    // the same step, and the borrowers' open-loan counts drop accordingly.
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID || ':' || NAME_ID || ':' || kashiFlg FROM kashibo ORDER BY 1")),
              QStringLiteral("1:240001:1,5:240002:0"));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM yoyaku")).toInt(), 0);
    // Book 8 shared book 5's reservation by ISBN, so its reservation flag drops to 0 with it.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT yoyakuF FROM Book WHERE BOOK_ID = 8")).toInt(), 0);
    // 240001 goes from 3 to 1 after losing two open loans; 240002 stays at 0.
    EXPECT_EQ(ids(QStringLiteral("SELECT NAME_ID || ':' || mihenkyakuSU FROM Name ORDER BY 1")),
              QStringLiteral("240001:1,240002:0"));

    // Nothing chosen: nothing happens, no question.
    dialogs.clearShown();
    // Executing cleared the chosen state, so a second click asks nothing.
    page().ExecuteClick();
    EXPECT_EQ(dialogs.count(), 0);
}

TEST_F(StockCheckTest, SwitchingModeClearsTheChoiceAndClosesTheTargets)
{
    page().TargetStateClick(0);
    ASSERT_TRUE(page().targetList()->Active());
    page().ModeClick(1);
    EXPECT_EQ(page().targetState(), -1);
    EXPECT_FALSE(page().targetList()->Active());
    // In delete mode, state 1 lists discarded books 6 and 7.
    page().TargetStateClick(1);   // discarded books
    EXPECT_EQ(page().targetCount()->text(), QStringLiteral("2冊"));
}

// A check file whose number column is computed by the file itself once took
// the memory (each row's value built anew, every one kept in one text): it
// is refused with the reason, and nothing is marked.
TEST_F(StockCheckTest, AFileWithAComputedNumberIsRefusedAndMarksNothing)
{
    const QString file = temp.file(QStringLiteral("Computed.db3"));
    {
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chk"));
        f.setDatabaseName(file);
        ASSERT_TRUE(f.open());
        // Each row's Book_ID would be a 100,000,000-character text, computed anew on every read.
        Sql::exec(f, QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key, n integer, "
                                    "Book_ID GENERATED ALWAYS AS (printf('%.*c', 100000000, 'x')))"));
        Sql::exec(f, QStringLiteral("INSERT INTO chkTBL (n) VALUES (1), (2), (3)"));
        f.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chk"));
    dialogs.fileName(file);
    page().ReadClick();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_TRUE(dialogs.last().text.contains(QStringLiteral("計算で作られる列"))) << dialogs.last().text.toStdString();
    EXPECT_TRUE(dialogs.last().text.endsWith(file));
    EXPECT_EQ(ids(QStringLiteral("SELECT BOOK_ID FROM Book WHERE tenkenF=1 ORDER BY 1")), QStringLiteral("1,4,6,8"));
    // No database named quira_chk stays attached to the main connection after the refusal.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT count(*) FROM pragma_database_list WHERE name = 'quira_chk'")).toInt(), 0);
}

// Thousands of numbers without a book: the first ones are listed, the rest
// counted in a last line.
TEST_F(StockCheckTest, ManyUnknownNumbersAreListedInPartAndCounted)
{
    const QString file = checkFile({1});
    {
        QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chk"));
        f.setDatabaseName(file);
        ASSERT_TRUE(f.open());
        // 1200 numbers from 100001 to 101200, none with a book, after the 1 written by checkFile.
        Sql::exec(f, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100001 UNION ALL SELECT i + 1 FROM n WHERE i < 101200) "
                                    "INSERT INTO chkTBL (Book_ID) SELECT i FROM n"));
        f.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("chk"));
    const QStringList seen = read(file);
    ASSERT_EQ(seen.size(), 4);
    // SkipEmptyParts drops the empty piece after the last line end.
    const QStringList lines = seen[3].split(u'\n', Qt::SkipEmptyParts);
    // 1000 numbers are listed plus one closing line; 1200 unknown less 1000 listed leaves 200
    // counted.
    ASSERT_EQ(lines.size(), 1001);
    EXPECT_EQ(lines.front(), QStringLiteral("100001"));
    EXPECT_EQ(lines[999], QStringLiteral("101000"));
    EXPECT_EQ(lines.back(), QStringLiteral("……ほか 200 件（全部で 1200 件）"));
    // 1201 rows read: the 1 and the 1200.
    EXPECT_EQ(seen[0], QStringLiteral("読込したレコード数　　　　：1201"));
}

} // namespace

TEST_F(StockCheckTest, PrintedListThatFillsItsLastPageExactlyHasNoPageOfHeadingsOnly)
{
    // An A4 page holds 35 rows of the list under its headings.
    struct Case {
        int books;
        int pages;
    };
    // Pages are the rows over 35, rounded up: 35 fits one page, 36 needs two, 70 two and 71 three.
    const Case cases[] = {{35, 1}, {36, 2}, {70, 2}, {71, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.books);
        // Each case replaces every book with n seen books on location 1, none on loan or
        // discarded, so state 2 lists all n.
        Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
        Sql::exec(db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                       "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, kashidashiF, tenkenF, haikiF) "
                                       "SELECT i, 'a', 1, 0, 1, 0 FROM n"),
                  {c.books});
        page().StateClick(2);
        int pages = 0;
        QStringList last;
        dialogs.onExec([&](QDialog* d) {
            const report::Document& doc = qobject_cast<report::ReportPreview*>(d)->document();
            pages = doc.pageCount();
            last = doc.texts(pages - 1);
            return 0;
        });
        page().PrintClick();
        ASSERT_EQ(pages, c.pages);
        // The last page holds the last row and its headings once.
        EXPECT_TRUE(last.contains(QString::number(c.books)));
        EXPECT_EQ(last.count(QStringLiteral("図書番号")), 1);
        EXPECT_TRUE(last.contains(QStringLiteral("%1 of %1").arg(c.pages)));
    }
}

TEST_F(StockCheckTest, ReadingMovesTheBarPerRowReadToItsMaximum)
{
    struct Case {
        int numbers;
        QList<int> steps;   // the bar's values while reading
        int maximum;
    };
    // 450 rows move the bar to 200, 400 and then 450; an empty file still shows a full bar with
    // maximum 1.
    const Case cases[] = {{450, {200, 400, 450}, 450}, {0, {1}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        const QString file = temp.file(QStringLiteral("Chk%1.db3").arg(c.numbers));
        {
            QSqlDatabase f = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("chkmany"));
            f.setDatabaseName(file);
            ASSERT_TRUE(f.open());
            Sql::exec(f, QStringLiteral("CREATE TABLE chkTBL (SNo integer primary key autoincrement, Book_ID integer)"));
            // The recursion always yields 1, so its limit is at least 1; the outer WHERE inserts
            // nothing when numbers is 0.
            Sql::exec(f, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                        "INSERT INTO chkTBL (Book_ID) SELECT i FROM n WHERE i <= ?"),
                      {qMax(c.numbers, 1), c.numbers});
            f.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("chkmany"));

        QList<int> steps;
        // Records every value the bar takes; it is disconnected after the read so the lambda does
        // not outlive steps.
        const auto watch = QObject::connect(page().progress(), &QProgressBar::valueChanged,
                                            [&steps](int v) { steps << v; });
        int shownValue = -1;
        int shownMaximum = -1;
        dialogs.fileName(file);
        dialogs.onExec([&](QDialog*) {
            // Read while the result window is shown.
            shownValue = page().progress()->value();
            shownMaximum = page().progress()->maximum();
            return 1;
        });
        page().ReadClick();
        QObject::disconnect(watch);
        // Full while the result shows, empty again once it is closed.
        EXPECT_EQ(shownMaximum, c.maximum);
        EXPECT_EQ(shownValue, c.maximum);
        EXPECT_EQ(steps.mid(0, c.steps.size()), c.steps);
        EXPECT_EQ(page().progress()->value(), 0);
    }
}
