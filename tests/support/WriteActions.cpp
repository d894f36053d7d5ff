/*
 * Drives a fixed set of write actions through the program's own windows, each listed in one table
 * with a prepare step, a run step and an adds flag. seed fills a main database with 300 borrowers,
 * books 1001 to 4000, loans and reservations. prepare then writes what an action reads, either a
 * CSV, MARC, workbook or data file in folder or rows in the main database. run opens the window,
 * queues the file name on the ScriptedDialogs and presses the button as a user would. Several
 * inputs refer to the seeded numbers, so seed comes before prepare, and prepare before run.
 */
#include "support/WriteActions.h"

#include "catalogue/BookExchange.h"
#include "catalogue/BulkPage.h"
#include "catalogue/U_BookMarcLoad.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FNDC.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_FNAME.h"
#include "circulation/U_FName_wk2.h"
#include "circulation/U_kashiboDEL.h"
#include "circulation/U_koushin.h"
#include "circulation/U_koushin2.h"
#include "data/U_DM.h"
#include "platform/Spreadsheet.h"
#include "platform/Sql.h"
#include "platform/Text.h"
#include "support/ScriptedDialogs.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <functional>
#include <map>

namespace WriteActions {
namespace {

// Row count of most prepared inputs.
constexpr int kRows = 300;
// The lists whose rows are small take more, so that the changed pages
// outgrow a small page cache.
constexpr int kSmallRows = 2000;

QString path(const QString& folder, const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); }

// If the file cannot be opened, nothing is written and nothing is reported; the run step then
// finds no file.
void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// The book window as the user has it, its range dialog shared as the
// program shares it.
struct BookWindow {
    // range is declared before window, so it is built first. It is registered as the shared range
    // before FormShow runs.
    explicit BookWindow(TDM& dm) : range(dm), window(dm)
    {
        TSetRenge0::setShared(&range);
        window.FormShow();
    }
    // The shared pointer is cleared in the body, before the members are destroyed, so nothing is
    // left pointing at this range.
    ~BookWindow() { TSetRenge0::setShared(nullptr); }
    TSetRenge0 range;
    TFBOOK window;
};

// 300 lines of the booksellers' MARC for the new numbers 5001 on.
void prepareMarc(TDM&, const QString& folder)
{
    QStringList lines;
    for (int i = 0; i < kRows; ++i) {
        // 29 tab-separated fields, all empty except the ones set below. The numbers 5001 to 5300
        // lie above the seeded books 1001 to 4000.
        QStringList f(29);
        f[0] = QStringLiteral("20240415");
        f[2] = QString::number(5001 + i);
        f[3] = QStringLiteral("MARCの本%1").arg(i);
        f[9] = QStringLiteral("913.6");
        f[13] = QStringLiteral("著者%1").arg(i);
        f[21] = QStringLiteral("700");
        lines << f.join(u'\t');
    }
    // The lines are joined with CRLF, the last one also ends with CRLF, and the file is written as
    // UTF-8 with a byte order mark.
    writeFile(path(folder, "marc.txt"), Text::encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                                     Text::Encoding::Utf8Bom));
}

void runMarc(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    TBookMarcLoad window(dm);
    window.FormActivate();
    // The start number typed in is the first number in marc.txt.
    window.startEdit()->setText(QStringLiteral("5001"));
    dialogs.fileName(path(folder, "marc.txt"));
    window.RunClick();
}

// 300 new books and 300 changed ones in the exchange CSV.
void prepareBookCsv(TDM&, const QString& folder)
{
    QByteArray csv = "\xEF\xBB\xBF" "\"登録番号\",\"登録日\",\"シリーズ名\",\"書名\"\r\n";
    for (int i = 0; i < kRows; ++i) {
        // Each pass writes one new book (5001 + i) and one seeded book (1001 + i) under a new
        // title; i = 0 gives the lines for 5001 and 1001.
        csv += QByteArray::number(5001 + i) + ",\"2024/04/15\",,\"新しい本" + QByteArray::number(i) + "\"\r\n";
        csv += QByteArray::number(1001 + i) + ",\"2024/04/15\",,\"直した本" + QByteArray::number(i) + "\"\r\n";
    }
    writeFile(path(folder, "BookIn.CSV"), csv);
}

void runBookCsv(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    BookWindow w(dm);
    dialogs.fileName(path(folder, "BookIn.CSV"));
    w.window.exchange()->CsvInClick();
}

