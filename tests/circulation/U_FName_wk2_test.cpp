/*
 * Tests for TFName_wk2, the range window that deletes borrowers by user number. fiveDigits pads a
 * box's text to five digits, turning text that is not a number into 00000. OKBtnClick refuses
 * bounds that are not numbers, deletes only after Yes, and closes as accepted in every case.
 */
#include "circulation/U_FName_wk2.h"

#include "BorrowerDb.h"

#include <QLineEdit>

namespace {

using FNameWk2Test = BorrowerDb;

TEST(FNameWk2, LeavingABoxWritesFiveDigits)
{
    struct Case { const char* typed; const char* shown; };
    // Digits are left-padded with zeros. Empty text and text that is not a number both give 00000.
    const Case cases[] = {{"1", "00001"}, {"2", "00002"}, {"10101", "10101"}, {"abc", "00000"}, {"", "00000"}};
    for (const Case& c : cases)
        EXPECT_EQ(TFName_wk2::fiveDigits(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
}

TEST_F(FNameWk2Test, RefusesBoundsThatAreNotNumbers)
{
    TFName_wk2 w(*m_dm);
    w.Edit1()->setText(QStringLiteral("1a"));
    w.Edit2()->setText(QStringLiteral("10199"));
    w.OKBtnClick();
    EXPECT_EQ(m_dialogs.texts(), QStringList{QStringLiteral("範囲指定に間違いがありますので、中止します。")});
    // The window closes as accepted even when it refuses the range, and nothing is deleted.
    EXPECT_EQ(w.result(), int(QDialog::Accepted));   // the window closes in every case
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("3")});
}

TEST_F(FNameWk2Test, DeletesOnlyAfterYes)
{
    TFName_wk2 w(*m_dm);
    w.Edit1()->setText(QStringLiteral("10101"));
    w.Edit2()->setText(QStringLiteral("10101"));
    // With No, all three borrowers remain.
    m_dialogs.answer(Dialogs::Answer::No);
    w.OKBtnClick();
    EXPECT_EQ(column(QStringLiteral("SELECT count(*) FROM Name")), QStringList{QStringLiteral("3")});
    m_dialogs.answer(Dialogs::Answer::Yes);
    w.OKBtnClick();
    // The range 10101..10101 removes only 240002 and its loans, so loans 1 to 3 remain.
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_ID FROM Name ORDER BY NAME_ID")),
              QStringList({QStringLiteral("012345"), QStringLiteral("240001")}));
    EXPECT_EQ(column(QStringLiteral("SELECT BOOK_ID FROM kashibo ORDER BY BOOK_ID")),
              QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

} // namespace
