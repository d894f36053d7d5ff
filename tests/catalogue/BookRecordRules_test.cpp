// The book record's rules without the book window: a real main database in a
// temporary folder, the data module's book table driven as the window drives
// it, and the rows read back.
#include "catalogue/BookRecordRules.h"

#include "data/Regist.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "support/MainDbFolder.h"

#include <QSqlQuery>

using namespace BookRecordRules;

namespace {

// Books 2 and 123 share an ISBN, and both are on loan; book 2 also has a reservation. Book 1
// starts with colour code 5 in yobi1_ID and location code 1, which the colour cases use.
class BookRecordRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed time is why a new tick gives 2024-06-10.
        Clock::setFixed(QDateTime(QDate(2024, 6, 10), QTime(9, 0)));
        Sql::runScript(db(), QStringLiteral(
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN, yobi1_ID) VALUES (1, '一', 1, 1, 1, '', 5);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN, kashidashiF, yoyakuF, kintaiF)"
            " VALUES (2, '二', 2, 3, 1, '9784101010014', 1, 1, 1);"
            "INSERT INTO Book (BOOK_ID, syomei2, HKN_ID, ZAIGEN_ID, UKEIRE_ID, ISBN) VALUES (123, '百二十三', 3, 2, 4, '9784101010014');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (2, '240001', '1');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (123, '240001', '1');"
            "INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID) VALUES (2, 1, '240002');"));
        dm().IsbnLength = 13;
        // The data module's book dataset is opened once here; each test drives it directly.
        book().Open();
    }
    void TearDown() override
    {
        // Cancel drops any edit left open before the dataset is closed.
        book().Cancel();
        book().Close();
        Clock::setFixed(QDateTime());
    }

    TDM& dm() { return *folder.dm; }
    QSqlDatabase db() { return folder.db(); }
    TDataSet& book() { return *dm().BOOK; }
    void at(qint64 id)
    {
        // Refreshing first makes the dataset see rows changed by plain SQL.
        book().Refresh();
        ASSERT_TRUE(book().Locate(QStringLiteral("BOOK_ID"), id));
    }
    // Returns the first column of every row, joined by commas. No rows gives an empty string.
    QString stored(const QString& sql)
    {
        QSqlQuery q = Sql::exec(db(), sql);
        QStringList rows;
        while (q.next()) rows << q.value(0).toString();
        return rows.join(u',');
    }

    MainDbFolder folder;
};

TEST_F(BookRecordRulesTest, DiscardDateFollowsTheTickOnlyWhenTheTickChanges)
{
    // Each leave is the user leaving the box with the tick as it stands then.
    const struct {
        bool discarded;
        std::vector<bool> leaves;
        const char* date;
    } cases[] = {
        {true, {true, true}, "2020-03-01"},    // passed, never changed: a discard of years ago stays
        {true, {false}, ""},
        {true, {false, true}, "2024-06-10"},   // off, then on again: discarded today
        {false, {false}, ""},
        {false, {true, true}, "2024-06-10"},
    };
    for (const auto& c : cases) {
        Sql::exec(db(), QStringLiteral("UPDATE Book SET haikiF=?, haiki_date=? WHERE BOOK_ID=1"),
                  {c.discarded ? 1 : 0, c.discarded ? QVariant(QStringLiteral("2020-03-01")) : QVariant()});
        at(1);
        book().Edit();
        // follow records the tick at the start of the edit, and leave compares the tick at each
        // exit with it.
        DiscardDate date;
        date.follow(book());
        for (const bool ticked : c.leaves) {
            book().setValue(QStringLiteral("haikiF"), ticked);
            date.leave(book(), ticked);
        }
        book().Post();
        EXPECT_EQ(stored(QStringLiteral("SELECT ifnull(haiki_date, '') FROM Book WHERE BOOK_ID=1")), QLatin1String(c.date))
            << c.discarded << c.leaves.size();
    }

    // Outside an edit the box changes nothing.
    at(1);
    // Without Edit, leave must not start an edit: the dataset stays in Browse.
    DiscardDate date;
    date.follow(book());
    date.leave(book(), true);
    EXPECT_EQ(book().state(), TDataSet::State::Browse);
}

