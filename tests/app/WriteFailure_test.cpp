// Every action that writes many rows of the shared main file in one
// transaction, failed in its middle as a school's file server fails it: the
// file reaches its page limit (a full disk), a write is refused (a share
// turned read-only), a write fails (an I/O error). Each time the action says
// that it failed and never that it is done, and the main file holds what it
// held before, sound.
#include "support/FaultyVfs.h"
#include "support/MainDbFolder.h"
#include "support/OwnConnection.h"
#include "support/ScriptedDialogs.h"
#include "support/WriteActions.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <map>
#include <ostream>

namespace {

enum class Fault { PageLimit, Full, ReadOnly, IoError };

const char* faultName(Fault f)
{
    switch (f) {
    case Fault::PageLimit: return "PageLimit";
    case Fault::Full: return "Full";
    case Fault::ReadOnly: return "ReadOnly";
    case Fault::IoError: return "IoError";
    }
    return "";
}

struct Case {
    QString action;
    Fault fault;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.action.toStdString() << " " << faultName(c.fault); }
};

// The rows of every table an action changes, the file's soundness and size,
// read through a connection of its own as the next workstation reads them.
struct FileState {
    QString integrity;
    QString digest;
    qint64 pages = 0;
};

FileState examine(const QString& file)
{
    FileState s;
    withOwnConnection(file, QStringLiteral("write-failure-examine"), [&](QSqlDatabase& db) {
        EXPECT_TRUE(db.isOpen());
        s.integrity = Sql::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString();
        s.pages = Sql::scalar(db, QStringLiteral("PRAGMA page_count")).toLongLong();
        QCryptographicHash hash(QCryptographicHash::Sha256);
        for (const char* table : {"Book", "Book2", "Name", "kashibo", "yoyaku", "NDC"}) {
            QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
            while (q.next()) {
                for (int i = 0; i < q.record().count(); ++i) hash.addData(q.value(i).toString().toUtf8() + '\x1f');
                hash.addData(QByteArrayView("\x1e"));
            }
        }
        s.digest = QString::fromLatin1(hash.result().toHex());
    });
    return s;
}

// Runs an action as an event, so that an error leaving it meets the
// application's guard as a click's would.
void deliver(const std::function<void()>& action)
{
    bool ran = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            ran = true;
            action();
        },
        Qt::QueuedConnection);
    for (int i = 0; i < 1000 && !ran; ++i) QApplication::processEvents();
    EXPECT_TRUE(ran);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

struct ActionRun {
    FileState before, after;
    QList<Dialogs::Message> messages;
    int writes = 0;
    bool faultHit = false;
    bool leftOpen = false;
};

// One run of the action on a fresh seeded file: failWrite 0 counts the
// writes only; pageLimit 0 leaves the file's size free.
ActionRun runAction(const QString& action, Fault fault, int failWrite, qint64 pageLimit)
{
    FaultyVfs::install();
    ActionRun r;
    MainDbFolder folder;
    TDM& dm = *folder.dm;
    WriteActions::seed(dm.mainDb());
    WriteActions::prepare(action, dm, folder.root());
    const QString file = dm.DataFolder + QStringLiteral("QuiraData.db3");
    r.before = examine(file);
    ScriptedDialogs dialogs;
    dialogs.byDefault(Dialogs::Answer::Yes);
    // A small page cache: the changed pages reach the file and its journal
    // while the action runs, as on a large school's data.
    Sql::exec(dm.mainDb(), QStringLiteral("PRAGMA cache_size = 10"));
    Sql::LargeWriteCache::setSizeKiB(0);
    if (pageLimit > 0) Sql::exec(dm.mainDb(), QStringLiteral("PRAGMA max_page_count = %1").arg(pageLimit));
    const auto code = fault == Fault::ReadOnly  ? FaultyVfs::Fault::ReadOnly
                      : fault == Fault::IoError ? FaultyVfs::Fault::IoError
                                                : FaultyVfs::Fault::Full;
    FaultyVfs::failWrite(QStringLiteral("QuiraData.db3"), failWrite, code);
    deliver([&] { WriteActions::run(action, dm, dialogs, folder.root()); });
    r.writes = FaultyVfs::writes();
    r.faultHit = FaultyVfs::failed();
    FaultyVfs::clear();
    Sql::LargeWriteCache::setSizeKiB(256 * 1024);
    r.leftOpen = Sql::inTransaction(dm.mainDb());
    for (const ScriptedDialogs::Shown& s : dialogs.shown()) r.messages << s.message;
    folder.dm.reset();
    r.after = examine(file);
    return r;
}

QString textsOf(const QList<Dialogs::Message>& messages)
{
    QStringList t;
    for (const Dialogs::Message& m : messages) t << m.text;
    return t.join(QStringLiteral(" | "));
}

// The action run whole, once per action: how many writes it makes and how
// many pages it adds.
const ActionRun& whole(const QString& action)
{
    static std::map<QString, ActionRun> runs;
    auto it = runs.find(action);
    if (it == runs.end()) it = runs.emplace(action, runAction(action, Fault::Full, 0, 0)).first;
    return it->second;
}

class WriteFailure : public ::testing::TestWithParam<Case> {};

TEST_P(WriteFailure, SaysItFailedAndLeavesTheFileAsItWas)
{
    const Case c = GetParam();
    const ActionRun& baseline = whole(c.action);
    ASSERT_EQ(baseline.after.integrity, QStringLiteral("ok"));
    ASSERT_NE(baseline.after.digest, baseline.before.digest) << "the action changed nothing: " << textsOf(baseline.messages).toStdString();
    for (const Dialogs::Message& m : baseline.messages)
        ASSERT_NE(m.icon, Dialogs::Icon::Error) << m.text.toStdString();
    ASSERT_GT(baseline.writes, 2);

    ActionRun r;
    if (c.fault == Fault::PageLimit) {
        const qint64 grown = baseline.after.pages - baseline.before.pages;
        ASSERT_GT(grown, 1);
        r = runAction(c.action, c.fault, 0, baseline.before.pages + grown / 2);
    } else {
        r = runAction(c.action, c.fault, qMax(1, baseline.writes / 2), 0);
        EXPECT_TRUE(r.faultHit);
    }
    EXPECT_EQ(r.after.integrity, QStringLiteral("ok"));
    EXPECT_EQ(r.after.digest, r.before.digest) << "part of the action stayed: " << textsOf(r.messages).toStdString();
    EXPECT_FALSE(r.leftOpen);
    bool failureShown = false;
    for (const Dialogs::Message& m : r.messages) {
        failureShown = failureShown || m.icon == Dialogs::Icon::Error;
        EXPECT_FALSE(m.text.contains(QStringLiteral("完了"))) << "success said after a failure: " << m.text.toStdString();
    }
    EXPECT_TRUE(failureShown) << textsOf(r.messages).toStdString();
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (const QString& action : WriteActions::names())
        for (Fault f : {Fault::PageLimit, Fault::Full, Fault::ReadOnly, Fault::IoError})
            if (f != Fault::PageLimit || WriteActions::adds(action)) cases.push_back({action, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryOneTransactionAction, WriteFailure, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.action.toStdString() + "_" + faultName(info.param.fault);
                         });

} // namespace
