/*
 * Tests for TDM::SetBookData, which copies dm().LookupRecord into the current row of BOOK or Book2
 * depending on the table name passed. Each test fills the record with fullRecord, positions the
 * row through the fixture's openBook or Locate, calls SetBookData, then reads the columns back
 * with plain SQL through stored(). The expectations show the conversions: full-width digits made
 * narrow, the price made a number, readings made half-width, and a classification turned into
 * NDC_ID, a colour in yobi1_ID, a call number in seikyu and a note in biko.
 */
#include "LookupFixture.h"

using lookuptest::LookupTest;

namespace {

// Every field is set, with full-width year and size and a price carrying a comma and yen sign, so
// the conversions show up in the expected columns: "２００４" becomes "2004", "1,650円" becomes 1650.0,
// and "913.6/ﾊ" leaves "913.6" in biko.
TLookupRecord fullRecord()
{
    TLookupRecord r;
    r.series = QStringLiteral("新潮文庫");
    r.title = QStringLiteral("こころ");
    r.subtitle = QStringLiteral("改版");
    r.volume = QStringLiteral("上");
    r.authors[0] = QStringLiteral("夏目漱石");
    r.authors[1] = QStringLiteral("山田花子");
    r.titleReading = QStringLiteral("ココロ");
    r.authorReading = QStringLiteral("ナツメ ソウセキ");
    r.publisher = QStringLiteral("新潮社");
    r.publicationDate = QStringLiteral("２００４");
    r.size = QStringLiteral("１６");
    r.pages = QStringLiteral("326p");
    r.price = QStringLiteral("1,650円");
    r.url = QStringLiteral("https://example.org/b/1");
    r.classification = QStringLiteral("913.6/ﾊ");
    r.isbn = QStringLiteral("9784101010014");
    r.subject = QStringLiteral("明治の小説");
    return r;
}

} // namespace

class SetBookDataTest : public LookupTest {};

TEST_F(SetBookDataTest, FillsAnEmptyBookFieldByField)
{
    dm().LookupRecord = fullRecord();
    dm().SetBookData(QStringLiteral("Book"));
    // Browse state means the edit was posted, which is why the SQL reads that follow can see the
    // new values.
    EXPECT_EQ(dm().BOOK->state(), TDataSet::State::Browse);
    // The call number "913-ナ-上" is the class 913, the first kana of the author reading "ナツメ" and
    // the volume "上"; NDC_ID 910 and colour 9 come from the same class 913.6.
    const std::pair<const char*, QVariant> expected[] = {
        {"syomei1", QStringLiteral("新潮文庫")}, {"syomei2", QStringLiteral("こころ")},
        {"syomei3", QStringLiteral("改版")},     {"key1", QStringLiteral("ｺｺﾛ")},
        {"key2", QStringLiteral("ﾅﾂﾒ ｿｳｾｷ")},   {"cyosya1", QStringLiteral("夏目漱石")},
        {"cyosya2", QStringLiteral("山田花子")}, {"cyosya3", QString()},
        {"syuppansya", QStringLiteral("新潮社")}, {"syuppannen", QStringLiteral("2004")},
        {"ookisa", QStringLiteral("16")},        {"pageSuu", QStringLiteral("326p")},
        {"kakaku", 1650.0},                      {"kenmei1", QStringLiteral("明治の小説")},
        {"URL", QStringLiteral("https://example.org/b/1")}, {"ISBN", QStringLiteral("9784101010014")},
        {"NDC_ID", 910.0},                       {"yobi1_ID", 9},
        {"seikyu", QStringLiteral("913-ナ-上")}, {"biko", QStringLiteral("913.6")},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored(QLatin1String(column)).toString(), value.toString()) << column;
    // The record keeps its processed price, ISBN and classification.
    EXPECT_EQ(dm().LookupRecord.price, QStringLiteral("1650"));
    EXPECT_EQ(dm().LookupRecord.classification, QStringLiteral("913.6"));
}

// Columns that already hold a value keep it, a price of 0 included, while the empty ones (syomei1,
// biko) are filled from the record; ISBN is overwritten even when the record's ISBN is empty.
TEST_F(SetBookDataTest, KeepsTypedValuesButAlwaysSetsTheIsbn)
{
    Sql::exec(db(), QStringLiteral("UPDATE Book SET syomei2='手入力', ISBN='9999999999999', NDC_ID=480, yobi1_ID=4,"
                                   " seikyu='480-X-', kakaku=0 WHERE BOOK_ID=1"));
    // The UPDATE went around BOOK, so it is reopened and positioned again to see the typed values.
    openBook(1);
    dm().LookupRecord = fullRecord();
    dm().LookupRecord.isbn = QString();
    dm().SetBookData(QStringLiteral("Book"));
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("手入力"));
    EXPECT_EQ(stored(QStringLiteral("syomei1")).toString(), QStringLiteral("新潮文庫"));
    EXPECT_EQ(stored(QStringLiteral("ISBN")).toString(), QString());   // emptied with the record's
    EXPECT_EQ(stored(QStringLiteral("NDC_ID")).toDouble(), 480.0);
    EXPECT_EQ(stored(QStringLiteral("yobi1_ID")).toInt(), 4);
    EXPECT_EQ(stored(QStringLiteral("seikyu")).toString(), QStringLiteral("480-X-"));
    EXPECT_EQ(stored(QStringLiteral("kakaku")).toDouble(), 0.0);   // a zero is not empty
    EXPECT_EQ(stored(QStringLiteral("biko")).toString(), QStringLiteral("913.6"));
}