TEST_F(BookRecordRulesTest, NumberChecks)
{
    // Nine digits fit a book number and ten do not. The empty case passes here because it is
    // reported separately.
    EXPECT_TRUE(fitsBookNumber(QStringLiteral("123456789")));
    EXPECT_FALSE(fitsBookNumber(QStringLiteral("1234567890")));
    EXPECT_TRUE(fitsBookNumber(QString()));   // an empty number has its own message

    const struct {
        const char* typed;
        const char* key;
    } isbns[] = {
        {"4-10-101001-X", "9784101010014"}, {"978-4-10-101001-4", "9784101010014"},
        {"978410101001", "978410101001"},   {"12345", ""}, {"", ""}, {"97841010100145", ""},
    };
    for (const auto& c : isbns) EXPECT_EQ(isbnToLookUp(QString::fromUtf8(c.typed)), QLatin1String(c.key)) << c.typed;
}

TEST_F(BookRecordRulesTest, NumberSearchFindsTheBookOfEachNumberForm)
{
    // Book 5 stores the ISBN cut to 12 characters, for the case where IsbnLength is 12.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, ISBN) VALUES (5, '978410101001')"));
    const struct {
        const char* typed;
        int isbnLength;
        Search outcome;
        qint64 number;
    } cases[] = {
        {"0000123", 13, Search::Found, 123},
        {"1230000000001", 13, Search::Found, 1},        // a label barcode: its last 7 digits
        {"9784101010014", 13, Search::Found, 2},        // the first book with the ISBN
        {"978-4-10-101001-4", 12, Search::Found, 5},    // cut to the stored length
        {"9784000000000", 13, Search::IsbnNotRegistered, 0},
        {"77", 13, Search::NotFound, 77},
        {"番号", 13, Search::NotFound, 0},
        {"1' OR '1'='1", 13, Search::NotFound, 111},    // only the digits count
    };
    for (const auto& c : cases) {
        dm().IsbnLength = c.isbnLength;
        const SearchResult found = findBook(dm(), QString::fromUtf8(c.typed));
        EXPECT_EQ(found.outcome, c.outcome) << c.typed;
        // An unregistered ISBN has no meaningful number, so only the outcome is checked.
        if (c.outcome != Search::IsbnNotRegistered) {
            EXPECT_EQ(found.number, c.number) << c.typed;
        }
    }
}

