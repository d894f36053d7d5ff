#include "platform/Sql.h"

#include <gtest/gtest.h>

TEST(Sql, SplitStatementsKeepsQuotedSemicolons)
{
    const QStringList s = Sql::splitStatements(
        "CREATE TABLE a (x TEXT); -- note; here\nINSERT INTO a VALUES ('a;b');\n\n INSERT INTO a VALUES (\"c\")");
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[1], QStringLiteral("INSERT INTO a VALUES ('a;b')"));
}

TEST(Sql, ReadsStoredDateForms)
{
    struct Case { const char* stored; QDate expected; };
    const Case cases[] = {
        {"2024-05-01", QDate(2024, 5, 1)},
        {"2024-05-01 13:20:00", QDate(2024, 5, 1)},
        {"2024-05-01T00:00:00.000", QDate(2024, 5, 1)},
        {"2024/05/01", QDate(2024, 5, 1)},
        {"2024-5-1 9:05:07", QDate(2024, 5, 1)},
        {" 2024-05-01 13:20 ", QDate(2024, 5, 1)},
        {"2024-02-29", QDate(2024, 2, 29)},
        {"2023-02-29", QDate()},
        {"2024-13-01", QDate()},
        {"2024-05-01 25:00:00", QDate()},
        {"2024-05-01x", QDate()},
        {"24-05-01", QDate()},
        {"2024-05", QDate()},
        {"abc", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(Sql::toDate(QString::fromUtf8(c.stored)), c.expected) << c.stored;
    EXPECT_EQ(Sql::toDateTime(QStringLiteral("2024-05-01 13:20:09.5")), QDateTime(QDate(2024, 5, 1), QTime(13, 20, 9)));
    EXPECT_EQ(Sql::toDateTime(QStringLiteral("2024-05-01")), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_FALSE(Sql::toDateTime(QVariant()).isValid());
}
