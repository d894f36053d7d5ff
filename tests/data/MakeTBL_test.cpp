// The schema step of the main database on real SQLite files: a new data
// folder, older layouts, the NDC seed file in its encodings, and loan dates
// that still carry a time.
#include "support/ProgramFolder.h"
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "support/LibraryNote.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStringEncoder>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <vector>

namespace {

using Columns = std::vector<std::pair<QString, QString>>;  // name, declared type

// Fixture for MakeTBL on real files: each test gets its own program and data folders and a dialog
// recorder, may write an older main database or an NDC.CSV first, then calls start() and
// makeTBL(). The helpers read schema and rows back from the main database through the TDM's
// connection.
class MakeTBLTest : public ::testing::Test {
protected:
    // The TDM is released before the folders and the dialog recorder are destroyed, so its
    // connections close while their files still exist.
    void TearDown() override { m_dm.reset(); }

    // The start-up as far as the schema step: work schema, data folder, connection.
    void start()
    {
        // MakeHead runs first because PathName1 lives in the work database's head row; PathName1
        // is set before SetDatabase, which opens the main database in the folder the settings
        // name. Tests that use prepareMainDb or writeNdcCsv call them before start().
        m_dm = std::make_unique<TDM>();
        TMakeTable(*m_dm).MakeHead();
        m_dm->setHeadValue(QStringLiteral("PathName1"), QDir::toNativeSeparators(m_data));
        noteEarlierLibrary(*m_dm);
        ASSERT_TRUE(m_dm->SetDatabase());
        m_dm->UserNoMode = 4;
        m_dm->ProductKind = 1;
    }

    // A new TMakeTable on each call, so calling makeTBL twice shows what a second start does on
    // the same files.
    void makeTBL() { TMakeTable(*m_dm).MakeTBL(); }
    QSqlDatabase db() const { return m_dm->mainDb(); }

