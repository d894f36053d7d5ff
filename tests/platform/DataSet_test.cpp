/*
 * Tests for TDataSet over a temporary SQLite file of 600 HKN rows. They cover reading rows on
 * demand, counts, moving by key, editing and posting, calculated fields, the DataSetModel wrapper,
 * grid export to a workbook, ColumnCheck's value checks, and leaving the file free between
 * actions. Every test opens the connection "ds" in SetUp and removes it in TearDown. Each dataset
 * is given that connection by name, so it must exist before a dataset is built and be gone only
 * after the dataset is destroyed.
 */
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Sql.h"
#include "support/OtherWorkstation.h"

#include <QAbstractItemModelTester>
#include <algorithm>
#include <functional>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a new file in its own temporary directory, so rows changed by one test never
// reach another.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The connection name "ds" is what every TDataSet and the count helper look up, so it must
        // match theirs.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ds"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("t.db3")));
        ASSERT_TRUE(db.open());
        // HKN_ID is a plain INTEGER, not a primary key, so in SQLite it is no alias of the rowid
        // and rows of HKN are told apart only by their hidden rowid.
        Sql::runScript(db, QStringLiteral("CREATE TABLE HKN (HKN_ID INTEGER, HKN VARCHAR(24), d DateTime);"));
        // All 600 inserts share one transaction, so SQLite writes the file once at commit rather
        // than once per row.
        Sql::Transaction t(db);
        // Row i gets HKN_ID i and the name "場所i", so in HKN_ID order a row's place is its ID minus
        // one.
        for (int i = 1; i <= 600; ++i)
            Sql::exec(db, QStringLiteral("INSERT INTO HKN VALUES (?, ?, ?)"),
                      {i, QStringLiteral("場所%1").arg(i), QStringLiteral("2024-05-01 10:00:00")});
        t.commit();
    }
    void TearDown() override
    {
        // The handle is fetched without opening it and closed before removal; the SetUp handle is
        // already out of scope, so removeDatabase finds no live copy.
        QSqlDatabase::database(QStringLiteral("ds"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("ds"));
    }
    // The condition is pasted into the SQL text unbound; the default "1" counts every row.
    int count(const QString& where = QStringLiteral("1"))
    {
        return Sql::scalar(QSqlDatabase::database(QStringLiteral("ds")),
                           QStringLiteral("SELECT COUNT(*) FROM HKN WHERE ") + where).toInt();
    }
    QTemporaryDir m_dir;
};

TEST_F(DataSetTest, FetchesRowsAsNeededAndCountsThemAll)
{
    // The third argument is the order, here ascending HKN_ID.
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    ds->Open();
    // Open holds only the first rows, while RecordCount asks the database for all 600.
    EXPECT_LT(ds->fetchedCount(), 600);
    EXPECT_EQ(ds->RecordCount(), 600);
    ds->First();
    int n = 0;
    while (!ds->Eof()) {
        ++n;
        ds->Next();
    }
    EXPECT_EQ(n, 600);
    ASSERT_TRUE(ds->Locate(QStringLiteral("HKN_ID"), 599));
    EXPECT_EQ(ds->text(QStringLiteral("HKN")), QStringLiteral("場所599"));
    // Dates show in the fixed form, never the locale's.
    EXPECT_EQ(ds->text(QStringLiteral("d")), QStringLiteral("2024/05/01"));
}

