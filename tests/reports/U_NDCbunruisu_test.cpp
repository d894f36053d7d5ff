/*
 * Tests the grid of NDC main classes (000 to 900, plus 1000 for books without a code), which shows
 * each class's count, its share, an editable standard and the standard minus the share. SetUp
 * fills the master and thirty counted books, and open builds the window from its feature caption
 * and calls FormActivate, which loads the counts. Button1Click recounts with the current
 * standards, and a standard is written to the wNDC table so the next opening shows it. rowOf reads
 * a class's six cells as displayed.
 */
#include "reports/U_NDCbunruisu.h"

#include "StatsDb.h"
#include "app/FeatureWindows.h"
#include "platform/DataSet.h"
#include "reports/StatsGrid.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <QTableWidget>

namespace {

class MainClasses : public StatsDb {
protected:
    void SetUp() override
    {
        StatsDb::SetUp();
        // The master names of 000 and 100 carry brackets that the grid strips off.
        Sql::runScript(m_db->db(), QStringLiteral(
            "DELETE FROM NDC; INSERT INTO NDC VALUES (0, '＜総　記＞'); INSERT INTO NDC VALUES (100, '＜哲　学＞');"
            "INSERT INTO NDC VALUES (200, '歴史'); INSERT INTO NDC VALUES (300, '社会科学');"
            "INSERT INTO NDC VALUES (400, '自然科学'); INSERT INTO NDC VALUES (500, '技術');"
            "INSERT INTO NDC VALUES (600, '産業'); INSERT INTO NDC VALUES (700, '芸術');"
            "INSERT INTO NDC VALUES (800, '言語'); INSERT INTO NDC VALUES (900, '文学');"
            "INSERT INTO NDC VALUES (913, '日本文学');"));
        // 30 books that count: 7 of class 900 (one of them 913.6), 1 without a code, 22 of class 400.
        Sql::Transaction tx(m_db->db());
        qint64 id = 0;
        auto add = [&](const QVariant& ndc, const QVariant& discarded) {
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, NDC_ID, haikiF) VALUES (?,?,?)"), {++id, ndc, discarded});
        };
        // Book 913.6 rolls up into class 900, which makes 7 there, while the NULL code goes to row
        // 1000 and the NULL discard flag excludes a book entirely.
        for (int i = 0; i < 6; ++i) add(900, 0);
        add(913.6, 0);
        add(QVariant(), 0);
        for (int i = 0; i < 22; ++i) add(400, 0);
        add(900, 1);           // discarded
        add(900, QVariant());  // no flag: counted nowhere
        tx.commit();
    }

    // The factory is looked up by the same caption that FeatureWindows registers, and FormActivate
    // loads the counts before any row is read.
    std::unique_ptr<TNDCbunruisu> open()
    {
        const FeatureWindows::Factory make = FeatureWindows::find(QStringLiteral("NDC大分類図書集計"));
        EXPECT_TRUE(make);
        std::unique_ptr<TNDCbunruisu> w(qobject_cast<TNDCbunruisu*>(make(*m_dm, nullptr)));
        w->FormActivate();
        return w;
    }

    // The grid's row of a main class, as shown.
    static QStringList rowOf(TNDCbunruisu& w, const QString& code)
    {
        StatsGrid* g = w.grid();
        // Scans column 0 for the code and returns an empty list when no row matches.
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->text(r, 0) == code) {
                QStringList t;
                for (int c = 0; c < 6; ++c) t << g->text(r, c);
                return t;
            }
        return {};
    }
};

TEST_F(MainClasses, SharesAndDifferencesOfEveryMainClass)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("NDC大分類図書"));
    // Ten main classes plus the unclassified row 1000.
    EXPECT_EQ(w->grid()->rowCount(), 11);
    EXPECT_EQ(rowOf(*w, QStringLiteral("000")), (QStringList{"000", "総　記", "0", "0.0", "10", "10.0"}));
    EXPECT_EQ(rowOf(*w, QStringLiteral("100")).value(1), QStringLiteral("哲　学"));
    // Share 22/30 = 73.3, and the difference is the standard minus the share: 15 - 73.3 = -58.3.
    EXPECT_EQ(rowOf(*w, QStringLiteral("400")), (QStringList{"400", "自然科学", "22", "73.3", "15", "-58.3"}));
    EXPECT_EQ(rowOf(*w, QStringLiteral("900")), (QStringList{"900", "文学", "7", "23.3", "10", "-13.3"}));
    EXPECT_EQ(rowOf(*w, QStringLiteral("1000")), (QStringList{"1000", "未分類", "1", "3.3", "0", "-3.3"}));
    // The rounded shares add up to 73.3 + 23.3 + 3.3 = 99.9, so the footer shows 99.9 rather than
    // 100, and its difference is 100 - 99.9 = 0.1.
    EXPECT_EQ(w->grid()->footer(), (QStringList{"", "", "30", "99.9", "100", "0.1"}));
    // Titles and the only editable column.
    QAbstractItemModel* model = w->grid()->view()->model();
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString(), QStringLiteral("基準(%)"));
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(bool(model->flags(model->index(0, c)) & Qt::ItemIsEditable), c == 4) << c;
    EXPECT_FALSE(m_dialogs.failed());
}