    // Writes an older layout into the main database before the first start.
    void prepareMainDb(const QString& script)
    {
        // A connection of its own, named "fixture", writes QuiraData.db3 in the data folder before
        // the TDM opens it; the handle lives in an inner scope so it is gone before
        // removeDatabase.
        const QString name = QStringLiteral("fixture");
        {
            QSqlDatabase fx = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            fx.setDatabaseName(m_data + QStringLiteral("QuiraData.db3"));
            ASSERT_TRUE(fx.open());
            Sql::runScript(fx, script);
            fx.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Names and declared types; types upper-cased, since SQLite reports its
    // standard type names (INTEGER, REAL, TEXT) in upper case however the
    // script spells them.
    Columns columnsOf(const QString& table) const
    {
        Columns out;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
        while (q.next()) out.emplace_back(q.value(0).toString(), q.value(1).toString().toUpper());
        return out;
    }

    QStringList column(const QString& sql) const
    {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), sql);
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    int count(const QString& table) const
    {
        // The table name is concatenated into the SQL, so this takes only the literal names the
        // tests pass.
        return Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    // The seed file goes into the program folder; QFile closes it when f leaves scope, before a
    // later makeTBL reads it.
    void writeNdcCsv(const QByteArray& bytes)
    {
        QFile f(m_program + QStringLiteral("NDC.CSV"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Rows come sorted by their numeric code, so comparisons do not depend on insertion order.
    std::vector<std::pair<double, QString>> ndcRows() const
    {
        std::vector<std::pair<double, QString>> out;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT NDC_ID, NDC FROM NDC ORDER BY NDC_ID"));
        while (q.next()) out.emplace_back(q.value(0).toDouble(), q.value(1).toString());
        return out;
    }

    ProgramFolder m_folder;
    ScriptedDialogs m_dialogs;  // the schema step shows nothing unless an upgrade fails
    // m_program and m_data are initialised from m_folder, so m_folder must stay declared above
    // them.
    const QString m_program = m_folder.program();
    const QString m_data = m_folder.data();
    std::unique_ptr<TDM> m_dm;
};

Columns bookColumns(bool staging)
{
    const auto v = [](int w) { return QStringLiteral("VARChar(%1)").arg(w); };
    const QString i = QStringLiteral("INTEGER"), b = QStringLiteral("BOOLEAN");
    Columns c{{staging ? "BOOK2_ID" : "BOOK_ID", i},
              {staging ? "tourokubi2" : "tourokubi", "DateTime"},
              {"syomei1", v(60)}, {"syomei2", v(60)}, {"syomei3", v(60)},
              {"cyosya1", v(30)}, {"cyosya2", v(30)}, {"cyosya3", v(30)}, {"cyosya4", v(30)},
              {"syuppansya", v(30)}, {"syuppannen", v(14)}, {"ookisa", v(15)}, {"pageSuu", v(10)},
              {"kakaku", "real"}, {"seikyu", v(20)}, {"biko", v(10)}, {"kenmei1", "TEXT"}, {"NDC_ID", "real"},
              {staging ? "HKN_ID2" : "HKN_ID", i}, {staging ? "ZAIGEN_ID2" : "ZAIGEN_ID", i},
              {staging ? "UKEIRE_ID2" : "UKEIRE_ID", i},
              {"kashidashiF", b}, {"yoyakuF", b}, {"kintaiF", b}, {"heikaF", b}, {"tenkenF", b}, {"haikiF", b},
              {"key1", v(30)}, {"key2", v(30)}, {staging ? "ISBN2" : "ISBN", v(15)}};
    // Five spare columns: yobi1_ID to yobi5_ID in Book, yobi1 to yobi5 in Book2.
    for (int n = 1; n <= 5; ++n)
        c.emplace_back(staging ? QStringLiteral("yobi%1").arg(n) : QStringLiteral("yobi%1_ID").arg(n), i);
    c.insert(c.end(), {{"haiki_date", "DateTime"}, {"URL", v(100)}, {"sakujoF", b}, {"count", i}});
    return c;
}

std::map<QString, Columns> expectedSchema()
{
    // Reg has its ID declared "AUTOINC", then sixteen columns in groups of four: A1 to A4
    // VARChar(10), N1 to N4 INTEGER, B1 to B4 VARChar(100), D1 to D4 DateTime.
    Columns reg{{"ID", "AUTOINC"}};
    for (const char* group : {"A", "N", "B", "D"})
        for (int n = 1; n <= 4; ++n) {
            const QString type = *group == 'A' ? "VARChar(10)" : *group == 'N' ? "INTEGER"
                                 : *group == 'B' ? "VARChar(100)" : "DateTime";
            reg.emplace_back(QStringLiteral("%1%2").arg(QLatin1String(group)).arg(n), type);
        }
    return {
        {"ColorTbl", {{"ID", "INTEGER"}, {"colorCD", "INTEGER"}}},
        {"Book", bookColumns(false)},
        {"Book2", bookColumns(true)},
        {"HKN", {{"HKN_ID", "INTEGER"}, {"HKN", "VARChar(24)"}}},
        {"kashibo", {{"AutoID", "Integer"}, {"BOOK_ID", "INTEGER"}, {"NAME_ID", "VARChar(6)"},
                     {"henkyakuyotei", "DateTime"}, {"kashiFlg", "VarChar(1)"}, {"seitoNo", "VARChar(5)"},
                     {"kashidashibi", "DateTime"}, {"henkyakubi", "DateTime"}, {"ISBN_ID", "VARChar(15)"}}},
        {"Name", {{"NAME_ID", "VARChar(6)"}, {"seito_No", "VARChar(6)"}, {"sex", "SMALLINT"}, {"NAME", "VARChar(40)"},
                  {"mihenkyakuSU", "SMALLINT"}, {"Seito_NO2", "VARChar(6)"}, {"PostNo", "VARChar(10)"},
                  {"Adress", "VARChar(40)"}, {"Tel", "VARChar(15)"}, {"syozoku_ID", "INTEGER"}}},
        {"NDC", {{"NDC_ID", "FLOAT"}, {"NDC", "VARChar(24)"}}},
        {"Reg", reg},
        {"SYOZOKU", {{"SYOZOKU_ID", "INTEGER"}, {"SYOZOKU", "VARChar(20)"}}},
        {"UKEIRE", {{"UKEIRE_ID", "INTEGER"}, {"UKEIRE", "VARChar(20)"}}},
        {"WK01", {{"BOOK_ID", "INTEGER"}, {"syomei", "VARChar(30)"}}},
        {"ZAIGEN", {{"ZAIGEN_ID", "INTEGER"}, {"ZAIGEN", "VARChar(20)"}}},
        {"yoyaku", {{"Book_ID", "INTEGER"}, {"yoyaku_No", "INTEGER"}, {"Name_ID", "VARChar(6)"},
                    {"Seito_No", "VARChar(6)"}, {"Name", "VARChar(40)"}, {"yoyakubi", "DateTime"},
                    {"ISBN_ID", "VARChar(15)"}, {"yoyakuDTime", "TIMESTAMP"}, {"Memo", "VARChar(40)"}}},
    };
}

// Columns of an index, comma-separated; empty when the index is missing.
QString indexColumns(QSqlDatabase db, const QString& table, const QString& index)
{
    const bool listed = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM pragma_index_list(?) WHERE name = ?"),
                                    {table, index}).toInt() == 1;
    if (!listed) return {};
    QStringList cols;
    // seqno is each column's position within the index, so "NAME_ID,kashidashibi,BOOK_ID" also
    // checks column order.
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {index});
    while (q.next()) cols << q.value(0).toString();
    return cols.join(u',');
}

} // namespace

// Every expected table must exist and no other besides SQLite's internal ones; both name lists are
// sorted case-insensitively so the mixed-case names line up alike. Column names and upper-cased
// types must then match in order.
TEST_F(MakeTBLTest, NewDataFolderGetsEveryTableWithItsDeclaredColumnTypes)
{
    start();
    makeTBL();
    const auto expected = expectedSchema();
    QStringList tables = column(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    QStringList expectedTables;
    for (const auto& [name, cols] : expected) expectedTables << name;
    tables.sort(Qt::CaseInsensitive);
    expectedTables.sort(Qt::CaseInsensitive);
    EXPECT_EQ(tables, expectedTables);
    // The pair is taken by value, so upper-casing changes only this copy; columnsOf upper-cases
    // the types it reads, so both sides compare alike.
    for (auto [table, cols] : expected) {
        for (auto& col : cols) col.second = col.second.toUpper();
        EXPECT_EQ(columnsOf(table), cols) << table.toStdString();
    }

    // Keys: the copy, the borrower, the reservation pair.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('yoyaku') "
                                               "WHERE pk > 0 ORDER BY pk")).toString(),
              QStringLiteral("Book_ID,yoyaku_No"));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT name FROM pragma_table_info('Name') WHERE pk = 1")).toString(),
              QStringLiteral("NAME_ID"));
}