TEST_F(DataSetTest, LastReadsOnlyTheLastPageAndTheRowsBetweenWhenReached)
{
    // Descending order, so the last row is HKN_ID 1 and row r holds 600 - r.
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID DESC"));
    ds->defineCalculated(QStringLiteral("twice"), [](const TDataSet& d) { return QVariant(d.asInt(QStringLiteral("HKN_ID")) * 2); });
    ds->Open();
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    // RecNo counts from zero: the 600th row is 599.
    EXPECT_EQ(ds->RecNo(), 599);
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 1);
    EXPECT_EQ(ds->asInt(QStringLiteral("twice")), 2);
    // After Last nothing is left to fetch and 600 rows count as fetched, even though the rows in
    // between were not read.
    EXPECT_FALSE(ds->canFetchMore());
    EXPECT_EQ(ds->fetchedCount(), 600);
    ds->Prior();
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 2);
    // Every row in between reads as it would have been fetched.
    const int id = ds->fieldIndex(QStringLiteral("HKN_ID"));
    // Rows 255/256 and 511/512 straddle multiples of 256, the number of rows the other tests
    // expect after Open; row 300 must read 600 - 300 = 300.
    for (int row : {0, 255, 256, 300, 511, 512, 598})
        EXPECT_EQ(ds->valueAt(row, id).toInt(), 600 - row) << row;
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next()) ++n;
    EXPECT_EQ(n, 600);
    // A row appended after the count goes at the end.
    ASSERT_TRUE(ds->Append());
    ds->setValue(QStringLiteral("HKN_ID"), 700);
    ds->Post();
    EXPECT_EQ(ds->RecNo(), 600);
    EXPECT_EQ(ds->RecordCount(), 601);
}

TEST_F(DataSetTest, CountsAskTheDatabaseForTablesAndQueries)
{
    auto table = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    // The filter's ? is bound to 100, leaving IDs 101 to 600, which is 500 rows.
    table->setFilter(QStringLiteral("HKN_ID > ?"), {100});
    table->Open();
    EXPECT_EQ(table->RecordCount(), 500);
    // A statement with a comment, closed by a semicolon, is counted as well.
    auto query = TDataSet::query(QStringLiteral("ds"), QStringLiteral("SELECT * FROM HKN -- every place\nWHERE HKN_ID <= :top;"));
    query->setParam(QStringLiteral(":top"), 450);
    query->Open();
    EXPECT_EQ(query->RecordCount(), 450);
    query->Last();
    EXPECT_EQ(query->asInt(QStringLiteral("HKN_ID")), 450);
}

TEST_F(DataSetTest, MovesToARowByItsKeyWithoutReadingTheRowsBefore)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    // Only even IDs pass: 2, 4, ..., 600.
    ds->setFilter(QStringLiteral("HKN_ID % 2 = ?"), {0});
    ds->Open();
    // The first even ID at least 501 is 502; its place is 502 / 2 - 1 = 250.
    ASSERT_TRUE(ds->LocateAtLeast(QStringLiteral("HKN_ID"), 501));
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 502);
    EXPECT_EQ(ds->RecNo(), 250);
    // No ID reaches 601, so the call fails and the current row stays 502.
    EXPECT_FALSE(ds->LocateAtLeast(QStringLiteral("HKN_ID"), 601));
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 502);
    // Refresh comes back to the same row.
    Sql::exec(ds->database(), QStringLiteral("DELETE FROM HKN WHERE HKN_ID = 2"));
    ds->Refresh();
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 502);
    EXPECT_EQ(ds->RecNo(), 249);
}

TEST_F(DataSetTest, ResortedQueryShowsEveryRowInTheNewOrder)
{
    auto ds = TDataSet::query(QStringLiteral("ds"), QStringLiteral("SELECT HKN_ID, HKN FROM HKN ORDER BY HKN_ID"));
    // The order set here replaces the query's own ORDER BY HKN_ID.
    ds->setOrderBy(QStringLiteral("HKN DESC"));
    ds->Open();
    // Only 256 rows are held after Open, yet the walk below reaches all 600.
    EXPECT_EQ(ds->fetchedCount(), 256);
    QStringList names;
    for (ds->First(); !ds->Eof(); ds->Next()) names << ds->text(QStringLiteral("HKN"));
    QStringList sorted = names;
    // std::greater sorts the names from highest to lowest, so "場所99" comes before "場所600".
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(names.size(), 600);
    EXPECT_EQ(ds->RecordCount(), 600);
}

