/*
 * Tests the HTTP client against a local FixtureHttpServer: downloads that replace a file only on
 * success, posts with their body and headers, status and connection failures, size and time
 * limits, redirect rules and cancellation. Each test starts its own server and TempFolder. It
 * checks both what Net returns and what the server recorded. A failed call must leave an existing
 * target file as it was and leave no partial file behind. closedPort supplies a local port with no
 * listener, for connection failures.
 */
#include "platform/Net.h"

#include "support/FixtureHttpServer.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

// Returns a marker instead of failing when the file cannot be opened, so a missing file shows up
// as a mismatch in the comparison.
QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An ASSERT here returns from this helper only, not from the test that calls it.
void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A port nobody listens on: taken from the system, then given back.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Once the server is closed nothing listens there,
    // unless another process takes the port first.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

TEST(Net, DownloadReplacesFileOnSuccess)
{
    FixtureHttpServer server;
    server.serve(QStringLiteral("/doc.xml"), 200, "application/xml", "<new/>");
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("$$NDLA"));
    // The old contents are longer than the new ones. An overwrite in place would leave the old
    // tail after "<new/>", so the file must be replaced whole.
    writeFile(file, "old contents that are longer");
    EXPECT_TRUE(Net::downloadFile(server.baseUrl() + QStringLiteral("/doc.xml?isbn=978"), file));
    EXPECT_EQ(readAll(file), QByteArray("<new/>"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).method, QByteArray("GET"));
    // One GET, with its query string reaching the server as sent.
    EXPECT_EQ(server.requests().at(0).query, QStringLiteral("isbn=978"));
}

TEST(Net, FailedDownloadLeavesExistingFile)
{
    FixtureHttpServer server;   // every path answers 404
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("$$RAKU"));
    writeFile(file, "previous");
    EXPECT_FALSE(Net::downloadFile(server.baseUrl() + QStringLiteral("/missing"), file));
    EXPECT_EQ(readAll(file), QByteArray("previous"));

    // A refused connection behaves like the 404: the call returns false and the old contents stay.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    EXPECT_FALSE(Net::downloadFile(url, file));
    EXPECT_EQ(readAll(file), QByteArray("previous"));
    // A failed download to a new name creates no file.
    EXPECT_FALSE(Net::downloadFile(url, tmp.file(QStringLiteral("new"))));
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("new"))));
    // Only the $$RAKU file remains: neither attempt left a temporary file.
    EXPECT_EQ(tmp.dir().entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(Net, DownloadFollowsRedirect)
{
    FixtureHttpServer server;
    // The 302 to /new is followed within the one download call.
    server.serve(QStringLiteral("/old"), {302, "text/plain", {}, {{"Location", "/new"}}});
    server.serve(QStringLiteral("/new"), 200, "text/plain", "moved");
    TempFolder tmp;
    EXPECT_TRUE(Net::downloadFile(server.baseUrl() + QStringLiteral("/old"), tmp.file(QStringLiteral("f"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("f"))), QByteArray("moved"));
}

TEST(Net, PostSendsBodyHeadersAndReadsAnswer)
{
    FixtureHttpServer server;
    server.serve(QStringLiteral("/marc"), {200, "application/json", R"({"result":"ok"})", {{"X-Count", "3"}}});
    // The body is over 3000 bytes and includes an escaped plus. The server must receive it byte
    // for byte.
    const QByteArray body = "user=a%2Bb&isbn=9784000000000&" + QByteArray(3000, 'x');
    const Net::Response r = Net::post(server.baseUrl() + QStringLiteral("/marc"), body,
                                      "application/x-www-form-urlencoded",
                                      {{"Accept", "application/json"}, {"User-Agent", "Quira"}});
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"result":"ok"})"));
    // Header names are matched without regard to case, both on the answer and on the recorded
    // request.
    EXPECT_EQ(r.header("x-count"), QByteArray("3"));
    EXPECT_EQ(r.header("Content-Type"), QByteArray("application/json"));
    ASSERT_EQ(server.requestCount(), 1);
    const FixtureHttpServer::Request req = server.requests().at(0);
    EXPECT_EQ(req.method, QByteArray("POST"));
    EXPECT_EQ(req.body, body);
    EXPECT_EQ(req.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    EXPECT_EQ(req.header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(req.header("User-Agent"), QByteArray("Quira"));
}

TEST(Net, GetReportsStatusAndTransportFailure)
{
    FixtureHttpServer server;
    // An HTTP error status is not a connection failure: the status is 404 and the error text is
    // empty.
    const Net::Response missing = Net::get(server.baseUrl() + QStringLiteral("/none"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.error.isEmpty());

    // Connection refused: status 0 and an error text.
    const Net::Response refused = Net::get(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort()));
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(refused.status, 0);
    EXPECT_FALSE(refused.error.isEmpty());
}

// An answer that never ends once filled 3 GB of memory in seconds: answers
// and downloads stop at their limits and say so, leaving nothing behind.
TEST(Net, AnswersAndDownloadsStopAtTheirSizeLimit)
{
    FixtureHttpServer server;
    FixtureHttpServer::Reply endless{200, "application/json", {}, {}};
    endless.endless = true;
    server.serve(QStringLiteral("/endless"), endless);
    server.serve(QStringLiteral("/large"), 200, "application/octet-stream", QByteArray(300 * 1024, 'y'));
    server.serve(QStringLiteral("/small"), 200, "application/octet-stream", QByteArray(1000, 'z'));
    // Answers and downloads are both limited to 256 KB. /large, at 300 KB, is over the limit and
    // /small, at 1000 bytes, is under it.
    Net::Options options = Net::defaultOptions();
    options.maxAnswerBytes = 256 * 1024;
    options.maxDownloadBytes = 256 * 1024;
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("pexan.exe"));
    writeFile(file, "previous");

    // A fixed body over the limit and an endless one must end the same way: an empty body, the
    // size message, and the file unchanged.
    for (const char* path : {"/endless", "/large"}) {
        const QString url = server.baseUrl() + QString::fromLatin1(path);
        const Net::Response r = Net::get(url, {}, options);
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error, Net::tooLargeText(options.maxAnswerBytes)) << path;
        EXPECT_TRUE(r.body.isEmpty()) << path;
        const Net::Response p = Net::post(url, "a=1", "application/x-www-form-urlencoded", {}, options);
        EXPECT_EQ(p.error, Net::tooLargeText(options.maxAnswerBytes)) << path;

        QString error;
        EXPECT_FALSE(Net::downloadFile(url, file, &error, options)) << path;
        // The download error quotes the download limit and the answer error the answer limit; both
        // are 256 KB here.
        EXPECT_EQ(error, Net::tooLargeText(options.maxDownloadBytes)) << path;
        EXPECT_EQ(readAll(file), QByteArray("previous")) << path;
    }
    // 256 × 1024 bytes is shown as 256 KB.
    EXPECT_TRUE(Net::tooLargeText(256 * 1024).contains(QStringLiteral("256 KB")));
    // Only the original file remains after the stopped downloads.
    EXPECT_EQ(tmp.dir().entryList(QDir::Files), QStringList{QStringLiteral("pexan.exe")}) << "no partial file left";

    // Below the limit all comes through.
    EXPECT_EQ(Net::get(server.baseUrl() + QStringLiteral("/small"), {}, options).body.size(), 1000);
    EXPECT_TRUE(Net::downloadFile(server.baseUrl() + QStringLiteral("/small"), file, nullptr, options));
    EXPECT_EQ(readAll(file).size(), 1000);
}