// Each case starts from one fresh row and varies the classification, IsbnLength and colour mode;
// for example Ｙ gives NDC 930 and call number 933, and IsbnLength 12 cuts the ISBN to
// "978410101001".
TEST_F(SetBookDataTest, ClassificationLettersIsbnLengthsAndLocationColour)
{
    const struct {
        const char* classification;
        const char* isbn;
        int isbnLength;
        bool byLocation;
        // Value bound for HKN_ID; the empty variant is used where no location is wanted.
        QVariant location;
        double ndc;
        // -1 means both NDC_ID and yobi1_ID must stay null, as with the full-width "９１３".
        int colour;
        const char* seikyu;
        const char* biko;
        const char* storedIsbn;
    } cases[] = {
        {"Ｅ", "9784101010014", 13, false, {}, 910, 11, "913-ナ-上", "913", "9784101010014"},
        {"Ｙ", "9784101010014", 12, false, {}, 930, 12, "933-ナ-上", "933", "978410101001"},
        // A ten-character ISBN becomes the ISBN-13 with its own check digit.
        {"4", "410101001X", 13, false, {}, 40, 4, "4-ナ-上", "4", "9784101010014"},
        {"007", "410101001X", 12, false, {}, 0, 0, "007-ナ-上", "007", "978410101001"},
        {"913.6", "9784101010014", 13, true, 3, 910, 3, "913-ナ-上", "913.6", "9784101010014"},
        {"913.6", "9784101010014", 13, true, {}, 910, 9, "913-ナ-上", "913.6", "9784101010014"},
        {"９１３", "9784101010014", 13, false, {}, 0, -1, "", "", "9784101010014"},
    };
    for (const auto& c : cases) {
        // Deleting and reinserting gives each case an empty row with only its location, so values
        // from the previous case cannot be kept as typed values.
        Sql::exec(db(), QStringLiteral("DELETE FROM Book"));
        Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, HKN_ID) VALUES (1, ?)"), {c.location});
        openBook(1);
        dm().IsbnLength = c.isbnLength;
        // With ColorByLocation the colour is HKN_ID (3) when there is one; with no location the
        // two 913.6 cases show it falls back to 9, the colour derived from the class.
        dm().ColorByLocation = c.byLocation;
        dm().LookupRecord = fullRecord();
        dm().LookupRecord.classification = QString::fromUtf8(c.classification);
        dm().LookupRecord.isbn = QString::fromUtf8(c.isbn);
        dm().SetBookData(QStringLiteral("Book"));
        const char* k = c.classification;
        if (c.colour < 0) {
            EXPECT_TRUE(stored(QStringLiteral("NDC_ID")).isNull()) << k;
            EXPECT_TRUE(stored(QStringLiteral("yobi1_ID")).isNull()) << k;
        } else {
            EXPECT_EQ(stored(QStringLiteral("NDC_ID")).toDouble(), c.ndc) << k;
            EXPECT_EQ(stored(QStringLiteral("yobi1_ID")).toInt(), c.colour) << k;
        }
        EXPECT_EQ(stored(QStringLiteral("seikyu")).toString(), QString::fromUtf8(c.seikyu)) << k;
        EXPECT_EQ(stored(QStringLiteral("biko")).toString(), QString::fromUtf8(c.biko)) << k;
        EXPECT_EQ(stored(QStringLiteral("ISBN")).toString(), QString::fromUtf8(c.storedIsbn)) << k;
    }
}

// Book2 takes the same data under its own names: the ISBN goes to ISBN2, and the colour comes from
// HKN_ID2 (5) into yobi1.
TEST_F(SetBookDataTest, WritesTheStagedRowUnderItsOwnColumnNames)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID, HKN_ID2) VALUES (7, 5)"));
    // Book2 is opened and positioned on its own; BOOK stays on book 1, whose syomei2 is later
    // checked to be still null.
    dm().Book2->Open();
    ASSERT_TRUE(dm().Book2->Locate(QStringLiteral("BOOK2_ID"), 7));
    dm().ColorByLocation = true;
    dm().LookupRecord = fullRecord();
    dm().SetBookData(QStringLiteral("Book2"));
    const QString t = QStringLiteral("Book2");
    EXPECT_EQ(stored(QStringLiteral("ISBN2"), 7, t).toString(), QStringLiteral("9784101010014"));
    EXPECT_EQ(stored(QStringLiteral("yobi1"), 7, t).toInt(), 5);
    EXPECT_EQ(stored(QStringLiteral("syomei2"), 7, t).toString(), QStringLiteral("こころ"));
    EXPECT_EQ(stored(QStringLiteral("NDC_ID"), 7, t).toDouble(), 910.0);
    EXPECT_EQ(stored(QStringLiteral("seikyu"), 7, t).toString(), QStringLiteral("913-ナ-上"));
    // The book row is untouched, and an unknown target writes nothing.
    EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull());
    // A table name other than Book or Book2 writes nothing, so book 1's syomei2 stays null.
    dm().SetBookData(QStringLiteral("Other"));
    EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull());
}