// 300 provisional rows with a title, ready for the final registration.
void prepareBulkFinal(TDM& dm, const QString&)
{
    QSqlDatabase db = dm.mainDb();
    // All 300 provisional rows, numbered 7001 to 7300, go in one transaction.
    Sql::Transaction tx(db);
    for (int i = 0; i < kRows; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, HKN_ID2, yobi2) VALUES (?, ?, '2024-06-10', 1, 1)"),
                  {7001 + i, QStringLiteral("仮の本%1").arg(i)});
    tx.commit();
}

void runBulkFinal(TDM& dm, ScriptedDialogs&, const QString&)
{
    BookWindow w(dm);
    w.window.pages()->setCurrentIndex(5);
    BulkPage* page = w.window.bulkPage();
    page->subPages()->setCurrentIndex(1);
    page->FinalClick();
}

// A classification list that replaces the stored one.
void prepareMaster(TDM&, const QString& folder)
{
    QString text = QStringLiteral("\"NDC_ID\",\"NDC\"\r\n");
    // Ids 1 to 2000, for example i = 0 gives 1,"分類0". The file is encoded as CP932, unlike the
    // UTF-8 CSV inputs.
    for (int i = 0; i < kSmallRows; ++i) text += QStringLiteral("%1,\"分類%2\"\r\n").arg(i + 1).arg(i);
    writeFile(path(folder, "NDC.CSV"), Text::encode(text, Text::Encoding::Cp932));
}

void runMaster(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    TFNDC window(dm);
    window.FormShow();
    dialogs.fileName(path(folder, "NDC.CSV"));
    window.CsvInClick();
}

// The borrower CSV: 150 existing borrowers renamed, the others new.
void prepareBorrowerCsv(TDM&, const QString& folder)
{
    QString text = QStringLiteral("\"固定番号\",\"生徒番号\",\"性別\",\"氏名\"\r\n");
    // Fixed numbers step by 2 from 100000. For i below 150 they hit the seeded NAME_IDs 100000 to
    // 100298 and rename those borrowers. i = 150 gives 100300, past the seeded 100299, so it and
    // every later row is a new borrower.
    for (int i = 0; i < kSmallRows; ++i)
        text += QStringLiteral("\"%1\",\"%2\",1,\"読込%3\"\r\n").arg(100000 + i * 2).arg(40101 + i).arg(i);
    writeFile(path(folder, "Name.CSV"), Text::encode(text, Text::Encoding::Utf8Bom));
}

void runBorrowerCsv(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    TFNAME window(dm);
    dialogs.fileName(path(folder, "Name.CSV"));
    window.CsvInClick();
}

// The new user number of every borrower in a workbook, keyed by the old one.
void prepareExcel(TDM& dm, const QString& folder)
{
    Spreadsheet::SheetWriter sheet(path(folder, "SeitoNo_CNV.xlsx"));
    sheet.setText(1, 1, QStringLiteral("利用者番号"));
    sheet.setText(1, 2, QStringLiteral("利用者"));
    sheet.setText(1, 3, QStringLiteral("新利用者番号"));
    // One row per borrower now in Name, starting at row 2 under the header; the new number is the
    // old one plus 10000, so 10101 becomes 20101.
    QSqlQuery q = Sql::exec(dm.mainDb(), QStringLiteral("SELECT seito_No, NAME FROM Name ORDER BY seito_No"));
    int row = 2;
    while (q.next()) {
        sheet.setText(row, 1, q.value(0).toString());
        sheet.setText(row, 2, q.value(1).toString());
        sheet.setText(row, 3, QString::number(q.value(0).toString().toInt() + 10000));
        ++row;
    }
    sheet.finish();
}

void runExcel(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    Tkoushin2 window(dm);
    window.show();
    dialogs.fileName(path(folder, "SeitoNo_CNV.xlsx"));
    window.ExcelInClick();
}