TEST(Net, RedirectsGoToHttpOrHttpsOnlyAndNeverDownFromHttps)
{
    // Allowed: http to http or https, and https to https. Refused: https to http, even with the
    // scheme in capitals, and every other scheme.
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"http://a.example/x", "http://b.example/y", true},
        {"http://a.example/x", "https://b.example/y", true},
        {"https://a.example/x", "https://b.example/y", true},
        {"https://a.example/x", "http://a.example/y", false},
        {"https://a.example/x", "HTTP://a.example/y", false},
        {"http://a.example/x", "ftp://b.example/y", false},
        {"http://a.example/x", "file:///etc/passwd", false},
        {"https://a.example/x", "gopher://b.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Net::redirectAllowed(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.allowed)
            << c.from << " -> " << c.to;
}

// A post that carries an account follows no redirect: the second host never
// sees its body. A request without one follows to another host.
TEST(Net, APostWithoutRedirectsNeverReachesTheSecondHost)
{
    FixtureHttpServer first;
    FixtureHttpServer second;
    second.serve(QStringLiteral("/land"), 200, "text/plain", "landed");
    Net::Options noRedirects = Net::defaultOptions();
    noRedirects.followRedirects = false;
    // Each redirect status in turn. The first server's /r is replaced each round, and the second
    // server's log is cleared so its counts are per round.
    for (const int status : {301, 302, 307, 308}) {
        second.clearRequests();
        const QByteArray location = (second.baseUrl() + QStringLiteral("/land")).toUtf8();
        first.serve(QStringLiteral("/r"), {status, "text/plain", "moved", {{"Location", location}}});
        const QString url = first.baseUrl() + QStringLiteral("/r");

        // With followRedirects off, the post gets the redirect's own status, is not ok, and the
        // second server receives nothing.
        const Net::Response held = Net::post(url, "id=u&pw=secret", "application/x-www-form-urlencoded", {}, noRedirects);
        EXPECT_FALSE(held.ok()) << status;
        EXPECT_EQ(held.status, status);
        EXPECT_EQ(second.requestCount(), 0) << status;

        // Default options follow the same redirect, and the landing request is a GET.
        const Net::Response followed = Net::get(url);
        EXPECT_TRUE(followed.ok()) << status << followed.error.toStdString();
        EXPECT_EQ(followed.body, QByteArray("landed")) << "the redirect's own body is dropped";
        ASSERT_EQ(second.requestCount(), 1) << status;
        EXPECT_EQ(second.requests().at(0).method, QByteArray("GET"));
    }
}