TEST_F(DataSetTest, ForEachRowReadsEveryRowWithoutKeepingThem)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    ds->defineCalculated(QStringLiteral("twice"), [](const TDataSet& d) { return QVariant(d.asInt(QStringLiteral("HKN_ID")) * 2); });
    ds->Open();
    // Row 3 is HKN_ID 4, and the test expects to be back on it after the whole read.
    ds->MoveTo(3);
    qint64 sum = 0, twice = 0;
    ds->forEachRow([&] {
        sum += ds->asInt(QStringLiteral("HKN_ID"));
        twice += ds->asInt(QStringLiteral("twice"));
        return true;
    });
    // 1 + ... + 600 = 180300, and the calculated field doubles it to 360600, so the field is
    // computed for every row read.
    EXPECT_EQ(sum, 600 * 601 / 2);
    EXPECT_EQ(twice, 600 * 601);
    // The whole read holds no extra rows: the count stays at the 256 from Open.
    EXPECT_EQ(ds->fetchedCount(), 256);
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 4);
}

TEST_F(DataSetTest, EditPostAndCancelTouchOnlyTheirRow)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    ds->Open();
    // setValue alone puts the dataset into Edit; no Edit call is needed.
    ASSERT_TRUE(ds->Locate(QStringLiteral("HKN_ID"), 3));
    ds->setValue(QStringLiteral("HKN"), QStringLiteral("図書室"));
    EXPECT_EQ(ds->state(), TDataSet::State::Edit);
    ds->Post();
    // Exactly one row takes the new name, and it is row 3.
    EXPECT_EQ(count(QStringLiteral("HKN='図書室'")), 1);
    EXPECT_EQ(count(QStringLiteral("HKN_ID=3 AND HKN='図書室'")), 1);

    // A second edit is undone by Cancel: the posted name comes back and nothing is written.
    ds->setValue(QStringLiteral("HKN"), QStringLiteral("取り消す"));
    ds->Cancel();
    EXPECT_EQ(ds->text(QStringLiteral("HKN")), QStringLiteral("図書室"));
    EXPECT_EQ(count(QStringLiteral("HKN='取り消す'")), 0);
}

TEST_F(DataSetTest, AppendHonoursTheBeforeInsertHookAndDeleteRemovesTheRow)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    bool allow = false;
    // The hook's return decides whether Append may go on; false keeps the dataset in Browse.
    ds->setBeforeInsert([&](TDataSet&) { return allow; });
    ds->Open();
    EXPECT_FALSE(ds->Append());
    EXPECT_EQ(ds->state(), TDataSet::State::Browse);
    allow = true;
    ASSERT_TRUE(ds->Append());
    ds->setValue(QStringLiteral("HKN_ID"), 1000);
    ds->setValue(QStringLiteral("HKN"), QStringLiteral("新しい場所"));
    ds->Post();
    EXPECT_EQ(count(), 601);
    ASSERT_TRUE(ds->Locate(QStringLiteral("HKN_ID"), 1000));
    // Delete takes away the row just located, leaving 600.
    ds->Delete();
    EXPECT_EQ(count(), 600);
    EXPECT_EQ(count(QStringLiteral("HKN_ID=1000")), 0);
    // Cancelling an append writes nothing.
    ASSERT_TRUE(ds->Append());
    ds->setValue(QStringLiteral("HKN_ID"), 2000);
    ds->Cancel();
    EXPECT_EQ(count(), 600);
}

TEST_F(DataSetTest, QueryBindsValuesAndComputesCalculatedFields)
{
    auto ds = TDataSet::query(QStringLiteral("ds"),
                              QStringLiteral("SELECT HKN_ID, HKN FROM HKN WHERE HKN=:PM1"));
    ds->defineCalculated(QStringLiteral("twice"),
                         [](const TDataSet& d) { return d.asInt(QStringLiteral("HKN_ID")) * 2; });
    // The quote-laden text is bound as one value, so it matches no name and the result is empty.
    ds->setParam(QStringLiteral(":PM1"), QStringLiteral("場所7' OR '1'='1"));
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    // The dataset is closed before the parameter changes and then opened again.
    ds->Close();
    ds->setParam(QStringLiteral(":PM1"), QStringLiteral("場所7"));
    ds->Open();
    ASSERT_EQ(ds->RecordCount(), 1);
    // Row "場所7" has ID 7, so the calculated field gives 7 * 2 = 14.
    EXPECT_EQ(ds->value(QStringLiteral("twice")).toInt(), 14);
}

