// The CSV writers: the bytes they write, the question before replacing a
// file, round trips through the reader, and failed writes that leave the
// earlier file as it was (the sheet writer's with them).
#include "TableFixture.h"

#include "platform/Shell.h"
#include "support/FileSizeLimit.h"
#include "support/FolderSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

namespace {

using tabletest::fixture;
using tabletest::kConnection;
using tabletest::MySQLiteTest;

// The table writers write every field, hidden ones included, and both results must equal the
// fixture files byte for byte.
TEST_F(MySQLiteTest, TableWritersGiveTheExpectedBytes)
{
    fillSample();
    auto ds = sample();
    ds->defineField(QStringLiteral("ID"), QStringLiteral("番号"), 0, false);   // hidden fields are written too
    MySQLite::ExportTableCSV(*ds, file(QStringLiteral("a.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("a.csv"))), fixture(QStringLiteral("table_cp932.csv")));
    EXPECT_FALSE(ds->Active());
    MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("b.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("b.csv"))), fixture(QStringLiteral("table_utf8.csv")));
    // Neither target existed before, so no replace question may appear.
    EXPECT_EQ(m_dialogs.count(), 0);
}

// The UTF-8 writer copies what SQLite holds where it can: every kind of
// stored value, including text that is no valid UTF-8, still comes out as
// it does through the QtSql reading.
TEST_F(MySQLiteTest, Utf8WriterWritesWhatSQLiteHoldsAsTheDriverReadsIt)
{
    struct Case { const char* type; const char* value; QByteArray written; };
    // Each case is a declared column type, an SQL literal and the expected data line; for example
    // INTEGER 3.7 is written 4, and BIGINT, BOOLEAN and DATETIME values come quoted while INTEGER
    // and REAL come bare. The case with an explicit length 7 holds a zero byte, which would end a
    // plain literal early.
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
    // Dropping and recreating V gives each case exactly one row of exactly one declared type.
    for (const Case& c : cases) {
        Sql::runScript(db(), QStringLiteral("DROP TABLE IF EXISTS V; CREATE TABLE V (v %1); INSERT INTO V VALUES (%2);")
                                 .arg(QLatin1String(c.type), QString::fromUtf8(c.value)));
        auto ds = TDataSet::table(kConnection, QStringLiteral("V"));
        MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("v.csv")));
        // The expected file is a fixed prefix with the quoted header "v", then the case's line,
        // each ended by CRLF; the trace names the failing case.
        EXPECT_EQ(readBytes(file(QStringLiteral("v.csv"))), QByteArray("\xEF\xBB\xBF\"v\"\r\n") + c.written + "\r\n")
            << c.type << ' ' << c.value;
        // Removing the file keeps the next case from meeting an existing target and getting the
        // replace question.
        QFile::remove(file(QStringLiteral("v.csv")));
    }
}

// Unlike the table writers, the query writer leaves out the hidden ID column, which is defined
// exactly as in the first test.
TEST_F(MySQLiteTest, QueryWriterWritesVisibleFieldsOnly)
{
    fillSample();
    auto q = TDataSet::query(kConnection, QStringLiteral("SELECT * FROM Sample ORDER BY ID"));
    labelSample(*q);
    q->defineField(QStringLiteral("ID"), QStringLiteral("番号"), 0, false);
    MySQLite::QueryToCSV(*q, file(QStringLiteral("q.csv")));
    EXPECT_EQ(readBytes(file(QStringLiteral("q.csv"))), fixture(QStringLiteral("query_visible.csv")));
}

// Only Yes replaces the existing file; No and Cancel both leave it, and each answer must come from
// one Yes/No/Cancel warning.
TEST_F(MySQLiteTest, WritersAskBeforeReplacingAFile)
{
    fillSample();
    struct Case { Dialogs::Answer answer; bool replaced; };
    const Case cases[] = {{Dialogs::Answer::No, false}, {Dialogs::Answer::Cancel, false}, {Dialogs::Answer::Yes, true}};
    for (const Case& c : cases) {
        // Rewriting "old" every round restores the target after a Yes has replaced it.
        writeBytes(file(QStringLiteral("old.csv")), "old");
        // Clearing the shown dialogs lets the count check one question per case.
        m_dialogs.clearShown();
        m_dialogs.answer(c.answer);
        auto ds = sample();
        MySQLite::ExportTableCSVUTF8(*ds, file(QStringLiteral("old.csv")));
        ASSERT_EQ(m_dialogs.count(), 1);
        EXPECT_EQ(m_dialogs.last().text, QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"));
        EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Warning);
        EXPECT_EQ(m_dialogs.last().buttons, Dialogs::Buttons::YesNoCancel);
        // A replaced file no longer reads "old", so the inequality must match c.replaced.
        EXPECT_EQ(readBytes(file(QStringLiteral("old.csv"))) != "old", c.replaced);
    }
}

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
    // The rows before any write are the reference; after each write the table is emptied and
    // refilled from the file alone.
    const QStringList before = rows(QStringLiteral("Sample"));
    using Writer = void (*)(TDataSet&, const QString&);
    // Both writers share one signature, so a single loop runs the same round trip for each of
    // them.
    for (Writer write : {Writer(&MySQLite::ExportTableCSV), Writer(&MySQLite::ExportTableCSVUTF8)}) {
        auto ds = sample();
        write(*ds, file(QStringLiteral("rt.csv")));
        // Emptying the table ensures that the rows compared afterwards come from the import only.
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        MySQLite::ImportCSV(file(QStringLiteral("rt.csv")), *ds, 0);
        EXPECT_EQ(rows(QStringLiteral("Sample")), before);
        // Without this removal the second writer would meet an existing file and ask about
        // replacing it.
        QFile::remove(file(QStringLiteral("rt.csv")));
    }
    // Any dialog fails the test, and its text is printed to show what was asked.
    EXPECT_EQ(m_dialogs.count(), 0) << m_dialogs.texts().join(u'\n').toStdString();
}

// A write that fails anywhere (a full disk in the middle or at the last
// bytes, a missing folder, a target that cannot be replaced) leaves the
// earlier file as it was and nothing beside it, and arrives as an error:
// no data shown as a message.
TEST_F(MySQLiteTest, AFailedWriteLeavesTheTargetAsItWas)
{
    Sql::exec(db(), QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 20000) "
                                   "INSERT INTO Sample SELECT x, 913.6, 1500, '書名 ' || x, 1, '2024-05-01', 1 FROM n"));
    Shell::ScopedHook shell([](const Shell::Call&) { return true; });
    using Write = std::function<void(TDataSet&, const QString&)>;
    // Lambdas adapt the query and sheet writers to the shared std::function signature.
    const std::pair<const char*, Write> writers[] = {
        {"ExportTableCSV", &MySQLite::ExportTableCSV},
        {"ExportTableCSVUTF8", &MySQLite::ExportTableCSVUTF8},
        {"QueryToCSV", [](TDataSet& ds, const QString& f) { MySQLite::QueryToCSV(ds, f); }},
        {"TableToExcel", [](TDataSet& ds, const QString& f) { MySQLite::TableToExcel(ds, f); }},
    };
    // Every target sits in "out", so a snapshot of that folder also catches any leftover file next
    // to the target.
    QDir().mkpath(file(QStringLiteral("out")));
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        // The size of the whole file, for a limit one byte short of it.
        const QString whole = file(QStringLiteral("whole"));
        {
            auto ds = sample();
            write(*ds, whole);
        }
        // Measured for each writer, because each format has its own size; the limit wholeSize - 1
        // then stops the write at its last byte.
        const qint64 wholeSize = QFileInfo(whole).size();
        ASSERT_GT(wholeSize, 64 * 1024);
        QFile::remove(whole);

