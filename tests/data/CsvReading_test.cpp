// The CSV reader's records, and ImportCSV: encodings and line ends, the
// modes, bad and unreadable lines, and the import as one transaction.
#include "TableFixture.h"

#include "support/CommitWhileShown.h"

#include "platform/Files.h"
#include "platform/Text.h"

#include <QFile>
#include <functional>

namespace {

const QString kEncoding = QStringLiteral("ファイルの中に、文字コードを読み取れない文字がありました。\r\n"
                                         "ファイルを文字コード「UTF-8」または「Shift_JIS」で保存し直してから、もう一度読み込んでください。");

using tabletest::kConnection;
using tabletest::MySQLiteTest;

TEST(CsvRecords, SplitsValuesAsTheFilesNeed)
{
    struct Case { const char* text; QList<QStringList> expected; };
    const Case cases[] = {
        {"a,b", {{"a", "b"}}},
        {" a , b ", {{" a ", " b "}}},
        {"a,", {{"a", ""}}},
        {",", {{"", ""}}},
        {"\"a\"\"b\",c", {{"a\"b", "c"}}},
        {"\"ab\"cd,e", {{"ab", "cd", "e"}}},
        {"\"a,b\",c", {{"a,b", "c"}}},
        {"\"open,x\r\nnext", {{"open,x"}, {"next"}}},
        {"\"two\nlines\",z\r\nq", {{"two\nlines", "z"}, {"q"}}},
        {"a\r\n\r\nb\n", {{"a"}, {}, {"b"}}},
        {"a\rb\nc\r\nd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MySQLite::csvRecords(QString::fromUtf8(c.text)), c.expected) << c.text;
}

// A quoted value closes on a later line only where its value ends there;
// one that never closes ends at its own line and is told apart, and the
// lines after it are records of their own.
TEST(CsvRecords, TellsAnUnclosedQuoteApart)
{
    struct Case { const char* text; QList<QStringList> records; QList<bool> unclosed; };
    const Case cases[] = {
        {"1,\"abc\r\n2,def\r\n3,\"ghi\"\r\n", {{"1", "abc"}, {"2", "def"}, {"3", "ghi"}}, {true, false, false}},
        {"1,\"two\r\nlines\",x\r\n2,\"y\"", {{"1", "two\r\nlines", "x"}, {"2", "y"}}, {false, false}},
        {"1,\"end\r\nof, text\"", {{"1", "end\r\nof, text"}}, {false}},
        {"\"open,x\r\nnext", {{"open,x"}, {"next"}}, {true, false}},
        {"\"ab\"cd,e", {{"ab", "cd", "e"}}, {false}},
    };
    for (const Case& c : cases) {
        QList<QStringView> values;
        QList<QStringList> records;
        QList<bool> unclosed;
        const QString text = QString::fromUtf8(c.text);
        MySQLite::CsvReader r(text);
        while (r.next(values)) {
            QStringList record;
            for (QStringView v : values) record << v.toString();
            records << record;
            unclosed << r.unclosed();
        }
        EXPECT_EQ(records, c.records) << c.text;
        EXPECT_EQ(unclosed, c.unclosed) << c.text;
    }
}

TEST_F(MySQLiteTest, ReadsEveryEncodingAndLineEnd)
{
    const QString lines[] = {QStringLiteral("\"番号\",\"書名\""), QStringLiteral("1,\"～全角\""), QStringLiteral("2,\"二\"")};
    struct Enc { const char* name; std::function<QByteArray(const QString&)> encode; };
    const Enc encodings[] = {
        {"utf-8", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf8Bom); }},
        {"utf-16le", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf16LeBom); }},
        {"utf-16be", [](const QString& t) {
             QByteArray b("\xFE\xFF");
             for (QChar ch : t) b += char(ch.unicode() >> 8), b += char(ch.unicode() & 0xFF);
             return b;
         }},
        {"cp932", [](const QString& t) { return Text::encode(t, Text::Encoding::Cp932); }},
        // What text tools on Linux write.
        {"utf-8, no mark", [](const QString& t) { return t.toUtf8(); }},
        // UTF-16 saved without a byte-order mark.
        {"utf-16le, no mark", [](const QString& t) { return Text::encode(t, Text::Encoding::Utf16LeBom).mid(2); }},
        {"utf-16be, no mark", [](const QString& t) {
             QByteArray b;
             for (QChar ch : t) b += char(ch.unicode() >> 8), b += char(ch.unicode() & 0xFF);
             return b;
         }},
    };
    for (const Enc& e : encodings) {
        for (const char* end : {"\r\n", "\r", "\n"}) {
            const QString text = QStringList(std::begin(lines), std::end(lines)).join(QString::fromLatin1(end)) + QString::fromLatin1(end);
            writeBytes(file(QStringLiteral("enc.csv")), e.encode(text));
            auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
            MySQLite::ImportCSV(file(QStringLiteral("enc.csv")), *ds, 0);
            EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("1|～全角"), QStringLiteral("2|二")}))
                << e.name << " " << QByteArray(end).toHex().constData();
        }
    }
    EXPECT_EQ(m_dialogs.count(), 0);
}

