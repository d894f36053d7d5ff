// Reading a staging CSV file into a real database: the free numbers are
// staged and the others listed, a record that cannot be stored leaves the
// staging table as it was, and an unreadable file says why.
#include "catalogue/BulkCsv.h"
#include "catalogue/BulkStaging.h"

#include "BulkDb.h"
#include "data/U_DM.h"
#include "platform/Text.h"
#include "support/Bytes.h"
#include "support/UnreadableFile.h"

namespace {

// Fixture on a real main database in a temporary folder, with one helper that turns test text into
// a CSV file for BulkCsv::read.
class BulkCsvTest : public BulkDb {
protected:
    // Encodes the text as CP932 and writes it to in.csv in the temporary folder, returning the
    // path. Every call overwrites the same file, so a test holds one input at a time.
    QString csvFile(const QString& text)
    {
        const QString name = root() + QStringLiteral("/in.csv");
        writeBytes(name, Text::encodeCp932(text));
        return name;
    }
};

// Each case pairs raw text with the records expected from it. A record is only emitted once a CR
// closes it. So the LF-only text gives no record, and the '9' after the last CR is dropped; ",\r"
// gives one record of two empty values.
TEST_F(BulkCsvTest, RecordsEndAtCarriageReturnsOutsideQuotes)
{
    const struct {
        const char* text;
        QList<QStringList> records;
    } cases[] = {
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"\"1,2\",\"x\ry\"\r", {{"1,2", "x\ry"}}},   // quoted commas and CRs stay in the value
        {"a,b\n1,2\n", {}},                           // line feeds never end a record
        {"a\r9", {{"a"}}},                            // text after the last CR is no record
        {",\r", {{"", ""}}},
    };
    // Streaming the case text makes a failing case name itself in the output.
    for (const auto& c : cases) EXPECT_EQ(BulkCsv::records(QString::fromUtf8(c.text)), c.records) << c.text;
    // A record keeps at most 1001 values, however long its line.
    const QList<QStringList> wide = BulkCsv::records(QString(5000, u',') + u'\r');
    // Five thousand commas before the CR would give 5001 empty values. The cap keeps them in one
    // record and cuts it to 1001 values.
    ASSERT_EQ(wide.size(), 1);
    EXPECT_EQ(wide.front().size(), 1001);
}

// Each record exercises one outcome. 100 is free and staged. 101 is staged with its bad ISBN and
// non-numeric location left empty. 5 is already in Book. 8 is already in Book2. The second 100
// repeats a number staged earlier in the same file.
TEST_F(BulkCsvTest, FreeNumbersAreStagedAndTheOthersListed)
{
    // Thirteen-digit mode decides the stored form of the ISBN: hyphens are removed and a 13-digit
    // number is kept.
    dm().IsbnLength = 13;
    // Number 5 is already registered in Book, and 8 is already staged with yobi2 set, so neither
    // record may be staged again.
    Sql::runScript(db(), QStringLiteral(
        "INSERT INTO Book (BOOK_ID) VALUES (5);"
        "INSERT INTO Book2 (BOOK2_ID, yobi2) VALUES (8, 1);"));
    const BulkCsv::Result r = BulkCsv::read(dm(), csvFile(QStringLiteral(
        "図書番号,受入日,ISBN,保管場所,購入財源,受入先\r\n"
        "100,2020-04-01,978-4-10-101001-4,1,2,3\r\n"
        "101,2020/04/02,\"4061-0,0000-1\",x,2,3\r\n"
        "5,2020/04/02,9784101010014,1,2,3\r\n"
        "8,2020/04/02,9784101010014,1,2,3\r\n"
        "100,2020/04/02,9784101010014,1,2,3\r\n")));
    EXPECT_EQ(r.outcome, BulkCsv::Outcome::Read);
    // Row 8 keeps only its yobi2 of 1; the file's values never reach it. Row 101 keeps its date
    // and funding codes, while its bad ISBN and its location 'x' are stored empty.
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi2 FROM Book2 "
                                  "ORDER BY 1")),
              (QStringList{QStringLiteral("8||||||1"), QStringLiteral("100|2020-04-01|9784101010014|1|2|3|"),
                           QStringLiteral("101|2020-04-02|||2|3|")}));
    EXPECT_EQ(r.registered, QStringList{QStringLiteral("5")});
    // Duplicates within the file and numbers already in Book2 land in the same list, in file
    // order.
    EXPECT_EQ(r.repeated, (QStringList{QStringLiteral("8"), QStringLiteral("100")}));
    EXPECT_EQ(r.invalid, QStringList{QStringLiteral("101")});
    EXPECT_EQ(r.badIsbn, QStringList{QStringLiteral("101")});
    // One message comes for each non-empty list, in the order registered, repeated, invalid, bad
    // ISBN. Each message ends with its numbers, every one followed by two spaces.
    const QStringList messages = BulkCsv::listMessages(r);
    ASSERT_EQ(messages.size(), 4);
    EXPECT_EQ(messages[0], QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。\n\r\n\r5  "));
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("次の図書番号はすでに読込みをしているか")));
    EXPECT_TRUE(messages[1].endsWith(QStringLiteral("\n\r\n\r8  100  ")));
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("次の図書番号のデータが不正です。")));
    EXPECT_TRUE(messages[3].startsWith(QStringLiteral("次の図書番号のISBNコードは正しくありません")));
}

