// The date-range dialog: starts from today at every showing and leaves its
// dates in the shared range texts however it is closed.
#include "catalogue/U_SetRenge1.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "support/ProgramFolder.h"

#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class SetRenge1Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        QDir::setCurrent(m_program.path());
        installWorkDatabase(m_program.path());
        dm = std::make_unique<TDM>();
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
    }
    void TearDown() override { Clock::setFixed(QDateTime()); }

    QTemporaryDir m_program;
    std::unique_ptr<TDM> dm;
};

TEST_F(SetRenge1Test, EveryClosingWritesTheDatesAndEveryShowingStartsFromToday)
{
    TSetRenge1 dialog(*dm);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("期日の範囲"));
    struct Case {
        QPushButton* button;
        int result;
    };
    const Case cases[] = {{dialog.runButton(), QDialog::Accepted}, {dialog.cancelButton(), QDialog::Rejected}};
    for (const Case& c : cases) {
        dialog.show();
        EXPECT_EQ(dialog.DateEdit1()->date(), QDate(2024, 6, 10));
        EXPECT_EQ(dialog.DateEdit2()->date(), QDate(2024, 6, 10));
        dialog.DateEdit1()->setDate(QDate(2024, 4, 1));
        dialog.DateEdit2()->setDate(QDate(2024, 3, 31));   // not checked against the start
        c.button->click();
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(dm->RangeFromText, QStringLiteral("2024/04/01"));
        EXPECT_EQ(dm->RangeToText, QStringLiteral("2024/03/31"));
    }
    // Cancelled at once: today's dates replace the last range.
    dialog.show();
    dialog.reject();
    EXPECT_EQ(dm->RangeFromText, QStringLiteral("2024/06/10"));
    EXPECT_EQ(dm->RangeToText, QStringLiteral("2024/06/10"));
}

} // namespace