TEST_F(MySQLiteTest, MissingFileDoesNothing)
{
    fillSample();
    auto ds = sample();
    MySQLite::ImportCSV(file(QStringLiteral("none.csv")), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Sample")).size(), 3);
    EXPECT_EQ(m_dialogs.count(), 0);
}

// A file far larger than any table export (another kind of file chosen by
// mistake) is refused before it is read; the table keeps its rows.
TEST_F(MySQLiteTest, AnOversizedFileIsRefusedUnread)
{
    fillSample();
    auto ds = sample();
    const QString huge = file(QStringLiteral("huge.csv"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"番号\",\"分類\"\r\n7,1\r\n");
    ASSERT_TRUE(f.resize(Files::kMaxWholeFileBytes + 1));   // sparse: no disk used
    f.close();
    try {
        MySQLite::ImportCSV(huge, *ds, 0);
        ADD_FAILURE() << "the oversized file was read";
    } catch (const Sql::Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("大きすぎる"))) << e.message().toStdString();
    }
    EXPECT_EQ(rows(QStringLiteral("Sample")).size(), 3);
}

TEST_F(MySQLiteTest, ModeZeroReplacesEveryRow)
{
    fillSample();
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\"\r\n7,\"1,234.5\",\"1,500\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Sample")), QStringList{QStringLiteral("7|1234.5|1500|<null>|<null>|<null>|<null>")});
}

// A file that would replace every row by nothing (no heading line, or no
// line that could be stored) leaves the rows as they were and says so.
TEST_F(MySQLiteTest, ModeZeroKeepsTheRowsWhenNoLineIsStored)
{
    const QString noHeading = QStringLiteral("見出し行がありませんので、読み込みを中止しました。\r\nデータは変更していません。");
    const QString noLine = QStringLiteral("読み込める行がありませんでしたので、読み込みを中止しました。\r\nデータは変更していません。");
    struct Case { const char* name; QByteArray bytes; QString message; };
    const Case cases[] = {
        {"empty file", QByteArray(), noHeading},
        {"byte-order mark only", QByteArray("\xEF\xBB\xBF"), noHeading},
        {"blank first line", QByteArray("\r\n1,2\r\n"), noHeading},
        {"heading only", QByteArray("\xEF\xBB\xBF\"番号\",\"分類\"\r\n"), noLine},
        {"every line bad", QByteArray("\"番号\",\"分類\"\r\n1\r\n2,3,4\r\n"), noLine},
        {"every line unreadable", QByteArray("ID,NDC\r\n7,\x82\x7f\r\n"), noLine},
    };
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        writeBytes(file(QStringLiteral("in.csv")), c.bytes);
        auto ds = sample();
        EXPECT_EQ(MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0), 0) << c.name;
        EXPECT_EQ(rows(QStringLiteral("Sample")), before) << c.name;
        EXPECT_EQ(m_dialogs.last().text, c.message) << c.name;
    }
}

