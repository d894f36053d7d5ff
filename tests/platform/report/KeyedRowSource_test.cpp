// A long document read in slices: every row once and in order whatever the
// slice, the file free for another workstation between slices and while the
// preview is still laying out, and the same pages as a document read at once.
#include "platform/Sql.h"
#include "platform/SliceReading.h"
#include "platform/report/KeyedRowSource.h"
#include "platform/report/Layout.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "platform/report/SqlRowSource.h"
#include "support/OtherWorkstation.h"
#include "support/ScriptedDialogs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

class KeyedRowSourceTest : public ::testing::Test {
protected:
    // Loans of 300 borrowers with numbers 001..300 (every tenth twice, a tie
    // on the first key) on a few days each.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("keyed"));
        db.setDatabaseName(file());
        ASSERT_TRUE(db.open());
        Sql::runScript(db, QStringLiteral(
            "CREATE TABLE Other (n INTEGER);"
            "CREATE TABLE Loan (ID INTEGER PRIMARY KEY, nr TEXT, day TEXT, title TEXT);"
            "CREATE INDEX Loan_nr ON Loan (nr, day);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) "
            "INSERT INTO Loan SELECT i, printf('%03d', 1 + (i * 7) % 300), date('2024-04-01', '+' || (i % 5) || ' days'), "
            "'本' || i FROM n;"));
    }
    void TearDown() override
    {
        KeyedRowSource::setSliceRows(0);
        SliceReading::setBetweenSlices(nullptr);
        Report::setPace({});
        QSqlDatabase::database(QStringLiteral("keyed"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("keyed"));
    }
    QString file() const { return m_dir.filePath(QStringLiteral("t.db3")); }
    static QSqlDatabase db() { return QSqlDatabase::database(QStringLiteral("keyed")); }
    static KeyedRowSource::Query query(const QString& from = QStringLiteral("000"))
    {
        return {db(), QStringLiteral("SELECT nr, day, title, ID FROM Loan WHERE nr >= :lo AND nr <= :hi"),
                {{QStringLiteral(":lo"), from}, {QStringLiteral(":hi"), QStringLiteral("250")}},
                {QStringLiteral("nr"), QStringLiteral("day"), QStringLiteral("ID")},
                {QStringLiteral("nr"), QStringLiteral("day"), QStringLiteral("ID")}};
    }
    static QStringList plain(const QString& from = QStringLiteral("000"))
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("SELECT nr, day, title, ID FROM Loan WHERE nr >= ? AND nr <= '250' ORDER BY nr, day, ID"));
        q.addBindValue(from);
        q.exec();
        QStringList rows;
        while (q.next()) rows << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
        return rows;
    }
    QTemporaryDir m_dir;
};

} // namespace

// Whatever the slice, each row comes once, in the statement's order, and
// between two reads another workstation commits at once.
TEST_F(KeyedRowSourceTest, ReadsEveryRowOnceInOrderAndLeavesTheFileFreeBetweenSlices)
{
    for (int slice : {1, 7, 100, 5000}) {
        KeyedRowSource::setSliceRows(slice);
        for (const QString& from : {QStringLiteral("000"), QStringLiteral("120")}) {
            KeyedRowSource rows(query(from));
            QStringList seen;
            for (bool ok = rows.first(); ok; ok = rows.next()) {
                seen << rows.value(rows.fieldIndex(QStringLiteral("nr"))).toString() + u'|'
                            + rows.value(rows.fieldIndex(QStringLiteral("day"))).toString() + u'|'
                            + rows.value(rows.fieldIndex(QStringLiteral("title"))).toString();
                if (seen.size() % 97 == 0) EXPECT_EQ(otherConnectionCommits(file()), QString()) << slice << " at " << seen.size();
            }
            EXPECT_EQ(seen, plain(from)) << "slice " << slice << " from " << from.toStdString();
            // Read again from the start.
            ASSERT_TRUE(rows.first());
            EXPECT_EQ(rows.value(0).toString() + u'|' + rows.value(1).toString() + u'|' + rows.value(2).toString(),
                      plain(from).value(0));
        }
    }
}

// A statement the file refuses at the start is the window's to report; one
// that fails in a later slice ends the rows there and is reported once.
TEST_F(KeyedRowSourceTest, AFailingLaterSliceEndsTheRowsAndIsReported)
{
    KeyedRowSource::Query bad = query();
    bad.select = QStringLiteral("SELECT nr, day, title, ID FROM NoSuchTable WHERE 1");
    EXPECT_THROW(KeyedRowSource{bad}, Sql::Error);

    ScriptedDialogs dialogs;
    KeyedRowSource::setSliceRows(10);
    KeyedRowSource rows(query());
    ASSERT_TRUE(rows.first());
    int read = 1;
    while (read < 300 && rows.next()) ++read;   // the first slice and a few more
    const qsizetype total = plain().size();
    Sql::exec(db(), QStringLiteral("DROP TABLE Loan"));
    while (rows.next()) ++read;
    EXPECT_GE(read, 300);
    EXPECT_LT(read, total);
    EXPECT_EQ(dialogs.count(), 0) << "shown after the slice, not inside it";
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs.count(), 1);
    EXPECT_FALSE(rows.next());
}

