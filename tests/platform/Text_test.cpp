/*
 * Tests the Text helpers: full-width to half-width conversion, comma and space cleanup, splitting
 * CSV and tab lines into a list that may already hold values, code page 932 encoding, decode's
 * choice of encoding and its marking of unreadable bytes, and the ShortList that shows a screenful
 * of entries and counts the rest.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

TEST(Text, ToHalfWidthTable)
{
    struct Case { const char* in; const char* out; };
    // Voiced and semi-voiced katakana become a base letter followed by a separate half-width mark.
    // Hiragana, kanji, ヵヶヰヱ and text that is already half-width stay as they are.
    const Case cases[] = {
        {"ＡＢＣｘｙｚ０１２", "ABCxyz012"},
        {"！＂＃＄％＆＇（）＊＋，－．／：；＜＝＞？＠［＼］＾＿｀｛｜｝～", "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
        {"山田　太郎", "山田 太郎"},
        {"カタカナ", "ｶﾀｶﾅ"},
        {"ガギグゲゴ", "ｶﾞｷﾞｸﾞｹﾞｺﾞ"},
        {"パピプペポ", "ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
        {"ヴァイオリン", "ｳﾞｧｲｵﾘﾝ"},
        {"ッャュョヲー", "ｯｬｭｮｦｰ"},
        {"。「」、・", "｡｢｣､･"},
        {"ひらがな漢字", "ひらがな漢字"},
        {"ヵヶヰヱ", "ヵヶヰヱ"},
        {"ABC 123", "ABC 123"},
        {"ｶﾞ", "ｶﾞ"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::toHalfWidth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(Text, ToHalfWidthConvertsLongTextsWhole)
{
    // Field values are short, but nothing is cut at any length.
    const QString in = QString(QStringLiteral("ＡＢ")).repeated(400);
    EXPECT_EQ(Text::toHalfWidth(in), QString(QStringLiteral("AB")).repeated(400));
}

TEST(Text, CommaAndSpaceCleanUp)
{
    EXPECT_EQ(Text::commaToSpace(QStringLiteral("a,b,,c")), QStringLiteral("a b  c"));
    EXPECT_EQ(Text::removeSpaces(QStringLiteral("山田　太郎 ")), QStringLiteral("山田太郎"));
}

TEST(Text, SplitCsvLine)
{
    struct Case { const char* line; QStringList expected; };
    // Quotes are stripped, but a comma inside quotes still splits, so "b,c" becomes two slots.
    const Case cases[] = {
        // The quoted comma splits the second value: four slots.
        {R"("a","b,c",d)", {"a", "b", "c", "d"}},
        {"1,,3", {"1", "", "3"}},
        {"x,", {"x", ""}},
        {R"(""""",q)", {"", "q"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        QStringList values;
        Text::splitCsvLine(QString::fromUtf8(c.line), values);
        EXPECT_EQ(values, c.expected) << c.line;
    }
}

TEST(Text, SplitCsvLineAppendsToExistingSlots)
{
    QStringList values{QStringLiteral("x"), QString()};
    // Each value is appended to the slot at its index ("x" + "a"), and slots beyond the list's
    // size are added.
    Text::splitCsvLine(QStringLiteral("a,b,c"), values);
    EXPECT_EQ(values, (QStringList{"xa", "b", "c"}));
}

TEST(Text, SplitTabLine)
{
    struct Case { const char* line; QStringList expected; };
    const Case cases[] = {
        {"a\t\tc", {"a", "", "c"}},
        {"\"q\"\tb,c", {"\"q\"", "b,c"}},
        {"end\t", {"end", ""}},
    };
    for (const Case& c : cases) {
        QStringList values;
        Text::splitTabLine(QString::fromUtf8(c.line), values, 3);
        EXPECT_EQ(values, c.expected) << c.line;
    }
}

TEST(Text, Cp932WaveDashRoundTrip)
{
    // Windows-31J: 0x8160 is FULLWIDTH TILDE, not WAVE DASH as in plain Shift_JIS.
    EXPECT_EQ(Text::encodeCp932(QStringLiteral("～")), QByteArray("\x81\x60"));
    EXPECT_EQ(Text::decodeCp932(QByteArray("\x81\x60")), QStringLiteral("～"));
    const QString mixed = QStringLiteral("図書ＩＤ,ｶﾅ,abc－①");
    EXPECT_EQ(Text::decodeCp932(Text::encodeCp932(mixed)), mixed);
    // A character outside code page 932 becomes a single '?', even though it is a surrogate pair
    // in QString.
    EXPECT_EQ(Text::encodeCp932(QStringLiteral("a😀b")), QByteArray("a?b"));
}

TEST(Text, DecodeSniffsByteOrderMark)
{
    const QString text = QStringLiteral("書名,～");
    struct Case { const char* name; QByteArray bytes; };
    // Text with a byte order mark is read by that mark; text without one is read as UTF-8 when it
    // is valid UTF-8, and otherwise as code page 932.
    const Case cases[] = {
        {"utf-8 bom", Text::encode(text, Text::Encoding::Utf8Bom)},
        {"utf-16le bom", Text::encode(text, Text::Encoding::Utf16LeBom)},
        {"utf-16be bom", QByteArray("\xFE\xFF") + QByteArray::fromHex("66f8540d002cff5e")},
        {"none: code page 932", Text::encode(text, Text::Encoding::Cp932)},
        {"none: valid utf-8", text.toUtf8()},   // as text tools on Linux save it
    };
    for (const Case& c : cases) EXPECT_EQ(Text::decode(c.bytes), text) << c.name;
    // Code page 932 text is not taken for UTF-8, half-width kana included.
    for (const QString& cp932 : {QStringLiteral("ｶﾅ書名"), QStringLiteral("ｱｲｳ"), QStringLiteral("①～ｰ")})
        EXPECT_EQ(Text::decode(Text::encode(cp932, Text::Encoding::Cp932)), cp932) << cp932.toStdString();
    EXPECT_TRUE(Text::encode(text, Text::Encoding::Utf8Bom).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(Text::encode(text, Text::Encoding::Utf16LeBom).startsWith("\xFF\xFE"));
}

TEST(Text, DecodeReadsUtf16WithoutMarkAndFlagsUnreadableBytes)
{
    const QString text = QStringLiteral("NDC_ID,NDC\r\n913,小説");
    // mid(2) removes the two-byte mark, leaving bare UTF-16LE.
    const QByteArray le = Text::encode(text, Text::Encoding::Utf16LeBom).mid(2);
    QByteArray be;
    // Big-endian bytes are built by hand, high byte first.
    for (QChar ch : text) be += char(ch.unicode() >> 8), be += char(ch.unicode() & 0xFF);
    EXPECT_EQ(Text::decode(le), text);
    EXPECT_EQ(Text::decode(be), text);
    EXPECT_FALSE(Text::unreadable(Text::decode(le)));
    // A stray zero byte in a code page 932 file does not make it UTF-16.
    const QByteArray cp932 = Text::encode(QStringLiteral("913,小説\r\n914,随筆\r\n"), Text::Encoding::Cp932);
    // A single NUL byte does not switch decoding to UTF-16; it is kept as QChar(0) among the
    // decoded text.
    EXPECT_EQ(Text::decode(cp932 + QByteArray(1, '\0') + "a"), QStringLiteral("913,小説\r\n914,随筆\r\n") + QChar(0) + u'a');

    // Bytes that are no character of the encoding are marked, never dropped
    // or passed off as other characters.
    struct Case { const char* name; QByteArray bytes; };
    const Case bad[] = {
        {"code page 932, bad trail byte", QByteArray("a\x82\x7f" "b")},
        {"code page 932, lone lead byte at the end", QByteArray("ab\x82")},
        {"utf-8, cut sequence", QByteArray("\xEF\xBB\xBF" "a\xE6\x9B" "b")},
    };
    // Each of these byte strings must come back with the unreadable mark set.
    for (const Case& c : bad) EXPECT_TRUE(Text::unreadable(Text::decode(c.bytes))) << c.name;
    EXPECT_FALSE(Text::unreadable(Text::decode(Text::encode(QStringLiteral("書名～①ｶﾅ"), Text::Encoding::Cp932))));
}

// A list of refused entries keeps a screenful and counts the rest, gathered
// one by one or handed over whole; one entry more than it shows is counted,
// never listed.
TEST(Text, ShortListKeepsAScreenfulAndCountsTheRest)
{
    const auto entries = [](int n) {
        QStringList list;
        for (int i = 1; i <= n; ++i) list << QString::number(i);
        return list;
    };
    // kListedLines is the default screenful; every case below uses it except the last.
    const int shown = Text::kListedLines;
    const struct {
        int count;
        QString separator;
        int shown;
        QString expected;
    } cases[] = {
        {0, QStringLiteral("\r\n"), shown, QString()},
        {3, QStringLiteral("\r\n"), shown, QStringLiteral("1\r\n2\r\n3")},
        {shown, QStringLiteral("\r\n"), shown, entries(shown).join(QStringLiteral("\r\n"))},
        {shown + 1, QStringLiteral("\r\n"), shown, entries(shown).join(QStringLiteral("\r\n")) + QStringLiteral("\r\nほか 1 件")},
        {5000, QStringLiteral("\r\n"), shown,
         entries(shown).join(QStringLiteral("\r\n")) + QStringLiteral("\r\nほか %1 件").arg(5000 - shown)},
        {7, QStringLiteral("  "), 3, QStringLiteral("1  2  3  ほか 4 件")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Text::ShortList list(c.shown);
        for (const QString& e : entries(c.count)) list.add(e);
        EXPECT_EQ(list.count(), c.count);
        EXPECT_EQ(list.isEmpty(), c.count == 0);
        EXPECT_EQ(list.text(c.separator), c.expected);
        // shortList on the whole list must give the same text as adding entries one by one.
        EXPECT_EQ(Text::shortList(entries(c.count), c.separator, c.shown), c.expected);
    }
}
