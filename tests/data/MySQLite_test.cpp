/*
 * Tests of the MySQLite CSV writers and reader, the table merges and the spreadsheet export and
 * import, run against a real SQLite file. The fixture gives each test a new database under one
 * named connection, creates four tables, and holds a ScriptedDialogs that records every message
 * and supplies answers to questions. Most tests change a table through MySQLite, then read it back
 * with rows() or typeof() queries and compare. Writers are compared with fixture files byte for
 * byte. Failure tests check that a table or a folder is exactly as it was before the call.
 */
#include "support/Bytes.h"
#include "data/MySQLite.h"

#include "platform/DataSet.h"
#include "platform/Shell.h"
#include "platform/Spreadsheet.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/Text.h"
#include "platform/XlsxReader.h"
#include "support/FileSizeLimit.h"
#include "support/FolderSnapshot.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Every QSqlDatabase lookup and TDataSet in these tests goes through this name. SetUp registers it
// and TearDown removes it, so each test starts with a connection of this name that no earlier test
// left behind.
const char* kConnection = "mysqlite_test";


// Expected writer output is stored as files under the fixtures' csv folder and compared byte for
// byte, so any change to quoting, encoding or line ends in a writer has to be matched in those
// files.
QByteArray fixture(const QString& name) { return readBytes(QStringLiteral(QUIRA_FIXTURES "/csv/") + name); }

class MySQLiteTest : public ::testing::Test {
protected:
    // Each test gets its own database file in its own TempFolder, so rows from one test never
    // reach another.
    void SetUp() override
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
        db.setDatabaseName(m_tmp.file(QStringLiteral("t.db3")));
        // A fatal assertion in SetUp makes googletest skip the test body, so no test runs against
        // a connection that failed to open.
        ASSERT_TRUE(db.open());
        // Each table gives the import and merge code a different case. The CHECK on sex accepts
        // only NULL, 1 or 2, so tests use 3 to get a row the table refuses. Loans has an
        // AUTOINCREMENT key, and Pairs has a two-column key for mode 2.
        Sql::runScript(db, QStringLiteral(
            "CREATE TABLE Sample (ID INTEGER NOT NULL PRIMARY KEY, NDC_ID real, kakaku real, syomei VARChar(40),"
            " kashidashiF BOOLEAN, tourokubi DateTime, sex SMALLINT CHECK (sex IS NULL OR sex IN (1, 2)));"
            "CREATE TABLE Texts (ID INTEGER PRIMARY KEY, body VARChar(40));"
            "CREATE TABLE Loans (AutoID Integer PRIMARY KEY AUTOINCREMENT, BOOK_ID INTEGER, NAME_ID VARChar(6));"
            "CREATE TABLE Pairs (Book_ID INTEGER, yoyaku_No INTEGER, Memo VARChar(40), PRIMARY KEY (Book_ID, yoyaku_No));"));
    }
    void TearDown() override
    {
        // The connection is closed before removeDatabase. Handles returned by db() in the test
        // body are gone by now, so the name can be removed.
        QSqlDatabase::database(kConnection).close();
        QSqlDatabase::removeDatabase(kConnection);
    }

    // Looks the connection up by name on each call instead of keeping a handle in the fixture.
    QSqlDatabase db() const { return QSqlDatabase::database(kConnection); }
    QString file(const QString& name) const { return m_tmp.file(name); }

    // The three rows cover the value kinds the writers have to handle: a date with and without a
    // time, text with double quotes and a comma, booleans 1, 0 and NULL, and a fully null row
    // apart from its key and sex.
    void fillSample()
    {
        Sql::runScript(db(), QStringLiteral(
            "INSERT INTO Sample VALUES (1, 913, 1500, 'こんにちは～', 1, '2024-05-01', 1);"
            "INSERT INTO Sample VALUES (2, 913.6, NULL, 'say \"hi\", ok', 0, '2024-05-01 09:30:00', NULL);"
            "INSERT INTO Sample VALUES (3, NULL, 0.5, NULL, NULL, NULL, 2);"));
    }

    // Opens Sample as a table data set in the given order and labels its fields, so the labels
    // become the CSV headings and spreadsheet header cells.
    std::unique_ptr<TDataSet> sample(const QString& order = QStringLiteral("ID"))
    {
        auto ds = TDataSet::table(kConnection, QStringLiteral("Sample"), order);
        labelSample(*ds);
        return ds;
    }
    // The two-argument defineField leaves a field visible. Tests that need a hidden field call it
    // again with 0 and false as third and fourth arguments. The function is static so that query
    // data sets can be labelled the same way.
    static void labelSample(TDataSet& ds)
    {
        ds.defineField(QStringLiteral("ID"), QStringLiteral("番号"));
        ds.defineField(QStringLiteral("NDC_ID"), QStringLiteral("分類"));
        ds.defineField(QStringLiteral("kakaku"), QStringLiteral("価格"));
        ds.defineField(QStringLiteral("syomei"), QStringLiteral("書名"));
        ds.defineField(QStringLiteral("kashidashiF"), QStringLiteral("貸出"));
        ds.defineField(QStringLiteral("tourokubi"), QStringLiteral("登録日"));
        ds.defineField(QStringLiteral("sex"), QStringLiteral("性別"));
    }

    // Every row of a table as text, in key order, for comparisons.
    QStringList rows(const QString& table, const QString& order = QStringLiteral("1"))
    {
        // Each row becomes its values joined by '|', with SQL NULL written as <null> so it differs
        // from empty text. For example, row 3 of fillSample reads
        // "3|<null>|0.5|<null>|<null>|<null>|2". The default order "1" sorts by the first column.
        QStringList out;
        // The table and order are pasted into the SQL text, so only names written in these tests
        // are ever passed.
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order));
        while (q.next()) {
            QStringList vals;
            for (int i = 0; i < q.record().count(); ++i)
                vals << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
            out << vals.join(u'|');
        }
        return out;
    }

    void importText(const QString& text, TDataSet& ds, int mode, const QByteArray& bom = "\xEF\xBB\xBF")
    {
        // The heading and lines are written as UTF-8 behind the given prefix. The default prefix
        // is the UTF-8 byte-order mark, and an empty prefix gives a file without one.
        writeBytes(file(QStringLiteral("in.csv")), bom + text.toUtf8());
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), ds, mode);
    }

    TempFolder m_tmp;
    // Lives as long as the fixture, so every message or question raised during a test is recorded
    // here. Tests that expect silence check count() against zero.
    ScriptedDialogs m_dialogs;
};

// ---- writers -----------------------------------------------------------

