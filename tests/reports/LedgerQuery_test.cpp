/*
 * Tests Ledger's query helpers directly against the fixture database. rangeCondition yields a
 * condition with parameters. ids() appends it to baseSql, orders the rows by BOOK_ID and runs them
 * through Ledger::open with the database kind. The tests also check that open throws Sql::Error on
 * a statement the database refuses, and they check the plain helpers wholeNumber and periodText.
 */
#include "reports/LedgerQuery.h"

#include "LedgerDb.h"
#include "data/U_DM.h"

namespace {

class LedgerQueryTest : public LedgerDb {
protected:
    void SetUp() override
    {
        LedgerDb::SetUp();
        // Book 2 is registered with a time of day, and book 3 has every master code NULL.
        addBooks({
            {1, "2024-04-01", "銀河鉄道の夜", 900, 1, 1, 1, 0},
            {2, "2024-04-03 09:15:00", "星の王子さま", 900, 2, 2, QVariant(), QVariant()},
            {3, "2024-05-02", "昆虫図鑑", QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
            {12, "2024-04-02", "宇宙のふしぎ", 400, 2, 1, 1, 0},
        });
    }

    // Book numbers the base statement with this range selects, in number order.
    QStringList ids(const Ledger::Statement& range)
    {
        // range.sql follows baseSql after a space. The added order by book number makes the result
        // comparable as a list.
        const Ledger::Statement st{Ledger::baseSql() + u' ' + range.sql + QStringLiteral(" Order By Book.BOOK_ID"),
                                   range.params};
        QSqlQuery q = Ledger::open(m_dm->mainDb(), m_dm->DBKind, st);
        QStringList out;
        while (q.next()) out << q.value(QStringLiteral("BOOK_ID")).toString();
        return out;
    }
};

TEST_F(LedgerQueryTest, BookNumberRangeSelectsTheBooksBetweenBothEnds)
{
    // Range 2 to 12 selects 2, 3 and 12. Book 3 is selected even though all its master codes are
    // NULL.
    EXPECT_EQ(ids(Ledger::rangeCondition(Ledger::Range::BookNumbers, QStringLiteral("2"), QStringLiteral("12"), {}, {})),
              (QStringList{"2", "3", "12"}));
    // A number that is none reads as 0.
    EXPECT_EQ(ids(Ledger::rangeCondition(Ledger::Range::BookNumbers, QStringLiteral("x"), QStringLiteral("1"), {}, {})),
              (QStringList{"1"}));
}

TEST_F(LedgerQueryTest, PeriodSelectsByRegistrationDayWhateverItsTime)
{
    const Ledger::Statement range =
        Ledger::rangeCondition(Ledger::Range::Period, {}, {}, QDate(2024, 4, 2), QDate(2024, 4, 3));
    EXPECT_EQ(range.params.size(), 2);
    // Book 2, registered "2024-04-03 09:15:00", falls inside 04-02 to 04-03. Book 1, registered on
    // 04-01, falls outside.
    EXPECT_EQ(ids(range), (QStringList{"2", "12"}));
}

TEST_F(LedgerQueryTest, AStatementTheDatabaseRefusesThrows)
{
    // The table does not exist, so preparing the statement fails even though its parameter is
    // bound.
    const Ledger::Statement bad{QStringLiteral("Select * From NoSuchTable where DATE(x)>=:PM1"),
                                {{QStringLiteral(":PM1"), QStringLiteral("2024-04-01")}}};
    EXPECT_THROW(Ledger::open(m_dm->mainDb(), m_dm->DBKind, bad), Sql::Error);
}

TEST(LedgerQuery, WholeNumbersAndPeriodText)
{
    const struct {
        const char* text;
        qint64 value;
        bool ok;
    } cases[] = {{"12", 12, true}, {"0", 0, true}, {"", 0, false}, {"1a", 0, false}};
    for (const auto& c : cases) {
        // ok starts opposite to the expected result, so the test fails if wholeNumber never writes
        // it.
        bool ok = !c.ok;
        EXPECT_EQ(Ledger::wholeNumber(QString::fromUtf8(c.text), &ok), c.value) << c.text;
        EXPECT_EQ(ok, c.ok) << c.text;
    }
    // A full-width space follows "～", and the text ends with a space.
    EXPECT_EQ(Ledger::periodText(QDate(2024, 4, 1), QDate(2025, 3, 31)),
              QString::fromUtf8("期間 2024/04/01 ～　2025/03/31 "));
}

} // namespace