TEST_F(DataSetTest, ModelShowsLabelsFetchesMoreAndCyclesTitleSort)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    // defineField takes the field, its label and its width; d is defined with false as the fourth
    // argument, and the model then has two columns.
    ds->defineField(QStringLiteral("HKN_ID"), QStringLiteral("ID"), 5);
    ds->defineField(QStringLiteral("HKN"), QStringLiteral("保管場所"), 24);
    ds->defineField(QStringLiteral("d"), QString(), 0, false);
    ds->Open();
    DataSetModel model(ds.get());
    // In fatal mode the tester aborts the test on any inconsistent model signal or answer.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("保管場所"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, DataSetModel::WidthRole).toInt(), 24);
    while (model.canFetchMore({})) model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 600);

    // Each call on the same column moves on: ascending, descending, then the first order.
    model.sortByTitle(0);   // ascending
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("1"));
    model.sortByTitle(0);   // descending
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("600"));
    model.sortByTitle(0);   // back to the initial order
    // The third call brings back the order the table was made with.
    EXPECT_EQ(ds->orderBy(), QStringLiteral("HKN_ID"));
}

} // namespace

// A row whose INTEGER PRIMARY KEY was changed was later written under its
// old rowid: the next change went nowhere, or into a newer row of that number.
TEST_F(DataSetTest, RowKeepsItsPlaceWhenItsIntegerKeyChanges)
{
    // Book's BOOK_ID is an INTEGER PRIMARY KEY, so it is the rowid itself.
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("ds"));
    Sql::runScript(db, QStringLiteral("CREATE TABLE Book (BOOK_ID INTEGER NOT NULL PRIMARY KEY, t TEXT);"
                                      "INSERT INTO Book VALUES (1, 'a');"));
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("Book"), QStringLiteral("BOOK_ID"));
    ds->Open();
    // Changing BOOK_ID from 1 to 7 also changes the row's rowid, which rowId() must then report.
    ds->setValue(QStringLiteral("BOOK_ID"), 7);
    ds->Post();
    EXPECT_EQ(ds->rowId(), 7);
    // A new row takes the freed number 1; the next post must still reach row 7 and leave it alone.
    Sql::exec(db, QStringLiteral("INSERT INTO Book VALUES (1, 'newer')"));
    ds->setValue(QStringLiteral("t"), QStringLiteral("b"));
    ds->Post();
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT t FROM Book WHERE BOOK_ID=7")).toString(), QStringLiteral("b"));
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT t FROM Book WHERE BOOK_ID=1")).toString(), QStringLiteral("newer"));
}

namespace {

// A join repeats column names; the repeats are named with "_1", "_2", so
// that every column keeps a name of its own (CSV headers, grids).
TEST_F(DataSetTest, RepeatedColumnNamesOfAJoinGetASuffix)
{
    // Three copies of HKN are joined, so HKN_ID appears three times.
    auto ds = TDataSet::query(QStringLiteral("ds"),
                              QStringLiteral("SELECT a.HKN_ID, a.HKN, b.HKN_ID, c.HKN_ID FROM HKN a JOIN HKN b ON b.HKN_ID=a.HKN_ID "
                                             "JOIN HKN c ON c.HKN_ID=a.HKN_ID WHERE a.HKN_ID=?"));
    // setParams binds the positional ? in order.
    ds->setParams({7});
    ds->Open();
    QStringList names;
    for (const TDataSet::Field& f : ds->fields()) names << f.name;
    // The first HKN_ID keeps its name, and later repeats get _1 and _2 in the order they appear.
    EXPECT_EQ(names, (QStringList{"HKN_ID", "HKN", "HKN_ID_1", "HKN_ID_2"}));
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID_1")), 7);
    EXPECT_EQ(ds->asInt(QStringLiteral("HKN_ID")), 7);
}

} // namespace

#include "platform/Mylib.h"
#include "platform/Shell.h"
#include "platform/Spreadsheet.h"
#include "support/GridExport.h"
#include "support/ScriptedDialogs.h"

#include <QFile>
#include <QStyledItemDelegate>
#include <QTableView>