TEST(Net, RedirectsToOtherSchemesAreRefusedAndSaySo)
{
    FixtureHttpServer server;
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("answer"));
    writeFile(file, "previous");
    for (const char* target : {"ftp://127.0.0.1/pub/x", "file:///etc/passwd", "gopher://127.0.0.1/"}) {
        server.serve(QStringLiteral("/r"), {302, "text/plain", {}, {{"Location", target}}});
        const QString url = server.baseUrl() + QStringLiteral("/r");
        const QUrl to(QString::fromLatin1(target));
        const QString refused = Net::redirectRefusedText(to.scheme() + QStringLiteral("://") + to.host());
        const Net::Response r = Net::get(url);
        EXPECT_FALSE(r.ok()) << target;
        EXPECT_EQ(r.error, refused) << target;
        QString error;
        EXPECT_FALSE(Net::downloadFile(url, file, &error)) << target;
        EXPECT_EQ(error, refused) << target;
        EXPECT_EQ(readAll(file), QByteArray("previous")) << target;
    }
    // Nor is a request made to another scheme in the first place.
    EXPECT_FALSE(Net::get(QStringLiteral("file:///etc/passwd")).ok());
}

// A service that trickles its answer byte by byte, and one that trickles
// without end, end at the total time limit; a redirect that never ends its body
// stops at the size limit.
TEST(Net, TricklingAndEndlessAnswersAreBounded)
{
    FixtureHttpServer server;
    // 4096 bytes at one byte every 20 ms would take about 82 s, far beyond the 800 ms limit.
    FixtureHttpServer::Reply drip{200, "application/json", QByteArray(4096, 'd'), {}};
    drip.dripMs = 20;
    server.serve(QStringLiteral("/drip"), drip);
    FixtureHttpServer::Reply unending = drip;
    unending.endless = true;
    server.serve(QStringLiteral("/unending"), unending);
    // A redirect whose own body never ends gives the size message, not a time-out or a follow to
    // /drip.
    FixtureHttpServer::Reply endlessRedirect{302, "text/plain", {}, {{"Location", "/drip"}}};
    endlessRedirect.endless = true;
    server.serve(QStringLiteral("/endless-redirect"), endlessRedirect);

    Net::Options options = Net::defaultOptions();
    // 800 ms in total for each request.
    options.totalTimeoutMs = 800;
    options.maxAnswerBytes = 256 * 1024;
    for (const char* path : {"/drip", "/unending"}) {
        const Net::Response r = Net::get(server.baseUrl() + QString::fromLatin1(path), {}, options);
        EXPECT_FALSE(r.ok()) << path;
        EXPECT_FALSE(r.error.isEmpty()) << path;
        EXPECT_TRUE(r.body.isEmpty()) << path;
    }
    const Net::Response r = Net::get(server.baseUrl() + QStringLiteral("/endless-redirect"), {}, options);
    EXPECT_EQ(r.error, Net::tooLargeText(options.maxAnswerBytes));
}

// The user's stop reaches a request that waits on a slow service.
TEST(Net, AStopCheckStopsARequestInProgress)
{
    FixtureHttpServer server;
    FixtureHttpServer::Reply unending{200, "text/plain", "x", {}};
    unending.dripMs = 50;
    unending.endless = true;
    server.serve(QStringLiteral("/slow"), unending);
    int asked = 0;
    {
        // The check lives for this block. The lambda answers true from its third call on, so the
        // GET is cancelled after at least three polls. Since asked is already 3 or more, the
        // download stops at its first poll.
        const Net::StopCheck stop([&asked] { return ++asked >= 3; });
        const Net::Response r = Net::get(server.baseUrl() + QStringLiteral("/slow"));
        EXPECT_TRUE(r.cancelled);
        EXPECT_EQ(r.error, Net::cancelledText());
        QString error;
        TempFolder tmp;
        EXPECT_FALSE(Net::downloadFile(server.baseUrl() + QStringLiteral("/slow"), tmp.file(QStringLiteral("f")), &error));
        EXPECT_EQ(error, Net::cancelledText());
    }
    EXPECT_GE(asked, 3);
    // Leaving the block removes the check, so current() is null again.
    EXPECT_EQ(Net::StopCheck::current(), nullptr);
    // Without a check nothing stops a request that completes.
    server.serve(QStringLiteral("/ok"), 200, "text/plain", "fine");
    EXPECT_TRUE(Net::get(server.baseUrl() + QStringLiteral("/ok")).ok());
}
