/*
 * Tests three book look-ups against a local fixture HTTP server: the NDL search followed by a
 * record download, the MARC service's two form posts, and the Rakuten JSON search. Each test
 * registers canned answers per path with serve or server.serve, runs the look-up, then checks the
 * requests the server recorded, the column values read back through stored(), and the messages
 * captured in dialogs. Cases cover hits, failures by status or by a port nobody listens on, the
 * SilentLookup flag, answers that are not UTF-8, endless answers cut off at a byte limit, and
 * redirects. A failed look-up must leave the checked columns null.
 */
#include "LookupFixture.h"
#include "platform/Net.h"

#include <QDir>

using lookuptest::LookupTest;

namespace {
// A small answer limit for the look-ups while it lives.
class SmallAnswerLimit {
public:
    // m_saved is filled in the initializer list before the body changes anything, so the
    // destructor puts back exactly the options that were in effect before.
    SmallAnswerLimit() : m_saved(Net::defaultOptions())
    {
        Net::Options small = m_saved;
        // 64 KiB here must match the Net::tooLargeText(64 * 1024) the tests expect in the message;
        // change both together.
        small.maxAnswerBytes = 64 * 1024;
        Net::setDefaultOptions(small);
    }
    // Restoring in the destructor keeps the small limit from reaching later tests, and it runs
    // even if the block is left early.
    ~SmallAnswerLimit() { Net::setDefaultOptions(m_saved); }
    // Copying is deleted because each copy would restore m_saved again when destroyed, possibly
    // over options set in between.
    SmallAnswerLimit(const SmallAnswerLimit&) = delete;
    SmallAnswerLimit& operator=(const SmallAnswerLimit&) = delete;

private:
    Net::Options m_saved;
};
} // namespace

// An empty subclass, so these tests share LookupTest's server, dialogs and stored() helpers under
// their own group name.
class NdlTest : public LookupTest {};

