/*
 * Tests the menu's update, remote-tool and link buttons against a local HTTP fixture server, with
 * shell calls captured so that nothing is really started or opened. Each test builds a
 * DownloadFixture, which serves two known byte payloads, writes their addresses and SHA-256 sums
 * into the ini file in the base folder, and records every shell call. A test then queues dialog
 * answers, clicks a button or calls its handler directly, and checks the dialog texts, the
 * recorded calls, the server's request count and the files left on disk. Tests change settings
 * after the fixture is built and expect the following click to see them.
 */
#include "app/MenuFixture.h"
#include "platform/Net.h"
#include "platform/Shell.h"
#include "support/FixtureHttpServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;

const QByteArray kUpdater = "updater program bytes";
const QByteArray kTool = "remote support tool bytes";

// Returns the hex digest as QCryptographicHash and toHex give it, so a test makes a mismatch
// simply by hashing bytes other than the served payload.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The members are built in declaration order, so server, calls and shellResult all exist before
// the hook lambda that uses them is set up.
struct DownloadFixture : MenuFixture {
    DownloadFixture()
        : hook([this](const Shell::Call& call) {
              calls.append(call);
              return shellResult;
          })
    {
        server.serve(QStringLiteral("/quira/pexan.exe"), 200, "application/octet-stream", kUpdater);
        server.serve(QStringLiteral("/quira/TeamViewerQS.exe"), 200, "application/octet-stream", kTool);
        // The settings object is local, so its values reach the file when the constructor returns,
        // before any test clicks.
        QSettings ini(dm().BaseFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Maker/Site"), server.baseUrl());
        ini.setValue(QStringLiteral("Manuals/05"), QStringLiteral("manual05.pdf"));
        ini.setValue(QStringLiteral("Update/UpdaterUrl"), server.baseUrl() + QStringLiteral("/quira/pexan.exe"));
        ini.setValue(QStringLiteral("Update/UpdaterSha256"), sha256(kUpdater));
        // Nothing is served at this address; it is only handed to the updater as its first
        // argument.
        ini.setValue(QStringLiteral("Update/ProgramUrl"), server.baseUrl() + QStringLiteral("/quira/QUIRA.exe"));
        ini.setValue(QStringLiteral("Remote/ToolUrl"), server.baseUrl() + QStringLiteral("/quira/TeamViewerQS.exe"));
        ini.setValue(QStringLiteral("Remote/ToolSha256"), sha256(kTool));
    }
    void setSetting(const QString& key, const QString& value)
    {
        // The temporary settings object is destroyed at the end of the statement, which writes the
        // change at once; an empty value stands for a key that is not configured.
        QSettings(dm().BaseFolder + QStringLiteral("Quira.ini"), QSettings::IniFormat).setValue(key, value);
    }
    // Downloads are expected under these names directly in the base folder.
    QString updater() { return dm().BaseFolder + QStringLiteral("pexan.exe"); }
    QString tool() { return dm().BaseFolder + QStringLiteral("TeamViewerQS.exe"); }

    FixtureHttpServer server;
    QList<Shell::Call> calls;
    bool shellResult = true;
    Shell::ScopedHook hook;
};

TEST(MenuUpdate, StartsTheUpdaterWhenItsChecksumMatches)
{
    DownloadFixture f;
    f.dialogs.answer(Answer::Yes);
    f.click(0, QStringLiteral("アップデート"));
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("バージョンアップを実行しますか。")});
    ASSERT_EQ(f.calls.size(), 1);
    EXPECT_EQ(f.calls[0].kind, Shell::Call::Kind::StartProgram);
    EXPECT_EQ(f.calls[0].target, f.updater());
    // The updater gets the program address and an empty second argument, two entries in all.
    EXPECT_EQ(f.calls[0].arguments, (QStringList{f.server.baseUrl() + QStringLiteral("/quira/QUIRA.exe"), QString()}));
    QFile file(f.updater());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kUpdater);
}