TEST_F(BookRecordRulesTest, NewAndCopiedBooksStartFromTheLastAndCurrentRows)
{
    // The last row is book 123. The new book takes 124 and copies its location, source and
    // acceptance codes (3, 2, 4), with the given date and every flag 0.
    book().Last();
    const QVariantMap fresh = newBook(book(), QDate(2020, 2, 3));
    EXPECT_EQ(fresh.value(QStringLiteral("BOOK_ID")).toLongLong(), 124);
    EXPECT_EQ(fresh.value(QStringLiteral("tourokubi")), Sql::dateValue(QDate(2020, 2, 3)));
    EXPECT_EQ(fresh.value(QStringLiteral("HKN_ID")).toLongLong(), 3);
    EXPECT_EQ(fresh.value(QStringLiteral("ZAIGEN_ID")).toLongLong(), 2);
    EXPECT_EQ(fresh.value(QStringLiteral("UKEIRE_ID")).toLongLong(), 4);
    for (const char* flag : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
        EXPECT_EQ(fresh.value(QLatin1String(flag)), QVariant(0)) << flag;

    at(2);
    // A copy of book 2 keeps its title and kintaiF, but its loan and reservation flags hold no
    // valid value.
    const QVariantMap copy = copiedBook(book());
    EXPECT_EQ(copy.value(QStringLiteral("syomei2")).toString(), QStringLiteral("二"));
    EXPECT_EQ(copy.value(QStringLiteral("kintaiF")).toInt(), 1);
    EXPECT_FALSE(copy.value(QStringLiteral("kashidashiF")).isValid());
    EXPECT_FALSE(copy.value(QStringLiteral("yoyakuF")).isValid());
    // Calculated fields are left out of the copy.
    for (const TDataSet::Field& f : book().fields()) {
        if (f.calculated) {
            EXPECT_FALSE(copy.contains(f.name)) << f.name.toStdString();
        }
    }

    // An empty catalogue starts at 1 with no codes; nothing to copy but empty flags.
    book().Close();
    Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
    book().Open();
    // On an empty table the number starts at 1 with no codes. The copy has only the two flag keys.
    const QVariantMap first = newBook(book(), QDate(2024, 6, 10));
    EXPECT_EQ(first.value(QStringLiteral("BOOK_ID")).toLongLong(), 1);
    EXPECT_FALSE(first.value(QStringLiteral("HKN_ID")).isValid());
    EXPECT_EQ(copiedBook(book()).keys(), (QStringList{QStringLiteral("kashidashiF"), QStringLiteral("yoyakuF")}));
}

TEST_F(BookRecordRulesTest, AnUnwrittenNewBookIsDeletedUnderTheKeyItIsStoredUnder)
{
    NewBook newBook;
    // The hooks capture newBook by reference, so they are cleared at the end while it is still
    // alive.
    book().setBeforePost([&newBook](TDataSet& ds) { newBook.beforePost(ds); });
    book().setAfterPost([&newBook](TDataSet& ds) { newBook.afterPost(ds); });
    // start writes the new row as 124, records its stored rowId and reopens the edit, as the
    // window does after a first save.
    const auto start = [&] {
        newBook.start();
        book().Append();
        book().setValue(QStringLiteral("BOOK_ID"), 124);
        book().Post();
        newBook.stored(book().rowId());
        book().Edit();
    };

    // Renumbered by the user: the key follows the written number.
    book().Last();
    start();
    EXPECT_TRUE(newBook.isOpen());
    EXPECT_EQ(newBook.key(), 124);
    // Renumbering to 500 and posting moves the key to 500, so discard deletes 500, leaving 1, 2
    // and 123.
    book().setValue(QStringLiteral("BOOK_ID"), 500);
    book().Post();
    EXPECT_EQ(newBook.key(), 500);
    // A write of another row leaves the key alone.
    at(1);
    book().setValue(QStringLiteral("syomei2"), QStringLiteral("一（改）"));
    book().Post();
    EXPECT_EQ(newBook.key(), 500);
    newBook.discard(db());
    EXPECT_EQ(stored(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID")), QStringLiteral("1,2,123"));

    // The number of another book typed in cannot be written: that book is never the one deleted.
    book().Refresh();
    book().Last();
    start();
    book().setValue(QStringLiteral("BOOK_ID"), 2);
    // Number 2 is taken, so the write throws. After Cancel the key is still 124, and discard
    // deletes that row instead of book 2.
    EXPECT_THROW(book().Post(), Sql::Error);
    book().Cancel();
    EXPECT_EQ(newBook.key(), 124);
    newBook.discard(db());
    newBook.end();
    EXPECT_FALSE(newBook.isOpen());
    EXPECT_EQ(stored(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID")), QStringLiteral("1,2,123"));
    EXPECT_EQ(stored(QStringLiteral("SELECT syomei2 FROM Book WHERE BOOK_ID=2")), QStringLiteral("二"));

    // Never stored: nothing to delete.
    newBook.forget();
    EXPECT_EQ(newBook.key(), -1);
    newBook.discard(db());
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM Book")), QStringLiteral("3"));
    book().setBeforePost({});
    book().setAfterPost({});
}

TEST_F(BookRecordRulesTest, SpineColourComesFromTheColourTableOpenOrClosed)
{
    // The same answers are expected with the colour table open and closed. Code 9 is red, a
    // non-number acts as 0, an empty code still has a colour, and 21 and -1 have none.
    for (const bool open : {true, false}) {
        if (open) dm().colorTbl->Open();
        else dm().colorTbl->Close();
        EXPECT_EQ(spineColour(dm(), QStringLiteral("9")), QColor(255, 0, 0)) << open;
        EXPECT_EQ(spineColour(dm(), QStringLiteral("abc")), spineColour(dm(), QStringLiteral("0"))) << open;
        EXPECT_TRUE(spineColour(dm(), QString())) << open;
        EXPECT_FALSE(spineColour(dm(), QStringLiteral("21"))) << open;
        EXPECT_FALSE(spineColour(dm(), QStringLiteral("-1"))) << open;
    }
    // Stored as Windows values $00BBGGRR; a code with no row has no colour.
    Sql::exec(db(), QStringLiteral("UPDATE ColorTbl SET colorCD=? WHERE ID=3"), {0x00332211});
    Sql::exec(db(), QStringLiteral("DELETE FROM ColorTbl WHERE ID=4"));
    EXPECT_EQ(spineColour(dm(), QStringLiteral("3")), QColor(0x11, 0x22, 0x33));
    EXPECT_FALSE(spineColour(dm(), QStringLiteral("4")));
    // The table is opened after the changes, and its rows give the same answers as the closed
    // look-up did.
    dm().colorTbl->Open();
    EXPECT_EQ(spineColour(dm(), QStringLiteral("3")), QColor(0x11, 0x22, 0x33));
    EXPECT_FALSE(spineColour(dm(), QStringLiteral("4")));
    dm().colorTbl->Close();
}

TEST_F(BookRecordRulesTest, WithColoursByLocationTheColourCodeFollowsTheLocation)
{
    const struct {
        bool byLocation;
        bool editing;
        void (*rule)(const TDM&, TDataSet&);
        const char* colour;
    } cases[] = {
        {true, true, colourBeforeWriting, "1"},  {true, false, colourBeforeWriting, "1"},
        {false, true, colourBeforeWriting, "5"}, {true, true, colourAfterLocation, "1"},
        {true, false, colourAfterLocation, "5"}, {false, true, colourAfterLocation, "5"},
    };
    for (const auto& c : cases) {
        Sql::exec(db(), QStringLiteral("UPDATE Book SET yobi1_ID=5 WHERE BOOK_ID=1"));
        at(1);
        dm().ColorByLocation = c.byLocation;
        if (c.editing) book().Edit();
        c.rule(dm(), book());
        // The post runs only if an edit is still open, whether the case opened it or the rule did.
        if (book().state() != TDataSet::State::Browse) book().Post();
        EXPECT_EQ(stored(QStringLiteral("SELECT yobi1_ID FROM Book WHERE BOOK_ID=1")), QLatin1String(c.colour))
            << c.byLocation << c.editing << (c.rule == colourBeforeWriting);
    }
}

TEST_F(BookRecordRulesTest, DeletingABookTakesItsLoansAndReservationsAndNothingElse)
{
    book().Close();
    // Deleting book 2 removes its loan and its reservation. Book 123's loan on the same member
    // stays.
    deleteBook(db(), 2);
    EXPECT_EQ(stored(QStringLiteral("SELECT BOOK_ID FROM Book ORDER BY BOOK_ID")), QStringLiteral("1,123"));
    EXPECT_EQ(stored(QStringLiteral("SELECT BOOK_ID FROM kashibo")), QStringLiteral("123"));
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM yoyaku")), QStringLiteral("0"));
    EXPECT_EQ(bookCount(db()), 2);

    Sql::exec(db(), QStringLiteral("UPDATE Book SET kashidashiF=NULL, tenkenF=NULL, haikiF=NULL WHERE BOOK_ID=1"));
    Sql::exec(db(), QStringLiteral("UPDATE Book SET kintaiF=1 WHERE BOOK_ID=123"));
    // The repair returns an empty message, sets the NULL flags of book 1 to 0 and leaves kintaiF 1
    // on book 123.
    EXPECT_EQ(repairEmptyFlags(db()), QString());
    EXPECT_EQ(stored(QStringLiteral("SELECT kintaiF FROM Book WHERE BOOK_ID=123")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("SELECT kashidashiF || yoyakuF || kintaiF || heikaF || tenkenF || haikiF FROM Book"
                                    " WHERE BOOK_ID=1")),
              QStringLiteral("000000"));
}

TEST_F(BookRecordRulesTest, ChoicesAreRememberedBetweenOpenings)
{
    // With row 12 gone, nothing is remembered and the optional is empty.
    Sql::exec(dm().hmDb(), QStringLiteral("DELETE FROM Regist WHERE ID=12"));
    EXPECT_FALSE(rememberedColourByLocation(dm()));
    for (const bool on : {true, false}) {
        rememberColourByLocation(dm(), on);
        EXPECT_EQ(rememberedColourByLocation(dm()), std::optional<bool>(on));
    }
    // Written by older versions: only the first letter counts.
    const struct {
        const char* s1;
        bool on;
    } older[] = {{"Yes", true}, {"t", true}, {"", false}, {"N", false}, {"True", true}};
    for (const auto& c : older) {
        Regist regist(dm(), 12);
        regist.setS(1, QString::fromLatin1(c.s1));
        regist.save();
        EXPECT_EQ(rememberedColourByLocation(dm()), std::optional<bool>(c.on)) << c.s1;
    }

    // The look-ups' work table goes with the source.
    Sql::exec(dm().hmDb(), QStringLiteral("INSERT INTO wk (syomei) VALUES ('前の検索')"));
    // Remembering source 4 stores it as head value PM8 and empties the work table wk.
    rememberSource(dm(), 4);
    EXPECT_EQ(dm().headValue(QStringLiteral("PM8")).toInt(), 4);
    EXPECT_EQ(Sql::scalar(dm().hmDb(), QStringLiteral("SELECT COUNT(*) FROM wk")).toInt(), 0);
}

TEST_F(BookRecordRulesTest, OnlyWebAddressesAreOpened)
{
    const struct {
        const char* url;
        bool web;
    } cases[] = {
        {"https://books.example/1", true}, {"HTTP://books.example/1", true}, {"", false},
        {"file:///etc/passwd", false},     {"books.example/1", false},       {"javascript:alert(1)", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isWebAddress(QString::fromLatin1(c.url)), c.web) << c.url;
}

} // namespace
