// Hostile services against the HTTP client, each request made in a child held
// to a memory budget: answers that never end, that trickle, that redirect in
// a circle or into an endless body.
#include "platform/Net.h"

#include "support/ChildBudget.h"
#include "support/FixtureHttpServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// 256 × 1024 × 1024 bytes: the memory each child run may use.
constexpr qint64 kBudget = 256LL * 1024 * 1024;

FixtureHttpServer::Reply reply(int status, const QByteArray& body, const FixtureHttpServer::Headers& headers = {})
{
    return FixtureHttpServer::Reply{status, "application/octet-stream", body, headers};
}

} // namespace

TEST(NetHostile, EveryAnswerEndsBoundedAndSaysWhy)
{
    FixtureHttpServer server;
    FixtureHttpServer::Reply endless = reply(200, QByteArray(65536, 'e'));
    endless.endless = true;
    server.serve(QStringLiteral("/endless"), endless);
    FixtureHttpServer::Reply drip = reply(200, "d");
    drip.dripMs = 10;
    drip.endless = true;
    server.serve(QStringLiteral("/drip"), drip);
    // /circle redirects to itself, /endless-redirect sends an endless body along with its
    // redirect, and /to-endless redirects into the endless answer.
    server.serve(QStringLiteral("/circle"), reply(302, {}, {{"Location", "/circle"}}));
    FixtureHttpServer::Reply endlessRedirect = reply(307, {}, {{"Location", "/endless"}});
    endlessRedirect.endless = true;
    server.serve(QStringLiteral("/endless-redirect"), endlessRedirect);
    server.serve(QStringLiteral("/to-endless"), reply(308, {}, {{"Location", "/endless"}}));

    Net::Options options;   // the program's own limits, except a shorter wait
    // 1.5 s in total, so the trickle ends on time rather than on size.
    options.totalTimeoutMs = 1500;
    TempFolder tmp;
    for (const char* path : {"/endless", "/drip", "/circle", "/endless-redirect", "/to-endless"}) {
        const QString url = server.baseUrl() + QString::fromLatin1(path);
        const QString file = tmp.file(QStringLiteral("answer"));
        // get, post and download all run in one child. The lambda returns true only if all three
        // failed, get carried an error text and no body, and no file was created.
        const ChildBudget::Outcome o = ChildBudget::run(kBudget, [&url, &file, &options] {
            const Net::Response got = Net::get(url, {}, options);
            const Net::Response posted = Net::post(url, "id=u&pw=p", "application/x-www-form-urlencoded", {}, options);
            QString error;
            const bool downloaded = Net::downloadFile(url, file, &error, options);
            return !got.ok() && !got.error.isEmpty() && got.body.isEmpty() && !posted.ok() && !downloaded &&
                   !error.isEmpty() && !QFile::exists(file);
        });
        // o.text() explains a failed child run, such as one that went over the budget.
        EXPECT_TRUE(o.ok()) << path << ": " << o.text().toStdString();
    }
}
