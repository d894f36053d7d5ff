/*
 * Tests the label-colour tools: the bulk window that fills every book's colour code from a chosen
 * source, and the colour-table grid that picks, refuses and restores colours. The fixture writes
 * three books into a temporary main database, one without an NDC and one without a location, so
 * blank sources are covered; codes() reads the codes back in book order. ColourGrid wires a
 * data-set model, a table view and the ColourTable helper over the data module's colour table, and
 * the grid tests drive it by double-click and reset while scripted dialogs answer every question
 * and colour prompt.
 */
#include "catalogue/U_bookCl.h"

#include "catalogue/ColourTable.h"
#include "catalogue/LabelSheet.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Sql.h"
#include "support/MainDbFolder.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

class LabelColours : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_db = std::make_unique<MainDbFolder>();
        // The three inserts are committed together at the end; the transaction object bounds them.
        Sql::Transaction tx(m_db->db());
        const struct {
            QVariant ndc, hkn, code;
        } books[] = {{913.0, 3, 1}, {QVariant(), 20, 5}, {450.0, QVariant(), 6}};
        for (int i = 0; i < 3; ++i)
            Sql::exec(m_db->db(), QStringLiteral("INSERT INTO Book (BOOK_ID, NDC_ID, HKN_ID, yobi1_ID) VALUES (?,?,?,?)"),
                      {i + 1, books[i].ndc, books[i].hkn, books[i].code});
        tx.commit();
    }
    QStringList codes()
    {
        QStringList out;
        QSqlQuery q = Sql::exec(m_db->db(), QStringLiteral("SELECT yobi1_ID FROM Book ORDER BY Book_ID"));
        while (q.next()) out << q.value(0).toString();
        return out;
    }

    std::unique_ptr<MainDbFolder> m_db;
    ScriptedDialogs m_dialogs;
};

// The colour table's grid over the data module's colour table, opened afresh.
struct ColourGrid {
    explicit ColourGrid(TDM& dm)
        : table(*dm.colorTbl), model(new DataSetModel(&table, &holder)), view([this] {
              auto* v = new QTableView(&holder);
              v->setModel(model);
              return v;
          }()),
          grid(dm, view, model)
    {
        // Closing and reopening reads the colour rows afresh from the database before the test
        // starts.
        table.Close();
        table.Open();
    }
    TDataSet& table;
    QWidget holder;
    DataSetModel* model;
    QTableView* view;
    ColourTable grid;
};

TEST_F(LabelColours, BulkWindowSetsCodesFromTheChosenSource)
{
    // The cases run in order over the same three rows and each expects the codes after its answer:
    // No leaves 1, 5, 6; with NDC and Yes, 913 gives 9, the missing NDC gives an empty code and
    // 450 gives 4.
    const struct {
        int choice;
        Dialogs::Answer answer;
        QStringList codes;
    } cases[] = {
        {TbookCl::Ndc, Dialogs::Answer::No, {"1", "5", "6"}},
        {TbookCl::Ndc, Dialogs::Answer::Yes, {"9", "", "4"}},
        {TbookCl::Location, Dialogs::Answer::Yes, {"3", "", "4"}},
    };
    for (const auto& c : cases) {
        TbookCl window(*m_db->dm);
        // Run before a source is chosen only warns; after a choice the same button asks for
        // confirmation.
        window.Button1Click();
        EXPECT_EQ(m_dialogs.last().text, QStringLiteral("選択されていません。"));
        window.choice()->button(c.choice)->click();
        m_dialogs.answer(c.answer);
        window.Button1Click();
        EXPECT_EQ(m_dialogs.last().text, QStringLiteral("実行してもよいですか。"));
        EXPECT_EQ(codes(), c.codes);
        // The window closes as accepted only when the user confirms with Yes.
        EXPECT_EQ(window.result(), c.answer == Dialogs::Answer::Yes ? QDialog::Accepted : QDialog::Rejected);
    }
    EXPECT_FALSE(m_dialogs.failed());
}