// The total share "100.0" under shares of two digits read "10…": every
// total of the footer shows whole under its column.
TEST_F(MainClasses, TheTotalsShowWhole)
{
    Sql::Transaction tx(m_db->db());
    Sql::exec(m_db->db(), QStringLiteral("DELETE FROM Book"));
    // id % 10 * 100 gives 120 books to each of the ten classes, so every share is 10.0 and the
    // total is 100.0.
    for (int id = 1; id <= 1200; ++id)
        Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, NDC_ID, haikiF) VALUES (?,?,0)"),
                  {id, (id % 10) * 100});
    tx.commit();
    auto w = open();
    w->show();
    EXPECT_EQ(w->grid()->footer(), (QStringList{"", "", "1,200", "100.0", "100", "0.0"}));
    QTableView* view = w->grid()->view();
    auto* footer = w->grid()->findChild<QTableWidget*>();
    ASSERT_NE(footer, nullptr);
    const QStringList totals = w->grid()->footer();
    for (int c = 0; c < totals.size(); ++c) {
        // Each column must be wider than its footer total plus 6 pixels, and the footer table's
        // columns must keep the view's widths.
        EXPECT_GT(view->columnWidth(c), footer->fontMetrics().horizontalAdvance(totals[c]) + 6) << c;
        EXPECT_EQ(footer->columnWidth(c), view->columnWidth(c)) << c;
    }
}

TEST_F(MainClasses, ChangedStandardIsKeptForTheNextOpening)
{
    {
        auto w = open();
        QAbstractItemModel* model = w->grid()->view()->model();
        int row = 0;
        while (w->grid()->text(row, 0) != QLatin1String("900")) ++row;
        // Sets 30 as the standard of class 900, after which the recount gives 30 - 23.3 = 6.7.
        ASSERT_TRUE(model->setData(model->index(row, 4), 30));
        w->Button1Click();
        EXPECT_EQ(rowOf(*w, QStringLiteral("900")).value(5), QStringLiteral("6.7"));
        w->reject();
    }
    auto w = open();
    EXPECT_EQ(rowOf(*w, QStringLiteral("900")), (QStringList{"900", "文学", "7", "23.3", "30", "6.7"}));
    // The standards are stored as one wNDC row per grid row, 11 in all, in the hmDb database.
    EXPECT_EQ(Sql::scalar(m_dm->hmDb(), QStringLiteral("SELECT COUNT(*) FROM wNDC")).toInt(), 11);
}

TEST_F(MainClasses, RecountKeepsCountsOfEmptiedClassesUntilTheNextActivation)
{
    auto w = open();
    Sql::exec(m_db->db(), QStringLiteral("UPDATE Book SET haikiF = 1 WHERE NDC_ID = 400"));
    // Button1Click keeps the loaded counts but recomputes the shares over what is left: 7 / (7 +
    // 1) = 87.5 for class 900.
    w->Button1Click();
    EXPECT_EQ(rowOf(*w, QStringLiteral("400")).value(2), QStringLiteral("22"));
    EXPECT_EQ(rowOf(*w, QStringLiteral("900")).value(3), QStringLiteral("87.5"));
    // Only FormActivate reloads the counts, which empties class 400.
    w->FormActivate();
    EXPECT_EQ(rowOf(*w, QStringLiteral("400")).mid(2, 2), (QStringList{"0", "0.0"}));
}

TEST_F(MainClasses, WithoutBooksSharesStayEmpty)
{
    Sql::exec(m_db->db(), QStringLiteral("DELETE FROM Book"));
    auto w = open();
    // With a total of zero the share and the difference cells stay blank, while the standard still
    // shows.
    EXPECT_EQ(rowOf(*w, QStringLiteral("900")), (QStringList{"900", "文学", "0", "", "10", ""}));
}

} // namespace
