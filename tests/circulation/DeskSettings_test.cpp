// The desk's settings read and written without a window: the shared Reg row
// 2, the head's loan period and limit, the workstation's confirmation choices.
#include "circulation/DeskSettings.h"
#include "DeskTestSupport.h"
#include "data/Regist.h"

using namespace desktest;

namespace {

class DeskSettingsTest : public DeskTest {};

TEST_F(DeskSettingsTest, SharedRowGivesEmbargoAndFixedDueWithTodayForAMissingDate)
{
    struct Case {
        QVariant n1, n2, d2;
        DeskSettings::Shared expected;
    };
    const QDate today(2024, 6, 10);
    const Case cases[] = {
        {7, 1, QStringLiteral("2024-07-20"), {7, true, QDate(2024, 7, 20)}},
        {0, 0, QStringLiteral("2024-07-20"), {0, false, QDate(2024, 7, 20)}},
        {3, 2, QStringLiteral("not a date"), {3, false, today}},   // only 1 switches it on
        {QVariant(), QVariant(), QVariant(), {0, false, today}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n2.toString().toStdString());
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=?, N2=?, D2=? WHERE ID=2"), {c.n1, c.n2, c.d2});
        const DeskSettings::Shared s = DeskSettings::readShared(*ws->dm, today);
        EXPECT_EQ(s.embargoDays, c.expected.embargoDays);
        EXPECT_EQ(s.fixedDue, c.expected.fixedDue);
        EXPECT_EQ(s.fixedDate, c.expected.fixedDate);
    }
    Sql::exec(db, QStringLiteral("DELETE FROM Reg WHERE ID=2"));
    const DeskSettings::Shared none = DeskSettings::readShared(*ws->dm, today);
    EXPECT_EQ(none.embargoDays, 0);
    EXPECT_FALSE(none.fixedDue);
    EXPECT_EQ(none.fixedDate, today);
}

TEST_F(DeskSettingsTest, SavingTheFixedDueWritesOnlyItsSwitchAndDate)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N1=5 WHERE ID=2"));
    const QStringList before = rows(QStringLiteral("Reg"));
    DeskSettings::saveFixedDue(*ws->dm, true, QDate(2024, 8, 1), true);
    DeskSettings::Shared s = DeskSettings::readShared(*ws->dm, QDate(2024, 6, 10));
    EXPECT_EQ(s.embargoDays, 5);
    EXPECT_TRUE(s.fixedDue);
    EXPECT_EQ(s.fixedDate, QDate(2024, 8, 1));
    DeskSettings::saveFixedDue(*ws->dm, false, QDate(2024, 9, 2), true);
    EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 0);
    EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), QDate(2024, 9, 2));
    // Every other row and column stays as it was.
    const auto others = [](QStringList rows) {
        rows.removeIf([](const QString& row) { return row.startsWith(QStringLiteral("2|")); });
        return rows;
    };
    EXPECT_EQ(others(rows(QStringLiteral("Reg"))), others(before));
}

// A desk that did not turn the switch wrote back the one it had read at
// opening, undoing another desk's, and put its own date over the fixed date
// that desk had put in force.
TEST_F(DeskSettingsTest, ADeskThatDidNotTurnTheSwitchLeavesTheStoredOne)
{
    struct Case {
        QVariant stored;   // N2 as another desk left it
        bool desk;         // the switch on this desk's screen, as it read it
        int n2;
        QDate d2;
    };
    const QDate theirs(2024, 7, 20), mine(2024, 9, 2);
    const Case cases[] = {
        {1, false, 1, theirs},        // another desk switched it on: its date stays in force
        {0, true, 0, theirs},         // another desk switched it off
        {QVariant(), true, 0, theirs},
        {0, false, 0, mine},          // nobody switched: the date shown is kept, as always
        {QVariant(), false, 0, mine},
        {1, true, 1, mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.toString().toStdString() << " " << c.desk);
        Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=?, D2='2024-07-20' WHERE ID=2"), {c.stored});
        DeskSettings::saveFixedDue(*ws->dm, c.desk, mine, false);
        EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), c.n2);
        EXPECT_EQ(Sql::toDate(value(QStringLiteral("SELECT D2 FROM Reg WHERE ID=2"))), c.d2);
    }
}

TEST_F(DeskSettingsTest, LockedSharedFileThrowsAndWritesNothing)
{
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N2=1, D2='2024-07-20' WHERE ID=2"));
    Sql::exec(db, QStringLiteral("PRAGMA busy_timeout = 50"));
    {
        FileLock other(dataFolder() + QStringLiteral("QuiraData.db3"));
        EXPECT_THROW(DeskSettings::readShared(*ws->dm, QDate(2024, 6, 10)), Sql::Error);
        EXPECT_THROW(DeskSettings::saveFixedDue(*ws->dm, false, QDate(2024, 9, 2), true), Sql::Error);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT N2 FROM Reg WHERE ID=2")), 1);
}

TEST_F(DeskSettingsTest, LoanPeriodAndLimitComeFromTheHead)
{
    EXPECT_EQ(DeskSettings::loanDays(*ws->dm), 14);
    EXPECT_EQ(DeskSettings::lendingLimit(*ws->dm), 3);
    ws->dm->setHeadValue(QStringLiteral("PM1"), 21);
    ws->dm->setHeadValue(QStringLiteral("kashisuu"), QVariant());
    EXPECT_EQ(DeskSettings::loanDays(*ws->dm), 21);
    EXPECT_EQ(DeskSettings::lendingLimit(*ws->dm), 0);
}

TEST_F(DeskSettingsTest, ChoicesAreKeptInTheWorkstationsRow)
{
    {
        Regist fresh(*ws->dm, 50);
        const DeskSettings::Choices c = DeskSettings::readChoices(fresh);
        EXPECT_TRUE(c.lendConfirm);
        EXPECT_TRUE(c.returnConfirm);
        DeskSettings::saveChoices(fresh, {false, true});
    }
    Regist stored(*ws->dm, 50);
    EXPECT_EQ(stored.P(1), 1);
    EXPECT_EQ(stored.P(2), 1);
    EXPECT_EQ(stored.P(3), 0);
    const DeskSettings::Choices c = DeskSettings::readChoices(stored);
    EXPECT_FALSE(c.lendConfirm);
    EXPECT_TRUE(c.returnConfirm);
}

} // namespace