TEST_F(NdlTest, IsbnHitFetchesTheRecordAndCompletesTheBook)
{
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    serve(QStringLiteral("/api/oaipmh"), QStringLiteral("ndl_record.xml"));
    // The key has hyphens and no check digit, yet the expected query below carries the 13-digit
    // 9784101010014, so the look-up normalises the key before searching.
    dm().NDLN(QStringLiteral("4-10-101001-"), QString(), QStringLiteral("Book"));

    const auto requests = server.requests();
    // Exactly two requests, in this order: the search, then the record named by the search answer.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, QByteArray("GET"));
    EXPECT_EQ(requests[0].path, QStringLiteral("/api/opensearch"));
    EXPECT_EQ(requests[0].query, QStringLiteral("isbn=9784101010014"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/api/oaipmh"));
    EXPECT_EQ(requests[1].query, QStringLiteral("verb=GetRecord&metadataPrefix=dcndl"
                                                "&identifier=oai:127.0.0.1:R100000002-I000001234567"));
    // Both raw answers are kept as files in the current folder; only their existence is checked.
    EXPECT_TRUE(QFile::exists(QDir::current().filePath(QStringLiteral("$$NDLA"))));
    EXPECT_TRUE(QFile::exists(QDir::current().filePath(QStringLiteral("$$NDL2B"))));

    // Titles from the search answer; the rest completed by the record.
    const std::pair<const char*, QVariant> expected[] = {
        {"syomei1", QStringLiteral("新潮文庫  改")},
        {"syomei2", QStringLiteral("こころ ")},
        {"syomei3", QStringLiteral("改版 上")},
        {"key1", QStringLiteral("ｺｺﾛ")},
        {"key2", QStringLiteral("ﾅﾂﾒ  ｿｳｾｷ   ")},
        {"cyosya1", QStringLiteral("夏目漱石 著")},
        {"syuppansya", QStringLiteral("新潮社")},
        {"syuppannen", QStringLiteral("2004.3")},
        {"ookisa", QStringLiteral("16")},
        {"pageSuu", QStringLiteral("326p ")},
        {"kakaku", 700.0},
        {"kenmei1", QStringLiteral("明治の知識人の孤独を描く。")},
        {"ISBN", QStringLiteral("9784101010014")},
        {"NDC_ID", 910.0},
        {"yobi1_ID", 9},
        {"seikyu", QStringLiteral("913-ナ-")},
        {"biko", QStringLiteral("913.6")},
    };
    // Comparing as text lets a stored number match an expected double such as 700.0, whose text is
    // "700"; the column name is printed on a mismatch.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored(QLatin1String(column)).toString(), value.toString()) << column;
    // On failure the dialog texts are joined with '|' so the unexpected messages show in the
    // output.
    EXPECT_EQ(dialogs.count(), 0) << dialogs.texts().join(u'|').toStdString();
}

// Read against the first test, this one shows that the record, when it arrives, replaces values
// taken from the search: cyosya1 becomes "夏目漱石 著" and kakaku 700 there, but stays "夏目, 漱石,
// 1867-1916" and 1650 here.
TEST_F(NdlTest, SearchAnswerAloneFillsTheBookWhenTheRecordFails)
{
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    server.serve(QStringLiteral("/api/oaipmh"), 500, "text/plain", "error");
    dm().NDLN(QStringLiteral("9784101010014"), QString(), QStringLiteral("Book"));
    EXPECT_EQ(dialogs.count(), 0);   // a failed record download is not reported
    EXPECT_EQ(stored(QStringLiteral("cyosya1")).toString(), QStringLiteral("夏目, 漱石, 1867-1916"));
    EXPECT_EQ(stored(QStringLiteral("cyosya2")).toString(), QStringLiteral("山田, 花子"));
    EXPECT_EQ(stored(QStringLiteral("kakaku")).toDouble(), 1650.0);
    EXPECT_EQ(stored(QStringLiteral("syuppannen")).toString(), QStringLiteral("2004"));
    // key2 keeps its trailing blanks, so the comparison is on the exact stored text.
    EXPECT_EQ(stored(QStringLiteral("key2")).toString(), QStringLiteral("ﾅﾂﾒ ｿｳｾｷ ﾔﾏﾀﾞ ﾊﾅｺ  "));
}

TEST_F(NdlTest, AFieldTheFirstItemLacksComesFromALaterItem)
{
    // The first item has no price, classification or extent: each is taken
    // from its first occurrence in the whole answer.
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_two_items.xml"));
    // The record download fails with 404, so every value has to come from the search answer's
    // items.
    server.serve(QStringLiteral("/api/oaipmh"), 404, "text/plain", "");
    dm().NDLN(QStringLiteral("9784033300000"), QString(), QStringLiteral("Book"));
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("はらぺこあおむし"));
    EXPECT_EQ(stored(QStringLiteral("syuppansya")).toString(), QStringLiteral("偕成社"));
    // The first item has no such value; 3000 is the first one found further on in the answer.
    EXPECT_EQ(stored(QStringLiteral("kakaku")).toDouble(), 3000.0);
    EXPECT_EQ(stored(QStringLiteral("biko")).toString(), QStringLiteral("726.6"));
    EXPECT_EQ(stored(QStringLiteral("pageSuu")).toString(), QStringLiteral("25p "));   // the blank before ";" stays
    EXPECT_EQ(stored(QStringLiteral("ookisa")).toString(), QStringLiteral("18"));
    // The record request names the first item's record.
    EXPECT_EQ(server.requests().at(1).query.right(24), QStringLiteral("R100000002-I000000000001"));
}

TEST_F(NdlTest, FailuresAndTheSilentFlag)
{
    // Each row gives the search status, the fixture file (or none for a bare status), the
    // SilentLookup value and the single expected message, with null meaning no dialog at all.
    const struct {
        int status;   // 0: nobody listens
        const char* file;
        int silent;
        const char* message;
    } cases[] = {
        {200, "ndl_no_hit.xml", 0, "国会図書館からの引当が出来ませんでした。"},
        {200, "ndl_no_hit.xml", 1, nullptr},
        {500, nullptr, 0, "A.国会図書館からの引当が出来ませんでした。"},
        {0, nullptr, 0, "A.国会図書館からの引当が出来ませんでした。"},
        {0, nullptr, 1, nullptr},
    };
    // Every pass resets the shown dialogs and re-registers the search path, so one case's answer
    // does not leak into the next.
    for (const auto& c : cases) {
        dialogs.clearShown();
        // Status 0 points the services at a closed port: the connection fails and gives the same
        // "A." message as a 500, while a 200 without a hit gives the message without the prefix.
        pointServicesAt(c.status == 0 ? QStringLiteral("http://127.0.0.1:%1").arg(lookuptest::closedPort())
                                      : server.baseUrl());
        if (c.file) serve(QStringLiteral("/api/opensearch"), QString::fromLatin1(c.file));
        else server.serve(QStringLiteral("/api/opensearch"), c.status, "text/plain", "");
        // Set on every pass, because the previous case may have left it at 1.
        dm().SilentLookup = c.silent;
        dm().NDLN(QStringLiteral("9784000000000"), QString(), QStringLiteral("Book"));
        // The literals are narrow UTF-8 strings, hence QString::fromUtf8 before comparing.
        if (c.message) EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.status;
        else EXPECT_EQ(dialogs.count(), 0) << c.status;
        EXPECT_TRUE(stored(QStringLiteral("ISBN")).isNull());
        EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull());
    }
}