TEST_F(MakeTBLTest, NewDataFolderGetsTheIndexesOfTheCatalogueBorrowersAndDesk)
{
    start();
    makeTBL();
    struct Case { const char* table; const char* index; const char* columns; };
    const Case cases[] = {
        {"Book", "key1", "key1"},
        {"Book", "key2", "key2"},
        {"Book", "ISBN", "ISBN"},
        {"Name", "seito_No", "seito_No"},
        {"kashibo", "kashibo_Book_kashiFlg", "BOOK_ID,kashiFlg"},
        {"kashibo", "kashibo_NAME_ID_kashidashibi", "NAME_ID,kashidashibi,BOOK_ID"},
        {"yoyaku", "yoyaku_ISBN_ID", "ISBN_ID"},
        {"kashibo", "kashibo_kashidashibi", "kashidashibi"},
        {"kashibo", "kashibo_open", "henkyakuyotei"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexColumns(db(), QLatin1String(c.table), QLatin1String(c.index)), QLatin1String(c.columns))
            << c.index;
    // The desk's finders use them.
    QSqlQuery q = Sql::exec(db(), QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM kashibo WHERE kashiFlg = 1 AND Book_ID = 5"));
    QString detail;
    while (q.next()) detail += q.value(3).toString();
    EXPECT_TRUE(detail.contains(QStringLiteral("kashibo_Book_kashiFlg"))) << detail.toStdString();
}

// The period query must use a range on kashibo_kashidashibi and the open-loan query kashibo_open,
// both before statistics exist and again after ANALYZE has measured 2000 loans of which 20 are
// open.
TEST_F(MakeTBLTest, LoanPeriodsAndOpenLoansAreServedByTheirIndexesAlsoAfterAnalyze)
{
    start();
    makeTBL();
    // Many closed loans, a few open ones: ANALYZE then knows the register.
    Sql::Transaction tr(db());
    // Row i is lent on 2020-01-01 plus i days to one of 50 borrowers; only every hundredth row (i
    // = 0, 100, and so on up to 1900) is marked open with '1'. One transaction keeps the 2000
    // inserts fast.
    for (int i = 0; i < 2000; ++i)
        Sql::exec(db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakuyotei) "
                                       "VALUES (?, ?, ?, date('2020-01-01', ? || ' days'), '2024-01-01')"),
                  {i, QString::number(i % 50), i % 100 == 0 ? QStringLiteral("1") : QString(), i});
    tr.commit();
    const auto plan = [this](const QString& sql) {
        QSqlQuery q = Sql::exec(db(), QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        QString detail;
        while (q.next()) detail += q.value(3).toString() + QLatin1Char('\n');
        return detail;
    };
    const QString period = QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE kashidashibi >= '2021-04-01' "
                                          "AND kashidashibi < '2021-04-02'");
    const QString open = QStringLiteral("SELECT * FROM kashibo WHERE kashiFlg = '1' AND henkyakuyotei < '2024-06-10'");
    // ANALYZE runs at the end of the first pass, so the second pass checks the same plans with
    // statistics in place.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(plan(period).contains(QStringLiteral("kashibo_kashidashibi (kashidashibi>? AND kashidashibi<?)")))
            << pass << plan(period).toStdString();
        EXPECT_TRUE(plan(open).contains(QStringLiteral("kashibo_open"))) << pass << plan(open).toStdString();
        Sql::exec(db(), QStringLiteral("ANALYZE"));
    }
}