// The same file read twice once listed all its 1,500 numbers as staged
// already: a box 5,000 pixels tall. Each list keeps its first numbers.
TEST_F(BulkCsvTest, AFileReadTwiceListsItsNumbersShortened)
{
    // The file holds 1,500 records numbered 100001 to 101500, all with the same valid ISBN.
    QString text = QStringLiteral("図書番号,受入日,ISBN,保管場所,購入財源,受入先\r\n");
    for (int i = 1; i <= 1500; ++i) text += QStringLiteral("%1,2020/04/01,9784101010014,1,2,3\r\n").arg(100000 + i);
    const QString file = csvFile(text);
    // The first read stages every record; the second finds each number already in Book2.
    ASSERT_EQ(BulkCsv::read(dm(), file).outcome, BulkCsv::Outcome::Read);
    const BulkCsv::Result again = BulkCsv::read(dm(), file);
    EXPECT_EQ(again.repeated.size(), 1500);
    const QStringList messages = BulkCsv::listMessages(again);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("次の図書番号はすでに読込みをしているか")));
    EXPECT_TRUE(messages[0].contains(QStringLiteral("100001  100002  ")));
    // Only the first numbers are listed, and a count of the rest closes the text. So the listed
    // count and 1400 must add up to 1,500.
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("  ほか 1400 件"))) << messages[0].right(40).toStdString();
    // Counting the double-space separators ties the number of listed entries to
    // BulkStaging::kListedNumbers rather than to a figure fixed in the test.
    EXPECT_EQ(messages[0].count(QStringLiteral("  ")), BulkStaging::kListedNumbers);
}

// Record '5x' has a non-numeric number and the last record has none. Either makes the whole read
// Invalid. Row 50, added before the read, must remain alone, so the valid record 100 read first is
// not kept either.
TEST_F(BulkCsvTest, ARecordWithoutNumberLeavesTheStagingTableAsItWas)
{
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID, ISBN2) VALUES (50, '9784101010014')"));
    const BulkCsv::Result r = BulkCsv::read(
        dm(), csvFile(QStringLiteral("h\r\n100,2020/01/01,9784101010014\r\n5x,2020/01/01,\r\n,2020/01/01,\r\n")));
    EXPECT_EQ(r.outcome, BulkCsv::Outcome::Invalid);
    // An invalid read yields no list messages; the caller shows the single general text from
    // invalidMessage instead.
    EXPECT_TRUE(BulkCsv::listMessages(r).isEmpty());
    EXPECT_TRUE(BulkCsv::invalidMessage().startsWith(QStringLiteral("データが不正です。データの確認をお願いします。")));
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2")), QStringList{QStringLiteral("50|9784101010014")});
}

TEST_F(BulkCsvTest, AFileThatCannotBeReadChangesNothing)
{
    // Row 50 is the witness that neither failed read touches the staging table.
    Sql::exec(db(), QStringLiteral("INSERT INTO Book2 (BOOK2_ID) VALUES (50)"));
    // A missing file is Unreadable with an empty error text, so there is nothing for the caller to
    // show.
    BulkCsv::Result r = BulkCsv::read(dm(), root() + QStringLiteral("/missing.csv"));
    EXPECT_EQ(r.outcome, BulkCsv::Outcome::Unreadable);
    EXPECT_TRUE(r.error.isEmpty());   // no such file: nothing to say
    const QString locked = root() + QStringLiteral("/locked.csv");
    // The file exists but cannot be opened; the assertion stops the test here if it could not be
    // made.
    ASSERT_TRUE(makeUnreadableFile(locked));
    r = BulkCsv::read(dm(), locked);
    EXPECT_EQ(r.outcome, BulkCsv::Outcome::Unreadable);
    // The error opens with the can't-read text holding the path; on failure the whole text is
    // streamed.
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("ファイル %1 を読めません。").arg(locked))) << r.error.toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT BOOK2_ID FROM Book2")), QStringList{QStringLiteral("50")});
}

} // namespace