// An answer that never ends once filled the memory: the look-up stops at the
// answer limit and says so after its own message.
TEST_F(NdlTest, AnEndlessAnswerStopsAtTheLimitAndSaysSo)
{
    // With endless set the answer never finishes on its own, so only the answer limit can end the
    // read.
    FixtureHttpServer::Reply endless{200, "application/xml", "<item>", {}};
    endless.endless = true;
    server.serve(QStringLiteral("/api/opensearch"), endless);
    {
        // The limit lives only for this block and is restored before the checks below run.
        SmallAnswerLimit limit;
        dm().NDLN(QStringLiteral("9784000000000"), QString(), QStringLiteral("Book"));
    }
    // The look-up's own failure text, then CRLF, then the size message for the 64 KiB limit.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("A.国会図書館からの引当が出来ませんでした。\r\n") +
                                           Net::tooLargeText(64 * 1024)});
    EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull());
}

TEST_F(NdlTest, RecordWithoutTitleIsReportedEvenWhenSilent)
{
    // Only the record path is served; NDLNB is called directly with record id "R1" and the ISBN.
    serve(QStringLiteral("/api/oaipmh"), QStringLiteral("ndl_record.xml"));
    dm().SilentLookup = 1;
    // Resetting LookupRecord to a default TLookupRecord removes any values a search could have
    // left, so only the record answer is available.
    dm().LookupRecord = TLookupRecord();
    dm().NDLNB(QStringLiteral("R1"), QStringLiteral("9784101010014"), QStringLiteral("Book"));
    // The message appears although SilentLookup is 1: this failure is reported regardless of the
    // flag.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("図書の引当が出来ませんでした。")});
    EXPECT_TRUE(stored(QStringLiteral("syuppansya")).isNull());
}

TEST_F(NdlTest, TitleSearchListsHitsUpToTheFirstItemWithoutTitle)
{
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_title_search.xml"));
    // With empty second and third arguments the query has only the percent-encoded UTF-8 title and
    // cnt=100, as the next line expects.
    dm().NDLN2(QStringLiteral("こころ"), QString(), QString());
    EXPECT_EQ(server.requests().at(0).query, QStringLiteral("&title=%E3%81%93%E3%81%93%E3%82%8D&cnt=100"));
    // The title search keeps its answer under BaseFolder, not in the current folder like the ISBN
    // search.
    EXPECT_TRUE(QFile::exists(dm().BaseFolder + QStringLiteral("$$NDL2")));
    // Hits are written as rows of table wk in hmDb; the fixture yields one row because the list
    // stops at the first item without a title.
    QSqlQuery q = Sql::exec(dm().hmDb(), QStringLiteral("SELECT syomei, cyosya, publisher, URL, ISBN, memo, token FROM wk"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("こころ"));
    EXPECT_EQ(q.value(1).toString(), QStringLiteral("夏目漱石 著"));
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("新潮社"));
    EXPECT_EQ(q.value(3).toString(), QStringLiteral("R100000002-I000000000011"));
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("9784101010014"));
    // memo holds raw XML of the item, starting with a newline and the title element.
    EXPECT_TRUE(q.value(5).toString().startsWith(QStringLiteral("\n<title>こころ</title>")));
    EXPECT_TRUE(q.value(6).isNull());
    EXPECT_FALSE(q.next());

    // A failed search leaves an empty list and says so.
    server.serve(QStringLiteral("/api/opensearch"), 500, "text/plain", "");
    // A non-empty second argument adds a creator parameter. The failed search empties wk although
    // the earlier search left a row there.
    dm().NDLN2(QStringLiteral("a"), QStringLiteral("b"), QString());
    EXPECT_EQ(server.requests().at(1).query, QStringLiteral("&title=a&creator=b"));
    EXPECT_EQ(Sql::scalar(dm().hmDb(), QStringLiteral("SELECT COUNT(*) FROM wk")).toInt(), 0);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("国会図書館からの引当が出来ませんでした。")});
}