namespace {

// A grid over a data set exports with the fields' display labels and widths.
TEST_F(DataSetTest, GridToExcelTakesLabelsAndWidthsOfTheFields)
{
    // The filter keeps IDs 1 and 2; d is defined like the other field calls, with false as its
    // fourth argument.
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    ds->defineField(QStringLiteral("HKN_ID"), QStringLiteral("ID"), 5);
    ds->defineField(QStringLiteral("HKN"), QStringLiteral("保管場所"), 24);
    ds->defineField(QStringLiteral("d"), QString(), 0, false);
    ds->setFilter(QStringLiteral("HKN_ID<=?"), {2});
    ds->Open();
    DataSetModel model(ds.get());
    QTableView view;
    view.setModel(&model);
    ScriptedDialogs dialogs;
    auto book = exportedGrid(view, dialogs);
    ASSERT_TRUE(book);
    // Sheet rows and columns count from one: row 1 has labels, row 2 ID 1, row 3 ID 2.
    Spreadsheet::Worksheet* sheet = book->worksheet(1);
    EXPECT_EQ(sheet->value(1, 2), QStringLiteral("保管場所"));
    EXPECT_EQ(sheet->value(3, 2), QStringLiteral("場所2"));
    // Widths come from defineField: 5 for ID and 24 for the name.
    EXPECT_DOUBLE_EQ(sheet->columnWidth(1), 5);
    EXPECT_DOUBLE_EQ(sheet->columnWidth(2), 24);
}

// Every row of the data set reaches the workbook in the form the grid shows
// it (dates, calculated fields, check boxes, the delegate's display text),
// including a change not yet posted; the grid itself keeps only the rows it
// had read.
TEST_F(DataSetTest, GridToExcelWritesEveryRowAsTheGridShowsIt)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("ds"));
    // A BOOLEAN column f is added with 1 on odd IDs, so check boxes alternate.
    Sql::runScript(db, QStringLiteral("ALTER TABLE HKN ADD COLUMN f BOOLEAN; UPDATE HKN SET f=HKN_ID%2;"));
    // Row 7's name holds a line break, to see how a multi-line value reaches a cell.
    Sql::exec(db, QStringLiteral("UPDATE HKN SET HKN=? WHERE HKN_ID=7"), {QStringLiteral("二行\nの名前")});
    // Once with no pending change and once with an unposted edit on the current row.
    for (const bool pendingEdit : {false, true}) {
        auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
        // The calculated field c appends "!" to the name's text.
        ds->defineCalculated(QStringLiteral("c"), [](const TDataSet& d) { return d.text(QStringLiteral("HKN")) + u'!'; });
        ds->Open();
        DataSetModel model(ds.get());
        model.setCheckBoxes(true);
        QTableView view;
        view.setModel(&model);
        if (pendingEdit) ds->setValue(QStringLiteral("HKN"), QStringLiteral("書きかけ"));
        // The grid's row count before export, to show the export read no rows into it.
        const int rowsBefore = model.rowCount();
        ScriptedDialogs dialogs;
        auto book = exportedGrid(view, dialogs);
        ASSERT_TRUE(book);
        // One dialog is expected in both runs.
        EXPECT_EQ(dialogs.count(), 1) << pendingEdit;
        // The grid's current row stays the first one after export.
        EXPECT_EQ(view.currentIndex().row(), 0);
        if (!pendingEdit) {
            EXPECT_EQ(model.rowCount(), rowsBefore) << "no rows read into the grid";
        }
        Spreadsheet::Worksheet* sheet = book->worksheet(1);
        // 601 rows: one row of headers and 600 rows of data.
        EXPECT_EQ(sheet->usedRowCount(), 601);
        // Columns HKN_ID, HKN, d and f take 1 to 4, so the calculated c is column 5.
        EXPECT_EQ(sheet->value(1, 5), QStringLiteral("c"));
        // Sheet row 2 is ID 1, the current row, so an unposted edit shows in the export.
        EXPECT_EQ(sheet->value(2, 2), pendingEdit ? QStringLiteral("書きかけ") : QStringLiteral("場所1"));
        // Sheet row 8 is ID 7, whose break becomes U+2028 followed by c's "!".
        EXPECT_EQ(sheet->value(8, 5), QStringLiteral("二行\u2028の名前!")) << "a line break shows as the grid paints it";
        // Each cell against the grid's own display of it.
        auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegate());
        ASSERT_TRUE(delegate);
        while (model.canFetchMore({})) model.fetchMore({});
        ds->RecordCount();
        // Every 97th row (0, 97, ..., 582) is compared; sheet row r + 2 and column c + 1 account
        // for the header and one-based numbering.
        for (int r = 0; r < 600; r += 97)
            for (int c = 0; c < model.columnCount(); ++c)
                EXPECT_EQ(sheet->value(r + 2, c + 1),
                          delegate->displayText(model.index(r, c).data(), view.locale()))
                    << pendingEdit << " " << r << "," << c;
    }
}

} // namespace