// Another workstation's data file: 300 books the main file lacks.
void prepareMerge(TDM& dm, const QString& folder)
{
    const QString file = path(folder, "Quirabook.db3");
    QFile::remove(file);
    // Copying the main data file gives the other file the same schema. Its Book table is then
    // emptied and filled with 8001 to 8300, which the main file does not hold.
    QFile::copy(dm.DataFolder + QStringLiteral("QuiraData.db3"), file);
    const QString name = QStringLiteral("write-actions-merge-source");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        if (db.open()) {
            Sql::Transaction tx(db);
            Sql::exec(db, QStringLiteral("DELETE FROM Book"));
            for (int i = 0; i < kRows; ++i)
                Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, kashidashiF, yoyakuF, kintaiF, "
                                             "heikaF, tenkenF, haikiF) VALUES (?, ?, 1, 0, 0, 0, 0, 0, 0)"),
                          {8001 + i, QStringLiteral("よその本%1").arg(i)});
            tx.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void runMerge(TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    BookWindow w(dm);
    dialogs.fileName(path(folder, "Quirabook.db3"));
    w.window.exchange()->MergeClick();
}

// The first grade leaves (those without open loans).
void runYear1(TDM& dm, ScriptedDialogs&, const QString&)
{
    Tkoushin window(dm);
    // 10101 to 19999 covers every seeded first-grade student number, all of which begin with 1.
    window.fromEdit()->setText(QStringLiteral("10101"));
    window.toEdit()->setText(QStringLiteral("19999"));
    window.Button1Click();
}

// A fourth grade of borrowers without loans, and every borrower's new user
// number typed, ready for the change.
void prepareYear2(TDM& dm, const QString&)
{
    QSqlDatabase db = dm.mainDb();
    Sql::Transaction tx(db);
    // 2000 borrowers with NAME_ID from 200000 and student numbers from 40000, none of them with
    // loans.
    for (int i = 0; i < kSmallRows; ++i)
        Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (?, ?, ?, 0)"),
                  {QString::number(200000 + i), QString::number(40000 + i), QStringLiteral("四年%1").arg(i)});
    // Every borrower, seeded or just added, gets the old number plus 10000 as the new one, so
    // 40000 becomes 50000.
    Sql::exec(db, QStringLiteral("UPDATE Name SET Seito_NO2 = CAST(seito_No AS INTEGER) + 10000"));
    tx.commit();
}

void runYear2(TDM& dm, ScriptedDialogs&, const QString&)
{
    Tkoushin2 window(dm);
    window.show();
    window.ChangeClick();
}

// Books 1001 to 2500 with their loans and reservations.
void runBookDeletion(TDM& dm, ScriptedDialogs&, const QString&)
{
    TFBOOK_DEL window(dm);
    // The range covers the books of all 400 open loans (1101 to 1500), part of the returned loans'
    // books and all reserved books (2000 to 2029).
    window.startBox()->setText(QStringLiteral("1001"));
    window.endBox()->setText(QStringLiteral("2500"));
    window.allChoice()->setChecked(true);
    window.RunClick();
}

// The returned loans lent in May 2024.
void runLoanDeletion(TDM& dm, ScriptedDialogs&, const QString&)
{
    TkashiboDEL window(dm);
    window.show();
    window.kind()->button(0)->setChecked(true);
    // April 1 to May 31 includes 2024-05-01, the lending date of every seeded loan.
    window.dateFrom()->setDate(QDate(2024, 4, 1));
    window.dateTo()->setDate(QDate(2024, 5, 31));
    window.RunClick();
}

// The third grade's borrowers with their loans and reservations.
void runBorrowerDeletion(TDM& dm, ScriptedDialogs&, const QString&)
{
    TFName_wk2 window(dm);
    // 30101 to 39999 covers the seeded third grade, the borrowers with i from 200 to 299.
    window.Edit1()->setText(QStringLiteral("30101"));
    window.Edit2()->setText(QStringLiteral("39999"));
    window.OKBtnClick();
}

// The prepare step of the actions that work on seeded data alone.
void nothing(TDM&, const QString&) {}

struct Action {
    std::function<void(TDM&, const QString&)> prepare;
    std::function<void(TDM&, ScriptedDialogs&, const QString&)> run;
    // True for marc, bookCsv, bulkFinal, master, borrowerCsv and merge; false for the renumbering,
    // year and deletion actions.
    bool adds;
};

