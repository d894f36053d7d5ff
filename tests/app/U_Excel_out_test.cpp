/*
 * Tests the window that writes tables of the main database as CSV files into the QuiraCSV7 folder
 * under the program folder. ExportFixture puts a few rows into Book, Name, kashibo and HKN, and
 * each test then calls RunClick while ScriptedDialogs records the message boxes. The checks read
 * the files' bytes. Every file starts with the byte order mark and ends its lines with CRLF. Its
 * first line holds the quoted column names in stored order, followed by one line per row. A second
 * run replaces the files, and a folder or disk that cannot be written ends the run with an error
 * caption.
 */
#include "app/MenuFixture.h"
#include "app/U_Excel_out.h"
#include "data/MySQLite.h"
#include "support/Bytes.h"
#include "support/FileSizeLimit.h"
#include "support/FolderSnapshot.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The byte order mark each exported file must begin with; the tests strip it before decoding the
// rest as UTF-8.
const QByteArray kBom("\xEF\xBB\xBF");

// The column names of a table in their stored order, quoted as the labels line has them.
QString labelsLine(QSqlDatabase db, const QString& table)
{
    QStringList names;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
    while (q.next()) names << u'"' + q.value(0).toString() + u'"';
    return names.join(u',');
}

int rowCount(QSqlDatabase db, const QString& table)
{
    // The table name is concatenated, not bound, because SQLite binds only values; only names
    // taken from TExcel_out::files() are passed in.
    return Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

void fillTables(QSqlDatabase db)
{
    Sql::Transaction t(db);
    // The title holds both a double quote and a comma, so CSV quoting is exercised. The ISO date
    // and the flag 1 are stored here so the export can be checked to write "2024/05/01" and
    // "True".
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, tourokubi, syomei2, kakaku, NDC_ID, kashidashiF) "
                                 "VALUES (1, '2024-05-01', ?, 1500, 913.6, 1)"),
              {QStringLiteral("彼は\"やあ\",と言った")});
    // A second book with most columns null gives Book.csv a header and two records, which the
    // ASSERT_GE(3) below relies on.
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (2, '二冊目')"));
    Sql::exec(db, QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, sex, NAME) VALUES ('240001', '1101', 1, '山田 花子')"));
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashidashibi) VALUES (1, '240001', '2024-05-01')"));
    // OR REPLACE lets this succeed whether or not the database already holds a row with HKN_ID 1.
    Sql::exec(db, QStringLiteral("INSERT OR REPLACE INTO HKN (HKN_ID, HKN) VALUES (1, '書庫')"));
    t.commit();
}

struct ExportFixture {
    ExportFixture() { fillTables(folder.db()); }
    // programFolder() is joined without a separator, so it is taken to end with one.
    QString csv(const QString& name) const { return folder.programFolder() + QStringLiteral("QuiraCSV7/") + name; }
    MainDbFolder folder;
    ScriptedDialogs dialogs;
};

TEST(TExcel_out, WritesTheNineTablesWholeWithTheirColumnNamesInUtf8)
{
    ExportFixture f;
    TExcel_out w(*f.folder.dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Excel_out"));
    w.RunClick();
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("終わりました。")});

    QStringList written;
    for (const auto& [fileName, table] : TExcel_out::files()) {
        written << fileName;
        const QByteArray bytes = readBytes(f.csv(fileName));
        ASSERT_TRUE(bytes.startsWith(kBom)) << fileName.toStdString();
        const QString text = QString::fromUtf8(bytes.mid(kBom.size()));
        ASSERT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << fileName.toStdString();
        // The text ends with CRLF, so the split leaves an empty last element. Removing it leaves
        // exactly the labels line plus one line per row.
        QStringList lines = text.split(QStringLiteral("\r\n"));
        lines.removeLast();
        EXPECT_EQ(lines.value(0), labelsLine(f.folder.db(), table)) << fileName.toStdString();
        EXPECT_EQ(lines.size(), rowCount(f.folder.db(), table) + 1) << fileName.toStdString();
    }
    // files() is iterated in its own order, so this pins the order in which the files are written.
    EXPECT_EQ(written, (QStringList{"NDC.csv", "HKN.csv", "ZGN.csv", "yoyaku.csv", "name.csv", "Book.csv", "kashibo.csv",
                                    "syozoku.csv", "ukeire.csv"}));
    // An empty table still gets its labels line and nothing else.
    EXPECT_EQ(readBytes(f.csv(QStringLiteral("syozoku.csv"))),
              kBom + labelsLine(f.folder.db(), QStringLiteral("SYOZOKU")).toUtf8() + "\r\n");   // an empty table

    // Numbers bare; dates, flags and texts quoted; a quote and a comma in a
    // title come back as they were.
    const QList<QStringList> books =
        MySQLite::csvRecords(QString::fromUtf8(readBytes(f.csv(QStringLiteral("Book.csv"))).mid(kBom.size())));
    ASSERT_GE(books.size(), 3);
    const QStringList header = books[0];
    const QStringList first = books[1];
    EXPECT_EQ(first.value(header.indexOf(QStringLiteral("syomei2"))), QStringLiteral("彼は\"やあ\",と言った"));
    EXPECT_EQ(first.value(header.indexOf(QStringLiteral("tourokubi"))), QStringLiteral("2024/05/01"));
    EXPECT_EQ(first.value(header.indexOf(QStringLiteral("kashidashiF"))), QStringLiteral("True"));
    const QString line = QString::fromUtf8(readBytes(f.csv(QStringLiteral("Book.csv")))).split(QStringLiteral("\r\n"))[1];
    EXPECT_TRUE(line.startsWith(QStringLiteral("1,\"2024/05/01\","))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(",1500,"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(",913.6,"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(",\"True\","))) << line.toStdString();
}