TEST(MenuUpdate, RefusesAFileThatDoesNotMatchOrDoesNotCome)
{
    const char* failed = "バージョンアップが正常に出来ませんでした。";
    {
        // The bytes arrive, but the configured sum no longer matches, so the file must be neither
        // started nor kept.
        DownloadFixture f;   // the server hands out another file
        f.setSetting(QStringLiteral("Update/UpdaterSha256"), sha256("something else"));
        f.dialogs.answer(Answer::Yes);
        f.menu().UpdateClick();
        EXPECT_EQ(f.dialogs.last().text, QString::fromUtf8(failed));
        EXPECT_TRUE(f.calls.isEmpty());
        EXPECT_FALSE(QFile::exists(f.updater()));
    }
    {
        DownloadFixture f;   // no checksum configured
        // With no sum to compare against, the download is refused outright.
        f.setSetting(QStringLiteral("Update/UpdaterSha256"), QString());
        f.dialogs.answer(Answer::Yes);
        f.menu().UpdateClick();
        EXPECT_EQ(f.dialogs.last().text, QString::fromUtf8(failed));
        EXPECT_TRUE(f.calls.isEmpty());
    }
    {
        DownloadFixture f;   // nothing at the address
        f.setSetting(QStringLiteral("Update/UpdaterUrl"), f.server.baseUrl() + QStringLiteral("/missing.exe"));
        f.dialogs.answer(Answer::Yes);
        f.menu().UpdateClick();
        EXPECT_EQ(f.dialogs.last().text, QString::fromUtf8(failed));
        EXPECT_TRUE(f.calls.isEmpty());
    }
    {
        DownloadFixture f;   // the shell cannot start it
        f.shellResult = false;
        f.dialogs.answer(Answer::Yes);
        f.menu().UpdateClick();
        EXPECT_EQ(f.dialogs.last().text, QString::fromUtf8(failed));
    }
    {
        DownloadFixture f;   // the question is declined
        f.dialogs.answer(Answer::No);
        f.menu().UpdateClick();
        // Declining the question must stop the action before any request reaches the server.
        EXPECT_EQ(f.server.requestCount(), 0);
    }
}

// A download that does not match once replaced the good updater in place and
// was then removed, leaving none; one that never ended filled the disk.
TEST(MenuUpdate, ABadOrEndlessDownloadLeavesTheUpdaterInPlaceAsItWas)
{
    DownloadFixture f;
    QFile good(f.updater());
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write(kUpdater);
    good.close();
    const QString failed = QStringLiteral("バージョンアップが正常に出来ませんでした。");

    // Serving the same path again replaces its reply, so the next download gets bytes that do not
    // match the configured sum.
    f.server.serve(QStringLiteral("/quira/pexan.exe"), 200, "application/octet-stream", "a damaged download");
    f.dialogs.answer(Answer::Yes);
    f.menu().UpdateClick();
    EXPECT_EQ(f.dialogs.last().text, failed);

    // An endless reply never finishes; capping downloads at 512 * 1024 bytes makes the download
    // stop at the limit.
    FixtureHttpServer::Reply endless{200, "application/octet-stream", {}, {}};
    endless.endless = true;
    f.server.serve(QStringLiteral("/quira/pexan.exe"), endless);
    const Net::Options saved = Net::defaultOptions();
    Net::Options small = saved;
    small.maxDownloadBytes = 512 * 1024;
    Net::setDefaultOptions(small);
    f.dialogs.answer(Answer::Yes);
    f.menu().UpdateClick();
    // The default options are restored right after the click, so the small cap does not leak into
    // later tests.
    Net::setDefaultOptions(saved);
    // On overflow, the failure text is followed by CRLF and the size-limit message for the same
    // byte count.
    EXPECT_EQ(f.dialogs.last().text, failed + QStringLiteral("\r\n") + Net::tooLargeText(512 * 1024));

    EXPECT_TRUE(f.calls.isEmpty());
    QFile file(f.updater());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kUpdater);
    // No partial file may be left beside the updater after either failure.
    EXPECT_FALSE(QFile::exists(f.updater() + QStringLiteral(".download")));
}

TEST(MenuRemote, StartsAToolInPlaceWithoutDownloading)
{
    DownloadFixture f;
    QFile file(f.tool());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kTool);
    file.close();
    f.dialogs.answer(Answer::Yes);
    f.click(0, QStringLiteral("リモートメンテナンス"));
    // A tool already on disk is started as it is: no request, no arguments, and only the one
    // confirmation dialog.
    EXPECT_EQ(f.server.requestCount(), 0);
    ASSERT_EQ(f.calls.size(), 1);
    EXPECT_EQ(f.calls[0].target, f.tool());
    EXPECT_TRUE(f.calls[0].arguments.isEmpty());
    EXPECT_EQ(f.dialogs.count(), 1);
}

