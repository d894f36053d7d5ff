/*
 * Exercises the text helpers behind the book lookups with literal inputs and compares the returned
 * strings or filled record fields: percent-encoding of query values, a forward-reading tag cursor,
 * author splitting, order-keeping JSON compaction, and the request addresses and answer parsing of
 * NdlLookup and MarcLookup. Most tests are tables of cases run in a loop, each streaming its input
 * into the failure message so a failing row names itself. The parse tests preload record fields to
 * show which ones a parse clears, overwrites or leaves alone.
 */
#include "data/LookupText.h"
#include "data/MarcLookup.h"
#include "data/NdlLookup.h"
#include "data/OrderedJson.h"

#include <gtest/gtest.h>

// Letters, digits and the characters of the second case pass through unchanged; a space becomes
// '+'; the other ASCII punctuation becomes %XX with upper-case hex, '~' included; non-ASCII text
// is encoded byte by byte from its UTF-8 form, so the single kana gives three triples.
TEST(LookupText, EncodesQueryValues)
{
    const struct {
        const char* value;
        const char* encoded;
    } cases[] = {
        {"AZaz09", "AZaz09"},
        {"@!$'()*-._", "@!$'()*-._"},
        {"a b", "a+b"},
        {"a&b=c+d/e?f#g%h,i:j;k~l", "a%26b%3Dc%2Bd%2Fe%3Ff%23g%25h%2Ci%3Aj%3Bk%7El"},
        {"こ", "%E3%81%93"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupText::encodeQueryValue(QString::fromUtf8(c.value)), QByteArray(c.encoded)) << c.value;
}

// A hit returns the text between the open tag and its end tag and leaves the cursor at the start
// of that text. That is why rest(), after reading "2" and then missing on "<a>3", still begins
// with "2". A miss never moves the cursor.
TEST(LookupText, CursorReadsSuccessiveOccurrencesAndKeepsItsPlaceOnAMiss)
{
    LookupText::Cursor c(QStringLiteral("<a>1</a><b>x</b><a>2</a><a>3"));
    EXPECT_EQ(c.tag(QStringLiteral("<a>")), QStringLiteral("1"));
    EXPECT_EQ(c.tag(QStringLiteral("<zz>")), QString());
    EXPECT_EQ(c.tag(QStringLiteral("<a>")), QStringLiteral("2"));
    // A tag without its end tag gives nothing and consumes nothing.
    EXPECT_EQ(c.tag(QStringLiteral("<a>")), QString());
    EXPECT_EQ(c.rest(), QStringLiteral("2</a><a>3"));
    // reset() returns to the start; tagAfter first finds the anchor "<b>", then the next "<a>"
    // after it, giving "2" rather than "1". An absent anchor gives an empty string.
    c.reset();
    EXPECT_EQ(c.tagAfter(QStringLiteral("<b>"), QStringLiteral("<a>")), QStringLiteral("2"));
    EXPECT_EQ(c.tagAfter(QStringLiteral("<none>"), QStringLiteral("<a>")), QString());
}

// Authors are taken at '/' into four slots; the fourth keeps the remainder with its slashes, as
// "D/E" shows, and unused slots are set to empty.
TEST(LookupText, SplitsAuthorsAtSlashes)
{
    const struct {
        const char* text;
        const char* authors[4];
    } cases[] = {
        {"A", {"A", "", "", ""}},
        {"A/B", {"A", "B", "", ""}},
        {"A/B/C/D/E", {"A", "B", "C", "D/E"}},
        {"", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        QString authors[4];
        LookupText::splitAuthors(QString::fromUtf8(c.text), authors);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(authors[i], QString::fromUtf8(c.authors[i])) << c.text << " " << i;
    }
}

TEST(OrderedJson, WritesCompactTextInTheOrderSent)
{
    const auto text = OrderedJson::compact(
        R"({ "z" : 1, "a" : [ true , null , -1.5e3 ], "s" : "\u3053\u3053\u308d \"q\" \\ \/", "o":{}})");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QStringLiteral(R"({"z":1,"a":[true,null,-1.5e3],"s":"こころ \"q\" \\ /","o":{}})"));
    for (const char* bad : {"<html></html>", "", "{\"a\":1", "{\"a\" 1}", "[1,]", "{} x"})
        EXPECT_FALSE(OrderedJson::compact(bad)) << bad;
}

// The host of the base address also forms the OAI identifier in recordUrl. In title searches an
// empty field is left out, values are encoded like encodeQueryValue, and "&cnt=100" appears in the
// title-only case and in none of the others.
TEST(NdlLookup, BuildsTheRequestAddresses)
{
    const QString base = QStringLiteral("https://ndl.example");
    EXPECT_EQ(NdlLookup::isbnSearchUrl(base, QStringLiteral("9784101010014")),
              QStringLiteral("https://ndl.example/api/opensearch?isbn=9784101010014"));
    EXPECT_EQ(NdlLookup::recordUrl(base, QStringLiteral("R100000002-I01")),
              QStringLiteral("https://ndl.example/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl"
                             "&identifier=oai:ndl.example:R100000002-I01"));
    const struct {
        const char* title;
        const char* creator;
        const char* publisher;
        const char* query;
    } cases[] = {
        {"こころ", "", "", "&title=%E3%81%93%E3%81%93%E3%82%8D&cnt=100"},
        {"a b", "c", "", "&title=a+b&creator=c"},
        {"", "c", "p&q", "&creator=c&publisher=p%26q"},
        {"t", "", "p", "&title=t&publisher=p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NdlLookup::titleSearchUrl(base, QString::fromUtf8(c.title), QString::fromUtf8(c.creator),
                                            QString::fromUtf8(c.publisher)),
                  QStringLiteral("https://ndl.example/api/opensearch?") + QString::fromUtf8(c.query));
}

// The title splits at the colon, each part keeping its space, and the subtitle gets the volume
// appended: "A : B" with volume 2 gives "A " and "B 2". Without a colon the subtitle is the volume
// after the title, the 1 and not the 0 before it. Full-width extent digits become ASCII; the part
// before ';' goes to pages and the number before "cm" to size; an extent without ';' goes whole
// into pages.
TEST(NdlLookup, SearchAnswerTitleFormsAndExtent)
{
    const struct {
        const char* xml;
        const char* title;
        const char* subtitle;
        const char* pages;
        const char* size;
    } cases[] = {
        {"<dc:title>A : B</dc:title><dcndl:volume>2</dcndl:volume>", "A ", "B 2", "", ""},
        {"<dc:title>A : B</dc:title>", "A ", "B ", "", ""},
        {"<dcndl:volume>0</dcndl:volume><dc:title>A</dc:title><dcndl:volume>1</dcndl:volume>", "A", "1", "", ""},
        {"<dc:extent>２２３ｐ ; 20cm</dc:extent>", "", "", "223p ", "20"},
        {"<dc:extent>1冊 (頁付なし)</dc:extent>", "", "", "1冊 (頁付なし)", ""},
    };
    for (const auto& c : cases) {
        TLookupRecord rec;
        // volume is preloaded so every case shows parseSearch clearing it, and isbn so every case
        // shows it untouched.
        rec.volume = QStringLiteral("old");
        rec.isbn = QStringLiteral("9784000000000");
        NdlLookup::parseSearch(QString::fromUtf8(c.xml), rec);
        EXPECT_EQ(rec.title, QString::fromUtf8(c.title)) << c.xml;
        EXPECT_EQ(rec.subtitle, QString::fromUtf8(c.subtitle)) << c.xml;
        EXPECT_EQ(rec.pages, QString::fromUtf8(c.pages)) << c.xml;
        EXPECT_EQ(rec.size, QString::fromUtf8(c.size)) << c.xml;
        EXPECT_EQ(rec.volume, QString());
        EXPECT_EQ(rec.isbn, QStringLiteral("9784000000000"));
    }
}

// An ndc10 resource wins over an ndc9 one even when it comes later; ndc8 and bare ndc resources
// and NDC9 or NDC subjects are also read, with full-width digits, dots and letters made ASCII.
// With no classification the preloaded "kept" survives.
TEST(NdlLookup, RecordClassificationForms)
{
    const struct {
        const char* xml;
        const char* classification;
    } cases[] = {
        {R"(<x rdf:resource="http://id/ndc9/913.8"/><x rdf:resource="http://id/ndc10/913.6"/>)", "913.6"},
        {R"(<x rdf:resource="http://id/ndc8/480"/>)", "480"},
        {R"(<x rdf:resource="http://id/ndc/K"/>)", "K"},
        {R"(<dc:subject rdf:datatype="dcndl:NDC9">９１３．６</dc:subject>)", "913.6"},
        {R"(<dc:subject rdf:datatype="dcndl:NDC">Ｅ</dc:subject>)", "E"},
        {"<none/>", "kept"},
    };
    for (const auto& c : cases) {
        TLookupRecord rec;
        rec.classification = QStringLiteral("kept");
        NdlLookup::parseRecord(QString::fromUtf8(c.xml), rec);
        EXPECT_EQ(rec.classification, QString::fromUtf8(c.classification)) << c.xml;
    }
}

// The answer is read in document order: TG001 counts only after "token" has been seen, an answer
// with neither leaves both empty, and "errmsg" sets hasError and carries its text.
TEST(MarcLookup, ReadsTokenBeforeTheRecordNumberAndTheServiceError)
{
    auto a = MarcLookup::parseSearch(QStringLiteral(R"({"token":"t1","list":[{"TG001":"K1"}]})"));
    EXPECT_FALSE(a.hasError);
    EXPECT_EQ(a.token, QStringLiteral("t1"));
    EXPECT_EQ(a.ksno, QStringLiteral("K1"));
    // A record number sent before the token is not read.
    a = MarcLookup::parseSearch(QStringLiteral(R"({"TG001":"K1","token":"t1"})"));
    EXPECT_EQ(a.token, QStringLiteral("t1"));
    EXPECT_EQ(a.ksno, QString());
    a = MarcLookup::parseSearch(QStringLiteral(R"({"count":0})"));
    EXPECT_EQ(a.token, QString());
    EXPECT_EQ(a.ksno, QString());
    a = MarcLookup::parseSearch(QStringLiteral(R"({"errmsg":"認証エラー"})"));
    EXPECT_TRUE(a.hasError);
    EXPECT_EQ(a.errorText, QStringLiteral("認証エラー"));
}