class MarcTest : public LookupTest {};

TEST_F(MarcTest, PostsBothFormsAndWritesTheRecord)
{
    // Both MARC answers are JSON, so the content type is given explicitly.
    serve(QStringLiteral("/search/"), QStringLiteral("marc_search.json"), "application/json");
    serve(QStringLiteral("/book/"), QStringLiteral("marc_record.json"), "application/json");
    // The 12-digit key gets its check digit by weights 1,3,1,3…: 9+21+8+12+1+0+1+0+1+0+0+3 = 56,
    // and 10−6 = 4, giving 9784101010014.
    dm().NewMarc(QStringLiteral("978410101001"), QStringLiteral("Book"));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // Both posts must carry the same form content type, Accept and User-Agent headers.
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, QByteArray("POST"));
        EXPECT_EQ(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        EXPECT_EQ(r.header("Accept"), QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
        EXPECT_EQ(r.header("User-Agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    }
    EXPECT_EQ(requests[0].path, QStringLiteral("/search/"));
    // The 12-digit key gets its own check digit, not a fixed "1".
    EXPECT_EQ(requests[0].body, QByteArray("id=lib+user&pw=p%26ss%3Dw%C3%B6rd&isbn=9784101010014"));
    EXPECT_EQ(requests[1].path, QStringLiteral("/book/"));
    // The second form reuses the account fields, form-encoded so that characters like '&', '=' or
    // spaces cannot split the form, and adds ksno and token taken from the search answer.
    EXPECT_EQ(requests[1].body, QByteArray("id=lib+user&pw=p%26ss%3Dw%C3%B6rd&ksno=K0012345&token=tk-7f3a"));

    const std::pair<const char*, QVariant> expected[] = {
        {"syomei1", QStringLiteral("新潮文庫")},   {"syomei2", QStringLiteral("こころ")},
        {"syomei3", QStringLiteral("新装版")},     {"cyosya1", QStringLiteral("夏目漱石")},
        {"cyosya2", QStringLiteral("山田花子")},   {"cyosya3", QStringLiteral("鈴木一郎")},
        {"cyosya4", QStringLiteral("佐藤次郎/田中三郎")}, {"syuppansya", QStringLiteral("新潮社")},
        {"syuppannen", QStringLiteral("2004.3")}, {"pageSuu", QStringLiteral("326p")},
        {"ookisa", QStringLiteral("16cm")},       {"kakaku", 700.0},
        {"kenmei1", QStringLiteral("明治の知識人の孤独を描く")}, {"key1", QStringLiteral("ｺｺﾛ")},
        {"key2", QStringLiteral("ﾅﾂﾒ ｿｳｾｷ")},     {"ISBN", QStringLiteral("9784101010014")},
        {"NDC_ID", 910.0},                        {"seikyu", QStringLiteral("913-ﾅ-上")},
        {"biko", QStringLiteral("913.6")},
    };
    // Compared as text, as in the NDL test, so numeric columns match their expected doubles.
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored(QLatin1String(column)).toString(), value.toString()) << column;
    // A successful MARC look-up shows no message at all.
    EXPECT_EQ(dialogs.count(), 0);
    // The account is in no message.
    for (const QString& t : dialogs.texts()) EXPECT_FALSE(t.contains(QStringLiteral("p&ss")));
}

TEST_F(MarcTest, FailuresAreReportedEvenWhenSilentAndWriteNothing)
{
    // One text covers an unreachable service, a 500, and any answer that is HTML instead of JSON,
    // at either step; the leading blank is part of it.
    const QString unreachable = QStringLiteral(" ウエブサイトへの接続が出来ませんので処理を中断します。");
    const struct {
        int searchStatus;   // 0: nobody listens
        const char* searchFile;
        const char* bookFile;
        QString message;
        // requests is the expected request count: 0 for the closed port, 1 when the search step
        // fails, 2 when the book step fails.
        int requests;
    } cases[] = {
        {200, "marc_search_error.json", nullptr, QStringLiteral("IDまたはパスワードが違います。"), 1},
        {200, "marc_html.html", nullptr, unreachable, 1},
        {500, nullptr, nullptr, unreachable, 1},
        {0, nullptr, nullptr, unreachable, 0},
        {200, "marc_search.json", "marc_record_untitled.json", QStringLiteral("日書連マークからの引当は出来ませんでした。"), 2},
        {200, "marc_search.json", "marc_html.html", unreachable, 2},
    };
    // Set once for all cases: every MARC failure still shows exactly one dialog.
    dm().SilentLookup = 1;
    for (const auto& c : cases) {
        dialogs.clearShown();
        // Cleared per case so requestCount counts only this case's posts.
        server.clearRequests();
        pointServicesAt(c.searchStatus == 0 ? QStringLiteral("http://127.0.0.1:%1").arg(lookuptest::closedPort())
                                            : server.baseUrl());
        if (c.searchFile) serve(QStringLiteral("/search/"), QString::fromLatin1(c.searchFile), "application/json");
        else server.serve(QStringLiteral("/search/"), c.searchStatus, "text/plain", "");
        // The book path is served only where a case reaches it; in cases without a book file the
        // search step fails first.
        if (c.bookFile) serve(QStringLiteral("/book/"), QString::fromLatin1(c.bookFile), "application/json");
        dm().NewMarc(QStringLiteral("9784101010014"), QStringLiteral("Book"));
        ASSERT_EQ(dialogs.count(), 1) << c.message.toStdString();
        EXPECT_EQ(dialogs.last().text, c.message);
        // Caption and icon are checked only for the connection message, which is shown as an
        // information box.
        if (c.message == unreachable) {
            EXPECT_EQ(dialogs.last().caption, QStringLiteral("情報"));
            EXPECT_EQ(dialogs.last().icon, Dialogs::Icon::Information);
        }
        EXPECT_EQ(server.requestCount(), c.requests) << c.message.toStdString();
        EXPECT_TRUE(stored(QStringLiteral("ISBN")).isNull());
        EXPECT_TRUE(stored(QStringLiteral("syuppansya")).isNull());
    }
}

// An answer in another encoding (here the title in Shift_JIS) is reported as
// unreadable; nothing of it reaches the book.
TEST_F(MarcTest, AnswerThatIsNoUtf8IsReportedAndWritesNothing)
{
    // The UTF-8 bytes of the title, to be found and replaced in the answer.
    const QByteArray title = QStringLiteral("こころ").toUtf8();
    struct Case { const char* path; int requests; };
    // Breaking the search answer stops after 1 request; breaking the book answer stops after 2.
    for (const Case& c : {Case{"/search/", 1}, Case{"/book/", 2}}) {
        dialogs.clearShown();
        server.clearRequests();
        // Both paths get their good answer first; the path under test is then overridden by the
        // broken bytes at the serve call below.
        serve(QStringLiteral("/search/"), QStringLiteral("marc_search.json"), "application/json");
        serve(QStringLiteral("/book/"), QStringLiteral("marc_record.json"), "application/json");
        const QString path = QString::fromLatin1(c.path);
        const QString file = path == u"/book/" ? QStringLiteral("marc_record.json") : QStringLiteral("marc_search.json");
        QByteArray bytes = answer(file);
        // Adding a non-UTF-8 field to every object makes the answer invalid even if the title
        // replacement below finds nothing in it.
        bytes.replace("{", "{\"note\": \"\x82\xb1\x82\xb1\x82\xeb\",");   // こころ in Shift_JIS
        bytes.replace(title, "\x82\xb1\x82\xb1\x82\xeb");
        server.serve(path, 200, "application/json", bytes);
        dm().NewMarc(QStringLiteral("9784101010014"), QStringLiteral("Book"));
        // The same refusal text for either step.
        EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("日書連マークの回答を読み取れませんので処理を中断します。")})
            << c.path;
        EXPECT_EQ(server.requestCount(), c.requests) << c.path;
        EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull()) << c.path;
    }
}