// A new data folder gets Reg rows 1 to 10 with only two values set: N3 = 13 in row 2, which
// becomes TDM::IsbnLength, and N1 = 4 in row 10.
TEST_F(MakeTBLTest, NewDataFolderGetsRegRowsAndIsbnLength13)
{
    start();
    makeTBL();
    EXPECT_EQ(column(QStringLiteral("SELECT ID FROM Reg ORDER BY ID")),
              QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2")).toInt(), 13);
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT N1 FROM Reg WHERE ID = 10")).toInt(), 4);
    EXPECT_EQ(m_dm->IsbnLength, 13);
    // Nothing else is written into the settings rows.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral(
        "SELECT COUNT(*) FROM Reg WHERE COALESCE(A1,A2,A3,A4,N2,N4,B1,B2,B3,B4,D1,D2,D3,D4) IS NOT NULL "
        "OR (N1 IS NOT NULL AND ID <> 10) OR (N3 IS NOT NULL AND ID <> 2)")).toInt(), 0);
    EXPECT_EQ(m_dialogs.count(), 0);
}

// ColorTbl must hold 21 rows, the thirteen listed values and then white, each colorCD printed as
// six hex digits. NDC gets 99 rows, all codes multiples of ten, some names checked with their
// exact spacing; HKN, UKEIRE and ZAIGEN get three rows each and SYOZOKU none.
TEST_F(MakeTBLTest, NewDataFolderIsSeeded)
{
    start();
    makeTBL();
    // Windows colour values $00BBGGRR.
    const QStringList colours{"0x000000", "0xff0000", "0x0080ff", "0xffff00", "0x438cb4", "0x00ffff", "0x808080",
                              "0x00ff00", "0x000080", "0x0000ff", "0x008000", "0x808000", "0xff0080"};
    QStringList stored;
    QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT ID, colorCD FROM ColorTbl ORDER BY ID"));
    while (q.next()) {
        // stored.size() is the index of the row being read, so this checks IDs 0, 1, 2 and onward
        // without gaps.
        EXPECT_EQ(q.value(0).toInt(), stored.size());
        stored << QStringLiteral("0x%1").arg(q.value(1).toInt(), 6, 16, QChar(u'0'));
    }
    QStringList expected = colours;
    while (expected.size() < 21) expected << QStringLiteral("0xffffff");
    EXPECT_EQ(stored, expected);

    const auto ndc = ndcRows();
    ASSERT_EQ(ndc.size(), 99u);
    const std::map<double, QString> some{
        {0, QStringLiteral("＜総　記＞")},          {70, QStringLiteral("ｼﾞｬｰﾅﾘｽﾞﾑ、新 聞")},
        {340, QStringLiteral("財      政")},        {350, QStringLiteral("統  　　計")},
        {370, QStringLiteral("教      育")},        {500, QStringLiteral("＜技術工学工業＞")},
        {980, QStringLiteral("ロシア文学")},
    };
    for (const auto& [code, name] : ndc) {
        if (some.count(code)) {
            EXPECT_EQ(name, some.at(code)) << code;
        }
    }
    for (const auto& [code, name] : ndc) EXPECT_EQ(int(code) % 10, 0) << code;

    EXPECT_EQ(column(QStringLiteral("SELECT HKN_ID || ':' || HKN FROM HKN ORDER BY 1")),
              QStringList({"1:図書室", "2:書庫１", "3:書庫２"}));
    EXPECT_EQ(column(QStringLiteral("SELECT UKEIRE_ID || ':' || UKEIRE FROM UKEIRE ORDER BY 1")),
              QStringList({"1:ＡＡ書店", "2:ＢＢ書店", "3:ＣＣ書店"}));
    EXPECT_EQ(column(QStringLiteral("SELECT ZAIGEN_ID || ':' || ZAIGEN FROM ZAIGEN ORDER BY 1")),
              QStringList({"1:一般消耗品費", "2:備品費", "3:寄　贈"}));
    EXPECT_EQ(count(QStringLiteral("SYOZOKU")), 0);
}

// Once Book holds a row, the ISBN length is read back from Reg row 2's N3 (12 here) and the
// masters are not seeded again, so the deleted HKN row stays gone. After Book is emptied the step
// writes 13 again, while HKN keeps its renamed row 1 and does not get row 3 back.
TEST_F(MakeTBLTest, SecondRunChangesNothingAndKeepsIsbnLengthOfACatalogue)
{
    start();
    makeTBL();
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, 'a')"));
    Sql::exec(db(), QStringLiteral("UPDATE Reg SET N3 = 12 WHERE ID = 2"));
    Sql::exec(db(), QStringLiteral("DELETE FROM HKN WHERE HKN_ID = 3"));
    makeTBL();
    EXPECT_EQ(m_dm->IsbnLength, 12);
    EXPECT_EQ(count(QStringLiteral("Reg")), 10);
    EXPECT_EQ(count(QStringLiteral("ColorTbl")), 21);
    EXPECT_EQ(count(QStringLiteral("NDC")), 99);
    EXPECT_EQ(count(QStringLiteral("HKN")), 2);  // a catalogue in use is not seeded again

    // An emptied catalogue: 13-digit ISBNs again, and the seeding adds only what is missing.
    Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    Sql::exec(db(), QStringLiteral("UPDATE HKN SET HKN = '本館' WHERE HKN_ID = 1"));
    makeTBL();
    EXPECT_EQ(m_dm->IsbnLength, 13);
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2")).toInt(), 13);
    EXPECT_EQ(column(QStringLiteral("SELECT HKN FROM HKN ORDER BY HKN_ID")), QStringList({"本館", "書庫１"}));
}

