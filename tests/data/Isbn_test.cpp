#include "data/Isbn.h"
#include "support/MainDbFolder.h"
#include "platform/DataSet.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(CalcISBN13, NormalisesEveryFormToThirteenDigits)
{
    const Case cases[] = {
        {"9784101010014", "9784101010014"},         // already right
        {"9784101010015", "9784101010014"},         // wrong check digit corrected
        {"978410101001", "9784101010014"},          // 12 digits get their check digit
        {"4101010013", "9784101010014"},            // ISBN-10: old check digit replaced
        {"4-10-101001-3", "9784101010014"},         // hyphenated ISBN-10
        {"410101001", "9784101010014"},             // 9 digits
        {"4-8399-0027-X", "9784839900274"},         // X dropped, 9 digits remain
        {"ISBN978-4-10-101001-4", "9784101010014"}, // prefix and hyphens
        {"ISBN 978-4-10-101001-9", "9784101010014"},
        {"  9784101010014 \t", "9784101010014"},    // blanks and control characters around
        {"97841010100149999", "9784101010014"},     // more than 13 digits: first 12 count
        {"９７８４１０１０１００１４", "9784101010014"}, // full-width digits are digits
        {"４－１０－１０１００１－３", "9784101010014"},
        {"12345678901", "12345678901"},             // 11 digits: unchanged
        {" 1234-5678 ", " 1234-5678 "},             // 8 digits: unchanged, blanks kept
        {"ABC", "ABC"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TDM::CalcISBN13(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(CalcISBN13, CheckDigitZeroWhenSumIsRound)
{
    // A weighted sum ending in 0 gives 0, not 10.
    EXPECT_EQ(TDM::CalcISBN13(QStringLiteral("000000000000")), QStringLiteral("0000000000000"));
    EXPECT_EQ(TDM::CalcISBN13(QStringLiteral("978000000000")), QStringLiteral("9780000000002"));
}

TEST(StoredIsbn, IsTheNormalisedIsbnCutToTheDatabasesLength)
{
    struct Stored { const char* input; int length; const char* expected; };
    const Stored cases[] = {
        {"978410101001", 13, "9784101010014"},     // its own check digit
        {"978-4-10-10100-1", 13, "9784101010014"},
        {"9784101010015", 13, "9784101010014"},
        {"4-10-101001-3", 13, "9784101010014"},
        {"9784101010014", 12, "978410101001"},
        {"978410101001", 12, "978410101001"},
        {"12345", 13, ""},                          // no ISBN
        {"", 13, ""},
    };
    for (const Stored& c : cases)
        EXPECT_EQ(Isbn::stored(QString::fromUtf8(c.input), c.length), QString::fromUtf8(c.expected)) << c.input;
}

TEST(Isbn2, ShowsTwelveDigitIsbnWithCheckDigit)
{
    const Case cases[] = {
        {"978410101001", "9784101010014"},
        {"9784101010014", ""},   // 13 characters: nothing to add
        {"97841010100", ""},
        {"978・10101001", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Isbn::withCheckDigit(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

TEST(Isbn2, IsACalculatedFieldOfTheSharedBookTable)
{
    MainDbFolder f;
    Sql::exec(f.db(), QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '978410101001'), (2, '9784101010014')"));
    TDataSet& book = *f.dm->BOOK;
    book.Open();
    ASSERT_TRUE(book.Locate(QStringLiteral("BOOK_ID"), 1));
    EXPECT_EQ(book.value(QStringLiteral("isbn2")).toString(), QStringLiteral("9784101010014"));
    ASSERT_TRUE(book.Locate(QStringLiteral("BOOK_ID"), 2));
    EXPECT_EQ(book.value(QStringLiteral("isbn2")).toString(), QString());
    book.Close();
}

} // namespace