TEST_F(MarcTest, AnEndlessAnswerStopsAtTheLimitAndSaysSo)
{
    // An endless JSON fragment at the search step, cut off at the limit below.
    FixtureHttpServer::Reply endless{200, "application/json", "{\"a\":1,", {}};
    endless.endless = true;
    server.serve(QStringLiteral("/search/"), endless);
    {
        SmallAnswerLimit limit;
        dm().NewMarc(QStringLiteral("9784101010014"), QStringLiteral("Book"));
    }
    // The connection text, then CRLF, then the size message for the 64 KiB limit.
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral(" ウエブサイトへの接続が出来ませんので処理を中断します。\r\n") +
                                           Net::tooLargeText(64 * 1024)});
    EXPECT_TRUE(stored(QStringLiteral("ISBN")).isNull());
}

// An empty subclass grouping the Rakuten tests under LookupTest.
class RakutenTest : public LookupTest {};

TEST_F(RakutenTest, RequestAndAnswerReadAsText)
{
    serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), QStringLiteral("rakuten_hit.json"),
          "application/json");
    // The hyphenated 12-character key becomes isbn=9784101010014 in the query, alongside format,
    // booksGenreId and applicationId.
    dm().rakuten(QStringLiteral("4-10-101001-"), QStringLiteral("Book"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).query,
              QStringLiteral("format=json&isbn=9784101010014&booksGenreId=001&applicationId=1234567890123456789"));
    // The raw answer is kept as $$RAKU in the current folder.
    EXPECT_TRUE(QFile::exists(QDir::current().filePath(QStringLiteral("$$RAKU"))));
    const std::pair<const char*, QVariant> expected[] = {
        {"syomei2", QStringLiteral("こころ  新潮文庫")}, {"syomei3", QStringLiteral("改版")},
        {"cyosya1", QStringLiteral("夏目漱石")},        {"cyosya2", QStringLiteral("山田花子")},
        {"key2", QStringLiteral("ﾅﾂﾒ ｿｳｾｷ")},          {"syuppansya", QStringLiteral("新潮社")},
        {"syuppannen", QStringLiteral("2004年03月")},   {"kakaku", 1650.0},
        {"kenmei1", QStringLiteral("先生と私、両親と私、先生と遺書の三部からなる")},
        {"URL", QStringLiteral("https://books.rakuten.co.jp/rb/123456/")},
        {"ISBN", QStringLiteral("9784101010014")},
    };
    for (const auto& [column, value] : expected)
        EXPECT_EQ(stored(QLatin1String(column)).toString(), value.toString()) << column;
    // This source never sets the class, colour or call number.
    EXPECT_TRUE(stored(QStringLiteral("NDC_ID")).isNull());
    EXPECT_TRUE(stored(QStringLiteral("seikyu")).isNull());
    // isEmpty on toString() passes for an empty string and for null alike.
    EXPECT_TRUE(stored(QStringLiteral("syomei1")).toString().isEmpty());
}