// Bytes the file's encoding cannot read make their line unreadable: it is
// left out and listed, not stored with replacement characters.
TEST_F(MySQLiteTest, UnreadableLinesAreLeftOutAndListed)
{
    const QByteArray cp932 = Text::encode(QStringLiteral("\"番号\",\"書名\"\r\n1,\"書名\"\r\n"), Text::Encoding::Cp932)
                             + QByteArray("2,\"\x82\x7f\"\r\n3,\"ok\"\r\n");
    const QByteArray utf8 = QByteArray("\xEF\xBB\xBF\"番号\",\"書名\"\r\n1,\"書名\"\r\n2,\"\xE6\x9B\"\r\n3,\"ok\"\r\n");
    for (const QByteArray& bytes : {cp932, utf8}) {
        m_dialogs.clearShown();
        writeBytes(file(QStringLiteral("in.csv")), bytes);
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        EXPECT_EQ(MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0), 2);
        EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("1|書名"), QStringLiteral("3|ok")}));
        EXPECT_EQ(m_dialogs.texts(),
                  (QStringList{kEncoding, QStringLiteral("次の行は読み込みませんでした。\r\n3行目：読み取れない文字があります")}));
    }
}

// A file whose character code cannot be read had every line refused, each
// for "unreadable characters", without a word of the cause. UTF-8 without a
// byte-order mark is read as UTF-8; a file in another code says once how to
// save it.
TEST_F(MySQLiteTest, AFileInAnotherCharacterCodeSaysOnceHowToSaveIt)
{
    const QString text = QStringLiteral("\"番号\",\"書名\"\r\n1,\"走れメロス\"\r\n2,\"ｶﾅ～①\"\r\n");
    QByteArray eucJp("\"ID\",\"T\"\r\n");
    for (int i = 1; i <= 3; ++i) eucJp += QByteArray::number(i) + ",\"\xC5\xAF\xA4\xEC\xA4\xE1\xA5\xED\xA5\xB9\"\r\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList rows;
        QStringList messages;
    };
    const Case cases[] = {
        {"utf-8 without mark", text.toUtf8(), {QStringLiteral("1|走れメロス"), QStringLiteral("2|ｶﾅ～①")}, {}},
        {"code page 932", Text::encode(text, Text::Encoding::Cp932),
         {QStringLiteral("1|走れメロス"), QStringLiteral("2|ｶﾅ～①")}, {}},
        {"another code", eucJp, {},
         {kEncoding, QStringLiteral("次の行は読み込みませんでした。\r\n2行目：読み取れない文字があります\r\n"
                                    "3行目：読み取れない文字があります\r\n4行目：読み取れない文字があります")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.clearShown();
        Sql::exec(db(), QStringLiteral("DELETE FROM Texts"));
        writeBytes(file(QStringLiteral("in.csv")), c.bytes);
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 1);
        EXPECT_EQ(rows(QStringLiteral("Texts")), c.rows);
        EXPECT_EQ(m_dialogs.texts(), c.messages);
    }
}

// One long first value before misshapen lines was repeated for every bad
// line: a 200 KB file gave a box of ten million characters. Each entry is
// cut short and names its line.
TEST_F(MySQLiteTest, ALongValueBeforeBadLinesIsCutInEveryEntry)
{
    const QString longId = QString(100000, u'長');
    QString text = QStringLiteral("\"") + longId + QStringLiteral("\",\"本文\"\r\n");   // its label stands in
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("x,a,b\r\n");
    auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
    importText(text, *ds, 1);
    ASSERT_EQ(m_dialogs.count(), 2);
    const QString list = m_dialogs.shown()[1].message.text;
    EXPECT_TRUE(list.startsWith(QStringLiteral("問題が考えられるところのID番号：\n\r2行目（直前の正しい行のID：") +
                                QString(20, u'長') + QStringLiteral("…）\r\n3行目（")));
    EXPECT_LT(list.size(), 3000);
}

