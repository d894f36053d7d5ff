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
    // 30101 has an open loan and stays; 30103 has none (its count is null) and goes.
    EXPECT_EQ(rows(QStringLiteral("SELECT seito_No FROM Name WHERE seito_No >= '3' ORDER BY seito_No")),
              (QStringList{"30101"}));
    // Returned loans of the range go, and every loan of a borrower who goes;
    // the open loan stays.
    EXPECT_EQ(rows(QStringLiteral("SELECT seitoNo, kashiFlg FROM kashibo WHERE seitoNo >= '3' ORDER BY rowid")),
              (QStringList{"30101|1"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT Seito_No FROM yoyaku ORDER BY Seito_No")), QStringList{"10102"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM Name")), QStringList{"4"});
}

TEST_F(LeaversWindow, GoesByOpenLoansAndFixedNumbersNotByStoredCountsOrLoanNumbers)
{
    Sql::runScript(db(), QStringLiteral(
        // Stale counts: 30101 still has an open loan, 30102 none.
        "UPDATE Name SET mihenkyakuSU=0 WHERE NAME_ID='000004';"
        "UPDATE Name SET mihenkyakuSU=2 WHERE NAME_ID='000005';"
        // A loan of 30102 stored under last year's number, and a returned loan
        // of a pupil outside the range stored under a number inside it.
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (4, '000005', '20102', '0');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (4, '000002', '30150', '0');"
        "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name) VALUES (2, 1, '000005', '20102', '小川 五');"));
    run(QStringLiteral("30101"), QStringLiteral("31099"));
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID FROM Name WHERE seito_No >= '3' ORDER BY NAME_ID")),
              QStringList{"000004"});
    // Every loan still refers to a borrower, save the one that was never registered.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, kashiFlg FROM kashibo WHERE NAME_ID NOT IN (SELECT NAME_ID FROM Name)")),
              QStringList{"999999|1"});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE NAME_ID='000002' AND seitoNo='30150'")),
              QStringList{"1"});
    EXPECT_EQ(rows(QStringLiteral("SELECT Name_ID FROM yoyaku ORDER BY Name_ID")), QStringList{"000002"});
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

TEST_F(LeaversWindow, StayingBorrowersKeepOnlyOpenAndUnflaggedLoans)
{
    // Flags as the register holds them: '1' open, '0' or '' returned, NULL
    // never set. A returned loan of the range goes whoever borrowed it; a
    // leaver's loans all go; other loans stay.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000004', 'a', '');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000004', 'b', NULL);"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000004', 'c', '1');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000005', 'd', '');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000005', 'e', NULL);"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, '000003', 'f', '');"
        "INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashiFlg) VALUES (1, NULL, 'g', '');"));
    run(QStringLiteral("30101"), QStringLiteral("31099"));
    EXPECT_EQ(rows(QStringLiteral("SELECT seitoNo FROM kashibo WHERE seitoNo >= 'a' ORDER BY seitoNo")),
              (QStringList{"b", "c", "f", "g"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, kashiFlg FROM kashibo WHERE NAME_ID='000004' AND seitoNo < 'a'")),
              QStringList{"000004|1"});
}