// For this source a 200 without a hit gives a "B." message, while a 500 or closed port gives "A.".
TEST_F(RakutenTest, FailuresAndTheSilentFlag)
{
    const struct {
        int status;   // 0: nobody listens
        const char* file;
        int silent;
        const char* message;
    } cases[] = {
        {200, "rakuten_empty.json", 0, "B.楽天からの引当が出来ませんでした。"},
        {200, "rakuten_empty.json", 1, nullptr},
        {500, nullptr, 0, "A.楽天からの引当が出来ませんでした。"},
        {0, nullptr, 0, "A.楽天からの引当が出来ませんでした。"},
        {0, nullptr, 1, nullptr},
    };
    // The versioned search path, shared by every case.
    const QString path = QStringLiteral("/services/api/BooksBook/Search/20170404");
    for (const auto& c : cases) {
        dialogs.clearShown();
        pointServicesAt(c.status == 0 ? QStringLiteral("http://127.0.0.1:%1").arg(lookuptest::closedPort())
                                      : server.baseUrl());
        if (c.file) serve(path, QString::fromLatin1(c.file), "application/json");
        else server.serve(path, c.status, "text/plain", "");
        // Set per case, as the previous case may have left it at 1.
        dm().SilentLookup = c.silent;
        dm().rakuten(QStringLiteral("9784000000000"), QStringLiteral("Book"));
        if (c.message) EXPECT_EQ(dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.status;
        else EXPECT_EQ(dialogs.count(), 0) << c.status;
        // No case may write the ISBN.
        EXPECT_TRUE(stored(QStringLiteral("ISBN")).isNull());
    }
}

// Runs NDL first with its record failing, then Rakuten on the same book.
TEST_F(RakutenTest, SecondSourceCompletesOnlyWhatTheFirstLeftEmpty)
{
    serve(QStringLiteral("/api/opensearch"), QStringLiteral("ndl_isbn_hit.xml"));
    // The record answer is 404, so the first source fills the book from its search answer alone.
    server.serve(QStringLiteral("/api/oaipmh"), 404, "text/plain", "");
    serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), QStringLiteral("rakuten_hit.json"),
          "application/json");
    dm().NDLN(QStringLiteral("9784101010014"), QString(), QStringLiteral("Book"));
    dm().rakuten(QStringLiteral("9784101010014"), QStringLiteral("Book"));
    // syomei2 keeps the first source's title with its trailing blank, not Rakuten's "こころ  新潮文庫".
    EXPECT_EQ(stored(QStringLiteral("syomei2")).toString(), QStringLiteral("こころ "));
    EXPECT_EQ(stored(QStringLiteral("kakaku")).toDouble(), 1650.0);
    // URL and kenmei1 are filled with Rakuten's values because the first source left them empty.
    EXPECT_EQ(stored(QStringLiteral("URL")).toString(), QStringLiteral("https://books.rakuten.co.jp/rb/123456/"));
    EXPECT_EQ(stored(QStringLiteral("kenmei1")).toString(), QStringLiteral("先生と私、両親と私、先生と遺書の三部からなる"));
}