// The same value goes into all three loan date columns. A time other than midnight is cut away
// with date(): "2024-05-01 00:30:00" and the 'T' form both give "2024-05-01". A time of exactly
// 00:00:00 fails the condition and keeps its text; an empty string gives a NULL time() and stays
// empty.
TEST_F(MakeTBLTest, LoanDatesLoseTheirTimeThroughTheirOwnIndexes)
{
    start();
    makeTBL();
    struct Case { const char* stored; const char* expected; };
    const Case cases[] = {
        {"2024-05-01 10:30:00", "2024-05-01"},
        {"2024-05-01 00:30:00", "2024-05-01"},
        {"2024-05-01T13:05:09", "2024-05-01"},
        {"2024-05-01", "2024-05-01"},
        {"2024-05-01 00:00:00", "2024-05-01 00:00:00"},  // a bare date written with its midnight stays
        {"", ""},
    };
    for (const Case& c : cases)
        Sql::exec(db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, kashidashibi, henkyakuyotei, henkyakubi) "
                                       "VALUES (1, ?, ?, ?)"),
                  {QString::fromUtf8(c.stored), QString::fromUtf8(c.stored), QString::fromUtf8(c.stored)});
    // A loan with none of the three dates shows that NULL columns stay NULL.
    Sql::exec(db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID) VALUES (2)"));
    makeTBL();
    QSqlQuery q = Sql::exec(db(), QStringLiteral(
        "SELECT kashidashibi, henkyakuyotei, henkyakubi FROM kashibo WHERE BOOK_ID = 1 ORDER BY AutoID"));
    for (const Case& c : cases) {
        ASSERT_TRUE(q.next());
        for (int col = 0; col < 3; ++col) EXPECT_EQ(q.value(col).toString(), QString::fromUtf8(c.expected)) << c.stored;
    }
    EXPECT_TRUE(Sql::scalar(db(), QStringLiteral("SELECT kashidashibi FROM kashibo WHERE BOOK_ID = 2")).isNull());

    // On two million loans the step must not read them all: it goes through
    // the indexes of the rows that still carry a time.
    for (const char* col : {"kashidashibi", "henkyakuyotei", "henkyakubi"}) {
        const QString c = QLatin1String(col);
        // The plan is taken for the UPDATE form the conversion matches, and must name
        // kashibo_<column>_time, so rows are found through that index rather than by reading the
        // whole table.
        QSqlQuery plan = Sql::exec(db(), QStringLiteral("EXPLAIN QUERY PLAN UPDATE kashibo SET %1 = date(%1) "
                                                        "WHERE time(%1) <> '00:00:00'").arg(c));
        QString detail;
        while (plan.next()) detail += plan.value(3).toString();
        EXPECT_TRUE(detail.contains(QStringLiteral("kashibo_%1_time").arg(c))) << detail.toStdString();
    }
}

