#include "circulation/U_koushin.h"

#include "YearEndDb.h"

#include <QLineEdit>
#include <QPushButton>

class LeaversWindow : public YearEndDb {
protected:
    void run(const QString& from, const QString& to)
    {
        Tkoushin window(*m_dm);
        window.fromEdit()->setText(from);
        window.toEdit()->setText(to);
        m_dialogs.answer(Dialogs::Answer::Yes);
        window.runButton()->click();
    }
};

TEST_F(LeaversWindow, DeletesTheRangeButKeepsBorrowersWithOpenLoans)
{
    run(QStringLiteral("30101"), QStringLiteral("31099"));
    EXPECT_EQ(m_dialogs.last().text, QStringLiteral("実行しますか。"));
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Warning);
    // 30101 has an open loan and stays; 30103's count is null and stays.
    EXPECT_EQ(rows(QStringLiteral("SELECT seito_No FROM Name WHERE seito_No >= '3' ORDER BY seito_No")),
              (QStringList{"30101", "30103"}));
    // Returned loans of the range go; the open one and the one with a null flag stay.
    EXPECT_EQ(rows(QStringLiteral("SELECT seitoNo, kashiFlg FROM kashibo WHERE seitoNo >= '3' ORDER BY rowid")),
              (QStringList{"30101|1", "30103|<null>"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Seito_No FROM yoyaku ORDER BY Seito_No")), QStringList{"10102"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name")), QStringList{"5"});
}

TEST_F(LeaversWindow, EmptyRangeOnlyMatchesEmptyNumbers)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU) VALUES ('000007', '', '空', 0)"));
    run({}, {});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name")), QStringList{"6"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name WHERE NAME_ID='000007'")), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM kashibo")), QStringList{"10"});
}

TEST_F(LeaversWindow, NoAnswerDeletesNothing)
{
    Tkoushin window(*m_dm);
    window.fromEdit()->setText(QStringLiteral("10101"));
    window.toEdit()->setText(QStringLiteral("99999"));
    m_dialogs.answer(Dialogs::Answer::No);
    window.Button1Click();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name")), QStringList{"6"});
}

TEST_F(LeaversWindow, FailureInALaterDeletionUndoesTheEarlierOnes)
{
    Sql::exec(db(), QStringLiteral("CREATE TRIGGER keep_reservations BEFORE DELETE ON yoyaku "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList loans = rows(QStringLiteral("SELECT * FROM kashibo ORDER BY rowid"));
    const QStringList names = rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID"));
    run(QStringLiteral("30101"), QStringLiteral("31099"));
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Error);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM kashibo ORDER BY rowid")), loans);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID")), names);
}