// A redirect answer of the wholesaler's service once made the look-up post
// the form, password included, to wherever it pointed.
TEST_F(MarcTest, ARedirectNeverTakesTheAccountToAnotherHost)
{
    // A second server on another base URL, serving a valid search answer, so that a followed
    // redirect would show up in its request count.
    FixtureHttpServer elsewhere;
    elsewhere.serve(QStringLiteral("/search/"), 200, "application/json", answer(QStringLiteral("marc_search.json")));
    // Both steps are tried with each of five redirect statuses.
    for (const char* path : {"/search/", "/book/"}) {
        for (const int status : {301, 302, 303, 307, 308}) {
            dialogs.clearShown();
            elsewhere.clearRequests();
            // The normal search answer is registered every round so the /book/ rounds reach the
            // book step; for /search/ rounds the redirect registered next overrides it, so this
            // order is needed.
            serve(QStringLiteral("/search/"), QStringLiteral("marc_search.json"), "application/json");
            const QByteArray location = (elsewhere.baseUrl() + QString::fromLatin1(path)).toUtf8();
            // Empty body and a Location header pointing at the other server.
            server.serve(QString::fromLatin1(path), {status, "text/plain", {}, {{"Location", location}}});
            dm().NewMarc(QStringLiteral("9784101010014"), QStringLiteral("Book"));
            // Not a single request may reach the other host.
            EXPECT_EQ(elsewhere.requestCount(), 0) << path << ' ' << status;
            // A redirect ends the look-up with the connection message and writes nothing.
            EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral(" ウエブサイトへの接続が出来ませんので処理を中断します。")})
                << path << ' ' << status;
            EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull()) << path << ' ' << status;
        }
    }
}

