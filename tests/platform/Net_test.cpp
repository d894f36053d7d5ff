#include "platform/Net.h"

#include "support/FixtureHttpServer.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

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
    writeFile(file, "old contents that are longer");
    EXPECT_TRUE(Net::downloadFile(server.baseUrl() + QStringLiteral("/doc.xml?isbn=978"), file));
    EXPECT_EQ(readAll(file), QByteArray("<new/>"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests().at(0).method, QByteArray("GET"));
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

    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort());
    EXPECT_FALSE(Net::downloadFile(url, file));
    EXPECT_EQ(readAll(file), QByteArray("previous"));
    EXPECT_FALSE(Net::downloadFile(url, tmp.file(QStringLiteral("new"))));
    EXPECT_FALSE(QFile::exists(tmp.file(QStringLiteral("new"))));
    EXPECT_EQ(tmp.dir().entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(Net, DownloadFollowsRedirect)
{
    FixtureHttpServer server;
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
    const QByteArray body = "user=a%2Bb&isbn=9784000000000&" + QByteArray(3000, 'x');
    const Net::Response r = Net::post(server.baseUrl() + QStringLiteral("/marc"), body,
                                      "application/x-www-form-urlencoded",
                                      {{"Accept", "application/json"}, {"User-Agent", "Quira"}});
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, QByteArray(R"({"result":"ok"})"));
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
    const Net::Response missing = Net::get(server.baseUrl() + QStringLiteral("/none"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.error.isEmpty());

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
    Net::Options options = Net::defaultOptions();
    options.maxAnswerBytes = 256 * 1024;
    options.maxDownloadBytes = 256 * 1024;
    TempFolder tmp;
    const QString file = tmp.file(QStringLiteral("pexan.exe"));
    writeFile(file, "previous");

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
        EXPECT_EQ(error, Net::tooLargeText(options.maxDownloadBytes)) << path;
        EXPECT_EQ(readAll(file), QByteArray("previous")) << path;
    }
    EXPECT_TRUE(Net::tooLargeText(256 * 1024).contains(QStringLiteral("256 KB")));
    EXPECT_EQ(tmp.dir().entryList(QDir::Files), QStringList{QStringLiteral("pexan.exe")}) << "no partial file left";

    // Below the limit all comes through.
    EXPECT_EQ(Net::get(server.baseUrl() + QStringLiteral("/small"), {}, options).body.size(), 1000);
    EXPECT_TRUE(Net::downloadFile(server.baseUrl() + QStringLiteral("/small"), file, nullptr, options));
    EXPECT_EQ(readAll(file).size(), 1000);
}