TEST_F(MySQLiteTest, TableWritersGiveTheExpectedBytes)
{
    // Both table writers must match their fixture files exactly, one per encoding, even with the
    // ID field hidden.
    fillSample();
    auto ds = sample();
    // A hidden ID is still written: the table writers ignore visibility, unlike QueryToCSV below.
    ds->defineField(QStringLiteral("ID"), QStringLiteral("番号"), 0, false);   // hidden fields are written too
    MySQLite::ExportTableCSV(*ds, file(QStringLiteral("a.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("a.csv"))), fixture(QStringLiteral("table_cp932.csv")));
    // After ExportTableCSV the data set is no longer active. The next writer is given the same
    // data set and must still write every row.
    EXPECT_FALSE(ds->Active());
    MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("b.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("b.csv"))), fixture(QStringLiteral("table_utf8.csv")));
    // Neither file existed beforehand, so no overwrite question and no other message may appear.
    EXPECT_EQ(m_dialogs.count(), 0);
}

// The UTF-8 writer copies what SQLite holds where it can: every kind of
// stored value, including text that is no valid UTF-8, still comes out as
// it does through the QtSql reading.
TEST_F(MySQLiteTest, Utf8WriterWritesWhatSQLiteHoldsAsTheDriverReadsIt)
{
    // Each case gives a column type, an SQL literal to store, and the exact bytes expected on the
    // data line after the quoted heading.
    struct Case { const char* type; const char* value; QByteArray written; };
    // The declared type chooses the output form. INTEGER and REAL values are written bare, while
    // BIGINT, BOOLEAN, DATETIME and text are quoted, so NULL gives nothing in a bare column and an
    // empty quoted pair in a quoted one. For example, INTEGER 3.7 comes out as 4, BOOLEAN 1 as
    // "True", and '2024-06-10 09:00:00' as "2024/06/10 9:00:00" without the hour's leading zero. A
    // text that is no calendar day, such as February 30, is written as stored.
    const Case cases[] = {
        {"INTEGER", "12345", "12345"},
        {"INTEGER", "NULL", ""},
        {"INTEGER", "'abc'", "abc"},
        {"INTEGER", "3.7", "4"},
        {"BIGINT", "12345678901", "\"12345678901\""},
        {"BIGINT", "NULL", "\"\""},
        {"REAL", "1.5", "1.5"},
        {"BOOLEAN", "1", "\"True\""},
        {"DATETIME", "'2024-06-10'", "\"2024/06/10\""},
        {"DATETIME", "'2024-06-10 09:00:00'", "\"2024/06/10 9:00:00\""},
        {"DATETIME", "'2024/6/1'", "\"2024/06/01\""},
        {"DATETIME", "'2024-02-30'", "\"2024-02-30\""},
        {"DATETIME", "CAST(X'32303234FF' AS TEXT)", "\"2024\xEF\xBF\xBD\""},
        {"VARCHAR(20)", "'he said \"hi\"'", "\"he said \"\"hi\"\"\""},
        {"VARCHAR(20)", "'日本語'", "\"日本語\""},
        {"VARCHAR(20)", "''", "\"\""},
        {"VARCHAR(20)", "NULL", "\"\""},
        {"", "2.5", "2.5"},
        {"", "X'0001FF'", QByteArray("\"\0\x01\xEF\xBF\xBD\"", 7)},
        {"VARCHAR(20)", "CAST(X'82B182B1' AS TEXT)", "\"\xC2\x82\xC2\xB1\xC2\x82\xC2\xB1\""},
        {"VARCHAR(20)", "CAST(X'EFBFBF41' AS TEXT)", "\"\xEF\xBF\xBD" "A\""},
        {"VARCHAR(20)", "CAST(X'C080' AS TEXT)", "\"\xEF\xBF\xBD\""},
        {"VARCHAR(20)", "CAST(X'F09F9880' AS TEXT)", "\"\xF0\x9F\x98\x80\""},
    };
    for (const Case& c : cases) {
        // The table is dropped and recreated for each case, so the file holds only that case's
        // single row.
        Sql::runScript(db(), QStringLiteral("DROP TABLE IF EXISTS V; CREATE TABLE V (v %1); INSERT INTO V VALUES (%2);")
                                 .arg(QLatin1String(c.type), QString::fromUtf8(c.value)));
        // No order is given here, and the column has no label, so the heading is the column name
        // v.
        auto ds = TDataSet::table(kConnection, QStringLiteral("V"));
        MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("v.csv")));
        // Expected file: the UTF-8 mark, the quoted heading, CRLF, the value bytes, then a final
        // CRLF. The failure message names the case's type and literal.
        EXPECT_EQ(readBytes(file(QStringLiteral("v.csv"))), QByteArray("\xEF\xBB\xBF\"v\"\r\n") + c.written + "\r\n")
            << c.type << ' ' << c.value;
        // Removing the file keeps the next case from meeting an existing file, which would raise
        // the overwrite question.
        QFile::remove(file(QStringLiteral("v.csv")));
    }
}

// QueryToCSV, unlike the table writers, leaves the hidden ID column out of its output.
TEST_F(MySQLiteTest, QueryWriterWritesVisibleFieldsOnly)
{
    fillSample();
    auto q = TDataSet::query(kConnection, QStringLiteral("SELECT * FROM Sample ORDER BY ID"));
    labelSample(*q);
    q->defineField(QStringLiteral("ID"), QStringLiteral("番号"), 0, false);
    MySQLite::QueryToCSV(*q, file(QStringLiteral("q.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("q.csv"))), fixture(QStringLiteral("query_visible.csv")));
}

// Both No and Cancel must leave the old file untouched. Only Yes replaces it, and each answer gets
// exactly one warning with the Yes/No/Cancel buttons.
TEST_F(MySQLiteTest, WritersAskBeforeReplacingAFile)
{
    fillSample();
    struct Case { Dialogs::Answer answer; bool replaced; };
    const Case cases[] = {{Dialogs::Answer::No, false}, {Dialogs::Answer::Cancel, false}, {Dialogs::Answer::Yes, true}};
    for (const Case& c : cases) {
        // The file is rewritten on every pass, because the Yes case replaces it and the later
        // checks compare against "old".
        writeBytes(file(QStringLiteral("old.csv")), "old");
        // Clearing the record makes count() count only this pass's question.
        m_dialogs.clearShown();
        m_dialogs.answer(c.answer);
        auto ds = sample();
        MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("old.csv")));
        ASSERT_EQ(m_dialogs.count(), 1);
        EXPECT_EQ(m_dialogs.last().text, QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"));
        EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(m_dialogs.last().buttons, Dialogs::Buttons::YesNoCancel);
        EXPECT_EQ(readBytes(file(QStringLiteral("old.csv"))) != "old", c.replaced);
    }
}

// Each writer's file is imported back with mode 0 into the emptied table, and the rows must equal
// the ones stored before.
TEST_F(MySQLiteTest, WrittenFilesReadBackTheSame)
{
    // Quotes, commas and line breaks of every kind survive a round trip
    // through either writer and the reader.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Sample VALUES (1, 913, 1500, 'a \"quoted\" word', 1, '2024-05-01', 1);"
        "INSERT INTO Sample VALUES (2, 0.25, 3000, 'comma, and \"\"', 0, '2024-05-01 09:30:00', 2);"
        "INSERT INTO Sample VALUES (3, NULL, NULL, 'line' || char(13,10) || 'break' || char(10) || 'and' || char(13) || 'cr', NULL, NULL, NULL);"
        "INSERT INTO Sample VALUES (4, 1, 2, '\"', 1, NULL, 1);"
        "INSERT INTO Sample VALUES (5, 1, 2, ',', 1, NULL, 1);"));
    // Taken once before the loop, so both writers are measured against the same original rows.
    const QStringList before = rows(QStringLiteral("Sample"));
    using Writer = void (*)(TDataSet&, const QString&);
    // Both table writers run through one function pointer type, so the same check covers each
    // encoding.
    for (Writer write : {Writer(&MySQLite::ExportTableCSV), Writer(&MySQLite::ExportTableCSVUTF8)}) {
        auto ds = sample();
        write(*ds, file(QStringLiteral("rt.csv")));
        // The table is emptied first, so only the import can bring the rows back.
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        MySQLite::ImportCSV(file(QStringLiteral("rt.csv")), *ds, 0);
        EXPECT_EQ(rows(QStringLiteral("Sample")), before);
        // Removed so the second writer does not meet an existing file and ask before replacing it.
        QFile::remove(file(QStringLiteral("rt.csv")));
    }
    // On failure, the texts of any messages shown are printed to explain it.
    EXPECT_EQ(m_dialogs.count(), 0) << m_dialogs.texts().join(u'\n').toStdString();
}

// A write that fails anywhere (a full disk in the middle or at the last
// bytes, a missing folder, a target that cannot be replaced) leaves the
// earlier file as it was and nothing beside it, and arrives as an error:
// no data shown as a message.
TEST_F(MySQLiteTest, AFailedWriteLeavesTheTargetAsItWas)
{
    // 20000 rows make every writer's output larger than 64 KiB, which the check below asserts, so
    // a 16 KiB limit stops the write partway through.
    Sql::exec(db(), QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                                   "INSERT INTO Sample SELECT x, 913.6, 1500, '書名 ' || x, 1, '2024-05-01', 1 FROM n"));
    // The shell hook reports success without starting anything, so TableToExcel opens no program
    // and shows no message of its own.
    Shell::ScopedHook shell([](const Shell::Call&) { return true; });
    using Write = std::function<void(TDataSet&, const QString&)>;
    // The last two entries are wrapped in lambdas so that all four writers are called with the
    // same two arguments.
    const std::pair<const char*, Write> writers[] = {
        {"ExportTableCSV", &MySQLite::ExportTableCSV},
        {"ExportTableCSVUTF8", &MySQLite::ExportTableCSVUTF8},
        {"QueryToCSV", [](TDataSet& ds, const QString& f) { MySQLite::QueryToCSV(ds, f); }},
        {"TableToExcel", [](TDataSet& ds, const QString& f) { MySQLite::TableToExcel(ds, f); }},
    };
    // All failing writes target this folder, so one snapshot covers the target and anything a
    // writer might leave beside it.
    QDir().mkpath(file(QStringLiteral("out")));
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The size of the whole file, for a limit one byte short of it.
        const QString whole = file(QStringLiteral("whole"));
        {
            auto ds = sample();
            // A full write to a path outside out, used only to learn the output size for this
            // writer.
            write(*ds, whole);
        }
        const qint64 wholeSize = QFileInfo(whole).size();
        ASSERT_GT(wholeSize, 64 * 1024);
        // Removed so the next writer's measuring write finds no existing file.
        QFile::remove(whole);

        struct Case {
            const char* what;
            QString target;
            std::function<void()> prepare;
            rlim_t limit;   // 0: none
        };
        // Shared by three cases. The missing-folder case writes into a subfolder that is never
        // created.
        const QString target = file(QStringLiteral("out/target"));
        // Two limits place the failure: 16 KiB stops the write in the middle, and wholeSize - 1
        // stops it at the final byte. With the file 70000 bytes long, for example, the limit is
        // 69999. The last two cases need no limit: the folder does not exist, or a folder stands
        // where the file should be.
        const Case cases[] = {
            {"the disk full in the middle", target, [&] { writeBytes(target, "before"); }, 16 * 1024},
            {"the disk full at the last byte", target, [&] { writeBytes(target, "before"); }, rlim_t(wholeSize - 1)},
            {"a missing folder", file(QStringLiteral("out/missing/target")), [] {}, 0},
            {"a folder in the file's place", target, [&] { QDir().mkpath(target); }, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Prepared before the snapshot, so the expected state already includes the earlier
            // file or the blocking folder.
            c.prepare();
            const auto before = folderSnapshot(file(QStringLiteral("out")));
            m_dialogs.clearShown();
            // Answering Yes to the overwrite question lets the writer go on until the write itself
            // fails.
            m_dialogs.byDefault(Dialogs::Answer::Yes);   // replacing the earlier file
            bool failed = false;
            try {
                auto ds = sample();
                // The limit object exists only inside the try block, so it is gone before the
                // folder is compared.
                std::optional<FileSizeLimit> limit;
                if (c.limit > 0) {
                    limit.emplace(c.limit);
                    // A limit that cannot be set ends the test here, since the case would
                    // otherwise not fail where intended.
                    ASSERT_TRUE(limit->set());
                }
                write(*ds, c.target);
            } catch (const Sql::Error& e) {
                failed = true;
                // The error must carry the fixed write-failure phrase, printed in full on
                // mismatch.
                EXPECT_TRUE(e.message().contains(QStringLiteral("書き込めません"))) << e.message().toStdString();
            }
            // A writer that returns normally on any of these cases fails here.
            EXPECT_TRUE(failed);
            // The folder must hold exactly what it held before: no partial target and no extra
            // file next to it.
            EXPECT_EQ(folderSnapshot(file(QStringLiteral("out"))), before);
            // The overwrite question is the only dialog allowed. No other message may appear.
            for (const QString& text : m_dialogs.texts())
                EXPECT_EQ(text, QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"));
            // Both the blocking folder and any file are removed, so the next case prepares from
            // nothing.
            QDir(target).removeRecursively();
            QFile::remove(target);
        }
    }
}

// ---- reader ------------------------------------------------------------

TEST(CsvRecords, SplitsValuesAsTheFilesNeed)
{
    // Each case gives raw text and the records csvRecords must return. Spaces around values are
    // kept. A trailing comma adds an empty value. A doubled quote inside quotes gives one quote.
    // Text after a closing quote starts another value, so "ab"cd,e gives ab, cd and e. CR, LF and
    // CRLF each end a record, a blank line is an empty record, and empty text gives no record at
    // all.
    struct Case { const char* text; QList<QStringList> expected; };
    const Case cases[] = {
        {"a,b", {{"a", "b"}}},
        {" a , b ", {{" a ", " b "}}},
        {"a,", {{"a", ""}}},
        {",", {{"", ""}}},
        {"\"a\"\"b\",c", {{"a\"b", "c"}}},
        {"\"ab\"cd,e", {{"ab", "cd", "e"}}},
        {"\"a,b\",c", {{"a,b", "c"}}},
        {"\"open,x\r\nnext", {{"open,x"}, {"next"}}},
        {"\"two\nlines\",z\r\nq", {{"two\nlines", "z"}, {"q"}}},
        {"a\r\n\r\nb\n", {{"a"}, {}, {"b"}}},
        {"a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"", {}},
    };
    // The failing case's text is printed with its mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(MySQLite::csvRecords(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A quoted value closes on a later line only where its value ends there;
// one that never closes ends at its own line and is told apart, and the
// lines after it are records of their own.
TEST(CsvRecords, TellsAnUnclosedQuoteApart)
{
    // Besides the values, each case lists the unclosed() flag expected after each record.
    struct Case { const char* text; QList<QStringList> records; QList<bool> unclosed; };
    const Case cases[] = {
        {"1,\"abc\r\n2,def\r\n3,\"ghi\"\r\n", {{"1", "abc"}, {"2", "def"}, {"3", "ghi"}}, {true, false, false}},
        {"1,\"two\r\nlines\",x\r\n2,\"y\"", {{"1", "two\r\nlines", "x"}, {"2", "y"}}, {false, false}},
        {"1,\"end\r\nof, text\"", {{"1", "end\r\nof, text"}}, {false}},
        {"\"open,x\r\nnext", {{"open,x"}, {"next"}}, {true, false}},
        {"\"ab\"cd,e", {{"ab", "cd", "e"}}, {false}},
    };
    for (const Case& c : cases) {
        // The records are taken through CsvReader directly, so the unclosed flag of each record
        // can be seen.
        QList<QStringView> values;
        QList<QStringList> records;
        QList<bool> unclosed;
        const QString text = QString::fromUtf8(c.text);
        // The reader yields QStringViews into text, which is declared above and outlives it.
        MySQLite::CsvReader r(text);
        while (r.next(values)) {
            QStringList record;
            for (QStringView v : values) record << v.toString();
            records << record;
            // unclosed() describes the record next() just filled, so it is read before the next
            // call.
            unclosed << r.unclosed();
        }
        EXPECT_EQ(records, c.records) << c.text;
        EXPECT_EQ(unclosed, c.unclosed) << c.text;
    }
}

TEST_F(MySQLiteTest, ReadsEveryEncodingAndLineEnd)
{
    // A heading and two lines, one of them with a full-width character that single-byte readings
    // would spoil.
    const QString lines[] = {QStringLiteral("\"番号\",\"書名\""), QStringLiteral("1,\"～全角\""), QStringLiteral("2,\"二\"")};
    struct Enc { const char* name; std::function<QByteArray(const QString&)> encode; };
    const Enc encodings[] = {
        {"utf-8", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf8Bom); }},
        {"utf-16le", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf16LeBom); }},
        {"utf-16be", [](const QString& t) {
             // Built by hand: each UTF-16 unit is written high byte first after the big-endian
             // mark, one pair per character.
             QByteArray b("\xFE\xFF");
             for (QChar ch : t) b += char(ch.unicode() >> 8), b += char(ch.unicode() & 0xFF);
             return b;
         }},
        {"cp932", [](const QString& t) { return Text::encode(t, Text::Encoding::Cp932); }},
        // UTF-16 saved without a byte-order mark.
        {"utf-16le, no mark", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf16LeBom).mid(2); }},
        {"utf-16be, no mark", [](const QString& t) {
             QByteArray b;
             for (QChar ch : t) b += char(ch.unicode() >> 8), b += char(ch.unicode() & 0xFF);
             return b;
         }},
    };
    for (const Enc& e : encodings) {
        for (const char* end : {"\r\n", "\r", "\n"}) {
            // The three lines are joined by the current line end, with one more at the end, so
            // every encoding is tried with CRLF, CR and LF.
            const QString text = QStringList(std::begin(lines), std::end(lines)).join(QString::fromLatin1(end)) + QString::fromLatin1(end);
            writeBytes(file(QStringLiteral("enc.csv")), e.encode(text));
            // Mode 0 replaces every row, so the two expected rows do not pile up across passes.
            auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
            MySQLite::ImportCSV(file(QStringLiteral("enc.csv")), *ds, 0);
            // The failure message names the encoding and the line end in hex.
            EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("1|～全角"), QStringLiteral("2|二")}))
                << e.name << " " << QByteArray(end).toHex().constData();
        }
    }
    EXPECT_EQ(m_dialogs.count(), 0);
}