// The preview is shown at the first page and goes on between its events,
// reading slice after slice; meanwhile another workstation commits, and
// printing or exporting before the end first finishes the document. The
// pages are those of the document read in one statement.
TEST_F(KeyedRowSourceTest, PreviewGrowsBetweenEventsWithTheFileFreeAndFinishesBeforeExport)
{
    auto build = [](Report& r) {
        r.page(A4).margins(10);
        r.groupHeader(QStringLiteral("nr"), 8).text(0, 0, 100, 8, QStringLiteral("番号 [nr]"));
        r.band(Band::MasterData, 6).text(0, 0, 150, 6, QStringLiteral("[day] [title]"));
        r.groupFooter(QStringLiteral("nr"), 6).text(0, 0, 100, 6, QStringLiteral("[COUNT]冊"));
        r.band(Band::PageFooter, 6).text(0, 0, 150, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]"));
    };
    Report whole;
    build(whole);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT nr, day, title, ID FROM Loan WHERE nr >= '000' AND nr <= '250' ORDER BY nr, day, ID")));
    whole.setData(std::move(q));
    const auto expected = whole.prepare();
    ASSERT_GT(expected->pageCount(), 20);

    Report::setPace({0, 0, 1});
    KeyedRowSource::setSliceRows(25);
    Report r;
    build(r);
    r.setData(std::make_shared<KeyedRowSource>(query()));
    ScriptedDialogs dialogs;
    const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
    dialogs.fileName(pdf);
    int checks = 0;
    dialogs.execByDefault([&](QDialog* d) {
        auto* preview = qobject_cast<ReportPreview*>(d);
        EXPECT_NE(preview, nullptr);
        if (!preview) return int(QDialog::Rejected);
        EXPECT_FALSE(preview->complete());
        EXPECT_GE(preview->shownPages(), 1);
        for (int i = 0; i < 40 && !preview->complete(); ++i) {
            QCoreApplication::processEvents();
            EXPECT_EQ(otherConnectionCommits(file()), QString()) << "step " << i;
            ++checks;
        }
        EXPECT_FALSE(preview->complete()) << "still laying out";
        EXPECT_TRUE(preview->exportPdf());
        EXPECT_TRUE(preview->complete());
        EXPECT_EQ(preview->shownPages(), expected->pageCount());
        EXPECT_GT(QFileInfo(pdf).size(), 0);
        EXPECT_EQ(preview->document().pageCount(), expected->pageCount());
        for (int p = 0; p < expected->pageCount(); ++p) EXPECT_EQ(preview->document().texts(p), expected->texts(p)) << p;
        return int(QDialog::Rejected);
    });
    r.showReport();
    EXPECT_EQ(checks, 40);
    EXPECT_FALSE(dialogs.failed()) << dialogs.problems().join(u'\n').toStdString();
}

// Another workstation moves rows behind the point reached between two
// slices: the document is laid out again from the first row and is the
// document of the library after the change, each row once. One that keeps
// changing is finished with a notice.
TEST_F(KeyedRowSourceTest, ARowMovedBetweenSlicesIsLaidOutOnceAfterReadingAgain)
{
    auto build = [](Report& r) {
        r.page(A4).margins(10);
        r.groupHeader(QStringLiteral("nr"), 8).text(0, 0, 100, 8, QStringLiteral("番号 [nr]"));
        r.band(Band::MasterData, 6).text(0, 0, 150, 6, QStringLiteral("[day] [title]"));
        r.band(Band::Summary, 6).text(0, 0, 100, 6, QStringLiteral("[COUNT]件"));
    };
    KeyedRowSource::setSliceRows(50);
    int between = 0;
    SliceReading::setBetweenSlices([&] {
        // Number 001 (read in the first slice) becomes 249, read again near the end.
        if (++between == 2) {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("renumber"));
            other.setDatabaseName(file());
            ASSERT_TRUE(other.open());
            QSqlQuery(other).exec(QStringLiteral("UPDATE Loan SET nr = '249' WHERE nr = '001'"));
            other.close();
        }
    });
    Report r;
    build(r);
    r.setData(std::make_shared<KeyedRowSource>(query()));
    const auto doc = r.prepare();
    SliceReading::setBetweenSlices(nullptr);
    QSqlDatabase::removeDatabase(QStringLiteral("renumber"));
    EXPECT_GE(between, 3);
    EXPECT_EQ(doc->notice(), QString());

    Report after;
    build(after);
    QSqlQuery q(db());
    q.setForwardOnly(true);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT nr, day, title, ID FROM Loan WHERE nr >= '000' AND nr <= '250' ORDER BY nr, day, ID")));
    after.setData(std::move(q));
    const auto expected = after.prepare();
    ASSERT_EQ(doc->pageCount(), expected->pageCount());
    for (int p = 0; p < expected->pageCount(); ++p) EXPECT_EQ(doc->texts(p), expected->texts(p)) << p;

    // Changed between every two slices: finished, and said so.
    SliceReading::setBetweenSlices([&] { EXPECT_EQ(otherConnectionCommits(file()), QString()); });
    Report busy;
    build(busy);
    busy.setData(std::make_shared<KeyedRowSource>(query()));
    const auto mixed = busy.prepare();
    SliceReading::setBetweenSlices(nullptr);
    EXPECT_TRUE(mixed->notice().startsWith(QStringLiteral("作成中に他の場所でデータが変更されました。")));
    EXPECT_EQ(mixed->pageCount(), expected->pageCount());
}