        struct Case {
            const char* what;
            QString target;
            std::function<void()> prepare;
            rlim_t limit;   // 0: none
        };
        const QString target = file(QStringLiteral("out/target"));
        // Disk-full cases use a file size limit; the other two make the path impossible, either
        // through a parent folder that does not exist or through a folder where the file should
        // be.
        const Case cases[] = {
            {"the disk full in the middle", target, [&] { writeBytes(target, "before"); }, 16 * 1024},
            {"the disk full at the last byte", target, [&] { writeBytes(target, "before"); }, rlim_t(wholeSize - 1)},
            {"a missing folder", file(QStringLiteral("out/missing/target")), [] {}, 0},
            {"a folder in the file's place", target, [&] { QDir().mkpath(target); }, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            c.prepare();
            // The snapshot is taken after prepare, so it includes the "before" content that must
            // survive.
            const auto before = folderSnapshot(file(QStringLiteral("out")));
            m_dialogs.clearShown();
            // Yes to the replace question, so the failure can only come from the write itself.
            m_dialogs.byDefault(Dialogs::Answer::Yes);   // replacing the earlier file
            bool failed = false;
            try {
                auto ds = sample();
                // The limit lives inside the try block, so it is destroyed, on success or on a
                // throw, before the snapshot is compared and cleanup runs.
                std::optional<FileSizeLimit> limit;
                if (c.limit > 0) {
                    limit.emplace(c.limit);
                    ASSERT_TRUE(limit->set());
                }
                write(*ds, c.target);
            } catch (const Sql::Error& e) {
                failed = true;
                EXPECT_TRUE(e.message().contains(QStringLiteral("書き込めません"))) << e.message().toStdString();
            }
            EXPECT_TRUE(failed);
            EXPECT_EQ(folderSnapshot(file(QStringLiteral("out"))), before);
            // The replace question is the only dialog allowed, so a failure reported through any
            // other message box fails the case.
            for (const QString& text : m_dialogs.texts())
                EXPECT_EQ(text, QStringLiteral("同名のファイルがあります。上書をしてもよいですか？"));
            // The folder case leaves a directory and the others leave a file, so both are removed
            // before the next case.
            QDir(target).removeRecursively();
            QFile::remove(target);
        }
    }
}

} // namespace