// A file that does not exist leaves the three rows in place and shows no message.
TEST_F(MySQLiteTest, MissingFileDoesNothing)
{
    fillSample();
    auto ds = sample();
    MySQLite::ImportCSV(file(QStringLiteral("none.csv")), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Sample")).size(), 3);
    EXPECT_EQ(m_dialogs.count(), 0);
}

// Mode 0 replaces every row with the file's lines. Quoted numbers with thousands separators are
// read as numbers, "1,234.5" as 1234.5 and "1,500" as 1500. Columns missing from the heading are
// null in the new row.
TEST_F(MySQLiteTest, ModeZeroReplacesEveryRow)
{
    fillSample();
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\"\r\n7,\"1,234.5\",\"1,500\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("7|1234.5|1500|<null>|<null>|<null>|<null>")});
}

// A file that would replace every row by nothing (no heading line, or no
// line that could be stored) leaves the rows as they were and says so.
TEST_F(MySQLiteTest, ModeZeroKeepsTheRowsWhenNoLineIsStored)
{
    // The message for a file with no heading line.
    const QString noHeading = QStringLiteral("見出し行がありませんので、読み込みを中止しました。\r\nデータは変更していません。");
    // The message for a file that has a heading but no line that could be stored.
    const QString noLine = QStringLiteral("読み込める行がありませんでしたので、読み込みを中止しました。\r\nデータは変更していません。");
    struct Case { const char* name; QByteArray bytes; QString message; };
    // A mark alone or a blank first line counts as no heading. Lines with one value or three
    // values under a two-value heading, or with bytes the file's encoding cannot read, are all
    // lines that cannot be stored.
    const Case cases[] = {
        {"empty file", QByteArray(), noHeading},
        {"byte-order mark only", QByteArray("\xEF\xBB\xBF"), noHeading},
        {"blank first line", QByteArray("\r\n1,2\r\n"), noHeading},
        {"heading only", QByteArray("\xEF\xBB\xBF\"番号\",\"分類\"\r\n"), noLine},
        {"every line bad", QByteArray("\"番号\",\"分類\"\r\n1\r\n2,3,4\r\n"), noLine},
        {"every line unreadable", QByteArray("ID,NDC\r\n7,\x82\x7f\r\n"), noLine},
    };
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        writeBytes(file(QStringLiteral("in.csv")), c.bytes);
        auto ds = sample();
        // The return value counts stored lines, so zero here means nothing was written.
        EXPECT_EQ(MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0), 0) << c.name;
        EXPECT_EQ(rows(QStringLiteral("Sample")), before) << c.name;
        // Only the last message is checked, since it states why the import stopped.
        EXPECT_EQ(m_dialogs.last().text, c.message) << c.name;
    }
}

