// The final registration on a real database: titled provisional rows become
// books, rows Book cannot take stay staged and are listed, and a failure
// of the database stores nothing at all.
#include "catalogue/BulkRegistration.h"
#include "catalogue/BulkStaging.h"

#include "BulkDb.h"

namespace {

class BulkRegistrationTest : public BulkDb {
protected:
    // The captions the window's panel gives its columns.
    static QString caption(const QString& column)
    {
        if (column == QLatin1String("tourokubi2")) return QStringLiteral("受入日");
        if (column == QLatin1String("HKN_ID2")) return QStringLiteral("保管場所");
        return QString(column);
    }
    BulkRegistration::Result registerTitled() { return BulkRegistration::registerTitled(db(), &caption); }
};

TEST_F(BulkRegistrationTest, TitledProvisionalRowsBecomeBooks)
{
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book (BOOK_ID, syomei2) VALUES (5, '五');"
        "INSERT INTO Book2 (BOOK2_ID, tourokubi2, syomei1, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi1, kakaku, yobi2) "
        "  VALUES (100, '2024-06-10', 'シリーズ', '9784101010014', 3, 4, 5, 9, 700, 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei3, yobi2) VALUES (103, '副', 1);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (101, 1);"                      // no title
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (5, '重複', 1);"       // number taken
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (102, '読込みのみ', NULL);"));
    const BulkRegistration::Result r = registerTitled();
    EXPECT_EQ(r.registered, QStringList{QStringLiteral("5")});
    EXPECT_TRUE(r.invalid.isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, syomei1, syomei3, ISBN, HKN_ID, ZAIGEN_ID, UKEIRE_ID, "
                                  "yobi1_ID, kakaku, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF FROM Book "
                                  "WHERE BOOK_ID >= 100 ORDER BY 1")),
              (QStringList{QStringLiteral("100|2024-06-10|シリーズ||9784101010014|3|4|5|9|700|0|0|0|0|0|0"),
                           QStringLiteral("103|||副|||||||0|0|0|0|0|0")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=5")), QStringList{QStringLiteral("五")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("5"), QStringLiteral("101"), QStringLiteral("102")}));
    EXPECT_EQ(BulkRegistration::listMessages(r),
              QStringList{QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。\n\r\n\r5  ")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 WHERE ") + BulkRegistration::untitledFilter()),
              QStringList{QStringLiteral("101")});
}

TEST_F(BulkRegistrationTest, ValuesBookCannotHoldKeepTheirRowsStaged)
{
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, yobi2) VALUES (100, '日付', '2024/13/45', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, HKN_ID2, yobi2) VALUES (101, '場所', 'abc', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, kakaku, yobi2) VALUES (102, '価格', '2024/06/10', '1,650', 1);"));
    const BulkRegistration::Result r = registerTitled();
    // The price with its separator and the date with slashes go in their stored forms.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK_ID, tourokubi, typeof(kakaku), kakaku FROM Book")),
              QStringList{QStringLiteral("102|2024-06-10|real|1650")});
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
    ASSERT_EQ(r.invalid.size(), 2);
    EXPECT_TRUE(r.invalid[0].startsWith(QStringLiteral("100：「受入日」"))) << r.invalid[0].toStdString();
    EXPECT_TRUE(r.invalid[1].startsWith(QStringLiteral("101：「保管場所」"))) << r.invalid[1].toStdString();
    const QStringList messages = BulkRegistration::listMessages(r);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], QStringLiteral("次の図書番号のデータが不正ですので、本登録できません。データを直してください。"
                                          "\n\r\n\r") + r.invalid.join(u'\n'));
}

// Every refused row had a line of its own in one box: a few hundred rows
// with a wrong date gave a box far taller than the screen.
TEST_F(BulkRegistrationTest, ListsOfRefusedRowsKeepTheirFirstLinesAndCountTheRest)
{
    Sql::runScript(db(), QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO Book (BOOK_ID, syomei2) SELECT 1000 + i, 'x' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) SELECT 1000 + i, 'x', 1 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO Book2 (BOOK2_ID, syomei2, tourokubi2, yobi2) SELECT 2000 + i, 'x', '2024/13/45', 1 FROM n;"));
    const BulkRegistration::Result r = registerTitled();
    ASSERT_EQ(r.registered.size(), 300);
    ASSERT_EQ(r.invalid.size(), 300);
    const QStringList messages = BulkRegistration::listMessages(r);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("  ほか %1 件").arg(300 - BulkStaging::kListedNumbers)));
    EXPECT_EQ(messages[0].count(QStringLiteral("  ")), BulkStaging::kListedNumbers);
    const QStringList lines = messages[1].section(QStringLiteral("\n\r\n\r"), 1).split(u'\n');
    ASSERT_EQ(lines.size(), BulkRegistration::kListedRefusals + 1);
    EXPECT_EQ(lines.first(), r.invalid.first());
    EXPECT_EQ(lines[BulkRegistration::kListedRefusals - 1], r.invalid[BulkRegistration::kListedRefusals - 1]);
    EXPECT_EQ(lines.last(), QStringLiteral("ほか %1 件").arg(300 - BulkRegistration::kListedRefusals));
}

TEST_F(BulkRegistrationTest, AFailureOfTheDatabaseStoresNothing)
{
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (100, '一', 1);"
        "INSERT INTO Book2 (BOOK2_ID, syomei2, yobi2) VALUES (101, '二', 1);"));
    // The staged row of the second book cannot be removed.
    Sql::exec(db(), QStringLiteral(
        "CREATE TRIGGER keep101 BEFORE DELETE ON Book2 WHEN old.BOOK2_ID = 101 BEGIN SELECT RAISE(ABORT, 'busy'); END"));
    EXPECT_THROW(registerTitled(), Sql::Error);
    EXPECT_TRUE(rows(QStringLiteral("SELECT BOOK_ID FROM Book")).isEmpty());
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2 ORDER BY 1")),
              (QStringList{QStringLiteral("100"), QStringLiteral("101")}));
}

} // namespace