namespace {

// normalise returns whether the value fits the kind and rewrites the value in place; the result is
// checked only when accepted.
TEST(ColumnCheckTest, EachKindTakesOnlyWhatItsColumnCanHold)
{
    using K = ColumnCheck::Kind;
    // Each case has the typed input, whether it is accepted, and the stored form; stored values
    // are compared by null-ness and text only, so 12LL and 12 match.
    const struct {
        K kind;
        QVariant typed;
        bool ok;
        QVariant stored;
    } cases[] = {
        {K::Date, QStringLiteral("2020/04/01"), true, QStringLiteral("2020-04-01")},
        {K::Date, QStringLiteral("2020-4-1"), true, QStringLiteral("2020-04-01")},
        {K::Date, QStringLiteral("2024-05-01 10:00:00"), true, QStringLiteral("2024-05-01 10:00:00")},
        {K::Date, QDate(2020, 4, 1), true, QStringLiteral("2020-04-01")},
        {K::Date, QStringLiteral("2020/13/45"), false, {}},
        {K::Date, QStringLiteral("2023/02/29"), false, {}},
        {K::Date, QStringLiteral("2020/04-01"), false, {}},
        {K::Date, QStringLiteral("令和2年"), false, {}},
        {K::Date, 20200401, false, {}},
        {K::Integer, QStringLiteral("12"), true, 12LL},
        {K::Integer, QStringLiteral("１２"), true, 12LL},
        {K::Integer, 7, true, 7LL},
        {K::Integer, 7.0, true, 7LL},
        {K::Integer, QStringLiteral("abc"), false, {}},
        {K::Integer, QStringLiteral("1,650"), false, {}},
        {K::Integer, QStringLiteral("1.5"), false, {}},
        {K::Integer, 1.5, false, {}},
        {K::Number, QStringLiteral("1,650"), true, 1650.0},
        {K::Number, QStringLiteral("913.6"), true, 913.6},
        {K::Number, QStringLiteral("nan"), false, {}},
        {K::Number, QStringLiteral("inf"), false, {}},
        {K::Number, QStringLiteral("12円"), false, {}},
        {K::Flag, QStringLiteral("True"), true, 1},
        {K::Flag, 0, true, 0},
        {K::Flag, QStringLiteral("x"), false, {}},
        {K::Text, QStringLiteral("abc"), true, QStringLiteral("abc")},
        {K::Integer, QStringLiteral("  "), true, QVariant()},   // empty text is no value
        {K::Date, QVariant(), true, QVariant()},
    };
    for (const auto& c : cases) {
        QVariant v = c.typed;
        EXPECT_EQ(ColumnCheck::normalise(v, c.kind), c.ok) << c.typed.toString().toStdString();
        if (c.ok) {
            EXPECT_EQ(v.isNull(), c.stored.isNull()) << c.typed.toString().toStdString();
            EXPECT_EQ(v.toString(), c.stored.toString()) << c.typed.toString().toStdString();
        }
    }
    // kindOf maps declared column types, in any letter case, to a kind; a size suffix or an empty
    // name counts as Text.
    const std::pair<const char*, K> declared[] = {{"DateTime", K::Date},   {"TIMESTAMP", K::Date}, {"INTEGER", K::Integer},
                                                  {"SMALLINT", K::Integer}, {"AUTOINC", K::Integer}, {"real", K::Number},
                                                  {"FLOAT", K::Number},     {"BOOLEAN", K::Flag},    {"VARChar(20)", K::Text},
                                                  {"TEXT", K::Text},        {"", K::Text}};
    for (const auto& [type, kind] : declared) EXPECT_EQ(ColumnCheck::kindOf(QLatin1String(type)), kind) << type;
}

} // namespace