// Bytes the file's encoding cannot read make their line unreadable: it is
// left out and listed, not stored with replacement characters.
TEST_F(MySQLiteTest, UnreadableLinesAreLeftOutAndListed)
{
    // The heading and first line are encoded, then two lines of raw bytes are appended, the first
    // of which the encoding cannot read.
    const QByteArray cp932 = Text::encode(QStringLiteral("\"番号\",\"書名\"\r\n1,\"書名\"\r\n"), Text::Encoding::Cp932)
                             + QByteArray("2,\"\x82\x7f\"\r\n3,\"ok\"\r\n");
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF\"番号\",\"書名\"\r\n1,\"書名\"\r\n2,\"\xE6\x9B\"\r\n3,\"ok\"\r\n");
    for (const QByteArray& bytes : {cp932, utf8}) {
        m_dialogs.clearShown();
        writeBytes(file(QStringLiteral("in.csv")), bytes);
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        EXPECT_EQ(MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0), 2);
        EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("1|書名"), QStringLiteral("3|ok")}));
        EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("次の行は読み込みませんでした。\r\n3行目：読み取れない文字があります")});
    }
}

// Every line is a record: a quoted value that never closes ends at its line
// and makes the line a bad one; the lines after it are read as they are.
TEST_F(MySQLiteTest, AnUnclosedQuoteSpoilsOnlyItsOwnLine)
{
    auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
    importText(QStringLiteral("\"番号\",\"本文\"\r\n1,\"abc\r\n2,def\r\n3,\"ghi\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("2|def"), QStringLiteral("3|ghi")}));
    // The first message reports bad lines. The second lists the key of the line read before each
    // bad one, each followed by three spaces. Here no data line came before, so the heading's
    // first label stands in.
    EXPECT_EQ(m_dialogs.texts(),
              QStringList({QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"),
                           QStringLiteral("問題が考えられるところのID番号：\n\r番号   ")}));
}

// The caller sees the number of lines before anything changes and may
// leave the table as it is.
TEST_F(MySQLiteTest, TheLineCountIsAskedBeforeTheTableChanges)
{
    // Not accepting comes first, so the three fillSample rows are still there when accepting
    // replaces them.
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    // Three non-blank lines follow the heading. The blank line is not counted, and the last line's
    // open quote makes it a bad one, so accepting stores only keys 7 and 8.
    writeBytes(file(QStringLiteral("in.csv")), "\"ID\",\"NDC\"\r\n7,1\r\n\r\n8,2\r\n9,\"3\r\n");
    for (const bool accept : {false, true}) {
        int seen = -1;
        MySQLite::ImportOptions options;
        // Called with the line count before the table is touched. Returning false leaves every row
        // as it was.
        options.acceptLines = [&](int lines) {
            seen = lines;
            return accept;
        };
        auto ds = sample();
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0, options);
        // The blank line is not counted, so 3 is seen in both passes.
        EXPECT_EQ(seen, 3);
        EXPECT_EQ(rows(QStringLiteral("Sample")).size(), accept ? 2 : before.size());
    }
}

// Mode 1 updates the rows whose key appears in the file and appends the others. Key 2 gets NDC 100
// and the new title while keeping its flag and date, and key 9 is added.
TEST_F(MySQLiteTest, KeyedModesUpdateOrAppend)
{
    fillSample();
    auto ds = sample();
    // The file's 価格 value 9 is not stored for a hidden field: row 2 keeps its NULL and the new row
    // 9 gets NULL.
    ds->defineField(QStringLiteral("kakaku"), QStringLiteral("価格"), 0, false);   // not visible: kept
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\"\r\n"
                              "2,100,9,\"更新\"\r\n"
                              "9,200,9,\"追加\"\r\n"),
               *ds, 1);
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1"),
                           QStringLiteral("2|100|<null>|更新|0|2024-05-01 09:30:00|<null>"),
                           QStringLiteral("3|<null>|0.5|<null>|<null>|<null>|2"),
                           QStringLiteral("9|200|<null>|追加|<null>|<null>|<null>")}));
}