// A file of thousands of lines left out listed every one, in a box taller
// than any screen with its OK button out of reach: each list shows its first
// screenful of lines and counts the others.
TEST_F(MySQLiteTest, ALongListOfLinesLeftOutShowsAScreenfulAndACount)
{
    const QString badLines = QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。");
    QByteArray unreadable = "\xEF\xBB\xBF\"番号\",\"本文\"\r\n";
    QByteArray misshapen = unreadable;
    QStringList leftOut, ids;
    for (int i = 1; i <= 120; ++i) {
        unreadable += QByteArray::number(i) + ",\"\xE6\x9B\"\r\n";
        misshapen += QByteArray::number(i) + ",ok\r\n" + "x,a,b\r\n";   // the bad line after the good line i
        if (i <= Text::kListedLines) {
            leftOut << QStringLiteral("%1行目：読み取れない文字があります").arg(i + 1);
            ids << QStringLiteral("%1行目（直前の正しい行のID：%2）").arg(2 * i + 1).arg(i);
        }
    }
    unreadable += "999,ok\r\n";   // one line to store
    const QString rest = QStringLiteral("ほか %1 件").arg(120 - Text::kListedLines);
    leftOut << rest;
    ids << rest;
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList messages;
    } cases[] = {
        {"unreadable lines", unreadable,
         {kEncoding, QStringLiteral("次の行は読み込みませんでした。\r\n") + leftOut.join(QStringLiteral("\r\n"))}},
        {"lines of the wrong shape", misshapen,
         {badLines, QStringLiteral("問題が考えられるところのID番号：\n\r") + ids.join(QStringLiteral("\r\n"))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_dialogs.clearShown();
        Sql::exec(db(), QStringLiteral("DELETE FROM Texts"));
        writeBytes(file(QStringLiteral("in.csv")), c.bytes);
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0);
        EXPECT_EQ(m_dialogs.texts(), c.messages);
    }
}

// Every line is a record: a quoted value that never closes ends at its line
// and makes the line a bad one; the lines after it are read as they are.
TEST_F(MySQLiteTest, AnUnclosedQuoteSpoilsOnlyItsOwnLine)
{
    auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
    importText(QStringLiteral("\"番号\",\"本文\"\r\n1,\"abc\r\n2,def\r\n3,\"ghi\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Texts")), QStringList({QStringLiteral("2|def"), QStringLiteral("3|ghi")}));
    EXPECT_EQ(m_dialogs.texts(),
              QStringList({QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"),
                           QStringLiteral("問題が考えられるところのID番号：\n\r2行目（直前の正しい行のID：番号）")}));
}

// The caller sees the number of lines before anything changes and may
// leave the table as it is.
TEST_F(MySQLiteTest, TheLineCountIsAskedBeforeTheTableChanges)
{
    fillSample();
    const QStringList before = rows(QStringLiteral("Sample"));
    writeBytes(file(QStringLiteral("in.csv")), "\"ID\",\"NDC\"\r\n7,1\r\n\r\n8,2\r\n9,\"3\r\n");
    for (const bool accept : {false, true}) {
        int seen = -1;
        MySQLite::ImportOptions options;
        options.acceptLines = [&](int lines) {
            seen = lines;
            return accept;
        };
        auto ds = sample();
        MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, 0, options);
        EXPECT_EQ(seen, 3);
        EXPECT_EQ(rows(QStringLiteral("Sample")).size(), accept ? 2 : before.size());
    }
}

TEST_F(MySQLiteTest, KeyedModesUpdateOrAppend)
{
    fillSample();
    auto ds = sample();
    ds->defineField(QStringLiteral("kakaku"), QStringLiteral("価格"), 0, false);   // not visible: kept
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\"\r\n"
                              "2,100,9,\"更新\"\r\n"
                              "9,200,9,\"追加\"\r\n"),
               *ds, 1);
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|913|1500|こんにちは～|1|2024-05-01|1"),
                           QStringLiteral("2|100|<null>|更新|0|2024-05-01 09:30:00|<null>"),
                           QStringLiteral("3|<null>|0.5|<null>|<null>|<null>|2"),
                           QStringLiteral("9|200|<null>|追加|<null>|<null>|<null>")}));
}

