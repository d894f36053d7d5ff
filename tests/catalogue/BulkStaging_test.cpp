// The staging rules of the bulk registration on a real database: a number
// is staged only while it is free, the scanned ISBN takes the database's
// length, and "仮登録" drops the numbers registered meanwhile.
#include "catalogue/BulkStaging.h"

#include "BulkDb.h"
#include "data/U_DM.h"

namespace {

class BulkStagingTest : public BulkDb {};

TEST_F(BulkStagingTest, ANumberIsStagedOnlyWhileItIsFree)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2) VALUES (5, '五')"));
    const QVariant date = QStringLiteral("2024-06-10");
    EXPECT_TRUE(BulkStaging::stageNumber(db(), 100, date, {3, QVariant(), 7}));
    EXPECT_FALSE(BulkStaging::stageNumber(db(), 100, date, {1, 1, 1}));   // staged already
    EXPECT_FALSE(BulkStaging::stageNumber(db(), 5, date, {1, 1, 1}));     // in Book
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, tourokubi2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi2 FROM Book2")),
              QStringList{QStringLiteral("100|2024-06-10|3||7|")});
    EXPECT_TRUE(BulkStaging::numberStaged(db(), 100));
    EXPECT_TRUE(BulkStaging::numberRegistered(db(), 5));
    EXPECT_FALSE(BulkStaging::numberRegistered(db(), 100));
}

// The same file read twice listed every number in one box thousands of
// pixels tall, its OK button far below the screen: a list keeps its first
// numbers and counts the others.
TEST_F(BulkStagingTest, NumberListsKeepTheirFirstNumbersAndCountTheRest)
{
    const auto numbers = [](int count) {
        QStringList out;
        for (int i = 1; i <= count; ++i) out << QString::number(100000000 + i);
        return out;
    };
    const struct {
        int count;
        int shown;
        const char* rest;   // the count of those not shown, or "" for none
    } cases[] = {{1, 1, ""}, {BulkStaging::kListedNumbers, BulkStaging::kListedNumbers, ""},
                 {BulkStaging::kListedNumbers + 1, BulkStaging::kListedNumbers, "ほか 1 件"},
                 {5000, BulkStaging::kListedNumbers, "ほか 4900 件"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QString expected;
        for (const QString& n : numbers(c.shown)) expected += n + QStringLiteral("  ");
        expected += QString::fromUtf8(c.rest);
        EXPECT_EQ(BulkStaging::numberList(numbers(c.count)), expected);
    }
    EXPECT_LE(BulkStaging::kListedNumbers, 100);
    EXPECT_TRUE(BulkStaging::numberList({}).isEmpty());
}

TEST_F(BulkStagingTest, NumbersAreDigitsOnly)
{
    for (const char* text : {"1", "123456789", "123456789012345678"}) EXPECT_TRUE(BulkStaging::isNumber(QLatin1String(text))) << text;
    for (const char* text : {"", "12a", "1,000", " 12", "-1", "1234567890123456789"})
        EXPECT_FALSE(BulkStaging::isNumber(QLatin1String(text))) << text;
}

TEST_F(BulkStagingTest, ScannedIsbnsAreTakenInTheDatabasesLength)
{
    const struct {
        const char* scanned;
        const char* key;   // empty: no ISBN
    } cases[] = {
        {"9784101010014", "9784101010014"},
        {"410101001X", "9784101010014"},   // ten characters: the ISBN-13 with its own check digit
        {"4-10-10X", ""},
        {"9791234567896", ""},             // 13 characters need 978
        {"97841010100", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BulkStaging::scannedIsbnKey(QLatin1String(c.scanned)), QLatin1String(c.key)) << c.scanned;

    ASSERT_TRUE(BulkStaging::stageNumber(db(), 100, QVariant(), {QVariant(), QVariant(), QVariant()}));
    dm().IsbnLength = 12;
    BulkStaging::storeIsbn(dm(), 100, QStringLiteral("9784101010014"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ISBN2 FROM Book2")), QStringList{QStringLiteral("978410101001")});
    dm().IsbnLength = 13;
    BulkStaging::storeIsbn(dm(), 100, QStringLiteral("9784101010014"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ISBN2 FROM Book2")), QStringList{QStringLiteral("9784101010014")});
}

TEST_F(BulkStagingTest, ProvisionalRegistrationDropsNumbersRegisteredMeanwhile)
{
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID) VALUES (100);"
        "INSERT INTO Book2 (BOOK2_ID) VALUES (101);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (102, 1);"
        "INSERT INTO Book (BOOK_ID) VALUES (101);"));   // another workstation
    const QStringList registered = BulkStaging::makeProvisional(db());
    EXPECT_EQ(registered, QStringList{QStringLiteral("101")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, yobi2 FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100|1"), QStringLiteral("102|1")}));
    EXPECT_EQ(BulkStaging::provisionalMessage(registered),
              QStringLiteral("次の図書番号のレコードは既に登録済みの図書です。\n\r101  "));
    EXPECT_TRUE(BulkStaging::makeProvisional(db()).isEmpty());
    EXPECT_TRUE(BulkStaging::provisionalMessage({}).isEmpty());
}

TEST_F(BulkStagingTest, RemovingReadRowsKeepsTheProvisionalOnes)
{
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID) VALUES (100);"
        "INSERT INTO Book2 (BOOK2_ID) VALUES (101);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (102, 1);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (103, 1);"));
    BulkStaging::removeRow(db(), 103);
    EXPECT_EQ(rows(BulkStaging::readRowsSql()).size(), 2);
    BulkStaging::removeReadRows(db());
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("102")});
    EXPECT_TRUE(rows(BulkStaging::readRowsSql()).isEmpty());
}

} // namespace