// With the filter sex = 1 only row 1 belongs to the data set. Row 2, whose sex is NULL, keeps its
// 913.6, and key 9 is not added.
TEST_F(MySQLiteTest, FilteredTableOnlyUpdatesItsRows)
{
    fillSample();
    auto ds = sample();
    ds->setFilter(QStringLiteral("sex = ?"), {1});
    importText(QStringLiteral("\"番号\",\"分類\"\r\n1,5\r\n2,6\r\n9,7\r\n"), *ds, 1);
    const QStringList r = rows(QStringLiteral("Sample"));
    ASSERT_EQ(r.size(), 3);   // the new key 9 is dropped
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("1|5|")));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("2|913.6|")));   // outside the filter
}

TEST_F(MySQLiteTest, ModeTwoMatchesTwoKeyColumns)
{
    Sql::runScript(db(), QStringLiteral("INSERT INTO Pairs VALUES (1, 1, 'a'); INSERT INTO Pairs VALUES (1, 2, 'b');"));
    auto ds = TDataSet::table(kConnection, QStringLiteral("Pairs"), QStringLiteral("Book_ID, yoyaku_No"));
    importText(QStringLiteral("\"本\",\"番\",\"メモ\"\r\n1,2,\"B\"\r\n2,1,\"c\"\r\n"), *ds, 2);
    EXPECT_EQ(rows(QStringLiteral("Pairs"), QStringLiteral("1,2")),
              QStringList({QStringLiteral("1|1|a"), QStringLiteral("1|2|B"), QStringLiteral("2|1|c")}));
}

// Mode 0 removes the existing row, and the AUTOINCREMENT key numbers the new rows itself. The
// file's 1 and 1 are not used, and numbering goes on from 2 because SQLite never reuses the
// largest key already given.
TEST_F(MySQLiteTest, AutoIncrementKeyIgnoresTheFile)
{
    Sql::runScript(db(), QStringLiteral("INSERT INTO Loans (BOOK_ID, NAME_ID) VALUES (5, '000001');"));
    auto ds = TDataSet::table(kConnection, QStringLiteral("Loans"), QStringLiteral("AutoID"));
    importText(QStringLiteral("\"番号\",\"本\",\"人\"\r\n1,10,\"240001\"\r\n1,11,\"240002\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Loans")),
              QStringList({QStringLiteral("2|10|240001"), QStringLiteral("3|11|240002")}));
}

// Lines whose value count differs from the heading are skipped and reported by the key of the line
// before them. In the second case line "11" has no data line before it, giving the heading label,
// and the blank line follows 12. Keys 12 and 13 are stored.
TEST_F(MySQLiteTest, BadLinesAreSkippedAndTheirIdsListed)
{
    struct Case { QString text; QString ids; int rowsLeft; };
    const Case cases[] = {
        // The third line has one value more than the header.
        {QStringLiteral("\"番号\",\"書名\"\r\n11,\"a\"\r\n12,\"b\",x\r\n13,\"c\"\r\n"), QStringLiteral("11   "), 2},
        // Before any data line the header's first label stands in.
        {QStringLiteral("\"番号\",\"書名\"\r\n11\r\n12,\"b\"\r\n\r\n13,\"c\"\r\n"), QStringLiteral("番号   12   "), 2},
    };
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        importText(c.text, *ds, 0);
        // Always two messages: the notice, then the key list.
        ASSERT_EQ(m_dialogs.count(), 2);
        EXPECT_EQ(m_dialogs.shown()[0].message.text,
                  QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"));
        EXPECT_EQ(m_dialogs.shown()[1].message.text, QStringLiteral("問題が考えられるところのID番号：\n\r") + c.ids);
        EXPECT_EQ(rows(QStringLiteral("Texts")).size(), c.rowsLeft);
    }
}

// Values that do not convert are stored as NULL while the line itself is kept. Here that is abc
// for a number, maybe for a flag, month 13, a non-digit sex and an empty sex. tr and FALSE still
// read as 1 and 0.
TEST_F(MySQLiteTest, UnreadableValuesAreReportedOnceAndLeftEmpty)
{
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                              "1,abc,1,\"x\",\"tr\",\"2024/5/1\",\"一\"\r\n"
                              "2,2,2,\"y\",\"FALSE\",\"2024/13/1\",2\r\n"
                              "3,3,3,\"z\",\"maybe\",\"2024/05/01 9:30\",\"\"\r\n"),
               *ds, 0);
    // Several bad values across three lines still give one Information message.
    ASSERT_EQ(m_dialogs.count(), 1);
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(m_dialogs.last().caption, QStringLiteral("情報"));
    EXPECT_TRUE(m_dialogs.last().text.endsWith(QStringLiteral("\r\n処理は継続しますが、読込ファイルを確認してください。")));
    // Exactly two CRLF breaks in the message, which ends with the fixed closing sentence checked
    // above.
    EXPECT_EQ(m_dialogs.last().text.count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|<null>|1|x|1|2024-05-01|<null>"),
                           QStringLiteral("2|2|2|y|0|<null>|2"),
                           QStringLiteral("3|3|3|z|<null>|2024-05-01 09:30:00|<null>")}));
}

TEST_F(MySQLiteTest, FailureInTheMiddleLeavesTheTableAsItWas)
{
    // Line 3 holds a value the table refuses.
    for (int mode : {0, 1}) {
        // The table is emptied and refilled before each mode, so both modes start from the same
        // three rows.
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        fillSample();
        const QStringList before = rows(QStringLiteral("Sample"));
        auto ds = sample();
        EXPECT_THROW(importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                                        "1,1,1,\"changed\",\"T\",\"\",1\r\n"
                                        "7,1,1,\"refused\",\"T\",\"\",3\r\n"
                                        "4,1,1,\"d\",\"T\",\"\",1\r\n"),
                               *ds, mode),
                     Sql::Error)
            << mode;
        EXPECT_EQ(rows(QStringLiteral("Sample")), before) << mode;
    }
}