TEST_F(MySQLiteTest, FilteredTableOnlyUpdatesItsRows)
{
    fillSample();
    auto ds = sample();
    ds->setFilter(QStringLiteral("sex = ?"), {1});
    importText(QStringLiteral("\"番号\",\"分類\"\r\n1,5\r\n2,6\r\n9,7\r\n"), *ds, 1);
    const QStringList r = rows(QStringLiteral("Sample"));
    ASSERT_EQ(r.size(), 3);   // the new key 9 is dropped
    EXPECT_TRUE(r[0].startsWith(QStringLiteral("1|5|")));
    EXPECT_TRUE(r[1].startsWith(QStringLiteral("2|913.6|")));   // outside the filter
}

TEST_F(MySQLiteTest, ModeTwoMatchesTwoKeyColumns)
{
    Sql::runScript(db(), QStringLiteral("INSERT INTO Pairs VALUES (1, 1, 'a'); INSERT INTO Pairs VALUES (1, 2, 'b');"));
    auto ds = TDataSet::table(kConnection, QStringLiteral("Pairs"), QStringLiteral("Book_ID, yoyaku_No"));
    importText(QStringLiteral("\"本\",\"番\",\"メモ\"\r\n1,2,\"B\"\r\n2,1,\"c\"\r\n"), *ds, 2);
    EXPECT_EQ(rows(QStringLiteral("Pairs"), QStringLiteral("1,2")),
              QStringList({QStringLiteral("1|1|a"), QStringLiteral("1|2|B"), QStringLiteral("2|1|c")}));
}

TEST_F(MySQLiteTest, AutoIncrementKeyIgnoresTheFile)
{
    Sql::runScript(db(), QStringLiteral("INSERT INTO Loans (BOOK_ID, NAME_ID) VALUES (5, '000001');"));
    auto ds = TDataSet::table(kConnection, QStringLiteral("Loans"), QStringLiteral("AutoID"));
    importText(QStringLiteral("\"番号\",\"本\",\"人\"\r\n1,10,\"240001\"\r\n1,11,\"240002\"\r\n"), *ds, 0);
    EXPECT_EQ(rows(QStringLiteral("Loans")),
              QStringList({QStringLiteral("2|10|240001"), QStringLiteral("3|11|240002")}));
}