// Answers in another encoding (the title in Shift_JIS) once reached the book
// as replacement characters; they are refused with a message instead.
TEST_F(NdlTest, AnswersThatAreNoUtf8AreRefusedAndWriteNothing)
{
    // Returns the fixture answer with the UTF-8 title bytes replaced by non-UTF-8 bytes.
    auto shiftJis = [this](const QString& file) {
        return answer(file).replace(QStringLiteral("こころ").toUtf8(), "\x82\xb1\x82\xb1\x82\xeb");
    };
    const QString refused = QStringLiteral("国会図書館の回答を読み取れませんので処理を中断します。");
    // false breaks the search answer; true leaves the search good and breaks only the record.
    for (const bool inRecord : {false, true}) {
        dialogs.clearShown();
        server.serve(QStringLiteral("/api/opensearch"), 200, "application/xml",
                     inRecord ? answer(QStringLiteral("ndl_isbn_hit.xml")) : shiftJis(QStringLiteral("ndl_isbn_hit.xml")));
        // The record is broken in both passes; a second replacement adds more non-UTF-8 bytes to
        // it.
        server.serve(QStringLiteral("/api/oaipmh"), 200, "application/xml",
                     shiftJis(QStringLiteral("ndl_record.xml")).replace("夏目", "\x89\xc4\x96\xda"));
        dm().NDLN(QStringLiteral("9784101010014"), QString(), QStringLiteral("Book"));
        // The same refusal text whether the search or the record was unreadable.
        EXPECT_EQ(dialogs.texts(), QStringList{refused}) << inRecord;
        for (const char* column : {"syomei2", "cyosya1", "ISBN"})
            EXPECT_TRUE(stored(QLatin1String(column)).isNull()) << column << ' ' << inRecord;
    }
    // The title search lists nothing of such an answer.
    dialogs.clearShown();
    // A trailing 0xFF byte, which never occurs in UTF-8, makes the answer invalid even if the
    // title replacement matches nothing.
    server.serve(QStringLiteral("/api/opensearch"), 200, "application/xml",
                 shiftJis(QStringLiteral("ndl_title_search.xml")).append("\xff"));
    dm().NDLN2(QStringLiteral("こころ"), QString(), QString());
    EXPECT_EQ(dialogs.texts(), QStringList{refused});
    // No row is listed from the refused answer.
    EXPECT_EQ(Sql::scalar(dm().hmDb(), QStringLiteral("SELECT COUNT(*) FROM wk")).toInt(), 0);
}

TEST_F(RakutenTest, AnAnswerThatIsNoUtf8IsRefusedAndWritesNothing)
{
    QByteArray bytes = answer(QStringLiteral("rakuten_hit.json"));
    // The publisher's UTF-8 bytes are replaced, so the answer is no longer valid UTF-8.
    bytes.replace(QStringLiteral("新潮社").toUtf8(), "\x90\x56\x92\xaa\x8e\xd0");   // in Shift_JIS
    server.serve(QStringLiteral("/services/api/BooksBook/Search/20170404"), 200, "application/json", bytes);
    // The refusal is shown only without the silent flag; with it the look-up stays quiet.
    for (const int silent : {0, 1}) {
        dialogs.clearShown();
        dm().SilentLookup = silent;
        dm().rakuten(QStringLiteral("9784101010014"), QStringLiteral("Book"));
        if (silent) EXPECT_EQ(dialogs.count(), 0);
        else EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("楽天の回答を読み取れませんので処理を中断します。")});
        // With or without the flag, nothing of the refused answer reaches the book.
        EXPECT_TRUE(stored(QStringLiteral("syomei2")).isNull());
        EXPECT_TRUE(stored(QStringLiteral("ISBN")).isNull());
    }
}