// Rows are written through SQLite's own binding, not QtSql's: every kind of
// value must still arrive with the storage class the typed value gives.
TEST_F(MySQLiteTest, ImportedValuesKeepTheirStorageClasses)
{
    // Mode 1 on an empty table appends both lines.
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                              "5,913.5,\"1,200\",\"本の名\",\"True\",\"2024/05/01 9:30\",2\r\n"
                              "6,,,\"\",\"\",\"\",\r\n"),
               *ds, 1);
    // typeof() shows the storage class each value arrived with. The last column joins three
    // classes for the all-empty line.
    QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT typeof(ID), typeof(NDC_ID), kakaku, typeof(kakaku), syomei,"
                                                 " kashidashiF, typeof(kashidashiF), tourokubi, typeof(sex),"
                                                 " typeof(NDC_ID) || typeof(tourokubi) || typeof(syomei)"
                                                 " FROM Sample ORDER BY ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("integer"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("real"));
    // The quoted "1,200" is read as the number 1200 and stored as real.
    EXPECT_EQ(q.value(2).toDouble(), 1200.0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("real"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("本の名"));
    // "True" is stored as integer 1, not as text.
    EXPECT_EQ(q.value(5).toInt(), 1);
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("integer"));
    // The date "2024/05/01 9:30" is stored in the padded form with seconds.
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("2024-05-01 09:30:00"));
    EXPECT_EQ(q.value(8).toString(), QStringLiteral("integer"));
    ASSERT_TRUE(q.next());
    // Empty numbers, dates and flags are null; an empty text stays text.
    EXPECT_EQ(q.value(9).toString(), QStringLiteral("nullnulltext"));

    // A merge copies what the source holds, blobs included.
    Sql::runScript(db(), QStringLiteral("CREATE TABLE BlobSrc (ID INTEGER PRIMARY KEY, data BLOB);"
                                        "CREATE TABLE BlobDst (ID INTEGER PRIMARY KEY, data BLOB);"
                                        "INSERT INTO BlobSrc VALUES (1, x'00ff10');"));
    // Source and target are in the same file here, and the blob must keep its bytes and class.
    auto src = TDataSet::table(kConnection, QStringLiteral("BlobSrc"), QStringLiteral("ID"));
    auto dst = TDataSet::table(kConnection, QStringLiteral("BlobDst"), QStringLiteral("ID"));
    ASSERT_TRUE(MySQLite::MergeNewRows(*src, *dst));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT typeof(data) || hex(data) FROM BlobDst")).toString(),
              QStringLiteral("blob00FF10"));
}

// prepareLine changes each line's values before the key lookup. Here "1" becomes "10", so the line
// matches the existing row 10 and replaces its memo instead of adding key 1.
TEST_F(MySQLiteTest, PreparedLinesAreLookedUpAsAdjusted)
{
    auto ds = TDataSet::table(kConnection, QStringLiteral("Pairs"), QStringLiteral("Book_ID"));
    Sql::exec(db(), QStringLiteral("INSERT INTO Pairs VALUES (10, 1, 'old')"));
    MySQLite::ImportOptions options;
    options.prepareLine = [](QStringList& v) { v[0] = QString::number(v[0].toInt() * 10); };
    writeBytes(file(QStringLiteral("p.csv")), "a,b,c\r\n1,1,new\r\n");
    MySQLite::ImportCSV(file(QStringLiteral("p.csv")), *ds, 1, options);
    EXPECT_EQ(rows(QStringLiteral("Pairs")), QStringList{QStringLiteral("10|1|new")});
}

// ---- merges ------------------------------------------------------------

TEST_F(MySQLiteTest, MergesCopyColumnsByName)
{
    // The source's columns were added in another order.
    Sql::runScript(db(), QStringLiteral(
        "CREATE TABLE Src (syomei VARChar(40), ID INTEGER NOT NULL PRIMARY KEY, kakaku real);"
        "INSERT INTO Src VALUES ('new title', 1, 10);"
        "INSERT INTO Src VALUES ('added', 4, 40);"));
    // Without overwriting, row 1 keeps its values. With overwriting, it takes Src's title and
    // price while keeping the columns Src lacks.
    struct Case { bool overwrite; QString row1; };
    const Case cases[] = {{false, QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1")},
                          {true, QStringLiteral("1|913|10|new title|1|2024-05-01|1")}};
    for (const Case& c : cases) {
        // Reset before each case, so both merges start from the three fillSample rows.
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        fillSample();
        auto src = TDataSet::table(kConnection, QStringLiteral("Src"), QStringLiteral("ID"));
        auto tgt = sample();
        EXPECT_TRUE(c.overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
        const QStringList r = rows(QStringLiteral("Sample"));
        // Three existing rows plus key 4 from Src, in both cases.
        ASSERT_EQ(r.size(), 4);
        EXPECT_EQ(r[0], c.row1);
        // Columns that Src does not have are NULL in the added row.
        EXPECT_EQ(r[3], QStringLiteral("4|<null>|40|added|<null>|<null>|<null>"));
    }
}

TEST_F(MySQLiteTest, MergeLeavesOutRowsTheTargetRefuses)
{
    // Src has no key, and row 7 carries sex 3, which Sample's CHECK refuses.
    Sql::runScript(db(), QStringLiteral(
        "CREATE TABLE Src (ID INTEGER, syomei VARChar(40), sex INTEGER);"
        "INSERT INTO Src VALUES (7, 'refused', 3);"
        "INSERT INTO Src VALUES (8, 'ok', 1);"));
    auto src = TDataSet::table(kConnection, QStringLiteral("Src"));
    auto tgt = sample();
    // The merge still reports success, and only row 8 is added to the empty table.
    EXPECT_TRUE(MySQLite::MergeNewRows(*src, *tgt));
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("8|<null>|<null>|ok|<null>|<null>|1")});
}

TEST_F(MySQLiteTest, MergeFromAnotherFileGivesTheSameRows)
{
    // The same source once in the target's file, once in a file of its own
    // (which the merge attaches): both give the same rows.
    const QString script = QStringLiteral(
        "CREATE TABLE Src (syomei VARChar(40), ID INTEGER NOT NULL PRIMARY KEY, kakaku real, sex INTEGER);"
        "INSERT INTO Src VALUES ('new title', 1, 10, 1);"
        "INSERT INTO Src VALUES ('added', 4, 40, NULL);"
        "INSERT INTO Src VALUES ('refused', 7, 70, 3);"
        // More rows than a data set reads at opening, so that its cursor stays open.
        "WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
        "INSERT INTO Src SELECT 'many', i, i, NULL FROM n;");
    // The same script is run here and, below, in a second file, so both sources hold identical
    // rows.
    Sql::runScript(db(), script);
    {
        // The block ends the local handle's life, so the connection can be removed by name at the
        // end of the test.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mysqlite_src"));
        other.setDatabaseName(file(QStringLiteral("src.db3")));
        ASSERT_TRUE(other.open());
        Sql::runScript(other, script);
    }
    for (const bool overwrite : {false, true}) {
        QStringList results[2];
        for (int place = 0; place < 2; ++place) {
            Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
            fillSample();
            // Place 0 reads Src through the test connection. Place 1 reads it through the second
            // connection, from the other file.
            auto src = TDataSet::table(place == 0 ? QString::fromLatin1(kConnection) : QStringLiteral("mysqlite_src"),
                                       QStringLiteral("Src"), QStringLiteral("ID"));
            auto tgt = sample();
            EXPECT_TRUE(overwrite ? MySQLite::MergeRows(*src, *tgt) : MySQLite::MergeNewRows(*src, *tgt));
            results[place] = rows(QStringLiteral("Sample"));
        }
        EXPECT_EQ(results[0], results[1]) << overwrite;
        // 905 rows in total: the three fillSample rows, key 4 and the 901 keys 100 to 1000. Key 1
        // already exists, and key 7 is refused.
        EXPECT_EQ(results[1].size(), 4 + 901);
    }
    // The source file is let go again.
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM pragma_database_list")).toInt(), 1);
    // The source data sets are gone with the loop, so the second connection can be closed and
    // removed here.
    QSqlDatabase::database(QStringLiteral("mysqlite_src")).close();
    QSqlDatabase::removeDatabase(QStringLiteral("mysqlite_src"));
}

