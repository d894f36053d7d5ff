#include "circulation/U_Cyosei.h"

#include "YearEndDb.h"

#include <QPushButton>

class RegisterRebuildWindow : public YearEndDb {};

TEST_F(RegisterRebuildWindow, RunMakesFlagsAndCountsAgreeWithTheRegister)
{
    // Book 4 has two open loans, one of a borrower no longer registered.
    Sql::exec(db(), QStringLiteral("UPDATE Name SET seito_No='20101' WHERE NAME_ID='000004'"));
    TCyosei window(*m_dm);
    window.runButton()->click();

    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("貸出簿調整が終わりました。 ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, kashidashiF, yoyakuF FROM Book ORDER BY BOOK_ID")),
              (QStringList{"1|1|1", "2|1|0", "3|1|1", "4|1|0", "5|1|0"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_ID, mihenkyakuSU FROM Name ORDER BY NAME_ID")),
              (QStringList{"000001|3", "000002|0", "000003|1", "000004|1", "000005|0", "000006|0"}));
    // Returned loans carry the present number too; the unknown borrower's loan keeps its own.
    EXPECT_EQ(rows(QStringLiteral("SELECT seitoNo FROM kashibo WHERE NAME_ID IN ('000004','999999','000002') ORDER BY rowid")),
              (QStringList{"20101", "20505", "20101", "10102"}));
}

TEST_F(RegisterRebuildWindow, SuccessMessageComesAfterTheCommit)
{
    // The message was shown inside the open transaction and held the shared
    // write lock for as long as it stayed up.
    bool committed = false;
    m_dialogs.whenShown([&](const Dialogs::Message&) {
        committed = Sql::scalar(db(), QStringLiteral("SELECT kashidashiF FROM Book WHERE BOOK_ID=4")).toInt() == 1 &&
                    !Sql::inTransaction(db());
    });
    TCyosei window(*m_dm);
    window.Button1Click();
    EXPECT_TRUE(committed);
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("貸出簿調整が終わりました。 ")});
}

TEST_F(RegisterRebuildWindow, FailureRollsEverythingBackAndSaysSo)
{
    // A trigger makes the last statement fail after the others have run
    // (the rebuild writes only flags that change, so one must change).
    Sql::exec(db(), QStringLiteral("UPDATE Book SET yoyakuF=0, kashidashiF=0"));
    Sql::exec(db(), QStringLiteral("CREATE TRIGGER no_flags BEFORE UPDATE OF yoyakuF ON Book WHEN NEW.yoyakuF = 1 "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const QStringList books = rows(QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"));
    const QStringList names = rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID"));
    const QStringList loans = rows(QStringLiteral("SELECT * FROM kashibo ORDER BY rowid"));
    TCyosei window(*m_dm);
    window.Button1Click();

    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("エラーが発生しました。")});
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID")), books);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Name ORDER BY NAME_ID")), names);
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM kashibo ORDER BY rowid")), loans);
}

TEST_F(RegisterRebuildWindow, ClosingWithoutRunningChangesNothing)
{
    const QStringList books = rows(QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID"));
    {
        TCyosei window(*m_dm);
        window.closeButton()->click();
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM Book ORDER BY BOOK_ID")), books);
    EXPECT_EQ(m_dialogs.count(), 0);
}
