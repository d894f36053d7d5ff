/*
 * Tests TMakeTable::ConvISBN. ISBN values in Book, Book2, kashibo and yoyaku become 13 digits with
 * a recomputed check digit, and the new length 13 is stored in Reg row 2's N3 and in
 * dm->IsbnLength. The first test covers one pass and a repeat that changes nothing. The second
 * runs 4500 loan rows. The third makes an update fail partway, and nothing may remain changed, not
 * even an open transaction.
 */
#include "support/MainDbFolder.h"

#include <gtest/gtest.h>

namespace {

// toString turns a NULL into an empty string, so NULL results are checked with isNull instead.
QString valueOf(QSqlDatabase db, const QString& sql, const QVariantList& args = {})
{
    return Sql::scalar(db, sql, args).toString();
}

TEST(ConvISBN, ConvertsBooksStagedBooksLoansAndReservationsInOneGo)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    // N3 starts NULL so the run itself must write 13.
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N3 = NULL WHERE ID = 2"));
    f.dm->IsbnLength = 12;
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '978410101001'), (2, '4101010013'),"
                                 " (3, '978-4-10-101001-4'), (4, '12345678901'), (5, ''), (6, NULL), (7, '410101001')"));
    Sql::exec(db, QStringLiteral("INSERT INTO Book2 (BOOK2_ID, ISBN2) VALUES (1, '978410101001')"));
    Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, ISBN_ID) VALUES (1, '978410101001'), (4, '1234567890123')"));
    Sql::exec(db, QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, ISBN_ID) VALUES (1, 1, '978410101001'),"
                                 " (1, 2, '9999999999999')"));

    TMakeTable(*f.dm).ConvISBN();

    // Weights 1,3 over 978410101001 give 9+21+8+12+1+0+1+0+1+0+0+3 = 56, and 10 - 6 = 4 makes the
    // check digit. The 10- and 9-character values reach the same 13 digits. The 11-digit and empty
    // values stay as they are.
    const char* books[][2] = {{"1", "9784101010014"}, {"2", "9784101010014"},
                              {"3", "978-4-10-101001-4"},   // 17 characters: left alone
                              {"4", "12345678901"}, {"5", ""}, {"7", "9784101010014"}};
    for (const auto& b : books)
        EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID = ?"), {b[0]}), QString::fromUtf8(b[1]))
            << b[0];
    EXPECT_TRUE(Sql::scalar(db, QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID = 6")).isNull());
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN2 FROM Book2 WHERE BOOK2_ID = 1")), QStringLiteral("9784101010014"));
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN_ID FROM kashibo WHERE BOOK_ID = 1")), QStringLiteral("9784101010014"));
    // A 13-digit value has its last digit recomputed: 123456789012 weighs to 92, so the check
    // digit is 8.
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN_ID FROM kashibo WHERE BOOK_ID = 4")), QStringLiteral("1234567890128"));
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN_ID FROM yoyaku WHERE yoyaku_No = 1")), QStringLiteral("9784101010014"));
    // Twelve 9s weigh 6×9 + 6×27 = 216, giving check digit 4.
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN_ID FROM yoyaku WHERE yoyaku_No = 2")), QStringLiteral("9999999999994"));
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2")).toInt(), 13);
    EXPECT_EQ(f.dm->IsbnLength, 13);

    // A second run changes nothing.
    TMakeTable(*f.dm).ConvISBN();
    // The second run leaves the already converted value unchanged.
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID = 2")), QStringLiteral("9784101010014"));
}

TEST(ConvISBN, HandlesMoreRowsThanOnePortion)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    {
        // One transaction for the 4500 inserts; each row holds the 12-digit value that must be
        // converted.
        Sql::Transaction t(db);
        for (int i = 1; i <= 4500; ++i)
            Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, ISBN_ID) VALUES (?, '978410101001')"), {i});
        t.commit();
    }
    TMakeTable(*f.dm).ConvISBN();
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE ISBN_ID = '9784101010014'")).toInt(),
              4500);
}

TEST(ConvISBN, FailureRollsEverythingBack)
{
    MainDbFolder f;
    QSqlDatabase db = f.db();
    Sql::exec(db, QStringLiteral("UPDATE Reg SET N3 = 12 WHERE ID = 2"));
    f.dm->IsbnLength = 12;
    Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (1, '978410101001')"));
    Sql::exec(db, QStringLiteral("INSERT INTO yoyaku (Book_ID, yoyaku_No, ISBN_ID) VALUES (1, 1, '978410101001')"));
    // A guard of the file refuses changes to reservations.
    Sql::exec(db, QStringLiteral("CREATE TRIGGER no_change BEFORE UPDATE ON yoyaku BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    EXPECT_THROW(TMakeTable(*f.dm).ConvISBN(), Sql::Error);
    EXPECT_EQ(valueOf(db, QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID = 1")), QStringLiteral("978410101001"));
    EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT N3 FROM Reg WHERE ID = 2")).toInt(), 12);
    // The in-memory length, like N3 and the Book value, keeps its pre-run value.
    EXPECT_EQ(f.dm->IsbnLength, 12);
    // Starting a transaction succeeds only if none is still open on the connection; it is rolled
    // back at once.
    EXPECT_TRUE(db.transaction()) << "the conversion left its transaction open";
    db.rollback();
}

} // namespace
