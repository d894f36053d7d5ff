// A report fed from an SQL query over a real SQLite file.
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

// Nine books in two classes, read once forward: the lines show each group's header, rows and
// footer, then the summary, so counts and sums must be kept while the rows pass. [KAKAKU] yields
// the kakaku column, so the expected lines show that field names match whatever their case.
TEST(ReportSqlRowSource, ForwardOnlyQueryFeedsGroupsAndTotals)
{
    QTemporaryDir dir;
    {
        // The connection is named, and its handles live only inside this block, so that
        // removeDatabase at the end finds none still open.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report_sql"));
        // The file sits in the temporary directory, which is deleted when `dir` goes out of scope.
        db.setDatabaseName(dir.filePath(QStringLiteral("QuiraData.db3")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Book (BOOK_ID INTEGER PRIMARY KEY, syomei2 TEXT, NDC_ID INTEGER, kakaku REAL)")));
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO Book VALUES (?, ?, ?, ?)")));
        for (int id = 1; id <= 9; ++id) {
            q.addBindValue(id);
            q.addBindValue(QStringLiteral("書名%1").arg(id));
            // Books 1 to 4 get class 100 and books 5 to 9 get 900, giving groups of four and five.
            q.addBindValue(id <= 4 ? 100 : 900);
            // Prices are id times 10.5, so book 2 costs 21 and prints as "21" with no decimals.
            q.addBindValue(id * 10.5);
            ASSERT_TRUE(q.exec());
        }
        QSqlQuery select(db);
        // A forward-only query cannot be rewound, so the report has to work in one pass.
        select.setForwardOnly(true);
        ASSERT_TRUE(select.exec(QStringLiteral("SELECT * FROM Book ORDER BY NDC_ID, BOOK_ID")));

        Report r;
        r.setData(std::move(select));
        r.groupHeader(QStringLiteral("NDC_ID"), 6).text(0, 0, 50, 6, QStringLiteral("分類 [NDC_ID]"));
        r.band(Band::MasterData, 6).text(0, 0, 50, 6, QStringLiteral("[BOOK_ID] [syomei2] [KAKAKU]"));
        // Per group: 10.5+21+31.5+42 gives 105 for class 100, and 52.5+63+73.5+84+94.5 gives 367.5
        // for class 900.
        r.groupFooter(QStringLiteral("NDC_ID"), 6).text(0, 0, 50, 6, QStringLiteral("合計[COUNT]冊 [SUM(kakaku)]"));
        // The summary counts all nine rows: 105+367.5 gives 472.5.
        r.band(Band::Summary, 6).text(0, 0, 50, 6, QStringLiteral("総合計[COUNT]冊 [SUM(kakaku)]"));
        const auto doc = r.prepare();
        EXPECT_EQ(doc->texts(0), (QStringList{"分類 100", "1 書名1 10.5", "2 書名2 21", "3 書名3 31.5", "4 書名4 42",
                                              "合計4冊 105", "分類 900", "5 書名5 52.5", "6 書名6 63", "7 書名7 73.5",
                                              "8 書名8 84", "9 書名9 94.5", "合計5冊 367.5", "総合計9冊 472.5"}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("report_sql"));
}

// A join that repeats a column name once left the fields after the repeat
// unread: the row was sized by the distinct names, not by the columns.
TEST(ReportSqlRowSource, RepeatedColumnNamesOfAJoinLeaveLaterFieldsReadable)
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report_join"));
        db.setDatabaseName(dir.filePath(QStringLiteral("QuiraData.db3")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql : {"CREATE TABLE Book (BOOK_ID INTEGER PRIMARY KEY, HKN_ID INTEGER, ZAIGEN_ID INTEGER)",
                                "CREATE TABLE HKN (HKN_ID INTEGER PRIMARY KEY, HKN TEXT)",
                                "CREATE TABLE ZAIGEN (ZAIGEN_ID INTEGER PRIMARY KEY, ZAIGEN TEXT)",
                                "INSERT INTO Book VALUES (1, 2, 3)", "INSERT INTO Book VALUES (5, NULL, 3)",
                                "INSERT INTO HKN VALUES (2, '図書室')", "INSERT INTO ZAIGEN VALUES (3, '公費')"})
            ASSERT_TRUE(q.exec(QString::fromUtf8(sql)));
        QSqlQuery select(db);
        select.setForwardOnly(true);
        // The result has seven columns but five distinct names, because HKN_ID and ZAIGEN_ID come
        // twice. Book 5 has no HKN row, so its HKN columns are NULL.
        ASSERT_TRUE(select.exec(QStringLiteral("SELECT * FROM Book LEFT JOIN HKN ON Book.HKN_ID=HKN.HKN_ID "
                                               "LEFT JOIN ZAIGEN ON Book.ZAIGEN_ID=ZAIGEN.ZAIGEN_ID")));
        Report r;
        r.setData(std::move(select));
        // A repeated name means its first column (the book's own code).
        r.band(Band::MasterData, 6).text(0, 0, 80, 6, QStringLiteral("[BOOK_ID] [HKN_ID] [HKN] [ZAIGEN_ID] [ZAIGEN]"));
        const auto doc = r.prepare();
        // For book 5, the NULL HKN_ID and HKN print as empty text, which leaves three spaces
        // between 5 and 3.
        EXPECT_EQ(doc->texts(0), (QStringList{"1 2 図書室 3 公費", "5   3 公費"}));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("report_join"));
}