TEST(TExcel_out, ASecondRunReplacesEveryFileWithoutAskingAndLeavesNothingElse)
{
    ExportFixture f;
    TExcel_out w(*f.folder.dm);
    w.RunClick();
    // A row added between runs shows that the second run rewrites syozoku.csv instead of keeping
    // the old file.
    Sql::exec(f.folder.db(), QStringLiteral("INSERT INTO SYOZOKU (SYOZOKU_ID, SYOZOKU) VALUES (1, '1年1組')"));
    f.dialogs.clearShown();
    w.RunClick();
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("終わりました。")});
    EXPECT_FALSE(f.dialogs.failed());
    EXPECT_TRUE(QString::fromUtf8(readBytes(f.csv(QStringLiteral("syozoku.csv")))).endsWith(QStringLiteral("1,\"1年1組\"\r\n")));
    QStringList expected;
    for (const auto& entry : TExcel_out::files()) expected << entry.first;
    expected.sort();
    // Hidden and NoDotAndDotDot make leftover temporary files visible, so equality with the sorted
    // names shows nothing else remains.
    QStringList present = QDir(f.folder.programFolder() + QStringLiteral("QuiraCSV7"))
                              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(present, expected);
}

TEST(TExcel_out, AFolderThatCannotBeWrittenEndsTheRunWithTheError)
{
    ExportFixture f;
    // A plain file at the folder's path keeps the export from creating or writing the folder.
    writeBytes(f.folder.programFolder() + QStringLiteral("QuiraCSV7"), "a file in the folder's place");
    TExcel_out w(*f.folder.dm);
    w.RunClick();
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
    // Only the error caption and a text other than the completion message are required; the exact
    // error wording is left open.
    EXPECT_NE(f.dialogs.last().text, QStringLiteral("終わりました。"));
}

// A full disk: the run ends with the error, the earlier files stay as they
// were and nothing else is left in the folder.
TEST(TExcel_out, AFullDiskEndsTheRunAndLeavesTheEarlierFiles)
{
    ExportFixture f;
    TExcel_out w(*f.folder.dm);
    w.RunClick();
    const QString folder = f.folder.programFolder() + QStringLiteral("QuiraCSV7");
    // The snapshot is taken after a complete first run, so every file already exists with its
    // first contents.
    const auto before = folderSnapshot(folder);
    Sql::exec(f.folder.db(), QStringLiteral("INSERT INTO SYOZOKU (SYOZOKU_ID, SYOZOKU) VALUES (1, '1年1組')"));
    f.dialogs.clearShown();
    {
        FileSizeLimit full(16);
        // If the limit could not be applied the run would succeed, so the test stops here rather
        // than pass for the wrong reason.
        ASSERT_TRUE(full.set());
        w.RunClick();
    }
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
    EXPECT_TRUE(f.dialogs.last().text.contains(QStringLiteral("書き込めません"))) << f.dialogs.last().text.toStdString();
    EXPECT_EQ(folderSnapshot(folder), before);
}

TEST(TExcel_out, TheMenuButtonOpensTheWindow)
{
    MenuFixture f;
    // The callback takes the place of the modal exec: it runs the export inside the opened window
    // and returns Rejected.
    f.dialogs.onExec([](QDialog* d) {
        auto* w = qobject_cast<TExcel_out*>(d);
        EXPECT_NE(w, nullptr);
        if (w) w->RunClick();
        return int(QDialog::Rejected);
    });
    f.click(3, QStringLiteral("全データをCSV出力"));
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("終わりました。")});
    // The files land under the TDM's BaseFolder, the same folder the fixture calls programFolder.
    EXPECT_TRUE(QFile::exists(f.dm().BaseFolder + QStringLiteral("QuiraCSV7/ukeire.csv")));
}

} // namespace
