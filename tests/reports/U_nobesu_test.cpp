/*
 * Tests two loan statistics windows: one shows the visits (one per borrower per day) and the books
 * lent in a period, and the other is a grid of loans per day for each month of the school year.
 * open builds either window from its caption without showing it, so each test calls FormShow or
 * FormActivate itself. visitsSql picks its query by the given loan count, and the query plan test
 * checks which index the long form uses.
 */
#include "reports/U_nobesu.h"

#include "StatsDb.h"
#include "app/FeatureWindows.h"
#include "reports/StatsCommon.h"
#include "reports/StatsGrid.h"
#include "reports/U_kashidashisuu.h"

#include <QDateEdit>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>
#include <QAbstractItemModel>

namespace {

class LoanCounts : public StatsDb {
protected:
    // Only builds and casts the window, and callers must run FormShow or FormActivate before
    // reading it.
    template <typename Window>
    std::unique_ptr<Window> open(const QString& caption)
    {
        const FeatureWindows::Factory make = FeatureWindows::find(caption);
        EXPECT_TRUE(make);
        return std::unique_ptr<Window>(qobject_cast<Window*>(make(*m_dm, nullptr)));
    }
};

TEST_F(LoanCounts, VisitsCountEachBorrowerOncePerDay)
{
    addLoans("000001", "10101", "2024-05-01", 3);
    addLoans("000001", "10101", "2024-05-02");
    addLoans("000002", "10102", "2024-05-03");   // after the period
    auto w = open<Tnobesu>(QStringLiteral("図書貸出延べ数"));
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("図書貸出延べ数"));
    struct Case {
        QDate from, to;
        const char* visits;
        const char* books;
    } cases[] = {
        {QDate(2024, 5, 1), QDate(2024, 5, 2), "2　人", "4　冊"},
        {QDate(2024, 5, 2), QDate(2024, 5, 3), "2　人", "2　冊"},
        {QDate(2024, 6, 1), QDate(2024, 6, 30), "0　人", "0　冊"},
    };
    for (const Case& c : cases) {
        w->dateFrom()->setDate(c.from);
        w->dateTo()->setDate(c.to);
        w->Button1Click();
        EXPECT_EQ(w->visits()->text(), QString::fromUtf8(c.visits)) << c.from.toString().toStdString();
        EXPECT_EQ(w->books()->text(), QString::fromUtf8(c.books)) << c.from.toString().toStdString();
    }
    w->reject();
    auto again = open<Tnobesu>(QStringLiteral("図書貸出延べ数"));
    again->FormShow();
    // The last period that was run is stored and restored by FormShow.
    EXPECT_EQ(again->dateFrom()->date(), QDate(2024, 6, 1));
    EXPECT_EQ(again->dateTo()->date(), QDate(2024, 6, 30));
}

// Short and long periods are counted along different indexes: both give
// the same visits, loans without a borrower counted as one borrower.
TEST_F(LoanCounts, VisitsAreTheSameAlongEitherIndex)
{
    addLoans("000001", "10101", "2024-05-01", 2);
    addLoans("000002", "10102", "2024-05-01");
    addLoans("000001", "10101", "2024-05-02");
    // Loans with no borrower count as one borrower per day, so the visits are 2 (05-01) + 2
    // (05-02) + 1 (05-03) = 5.
    addLoans(QString(), QString(), "2024-05-02", 2);
    addLoans(QString(), QString(), "2024-05-03");
    addLoans("000002", "10102", "2024-06-01");   // after the period
    const QVariantMap period{{QStringLiteral(":PM1"), QStringLiteral("2024-05-01")},
                             {QStringLiteral(":PM2"), QStringLiteral("2024-05-04")}};
    // A loan count of 0 and one of 2^40 make visitsSql take its short and long forms.
    for (const qint64 loans : {qint64(0), qint64(1) << 40}) {
        const QString sql = Tnobesu::visitsSql(loans);
        QSqlQuery q = Stats::run(m_dm->mainDb(), sql, period);
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 5) << sql.toStdString();
    }
    // The long period's loans are never sorted.
    QSqlQuery plan = Stats::run(m_dm->mainDb(), QStringLiteral("EXPLAIN QUERY PLAN ") + Tnobesu::visitsSql(qint64(1) << 40),
                                period);
    QString detail;
    while (plan.next()) detail += plan.value(3).toString() + u'\n';
    EXPECT_TRUE(detail.contains(QStringLiteral("kashibo_NAME_ID_kashidashibi"))) << detail.toStdString();
    // A TEMP B-TREE step would mean a sort, which the long form avoids by walking the index in
    // order.
    EXPECT_FALSE(detail.contains(QStringLiteral("TEMP B-TREE"))) << detail.toStdString();
}

TEST_F(LoanCounts, LargeFiguresCarryDigitGrouping)
{
    addLoans("000001", "10101", "2024-05-01", 1234);
    auto w = open<Tnobesu>(QStringLiteral("図書貸出延べ数"));
    w->FormShow();
    w->dateFrom()->setDate(QDate(2024, 5, 1));
    w->dateTo()->setDate(QDate(2024, 5, 1));
    w->Button1Click();
    // The figure is grouped by thousands.
    EXPECT_EQ(w->books()->text(), QStringLiteral("1,234　冊"));
}

TEST_F(LoanCounts, DailyGridOfTheSchoolYear)
{
    // With school year 2023 the grid covers April 2023 to March 2024, so the loans of 2023-03-31
    // and 2024-04-01 are left out.
    m_dm->SchoolYear = 2023;
    addLoans("000001", "10101", "2024-02-29", 2);
    addLoans("000001", "10101", "2023-05-31");
    addLoans("000002", "10102", "2023-04-01");
    addLoans("000002", "10102", "2023-05-01", 3);
    addLoans("000002", "10102", "2023-03-31");   // before the school year
    addLoans("000002", "10102", "2024-04-01");   // after it
    auto w = open<Tkashidashisuu>(QStringLiteral("貸出図書数集計"));
    w->FormActivate();
    EXPECT_EQ(w->heading()->text(), QStringLiteral("2023年度の図書貸出数統計"));
    StatsGrid* g = w->grid();
    // Rows are only made for days that have loans: day 1 (April and May), day 29 (February 2024)
    // and day 31 (May).
    ASSERT_EQ(g->rowCount(), 3);   // days 1, 29 and 31
    auto row = [g](int r) {
        QStringList t;
        for (int c = 0; c < 14; ++c) t << g->text(r, c);
        return t;
    };
    // Column 0 is the day, columns 1 to 12 run from April to March, and column 13 is the row
    // total, here 1 + 3 = 4.
    EXPECT_EQ(row(0), (QStringList{"1", "1", "3", "", "", "", "", "", "", "", "", "", "", "4"}));
    EXPECT_EQ(row(1), (QStringList{"29", "", "", "", "", "", "", "", "", "", "", "2", "", "2"}));
    EXPECT_EQ(row(2), (QStringList{"31", "", "1", "", "", "", "", "", "", "", "", "", "", "1"}));
    QAbstractItemModel* model = g->view()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("日付"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("4月"));
    EXPECT_EQ(model->headerData(11, Qt::Horizontal).toString(), QStringLiteral("2月"));
    EXPECT_EQ(model->headerData(13, Qt::Horizontal).toString(), QStringLiteral("合計"));
    // The month totals are 1 for April, 3 + 1 = 4 for May and 2 for February, which makes 7 in
    // all.
    EXPECT_EQ(g->footer(), (QStringList{"合計", "1", "4", "", "", "", "", "", "", "", "", "2", "", "7"}));
}

} // namespace