TEST_F(LabelColours, ColourThatCannotBeStoredIsNotLeftPending)
{
    // The refused colour stayed in the row, shown as if stored and posted
    // again by the next action.
    Sql::exec(m_db->db(), QStringLiteral("CREATE TRIGGER no_colour BEFORE UPDATE ON ColorTbl "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    ColourGrid g(*m_db->dm);
    TDataSet& table = g.table;
    ColourTable& grid = g.grid;
    // The trigger aborts every update of ColorTbl, so posting the colour picked for this row is
    // bound to fail.
    ASSERT_TRUE(table.MoveTo(2));
    const QVariant before = table.value(QStringLiteral("colorCD"));
    m_dialogs.color(QColor(10, 20, 30));
    // The SQL error propagates out of DoubleClick, and the row must be back in browse state
    // holding the value read before the pick.
    EXPECT_THROW(grid.DoubleClick(), Sql::Error);
    EXPECT_EQ(table.state(), TDataSet::State::Browse);
    EXPECT_EQ(table.value(QStringLiteral("colorCD")), before);
}

// The second heading read "lorC": the field name cut to the narrow swatch
// column. Every heading shows whole or not at all.
TEST_F(LabelColours, TheGridsHeadingsShowWhole)
{
    ColourGrid g(*m_db->dm);
    // Sized and shown so the header lays out real section widths to measure the headings against.
    g.holder.resize(400, 600);
    g.holder.show();
    QHeaderView* header = g.view->horizontalHeader();
    ASSERT_EQ(g.model->columnCount(), 3);
    for (int c = 0; c < g.model->columnCount(); ++c) {
        const QString heading = g.model->headerData(c, Qt::Horizontal).toString();
        EXPECT_FALSE(heading.contains(QStringLiteral("lor"))) << c;
        // Blank headings have nothing to fit; only visible text must fit inside its section.
        if (heading.trimmed().isEmpty()) continue;
        EXPECT_LE(header->fontMetrics().horizontalAdvance(heading), header->sectionSize(c)) << heading.toStdString();
    }
    EXPECT_EQ(g.model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CD"));
    EXPECT_EQ(g.model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("色"));
}

TEST_F(LabelColours, GridPicksColoursRefusesRowsAndRestoresDefaults)
{
    ColourGrid g(*m_db->dm);
    TDataSet& table = g.table;
    ColourTable& grid = g.grid;
    DataSetModel* model = g.model;
    ASSERT_TRUE(table.MoveTo(2));
    m_dialogs.color(QColor(10, 20, 30));
    grid.DoubleClick();
    const auto stored = [this](int id) {
        return Sql::scalar(m_db->db(), QStringLiteral("SELECT colorCD FROM ColorTbl WHERE ID=?"), {id}).toLongLong();
    };
    // LabelSheet::toWindows turns the picked colour into the integer the table stores, and the
    // model paints that row's background with the same colour.
    EXPECT_EQ(stored(2), LabelSheet::toWindows(QColor(10, 20, 30)));
    EXPECT_EQ(model->data(model->index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(10, 20, 30));
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("CD"));

    // Append returns false: the grid does not allow rows to be added.
    EXPECT_FALSE(table.Append());

    m_dialogs.answer(Dialogs::Answer::No);
    // No leaves the picked colour; Yes rewrites the table to its 21 default rows, in which row 2
    // is orange (255, 128, 0) and row 20 white.
    grid.ResetClick();
    EXPECT_EQ(stored(2), LabelSheet::toWindows(QColor(10, 20, 30)));
    m_dialogs.answer(Dialogs::Answer::Yes);
    grid.ResetClick();
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("実行しますか"));
    EXPECT_EQ(Sql::scalar(m_db->db(), QStringLiteral("SELECT COUNT(*) FROM ColorTbl")).toInt(), 21);
    EXPECT_EQ(stored(2), LabelSheet::toWindows(QColor(255, 128, 0)));
    EXPECT_EQ(stored(20), LabelSheet::toWindows(Qt::white));
    EXPECT_FALSE(m_dialogs.failed());
}

} // namespace