TEST(MenuRemote, DownloadsAMissingToolAndChecksIt)
{
    {
        DownloadFixture f;
        f.dialogs.answer(Answer::Yes);
        f.menu().RemoteClick();
        // A missing tool is fetched exactly once and then started from the base folder.
        EXPECT_EQ(f.server.requestCount(), 1);
        ASSERT_EQ(f.calls.size(), 1);
        EXPECT_EQ(f.calls[0].target, f.tool());
    }
    {
        DownloadFixture f;
        f.setSetting(QStringLiteral("Remote/ToolSha256"), sha256("another tool"));
        f.dialogs.answer(Answer::Yes);
        f.menu().RemoteClick();
        EXPECT_EQ(f.dialogs.last().text, QStringLiteral("メンテナンスツールが正常に出来ませんでした。"));
        EXPECT_TRUE(f.calls.isEmpty());
        // A tool whose sum does not match is neither started nor kept on disk.
        EXPECT_FALSE(QFile::exists(f.tool()));
    }
    {
        DownloadFixture f;
        f.shellResult = false;
        f.dialogs.answer(Answer::Yes);
        f.menu().RemoteClick();
        EXPECT_EQ(f.dialogs.last().text, QStringLiteral("リモートメンテナンスが出来ませんでした。"));
    }
}

TEST(MenuLinks, OpenTheMakersPagesFromTheSettings)
{
    DownloadFixture f;
    f.click(0, QStringLiteral("HPを開く"));
    // The manual address is the site plus /Tosyo/ plus the file name set under Manuals/05; button
    // 5 uses key 05.
    f.click(4, QStringLiteral(" 5．図書登録"));
    EXPECT_EQ(f.dialogs.count(), 0);
    // Button 6 looks up key 06, which is not set, so the only dialog names that key instead of
    // opening anything.
    f.click(4, QStringLiteral(" 6．利用者登録"));   // no file name configured: nothing opens, the key is named
    ASSERT_EQ(f.calls.size(), 2);
    EXPECT_EQ(f.calls[0].kind, Shell::Call::Kind::OpenUrl);
    // The home page is the configured site address with /quira/ appended.
    EXPECT_EQ(f.calls[0].target, f.server.baseUrl() + QStringLiteral("/quira/"));
    EXPECT_EQ(f.calls[1].target, f.server.baseUrl() + QStringLiteral("/Tosyo/manual05.pdf"));
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_TRUE(f.dialogs.last().text.contains(QStringLiteral("Quira.ini の [Manuals] に 06= を"))) << f.dialogs.last().text.toStdString();
}

// Without the maker's address nothing opens and nothing is downloaded; the
// message says which key of Quira.ini is missing.
TEST(MenuLinks, AMissingAddressIsNamed)
{
    // Each case empties one key, clicks one button and expects the message to name that key in the
    // ini's section/key form.
    struct Case {
        const char* key;
        int tab;
        const char* button;
        const char* named;
    };
    const Case cases[] = {
        {"Maker/Site", 0, "HPを開く", "[Maker] に Site="},
        {"Maker/Site", 4, " 5．図書登録", "[Maker] に Site="},
        {"Update/UpdaterUrl", 0, "アップデート", "[Update] に UpdaterUrl="},
        {"Update/ProgramUrl", 0, "アップデート", "[Update] に ProgramUrl="},
    };
    for (const Case& c : cases) {
        DownloadFixture f;
        f.setSetting(QString::fromUtf8(c.key), QString());
        // Every question is answered Yes, so the update gets past its confirmation and reaches the
        // missing setting.
        f.dialogs.byDefault(Answer::Yes);
        f.click(c.tab, QString::fromUtf8(c.button));
        EXPECT_TRUE(f.calls.isEmpty()) << c.key;
        // No request is made, even for the update, whose address keys are read before any
        // download.
        EXPECT_EQ(f.server.requestCount(), 0) << c.key;
        EXPECT_TRUE(f.dialogs.last().text.contains(QString::fromUtf8(c.named))) << f.dialogs.last().text.toStdString();
    }
}

} // namespace