// From an older main database the step adds each missing column with the listed type, compared
// case-insensitively, adds the missing indexes, drops kashibo_NAME_ID, fills Reg up to ten rows
// and keeps every existing row and value.
TEST_F(MakeTBLTest, OlderLayoutsGainTheirColumnsAndKeepEveryRow)
{
    prepareMainDb(QStringLiteral(R"SQL(
        CREATE TABLE Book (BOOK_ID INTEGER NOT NULL PRIMARY KEY, tourokubi DateTime, syomei2 VARChar(60),
                           kakaku real, NDC_ID real, HKN_ID INTEGER, kashidashiF BOOLEAN);
        INSERT INTO Book VALUES (1, '2001-04-01', '坊っちゃん', 500, 913, 1, 0);
        INSERT INTO Book VALUES (2, '2001-04-02', 'こころ', 600, 913, 2, 1);
        CREATE TABLE kashibo (AutoID Integer PRIMARY KEY AUTOINCREMENT, BOOK_ID INTEGER, NAME_ID VARChar(6),
                              henkyakuyotei DateTime, kashiFlg VarChar(1), seitoNo VARChar(5),
                              kashidashibi DateTime, henkyakubi DateTime);
        INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakuyotei)
               VALUES (2, '000123', '1', '2001-05-01 10:30:00', '2001-05-15');
        INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg, kashidashibi, henkyakubi)
               VALUES (1, '000124', '', '2001-04-20', '2001-04-27');
        CREATE INDEX kashibo_NAME_ID ON kashibo (NAME_ID);
        CREATE TABLE Reg (ID AUTOINC PRIMARY KEY, A1 VARChar(10), N1 INTEGER, N2 INTEGER, N3 INTEGER,
                          B1 VARChar(100));
        INSERT INTO Reg (ID, N1, N3, B1) VALUES (1, NULL, NULL, '図書カード');
        INSERT INTO Reg (ID, N1) VALUES (2, 7);
        CREATE TABLE yoyaku (Book_ID INTEGER, yoyaku_No INTEGER, Name_ID VARChar(6), Seito_No VARChar(6),
                             Name VARChar(40), yoyakubi DateTime, PRIMARY KEY (Book_ID, yoyaku_No));
        INSERT INTO yoyaku VALUES (2, 1, '000125', '10101', '山田', '2001-05-02');
        CREATE TABLE Name (NAME_ID VARChar(6) NOT NULL PRIMARY KEY, seito_No VARChar(6), sex SMALLINT,
                           NAME VARChar(40), mihenkyakuSU SMALLINT);
        INSERT INTO Name VALUES ('000123', '10101', 1, '山田太郎', 1);
    )SQL"));
    // prepareMainDb has already written QuiraData.db3, so start() opens the older file rather than
    // a new one.
    start();
    makeTBL();

    struct Added { const char* table; const char* column; const char* type; };
    const Added added[] = {
        {"Book", "sakujoF", "Boolean"},     {"Book", "count", "integer"},    {"Book", "key1", "Char(30)"},
        {"Book", "key2", "Char(30)"},       {"Book", "ISBN", "Char(15)"},    {"Book", "yobi1_ID", "Integer"},
        {"Book", "yobi5_ID", "Integer"},    {"Book", "haiki_date", "Date"},  {"Book", "URL", "char(100)"},
        {"kashibo", "ISBN_ID", "Char(15)"}, {"Reg", "D1", "DateTime"},       {"Reg", "D4", "DateTime"},
        {"Name", "Seito_No2", "char(5)"},   {"Name", "PostNo", "char(10)"},  {"Name", "Adress", "char(40)"},
        {"Name", "Tel", "char(15)"},        {"Name", "syozoku_ID", "Integer"},
        {"yoyaku", "ISBN_ID", "CHARACTER(15)"}, {"yoyaku", "yoyakuDTime", "TIMESTAMP"},
        {"yoyaku", "Memo", "Character(40)"},
    };
    for (const Added& a : added)
        EXPECT_EQ(Sql::declaredType(db(), QLatin1String(a.table), QLatin1String(a.column)).toUpper(),
                  QString::fromLatin1(a.type).toUpper())
            << a.table << "." << a.column;
    EXPECT_EQ(indexColumns(db(), QStringLiteral("kashibo"), QStringLiteral("ISBN_ID")), QStringLiteral("ISBN_ID"));
    EXPECT_EQ(indexColumns(db(), QStringLiteral("Book"), QStringLiteral("key1")), QStringLiteral("key1"));
    // The borrower index of earlier versions gives way to the wider one.
    EXPECT_EQ(indexColumns(db(), QStringLiteral("kashibo"), QStringLiteral("kashibo_NAME_ID")), QString());
    EXPECT_EQ(indexColumns(db(), QStringLiteral("kashibo"), QStringLiteral("kashibo_NAME_ID_kashidashibi")),
              QStringLiteral("NAME_ID,kashidashibi,BOOK_ID"));

    // Rows are read back as concatenated text: kakaku 500 in a real column prints as "500.0", and
    // kashidashiF keeps its 0 and 1.
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID || syomei2 || kakaku || HKN_ID || kashidashiF FROM Book ORDER BY 1")),
              QStringList({"1坊っちゃん500.010", "2こころ600.021"}));
    // The first loan's 10:30 time is cut to its date by the same step; the second has no
    // henkyakuyotei, shown as '-'.
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID || kashiFlg || kashidashibi || ifnull(henkyakuyotei, '-') "
                                    "FROM kashibo ORDER BY AutoID")),
              QStringList({"00012312001-05-012001-05-15", "0001242001-04-20-"}));
    // Reg rows 1 and 2 keep their old values, rows 3 to 9 are added empty and row 10 gets N1 = 4.
    EXPECT_EQ(column(QStringLiteral("SELECT ID || ':' || ifnull(N1, '') || ':' || ifnull(B1, '') FROM Reg ORDER BY ID")),
              QStringList({"1::図書カード", "2:7:", "3::", "4::", "5::", "6::", "7::", "8::", "9::", "10:4:"}));
    EXPECT_EQ(column(QStringLiteral("SELECT Name_ID || Seito_No || Name || yoyakubi FROM yoyaku")),
              QStringList({"00012510101山田2001-05-02"}));
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID || seito_No || NAME FROM Name")), QStringList({"00012310101山田太郎"}));

    // A catalogue in use keeps its ISBN length.
    EXPECT_EQ(m_dm->IsbnLength, 12);
    EXPECT_EQ(m_dialogs.count(), 0);

    // A second start on the upgraded file finds nothing to add.
    makeTBL();
    EXPECT_EQ(count(QStringLiteral("Book")), 2);
    EXPECT_EQ(count(QStringLiteral("kashibo")), 2);
}

