/*
 * Tests the borrower search TName_Search on BorrowerDb's data plus two added borrowers. Pressing
 * Return in Edit1 lists borrowers whose name contains the text, ordered by fixed number. An empty
 * text lists every borrower who has a name. Each FormActivate starts with a closed list, and
 * nameId() follows the grid's current row.
 */
#include "circulation/U_Name_Search.h"

#include "BorrowerDb.h"
#include "platform/DataSet.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

namespace {

using NameSearchTest = BorrowerDb;

TEST_F(NameSearchTest, FindsBorrowersByPartOfTheName)
{
    // A named borrower, so that two names share a character with the existing data.
    Sql::exec(db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('100001', '30101', '山本 花子')"));
    // A borrower with no name; even the empty search leaves this one out.
    Sql::exec(db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No) VALUES ('100002', '30102')"));
    TName_Search search(*m_dm);
    search.FormActivate();
    // No search has run yet, so the list is closed and nameId() is empty.
    EXPECT_FALSE(search.list()->Active());
    EXPECT_EQ(search.nameId(), QString());

    struct Case { const char* typed; QStringList ids; };
    const Case cases[] = {
        {"花子", {QStringLiteral("100001"), QStringLiteral("240002")}},   // fixed-number order
        {"山", {QStringLiteral("100001"), QStringLiteral("240001")}},
        {"", {QStringLiteral("012345"), QStringLiteral("100001"), QStringLiteral("240001"), QStringLiteral("240002")}},
        {"'%", {}},
    };
    for (const Case& c : cases) {
        search.Edit1()->setText(QString::fromUtf8(c.typed));
        QTest::keyClick(search.Edit1(), Qt::Key_Return);
        QStringList ids;
        TDataSet* list = search.list();
        // Collects fixed numbers in list order; this leaves the list at its end.
        for (list->First(); !list->Eof(); list->Next()) ids << list->text(QStringLiteral("Name_ID"));
        EXPECT_EQ(ids, c.ids) << c.typed;
    }

    // The grid shows the user number and the name only; the chosen row is the current one.
    search.Edit1()->setText(QStringLiteral("花子"));
    search.Edit1Enter();
    QAbstractItemModel* model = search.DBGrid1()->model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("利用者番号"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("利用者名"));
    // Row 1 is fixed number 240002, whose user number the grid shows as 10101.
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("10101"));
    search.DBGrid1()->setCurrentIndex(model->index(1, 0));
    // nameId() reads the row made current in the grid.
    EXPECT_EQ(search.nameId(), QStringLiteral("240002"));
    EXPECT_EQ(m_dialogs.count(), 0);

    search.FormActivate();   // every activation starts with an empty list
    EXPECT_FALSE(search.list()->Active());
}

} // namespace