// ---- spreadsheets ------------------------------------------------------

TEST_F(MySQLiteTest, TableToExcelWritesVisibleFields)
{
    // The shell hook records each target it is asked to open and reports success.
    fillSample();
    QStringList opened;
    Shell::ScopedHook hook([&](const Shell::Call& c) { opened << c.target; return true; });
    auto ds = sample();
    // Hiding sex leaves six columns, so header cell 7 is empty.
    ds->defineField(QStringLiteral("sex"), QStringLiteral("性別"), 0, false);
    ds->defineField(QStringLiteral("syomei"), QStringLiteral("書名"), 30, true);
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
    // The saved workbook is opened exactly once, by its own path.
    EXPECT_EQ(opened, QStringList{file(QStringLiteral("out.xlsx"))});
    QString error;
    auto book = Spreadsheet::Workbook::open(file(QStringLiteral("out.xlsx")), &error);
    ASSERT_TRUE(book) << error.toStdString();
    Spreadsheet::Worksheet* s = book->worksheet(1);
    // Row 1 holds the field labels, and data starts in row 2, so fillSample's row 2 is sheet row
    // 3.
    EXPECT_EQ(s->value(1, 1), QStringLiteral("番号"));
    EXPECT_EQ(s->value(1, 6), QStringLiteral("登録日"));
    EXPECT_EQ(s->value(1, 7), QString());
    EXPECT_EQ(s->value(2, 4), QStringLiteral("こんにちは～"));
    EXPECT_EQ(s->value(3, 2), QStringLiteral("913.6"));
    // Flags are written as True or False text, and dates in the slash form with an unpadded hour.
    EXPECT_EQ(s->value(3, 5), QStringLiteral("False"));
    EXPECT_EQ(s->value(3, 6), QStringLiteral("2024/05/01 9:30:00"));
    // One header row plus three data rows.
    EXPECT_EQ(s->usedRowCount(), 4);
}

// The desktop program not opening the saved workbook once went unseen.
TEST_F(MySQLiteTest, TableToExcelSaysWhenTheDesktopCannotOpenTheWorkbook)
{
    // The hook reports that the desktop could not open the file.
    fillSample();
    Shell::ScopedHook hook([](const Shell::Call&) { return false; });
    auto ds = sample();
    // The save itself worked, so TableToExcel still returns true and only shows a message.
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("out.xlsx"))));
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("Excelを起動できません。")});
    QString error;
    EXPECT_TRUE(Spreadsheet::Workbook::open(file(QStringLiteral("out.xlsx")), &error)) << "the user's file stays: "
                                                                                  << error.toStdString();
}

TEST_F(MySQLiteTest, TableToExcelOnAnEmptyTableStartsNothing)
{
    QStringList opened;
    Shell::ScopedHook hook([&](const Shell::Call& c) { opened << c.target; return true; });
    auto ds = sample();
    // An empty table gives false, the empty-table message, no file and no attempt to open one.
    EXPECT_FALSE(MySQLite::TableToExcel(*ds, file(QStringLiteral("none.xlsx"))));
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("出力対象レコードがありません。"));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("none.xlsx"))));
    EXPECT_TRUE(opened.isEmpty());
}

// Column one is the key. Key 2 is updated, a row with an empty key is passed over silently, key 5
// fails on abc and is reported by its first cell, and key 6 is appended.
TEST_F(MySQLiteTest, ExcelToTableUpdatesAndAppendsByColumnOne)
{
    fillSample();
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    const QStringList header{"番号", "分類", "価格", "書名"};
    for (int c = 0; c < header.size(); ++c) s->setText(1, c + 1, header[c]);
    const QList<QStringList> data{{"2", "100", "", "更新"}, {"", "1", "1", "skipped"}, {"5", "abc", "1", "bad"}, {"6", "7", "8", "新"}};
    for (int r = 0; r < data.size(); ++r)
        for (int c = 0; c < data[r].size(); ++c) s->setText(r + 2, c + 1, data[r][c]);
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("in.xlsx"))));
    auto ds = sample();
    // Hidden fields are not written from the sheet, so row 2 keeps its flag and date.
    ds->defineField(QStringLiteral("tourokubi"), QStringLiteral("登録日"), 0, false);
    ds->defineField(QStringLiteral("kashidashiF"), QStringLiteral("貸出"), 0, false);
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("in.xlsx")), *ds));
    // Only the failed row's first field is shown. The row with an empty key gives no message.
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("5")});   // the failed row, by its first field
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1"),
                           QStringLiteral("2|100|<null>|更新|0|2024-05-01 09:30:00|<null>"),
                           QStringLiteral("3|<null>|0.5|<null>|<null>|<null>|2"),
                           QStringLiteral("6|7|8|新|<null>|<null>|<null>")}));
}

TEST_F(MySQLiteTest, ExcelToTableWithOnlyAHeaderChangesNothing)
{
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    Spreadsheet::Workbook book;
    book.activeSheet()->setText(1, 1, QStringLiteral("番号"));
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("h.xlsx"))));
    auto ds = sample();
    // A sheet with only a heading row still returns true and leaves every row in place.
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("h.xlsx")), *ds));
    EXPECT_EQ(rows(QStringLiteral("Sample")), before);
}

TEST_F(MySQLiteTest, LargeSheetGoesOutAndComesBackRowByRow)
{
    // Enough rows that the sheet's XML arrives in many pieces.
    Shell::ScopedHook hook([](const Shell::Call&) { return true; });
    {
        // The 4000 inserts are committed together as one transaction.
        Sql::Transaction tx(db());
        for (int i = 1; i <= 4000; ++i)
            Sql::exec(db(), QStringLiteral("INSERT INTO Sample VALUES (?, ?, NULL, ?, ?, '2024-05-01', ?)"),
                      {i, i * 1.5, QStringLiteral("題名 %1 & <x> \"q\"").arg(i), i % 2, 1 + i % 2});
        tx.commit();
    }
    const QStringList before = rows(QStringLiteral("Sample"));
    auto ds = sample();
    ASSERT_TRUE(MySQLite::TableToExcel(*ds, file(QStringLiteral("big.xlsx"))));
    // The data set is closed before the rows are deleted, and the same data set is then given to
    // ExcelToTable.
    ds->Close();
    Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("big.xlsx")), *ds));
    EXPECT_TRUE(m_dialogs.texts().isEmpty());
    // Every row must come back equal to what was exported, with no message shown.
    EXPECT_EQ(rows(QStringLiteral("Sample")), before);
}

