#include "platform/RichText.h"
#include "support/Bytes.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QTextEdit>
#include <gtest/gtest.h>

TEST(RichText, RoundTripKeepsTextParagraphsAndSize)
{
    struct Case { const char* text; double size; };
    const Case cases[] = {
        {"本をお返しください。", 10},
        {"一行目\n二行目\n\n四行目（空行の後）", 12},
        {"記号 \\ { } と タブ\tの後", 9},
        {"ASCII only, 100%", 10.5},
        {"①②Ⅲ～〜–😀 é", 11},   // ～ of code page 932, 〜 and the rest as \uN
        {"", 10},
        {"末尾の改行\n", 8},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QByteArray rtf = RichText::write(text, c.size);
        ASSERT_TRUE(rtf.startsWith("{\\rtf1")) << c.text;
        for (char b : rtf) ASSERT_LT(uchar(b), 0x80) << c.text;   // 7-bit, as RTF is
        const RichText::Document doc = RichText::read(rtf);
        EXPECT_EQ(doc.text, text) << c.text;
        EXPECT_DOUBLE_EQ(doc.pointSize, c.size) << c.text;
    }
}

TEST(RichText, WritesJapaneseAsCodePage932Escapes)
{
    const QByteArray rtf = RichText::write(QStringLiteral("あ〜"), 10);
    EXPECT_TRUE(rtf.contains("\\ansicpg932"));
    EXPECT_TRUE(rtf.contains("\\fs20 "));
    EXPECT_TRUE(rtf.contains("\\'82\\'a0"));     // あ in code page 932
    EXPECT_TRUE(rtf.contains("\\u12316?"));      // 〜 (U+301C) has no code page 932 form
}

TEST(RichText, ReadsWhatTheRichEditBoxWrites)
{
    // As the Windows rich-edit box of a Japanese installation saves a memo:
    // the font name and the text in code page 932, a generator group, two
    // paragraphs, the last one ended by \par as well.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg932\\deff0\\nouicompat\\deflang1033\\deflangfe1041{\\fonttbl{\\f0\\fnil\\fcharset128 "
        "\\'82\\'6c\\'82\\'72 \\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\f0\\fs24\\lang1041 \\'96\\'7b\\'82\\'f0\\'95\\'d4\\'82\\'b5\\'82\\'c4\\'82\\'ad\\'82\\'be\\'82\\'b3\\'82\\'a2"
        "\\'81\\'42\\par\r\n"
        "{\\b\\cf1 Thanks}\\~\\{\\}\\\\ \\u26085?\\fs30 x\\line y\\par\r\n"
        "}\r\n";
    const RichText::Document doc = RichText::read(rtf);
    EXPECT_EQ(doc.text, QStringLiteral("本を返してください。\nThanks\u00A0{}\\ 日x\ny"));
    EXPECT_DOUBLE_EQ(doc.pointSize, 12);   // the first size of the text
}

TEST(RichText, UnicodeFallbackCountFollowsUc)
{
    // \uc2: two characters (here two code page bytes) stand in for each \uN.
    const RichText::Document doc = RichText::read("{\\rtf1\\uc2 \\u26085\\'93\\'fa!\\uc0\\u-26 ok}");
    EXPECT_EQ(doc.text, QString(QChar(0x65E5)) + u'!' + QChar(0xFFE6) + QStringLiteral("ok"));
    EXPECT_DOUBLE_EQ(doc.pointSize, 0);
}

TEST(RichText, BoxSavesAndLoadsThroughTheFile)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("Memo2.txt"));
    QTextEdit written;
    QFont font = written.font();
    font.setPointSize(14);
    written.setFont(font);
    written.setPlainText(QStringLiteral("図書館からのお知らせ\n返却日を守りましょう"));
    EXPECT_EQ(RichText::save(written, file), QString());
    EXPECT_TRUE(readBytes(file).startsWith("{\\rtf1"));

    QTextEdit read;
    EXPECT_TRUE(RichText::load(read, file));
    EXPECT_EQ(read.toPlainText(), written.toPlainText());
    EXPECT_DOUBLE_EQ(read.font().pointSizeF(), 14);

    // A missing file leaves the box alone; a failed write says why.
    QTextEdit untouched;
    untouched.setPlainText(QStringLiteral("そのまま"));
    EXPECT_FALSE(RichText::load(untouched, folder.file(QStringLiteral("none.txt"))));
    EXPECT_EQ(untouched.toPlainText(), QStringLiteral("そのまま"));
    EXPECT_NE(RichText::save(written, folder.file(QStringLiteral("no/such/folder/Memo1.txt"))), QString());
}

TEST(RichText, PlainAndHtmlMemosKeepTheirText)
{
    TempFolder folder;
    struct Case { QByteArray bytes; const char* text; };
    const Case cases[] = {
        {QByteArray("\x95\xd4\x8b\x70\r\n\x82\xb5\x82\xc4"), "返却\nして"},                  // code page 932 text
        {QByteArray("返却\nして"), "返却\nして"},                                                      // UTF-8 text
        {QByteArray("<!DOCTYPE HTML><html><body><p>返却</p><p>して</p></body></html>"), "返却\nして"},   // an earlier build's HTML
    };
    for (const Case& c : cases) {
        const QString file = folder.file(QStringLiteral("Memo1.txt"));
        writeBytes(file, c.bytes);
        QTextEdit box;
        EXPECT_TRUE(RichText::load(box, file));
        EXPECT_EQ(box.toPlainText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")), QString::fromUtf8(c.text))
            << c.bytes.constData();
    }
}