TEST_F(DataSetTest, PostRefusesAValueItsColumnCannotHoldAndWritesNothing)
{
    auto ds = TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID"));
    // The caption is what the refusal message must quote, as 「受入日」.
    ds->setCaption(QStringLiteral("d"), QStringLiteral("受入日"));
    ds->Open();
    // Edit is called explicitly here, before any setValue.
    ds->Edit();
    ds->setValue(QStringLiteral("HKN"), QStringLiteral("新しい名前"));
    ds->setValue(QStringLiteral("d"), QStringLiteral("2020/13/45"));
    // Post must throw Refused, naming the field and quoting both the caption and the typed text.
    try {
        ds->Post();
        FAIL() << "posted";
    } catch (const ColumnCheck::Refused& e) {
        EXPECT_EQ(e.field(), QStringLiteral("d"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("「受入日」"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("2020/13/45")));
    }
    // Nothing written, the typed value kept for correction.
    EXPECT_EQ(ds->state(), TDataSet::State::Edit);
    // The refused text stays in the field so it can be corrected.
    EXPECT_EQ(ds->text(QStringLiteral("d")), QStringLiteral("2020/13/45"));
    EXPECT_EQ(count(QStringLiteral("HKN='新しい名前'")), 0);
    // HKN_ID is declared INTEGER, so "x1" is refused even though d is now valid.
    ds->setValue(QStringLiteral("HKN_ID"), QStringLiteral("x1"));
    ds->setValue(QStringLiteral("d"), QStringLiteral("2020/04/01"));
    EXPECT_THROW(ds->Post(), ColumnCheck::Refused);
    ds->setValue(QStringLiteral("HKN_ID"), QStringLiteral("1"));
    ds->Post();
    // The stored date is normalised to "2020-04-01", and "1" is stored with SQLite type integer,
    // not text.
    EXPECT_EQ(count(QStringLiteral("HKN='新しい名前' AND d='2020-04-01' AND typeof(HKN_ID)='integer'")), 1);
}

namespace {

// A label for the failure message, paired with an action run on the dataset.
struct Between {
    const char* what;
    std::function<void(TDataSet&)> step;
};

// Between any two of the user's actions the dataset holds no statement:
// opened, paged, counted, moved, located, re-sorted, edited and posted.
TEST_F(DataSetTest, LeavesTheFileFreeBetweenActions)
{
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("ds"));
    // Keyed's INTEGER PRIMARY KEY is its rowid; it takes the 600 names with IDs numbered by
    // SQLite.
    Sql::runScript(db, QStringLiteral("CREATE TABLE Other (n INTEGER); CREATE TABLE Keyed (ID INTEGER PRIMARY KEY, v TEXT);"
                                      "INSERT INTO Keyed (v) SELECT HKN FROM HKN;"));
    const QString file = m_dir.filePath(QStringLiteral("t.db3"));
    // Table HKN by ID, Keyed unordered, Keyed by ID, and two queries, one with its own order.
    const std::vector<std::function<std::unique_ptr<TDataSet>()>> datasets{
        [] { return TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN_ID")); },
        [] { return TDataSet::table(QStringLiteral("ds"), QStringLiteral("Keyed")); },
        [] { return TDataSet::table(QStringLiteral("ds"), QStringLiteral("Keyed"), QStringLiteral("ID")); },
        [] { return TDataSet::query(QStringLiteral("ds"), QStringLiteral("SELECT * FROM HKN")); },
        [] { return TDataSet::query(QStringLiteral("ds"), QStringLiteral("SELECT * FROM HKN ORDER BY HKN DESC")); },
    };
    // The steps run in turn on one dataset, so each starts where the one before left off.
    const std::vector<Between> steps{
        {"Open", [](TDataSet& ds) { ds.Open(); }},
        {"fetchMore", [](TDataSet& ds) { ds.fetchMore(); }},
        {"Next past the first page", [](TDataSet& ds) { ds.MoveTo(300); ds.Next(); }},
        {"Locate", [](TDataSet& ds) { ds.Locate(ds.fields().first().name, ds.valueAt(500, 0)); }},
        {"RecordCount", [](TDataSet& ds) { ds.RecordCount(); }},
        {"Last", [](TDataSet& ds) { ds.Last(); }},
        {"a row in the middle", [](TDataSet& ds) { ds.MoveTo(420); }},
        {"re-sorted", [](TDataSet& ds) { ds.Close(); ds.setOrderBy(ds.fields().last().name + QStringLiteral(" DESC")); ds.Open(); ds.fetchMore(); }},
        {"forEachRow stopped halfway", [](TDataSet& ds) { int n = 0; ds.forEachRow([&n] { return ++n < 300; }); }},
    };
    for (size_t d = 0; d < datasets.size(); ++d) {
        std::unique_ptr<TDataSet> ds = datasets[d]();
        for (const Between& s : steps) {
            s.step(*ds);
            // After each step a commit from another connection is tried on the same file.
            EXPECT_EQ(otherConnectionCommits(file), QString()) << "dataset " << d << " after " << s.what;
        }
        // Queries have no table name, so only tables go on to edit and post.
        if (ds->tableName().isEmpty()) continue;
        ds->MoveTo(10);
        ds->Edit();
        // Field 1 is HKN or v; both are text, so the new name is accepted.
        ds->setValue(ds->fields().at(1).name, QStringLiteral("変更"));
        ds->Post();
        EXPECT_EQ(otherConnectionCommits(file), QString()) << "dataset " << d << " after Post";
    }
}

// A whole-table read goes in chunks of a statement each: a slow row ends
// the chunk, and the next one goes on after it, every row once, in order.
TEST_F(DataSetTest, ForEachRowResumesAfterASlowRowWithEveryRowOnce)
{
    // Keyed's IDs are 3, 6, ..., 1800, so its rowids skip numbers.
    Sql::runScript(QSqlDatabase::database(QStringLiteral("ds")),
                   QStringLiteral("CREATE TABLE Keyed (ID INTEGER PRIMARY KEY, v TEXT);"
                                  "INSERT INTO Keyed (ID, v) SELECT HKN_ID * 3, HKN FROM HKN;"));
    struct Case {
        std::function<std::unique_ptr<TDataSet>()> make;
        QString field;
        QStringList expected;
    };
    QStringList byKey, byNameDesc;
    for (int i = 1; i <= 600; ++i) byKey << QString::number(i * 3);
    for (int i = 1; i <= 600; ++i) byNameDesc << QStringLiteral("場所%1").arg(i);
    // Names sorted highest first, as "HKN DESC" orders them.
    std::sort(byNameDesc.begin(), byNameDesc.end(), std::greater<QString>());
    const std::vector<Case> cases{
        {[] { return TDataSet::table(QStringLiteral("ds"), QStringLiteral("Keyed")); }, QStringLiteral("ID"), byKey},
        {[] { return TDataSet::table(QStringLiteral("ds"), QStringLiteral("HKN"), QStringLiteral("HKN DESC")); },
         QStringLiteral("HKN"), byNameDesc},
        {[] { return TDataSet::query(QStringLiteral("ds"), QStringLiteral("SELECT HKN FROM HKN ORDER BY HKN DESC")); },
         QStringLiteral("HKN"), byNameDesc},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDataSet> ds = c.make();
        ds->Open();
        QStringList seen;
        ds->forEachRow([&] {
            seen << ds->text(c.field);
            // Longer than a chunk may hold the file.
            if (seen.size() == 100 || seen.size() == 101) QThread::msleep(300);
            return true;
        });
        EXPECT_EQ(seen, c.expected) << c.field.toStdString();
    }
}

} // namespace