// Each text of a sheet stored as the conversion of a typed field stores it
// (the same values of the same types), whether new or updating, and an
// update that changes nothing but a letter's case still writes it.
TEST_F(MySQLiteTest, ExcelToTableStoresEachTextAsItsFieldConvertsIt)
{
    // Kinds receives the sheet through ExcelToTable. Expected receives the same cells converted by
    // valueFromText and bound directly, so the two are compared column by column, storage classes
    // included.
    const QString schema = QStringLiteral("(ID INTEGER PRIMARY KEY, i INTEGER, big BIGINT, f real, b BOOLEAN, d DateTime, "
                                          "t VARChar(20), n TEXT COLLATE NOCASE)");
    // Kinds starts with row 3, so that sheet row is an update from the first run. The index on t
    // lets run 3 change an indexed column.
    Sql::runScript(db(), QStringLiteral("CREATE TABLE Kinds %1; CREATE INDEX KindsT ON Kinds (t); CREATE TABLE Expected %1;"
                                        "INSERT INTO Kinds (ID, f, t, n) VALUES (3, 2500, 'old', 'ABC');").arg(schema));
    const QStringList types{"INTEGER", "INTEGER", "BIGINT", "real", "BOOLEAN", "DateTime", "VARChar(20)", "TEXT"};
    const QStringList header{"ID", "i", "big", "f", "b", "d", "t", "n"};
    // Rows 1 to 5 and 8 give texts that each field must convert: a value beyond double's exact
    // range, leading zeros, full-width digits and spaces, thousands separators, signs, mixed date
    // separators, and an empty text stored as text.
    const QList<QStringList> data{
        {"1", "12", "9007199254740993", "2500", "False", "1995/04/01", "  x  ", "abc"},
        {"2", "-7", "007", "0.1", "TRUE", "2024-5-1", "", "１２"},
        {"3", "1,234", " 5 ", "-0.25", "t", "2024/05/01 09:30", "a&b<c>", "abc"},
        {"4", "+3", "-0", "1,500.5", "fa", "0999/01/01", "1.50", "x"},
        {"5", "", "", "1e3", " true ", "1995/04-01", "007", ""},
        {"6", "1.5", "1", "1", "1", "1", "1", "1"},            // refused: 1.5 is no whole number
        {"7", "1", "1", "abc", "0", "2024/13/01", "1", "1"},  // refused: abc, 0, 13th month
        {"8", "　9　", "1", ".5", "FALSE", "2024/02/29", "\t", "Ab"},
    };
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    for (int c = 0; c < header.size(); ++c) s->setText(1, c + 1, header[c]);
    for (int r = 0; r < data.size(); ++r)
        for (int c = 0; c < data[r].size(); ++c) s->setText(r + 2, c + 1, data[r][c]);
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("kinds.xlsx"))));

    // What the conversion of each text the sheet gives stores, refused rows left out.
    QStringList refused;
    QString error;
    // The callback gets the sheet's row number, starting at 1, and its cells. Returning true
    // continues with the next row.
    ASSERT_TRUE(Spreadsheet::readFirstSheetRows(file(QStringLiteral("kinds.xlsx")), [&](int r, const QStringList& cells) {
        if (r < 2) return true;
        QVariantList values;
        bool ok = true;
        for (int c = 0; c < types.size(); ++c) {
            QVariant v;
            // valueFromText returns an empty string on success. Putting the call first keeps
            // converting every cell after a failure.
            ok = MySQLite::valueFromText(cells.value(c), types[c], header[c], v).isEmpty() && ok;
            values << v;
        }
        // A refused row is recorded by its first cell, as ExcelToTable reports it, and nothing is
        // inserted for it.
        if (!ok) {
            refused << cells.value(0);
            return true;
        }
        // Bound as the table's writer binds them (an empty text is text, not null).
        Sql::Statement insert(db(), QStringLiteral("INSERT INTO Expected VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int c = 0; c < values.size(); ++c) insert.bind(c, values[c]);
        insert.step();
        return true;
    }, error));
    // Row 3 of Kinds exists before any import. It is added to Expected only if the sheet's row 3
    // had not been stored. Here it was stored, so this changes nothing.
    Sql::exec(db(), QStringLiteral("INSERT INTO Expected (ID, f, t, n) VALUES (3, 2500, 'old', 'ABC') ON CONFLICT DO NOTHING"));
    // Row 6 has 1.5 for an integer. Row 7 has abc, the flag 0 and month 13.
    EXPECT_EQ(refused, QStringList({"6", "7"}));
    const QString typed = QStringLiteral("ID, i, typeof(i), big, typeof(big), f, typeof(f), b, typeof(b), d, typeof(d), "
                                         "t, typeof(t), n, typeof(n)");
    auto stored = [&](const QString& table) {
        QStringList out;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY ID").arg(typed, table));
        while (q.next()) {
            QStringList vals;
            for (int i = 0; i < q.record().count(); ++i) vals << q.value(i).toString();
            out << vals.join(u'|');
        }
        return out;
    };
    // New rows, the same rows again, a letter's case changed, an indexed column changed.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        // 'ABC' equals the sheet's 'abc' under COLLATE NOCASE, so the update must still write
        // 'abc'.
        if (run == 2) Sql::exec(db(), QStringLiteral("UPDATE Kinds SET n = 'ABC' WHERE ID = 1"));
        if (run == 3) Sql::exec(db(), QStringLiteral("UPDATE Kinds SET t = 'zz', b = NULL WHERE ID = 2"));
        auto ds = TDataSet::table(kConnection, QStringLiteral("Kinds"), QStringLiteral("ID"));
        ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("kinds.xlsx")), *ds));
        // Each run reports the same two refused rows. The record is cleared so the next run is
        // checked on its own.
        EXPECT_EQ(m_dialogs.texts(), QStringList({"6", "7"}));
        m_dialogs.clearShown();
        EXPECT_EQ(stored(QStringLiteral("Kinds")).join(u'\n').toStdString(), stored(QStringLiteral("Expected")).join(u'\n').toStdString());
    }
}

// The used range starts at row 3 and spans three rows. Reading takes that count from row 1, so
// rows 1 to 3 are seen, with row 1 as the heading and row 2, empty, passed over. Only row 3 is
// stored, as key 30, with its text in the fourth column.
TEST_F(MySQLiteTest, SheetStartingLowerDownCountsItsUsedRange)
{
    // Rows 3 to 5 used: the used range is three rows, so only rows 2 and 3 are read.
    Spreadsheet::Workbook book;
    Spreadsheet::Worksheet* s = book.activeSheet();
    for (int r = 3; r <= 5; ++r) {
        s->setText(r, 1, QString::number(r * 10));
        s->setText(r, 4, QStringLiteral("row %1").arg(r));
    }
    ASSERT_TRUE(book.saveAs(file(QStringLiteral("low.xlsx"))));
    auto ds = sample();
    ASSERT_TRUE(MySQLite::ExcelToTable(file(QStringLiteral("low.xlsx")), *ds));
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("30|<null>|<null>|row 3|<null>|<null>|<null>")});
}

TEST_F(MySQLiteTest, SpreadsheetThatCannotStartIsReported)
{
    fillSample();
    // The failure is a static switch, so it is turned off below before the checks, keeping later
    // tests unaffected.
    Spreadsheet::Application::setStartFailsForTesting(true);
    auto ds = sample();
    EXPECT_FALSE(MySQLite::TableToExcel(*ds, file(QStringLiteral("x.xlsx"))));
    // Both directions return false when the program cannot start.
    EXPECT_FALSE(MySQLite::ExcelToTable(file(QStringLiteral("x.xlsx")), *ds));
    Spreadsheet::Application::setStartFailsForTesting(false);
    // One message for each call.
    EXPECT_EQ(m_dialogs.texts(), QStringList({QStringLiteral("Excelを起動できません。"), QStringLiteral("Excelを起動できません。")}));
}

} // namespace