// The same seed file as Windows tools write it: code page 932 without a
// byte-order mark, UTF-16LE or UTF-8 with one. "〜" is 0x8160 in code page
// 932, which Windows reads as U+FF5E. The blank line is skipped.
static QByteArray ndcSeedFile(int encoding)
{
    // A header, one row, a blank CRLF line and a row whose name holds U+FF5E; cases 1 and 2 encode
    // this text with a byte-order mark.
    const QString text = QStringLiteral("\"NDC_ID\",\"NDC\"\r\n0,\"＜総　記＞\"\r\n\r\n913,小説\uFF5E物語\r\n");
    switch (encoding) {
    case 0:
        // Case 0 is a fixed byte string given in hex, the code page 932 form named above.
        return QByteArray::fromHex("224e44435f4944222c224e4443220d0a302c228183918d81408b4c8184220d0a0d0a"
                                   "3931332c8fac90e0816095a88cea0d0a");
    case 1: return QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom).encode(text);
    default: return QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom).encode(text);
    }
}

// Runs each NdcSeedFileTest once per GetParam() value, reusing the whole MakeTBLTest fixture.
class NdcSeedFileTest : public MakeTBLTest, public ::testing::WithParamInterface<int> {};

TEST_P(NdcSeedFileTest, GivesTheSameRowsInEveryEncoding)
{
    // The file must be in place before start() and makeTBL().
    writeNdcCsv(ndcSeedFile(GetParam()));
    start();
    makeTBL();
    EXPECT_EQ(ndcRows(), (std::vector<std::pair<double, QString>>{{0, QStringLiteral("＜総　記＞")},
                                                                  {913, QStringLiteral("小説\uFF5E物語")}}));
    // The blank line stopped neither the other masters nor the indexes.
    EXPECT_EQ(count(QStringLiteral("ZAIGEN")), 3);
    EXPECT_EQ(indexColumns(db(), QStringLiteral("Book"), QStringLiteral("ISBN")), QStringLiteral("ISBN"));
}

// Values 0, 1 and 2 select the three branches of ndcSeedFile.
INSTANTIATE_TEST_SUITE_P(CodePage932Utf16Utf8, NdcSeedFileTest, ::testing::Values(0, 1, 2));

// Lines without a finite code, repeating one, or holding bytes that are no
// UTF-8, are skipped like blank lines: the good lines around them are
// seeded, the other masters and the indexes follow, and nothing is shown.
TEST_F(MakeTBLTest, NdcSeedSkipsBadLinesAndGoesOn)
{
    // After the UTF-8 byte-order mark: "10,a" and "20,c" are seeded; "xx", "nan", "inf" and "-inf"
    // give no finite code; the second "10" repeats a code and is dropped while the first keeps
    // "a"; the "30" line holds bytes that are not valid UTF-8; "913.6,d" shows a code need not be
    // whole.
    writeNdcCsv(QByteArray("\xEF\xBB\xBF" "NDC_ID,NDC\n10,a\nxx,b\nnan,n\ninf,i\n-inf,j\n20,c\n10,again\n30,\xE6\x9B" "\n913.6,d\n"));
    start();
    EXPECT_NO_THROW(makeTBL());
    EXPECT_EQ(ndcRows(), (std::vector<std::pair<double, QString>>{
                             {10, QStringLiteral("a")}, {20, QStringLiteral("c")}, {913.6, QStringLiteral("d")}}));
    EXPECT_EQ(count(QStringLiteral("HKN")), 3);
    EXPECT_EQ(count(QStringLiteral("ZAIGEN")), 3);
    EXPECT_EQ(indexColumns(db(), QStringLiteral("Book"), QStringLiteral("ISBN")), QStringLiteral("ISBN"));
    EXPECT_EQ(m_dialogs.count(), 0);
}