const std::map<QString, Action>& actions()
{
    // A function-local static built once, on first use; std::map keeps the names sorted.
    static const std::map<QString, Action> all{
        {QStringLiteral("marc"), {prepareMarc, runMarc, true}},
        {QStringLiteral("bookCsv"), {prepareBookCsv, runBookCsv, true}},
        {QStringLiteral("bulkFinal"), {prepareBulkFinal, runBulkFinal, true}},
        {QStringLiteral("master"), {prepareMaster, runMaster, true}},
        {QStringLiteral("borrowerCsv"), {prepareBorrowerCsv, runBorrowerCsv, true}},
        {QStringLiteral("excel"), {prepareExcel, runExcel, false}},
        {QStringLiteral("merge"), {prepareMerge, runMerge, true}},
        {QStringLiteral("year1"), {nothing, runYear1, false}},
        {QStringLiteral("year2"), {prepareYear2, runYear2, false}},
        {QStringLiteral("bookDeletion"), {nothing, runBookDeletion, false}},
        {QStringLiteral("loanDeletion"), {nothing, runLoanDeletion, false}},
        {QStringLiteral("borrowerDeletion"), {nothing, runBorrowerDeletion, false}},
    };
    return all;
}

} // namespace

void seed(QSqlDatabase db)
{
    Sql::Transaction tx(db);
    for (int i = 0; i < 300; ++i) {
        // The student number is the grade 1 + i/100, then the class 1 + (i%100)/20 and the number
        // 1 + i%20, each padded to two digits. For example, i = 123 gives 2, 02 and 04, so 20204.
        // This yields grades 1 to 3, classes 01 to 05 and numbers 01 to 20.
        const QString seito = QStringLiteral("%1%2%3").arg(1 + i / 100).arg(1 + i % 100 / 20, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i % 20, 2, 10, QLatin1Char('0'));
        Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES (?,?,?,0)"),
                  {QString::number(100000 + i), seito, QStringLiteral("利用者%1").arg(i)});
    }
    for (int id = 1001; id <= 4000; ++id)
        Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, ISBN, seikyu, HKN_ID, kashidashiF, yoyakuF, "
                                     "kintaiF, heikaF, tenkenF, haikiF) VALUES (?,?,'','913/ア',1,0,0,0,0,0,0)"),
                  {id, QStringLiteral("本%1").arg(id)});
    // The loan takes its NAME_ID from Name by the bound id. The second bound value puts '99999' in
    // place of the borrower's student number, and the third sets kashiFlg.
    const QString loan = QStringLiteral(
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei, kashiFlg) "
        "SELECT ?, NAME_ID, CASE WHEN ? THEN '99999' ELSE seito_No END, '2024-05-01', '2024-05-15', ? FROM Name WHERE NAME_ID=?");
    for (int j = 0; j < 400; ++j)
        Sql::exec(db, loan, {1101 + j, false, QStringLiteral("1"), QString::number(100000 + j * 7 % 300)});
    for (int j = 0; j < 1500; ++j)
        Sql::exec(db, loan, {1500 + j % 2000, j % 10 == 0, QStringLiteral("0"), QString::number(100000 + j * 13 % 300)});
    for (int j = 0; j < 30; ++j)
        Sql::exec(db, QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, ISBN_ID, yoyakuDTime) "
                                     "SELECT ?, 1, NAME_ID, seito_No, '', '2024-05-02 10:00:00' FROM Name WHERE NAME_ID=?"),
                  {2000 + j, QString::number(100000 + j * 11 % 300)});
    // The flags are derived from the rows just written. kashidashiF marks books with an open loan,
    // yoyakuF marks reserved books, and mihenkyakuSU counts each borrower's open loans.
    Sql::runScript(db, QStringLiteral(
        "UPDATE Book SET kashidashiF=1 WHERE BOOK_ID IN (SELECT BOOK_ID FROM kashibo WHERE kashiFlg='1');"
        "UPDATE Book SET yoyakuF=1 WHERE BOOK_ID IN (SELECT Book_ID FROM yoyaku);"
        "UPDATE Name SET mihenkyakuSU=(SELECT COUNT(*) FROM kashibo k WHERE k.NAME_ID=Name.NAME_ID AND k.kashiFlg='1');"));
    tx.commit();
}

QStringList names()
{
    QStringList out;
    // The names come out in the map's sorted key order.
    for (const auto& [name, action] : actions()) out << name;
    return out;
}

// at() throws std::out_of_range for an unknown name, and prepare and run below do the same.
bool adds(const QString& name) { return actions().at(name).adds; }

void prepare(const QString& name, TDM& dm, const QString& folder) { actions().at(name).prepare(dm, folder); }

void run(const QString& name, TDM& dm, ScriptedDialogs& dialogs, const QString& folder)
{
    actions().at(name).run(dm, dialogs, folder);
}

} // namespace WriteActions