TEST_F(MySQLiteTest, BadLinesAreSkippedAndTheirIdsListed)
{
    struct Case { QString text; QString ids; int rowsLeft; };
    const Case cases[] = {
        // The third line has one value more than the header.
        {QStringLiteral("\"番号\",\"書名\"\r\n11,\"a\"\r\n12,\"b\",x\r\n13,\"c\"\r\n"),
         QStringLiteral("3行目（直前の正しい行のID：11）"), 2},
        // Before any data line the header's first label stands in.
        {QStringLiteral("\"番号\",\"書名\"\r\n11\r\n12,\"b\"\r\n\r\n13,\"c\"\r\n"),
         QStringLiteral("2行目（直前の正しい行のID：番号）\r\n4行目（直前の正しい行のID：12）"), 2},
        // Lines are counted in the file: a value over two lines takes both.
        {QStringLiteral("\"番号\",\"書名\"\n21,\"two\nlines\"\n22\r23,\"c\"\r\n"),
         QStringLiteral("4行目（直前の正しい行のID：21）"), 2},
    };
    for (const Case& c : cases) {
        m_dialogs.clearShown();
        auto ds = TDataSet::table(kConnection, QStringLiteral("Texts"), QStringLiteral("ID"));
        importText(c.text, *ds, 0);
        ASSERT_EQ(m_dialogs.count(), 2);
        EXPECT_EQ(m_dialogs.shown()[0].message.text,
                  QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"));
        EXPECT_EQ(m_dialogs.shown()[1].message.text, QStringLiteral("問題が考えられるところのID番号：\n\r") + c.ids);
        EXPECT_EQ(rows(QStringLiteral("Texts")).size(), c.rowsLeft);
    }
}

TEST_F(MySQLiteTest, UnreadableValuesAreReportedOnceAndLeftEmpty)
{
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                              "1,abc,1,\"x\",\"tr\",\"2024/5/1\",\"一\"\r\n"
                              "2,2,2,\"y\",\"FALSE\",\"2024/13/1\",2\r\n"
                              "3,3,3,\"z\",\"maybe\",\"2024/05/01 9:30\",\"\"\r\n"),
               *ds, 0);
    ASSERT_EQ(m_dialogs.count(), 1);
    EXPECT_EQ(m_dialogs.last().icon, Dialogs::Icon::Information);
    EXPECT_EQ(m_dialogs.last().caption, QStringLiteral("情報"));
    EXPECT_TRUE(m_dialogs.last().text.endsWith(QStringLiteral("\r\n処理は継続しますが、読込ファイルを確認してください。")));
    EXPECT_EQ(m_dialogs.last().text.count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(rows(QStringLiteral("Sample")),
              QStringList({QStringLiteral("1|<null>|1|x|1|2024-05-01|<null>"),
                           QStringLiteral("2|2|2|y|0|<null>|2"),
                           QStringLiteral("3|3|3|z|<null>|2024-05-01 09:30:00|<null>")}));
}

TEST_F(MySQLiteTest, FailureInTheMiddleLeavesTheTableAsItWas)
{
    // Line 3 holds a value the table refuses.
    for (int mode : {0, 1}) {
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        fillSample();
        const QStringList before = rows(QStringLiteral("Sample"));
        auto ds = sample();
        EXPECT_THROW(importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                                        "1,1,1,\"changed\",\"T\",\"\",1\r\n"
                                        "7,1,1,\"refused\",\"T\",\"\",3\r\n"
                                        "4,1,1,\"d\",\"T\",\"\",1\r\n"),
                               *ds, mode),
                     Sql::Error)
            << mode;
        EXPECT_EQ(rows(QStringLiteral("Sample")), before) << mode;
    }
}

// Rows are written through SQLite's own binding, not QtSql's: every kind of
// value must still arrive with the storage class the typed value gives.
TEST_F(MySQLiteTest, ImportedValuesKeepTheirStorageClasses)
{
    auto ds = sample();
    importText(QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                              "5,913.5,\"1,200\",\"本の名\",\"True\",\"2024/05/01 9:30\",2\r\n"
                              "6,,,\"\",\"\",\"\",\r\n"),
               *ds, 1);
    QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT typeof(ID), typeof(NDC_ID), kakaku, typeof(kakaku), syomei,"
                                                 " kashidashiF, typeof(kashidashiF), tourokubi, typeof(sex),"
                                                 " typeof(NDC_ID) || typeof(tourokubi) || typeof(syomei)"
                                                 " FROM Sample ORDER BY ID"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("integer"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("real"));
    EXPECT_EQ(q.value(2).toDouble(), 1200.0);
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("real"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("本の名"));
    EXPECT_EQ(q.value(5).toInt(), 1);
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("integer"));
    EXPECT_EQ(q.value(7).toString(), QStringLiteral("2024-05-01 09:30:00"));
    EXPECT_EQ(q.value(8).toString(), QStringLiteral("integer"));
    ASSERT_TRUE(q.next());
    // Empty numbers, dates and flags are null; an empty text stays text.
    EXPECT_EQ(q.value(9).toString(), QStringLiteral("nullnulltext"));

    // A merge copies what the source holds, blobs included.
    Sql::runScript(db(), QStringLiteral("CREATE TABLE BlobSrc (ID INTEGER PRIMARY KEY, data BLOB);"
                                        "CREATE TABLE BlobDst (ID INTEGER PRIMARY KEY, data BLOB);"
                                        "INSERT INTO BlobSrc VALUES (1, x'00ff10');"));
    auto src = TDataSet::table(kConnection, QStringLiteral("BlobSrc"), QStringLiteral("ID"));
    auto dst = TDataSet::table(kConnection, QStringLiteral("BlobDst"), QStringLiteral("ID"));
    ASSERT_TRUE(MySQLite::MergeNewRows(*src, *dst));
    EXPECT_EQ(Sql::scalar(db(), QStringLiteral("SELECT typeof(data) || hex(data) FROM BlobDst")).toString(),
              QStringLiteral("blob00FF10"));
}