// Two workstations starting on a new data folder at once: the second used to
// find the masters empty before the first had filled them, and stopped on a
// UNIQUE error. Here the second workstation's whole schema step runs at the
// moment the first has looked at a master and starts a transaction to write
// it; a look made inside the writing transaction leaves no such moment.
TEST_F(MakeTBLTest, TwoWorkstationsStartingOnANewFileAtOnceBothSeedOnce)
{
    // The second TDM opens the same main database through the same settings. A trace callback on
    // the first connection waits for a statement reading HKN and, at the first BEGIN after it,
    // runs the second workstation's whole MakeTBL inside the callback on its own connection. Both
    // runs must finish without error and leave each master seeded once.
    start();
    TDM second;   // the same settings, so the same data folder
    ASSERT_TRUE(second.SetDatabase());
    second.UserNoMode = 4;
    struct Probe {
        TDM* other;
        bool looked = false;
        bool ran = false;
        QString failure;
    } probe{&second};
    // The signature matches sqlite3_trace_v2's callback; for SQLITE_TRACE_STMT the fourth argument
    // is the statement's SQL text.
    const auto onStatement = [](unsigned, void* context, void*, void* text) -> int {
        auto* p = static_cast<Probe*>(context);
        const QString sql = QString::fromUtf8(static_cast<const char*>(text));
        if (sql.contains(QStringLiteral("FROM HKN"))) {
            p->looked = true;
        } else if (p->looked && !p->ran && sql.startsWith(QStringLiteral("BEGIN"), Qt::CaseInsensitive)) {
            // ran is set first, so later BEGIN statements on the first connection do not start
            // another nested run.
            p->ran = true;
            // Errors of the nested run are caught and stored, since an exception must not unwind
            // through the SQLite C code that called the callback; the stored message is checked
            // afterwards.
            try {
                TMakeTable(*p->other).MakeTBL();
            } catch (const Sql::Error& e) {
                p->failure = e.message();
            }
        }
        return 0;
    };
    sqlite3_trace_v2(Sql::handle(db()), SQLITE_TRACE_STMT, onStatement, &probe);
    EXPECT_NO_THROW(makeTBL());
    // Tracing stops before the fallback run below, so the probe no longer fires.
    sqlite3_trace_v2(Sql::handle(db()), 0, nullptr, nullptr);
    // If no BEGIN followed the look at HKN, the second workstation runs after the first instead,
    // so its run is still checked.
    if (!probe.ran) EXPECT_NO_THROW(TMakeTable(second).MakeTBL());
    EXPECT_TRUE(probe.failure.isEmpty()) << probe.failure.toStdString();

    for (const char* table : {"HKN", "UKEIRE", "ZAIGEN"}) EXPECT_EQ(count(QLatin1String(table)), 3) << table;
    EXPECT_EQ(count(QStringLiteral("ColorTbl")), 21);
    EXPECT_EQ(count(QStringLiteral("NDC")), 99);
    EXPECT_EQ(count(QStringLiteral("Reg")), 10);
    EXPECT_EQ(m_dialogs.count(), 0);
}

// A seed file that gives no class (garbage, or far too large to be a list of
// classes) once left the master empty without a word: the built-in list
// takes its place and the user is told why, naming the file.
TEST_F(MakeTBLTest, NdcSeedFileWithoutAUsableLineFallsBackToTheBuiltInList)
{
    // Two files with no usable line (bad codes, control bytes, an empty code, or only a byte-order
    // mark) and one of 1,200,000 lines "1,a", about 4.8 MB. Each must leave NDC with the built-in
    // 99 rows starting at code 0, show exactly one warning containing the expected phrase and
    // ending with the file's full path, and still seed ZAIGEN.
    const std::pair<QByteArray, QString> cases[] = {
        {QByteArray("NDC_ID,NDC\nxx,b\n\x01\x02\x03\nnan,n\n,\n"), QStringLiteral("使える行がない")},
        {QByteArray("\xEF\xBB\xBF"), QStringLiteral("使える行がない")},
        {QByteArray("NDC_ID,NDC\n") + QByteArray("1,a\n").repeated(1200000), QStringLiteral("大きすぎる")},
    };
    start();
    // The same started TDM runs all three cases; clearShown resets the dialog count, and the
    // deletes at the end empty NDC and Book so each case starts from the same state.
    for (const auto& [bytes, says] : cases) {
        SCOPED_TRACE(says.toStdString());
        writeNdcCsv(bytes);
        m_dialogs.clearShown();
        EXPECT_NO_THROW(makeTBL());
        EXPECT_EQ(count(QStringLiteral("NDC")), 99);
        EXPECT_EQ(ndcRows().front(), (std::pair<double, QString>{0, QStringLiteral("＜総　記＞")}));
        ASSERT_EQ(m_dialogs.count(), 1);
        EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_TRUE(m_dialogs.last().text.contains(says)) << m_dialogs.last().text.toStdString();
        EXPECT_TRUE(m_dialogs.last().text.endsWith(m_program + QStringLiteral("NDC.CSV"))) << m_dialogs.last().text.toStdString();
        EXPECT_EQ(count(QStringLiteral("ZAIGEN")), 3);
        Sql::exec(db(), QStringLiteral("DELETE FROM NDC"));
        Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    }
}