TEST_F(MySQLiteTest, PreparedLinesAreLookedUpAsAdjusted)
{
    auto ds = TDataSet::table(kConnection, QStringLiteral("Pairs"), QStringLiteral("Book_ID"));
    Sql::exec(db(), QStringLiteral("INSERT INTO Pairs VALUES (10, 1, 'old')"));
    MySQLite::ImportOptions options;
    options.prepareLine = [](QStringList& v) { v[0] = QString::number(v[0].toInt() * 10); };
    writeBytes(file(QStringLiteral("p.csv")), "a,b,c\r\n1,1,new\r\n");
    MySQLite::ImportCSV(file(QStringLiteral("p.csv")), *ds, 1, options);
    EXPECT_EQ(rows(QStringLiteral("Pairs")), QStringList{QStringLiteral("10|1|new")});
}

} // namespace

namespace {

// Everything a run has to say comes after its commit: while each box is up
// the rows are stored and another workstation can write.
TEST_F(MySQLiteTest, ItsMessagesComeAfterTheCommit)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        Sql::exec(db(), QStringLiteral("DELETE FROM Sample"));
        m_dialogs.clearShown();
        QList<int> storedAt;
        const CommitWhileShown other(m_dialogs, db(), [&](const Dialogs::Message&) {
            storedAt << Sql::scalar(db(), QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt();
        });
        auto ds = sample();
        MySQLite::ImportOptions options;
        options.refuseLine = [](const QStringList& values) {
            return values.value(0) == QStringLiteral("4") ? QStringLiteral("固定番号がありません") : QString();
        };
        writeBytes(file(QStringLiteral("in.csv")),
                   QStringLiteral("\"番号\",\"分類\",\"価格\",\"書名\",\"貸出\",\"登録日\",\"性別\"\r\n"
                                  "1,abc,1,\"x\",\"tr\",\"2024/5/1\",1\r\n"
                                  "2,2,2,\"y\",x,\"FALSE\",\"2024/1/1\",2\r\n"
                                  "3,3,3,\"z\",\"F\",\"\",2\r\n"
                                  "4,4,4,\"w\",\"F\",\"\",2\r\n")
                       .toUtf8());
        EXPECT_EQ(MySQLite::ImportCSV(file(QStringLiteral("in.csv")), *ds, mode, options), 2);
        const QStringList texts = m_dialogs.texts();
        ASSERT_EQ(texts.size(), 4) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts[0].endsWith(QStringLiteral("処理は継続しますが、読込ファイルを確認してください。")));
        EXPECT_EQ(texts[1], QStringLiteral("正常に処理出来ないデータがありました。\r\nデータの中に改行が含まれることが考えられます。"));
        EXPECT_EQ(texts[2], QStringLiteral("問題が考えられるところのID番号：\n\r3行目（直前の正しい行のID：1）"));
        EXPECT_EQ(texts[3], QStringLiteral("次の行は読み込みませんでした。\r\n5行目：固定番号がありません"));
        EXPECT_EQ(storedAt, QList<int>(4, 2));
        EXPECT_EQ(other.tries(), 4);
        EXPECT_TRUE(other.refused().isEmpty()) << other.refusedText();
    }
}

} // namespace
