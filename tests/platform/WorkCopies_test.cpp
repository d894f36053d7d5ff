#include "platform/WorkCopies.h"

#include "support/TempPathOverride.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A process id that no running process has: one of a child that has ended.
qint64 endedProcess()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    EXPECT_TRUE(child.waitForStarted());
    const qint64 pid = child.processId();
    EXPECT_TRUE(child.waitForFinished());
    return pid;
}

void makeCopyIn(const QString& folder)
{
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile f(QDir(folder).filePath(QStringLiteral("restore.db3")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the whole library");
}

} // namespace

// A copy of the library that a program killed in the middle of a restore or
// backup left in the temporary folder stayed there for good. The next start
// clears it; the copies of programs still running and anything else in the
// temporary folder stay.
TEST(WorkCopies, StaleCopiesOfEndedProgramsAreClearedAndNothingElse)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const TempPathOverride temp(root.filePath(QStringLiteral("tmp")));
    const QString ended = QString::number(endedProcess());
    const QString own = QString::number(QCoreApplication::applicationPid());
    const struct {
        QString name;
        bool cleared;
    } cases[] = {
        {QStringLiteral("quira-copy-") + ended + QStringLiteral("-a1b2c3"), true},
        {QStringLiteral("quira-copy-") + ended + QStringLiteral("-d4e5f6"), true},
        {QStringLiteral("quira-copy-") + own + QStringLiteral("-a1b2c3"), false},   // this program's, in use
        {QStringLiteral("quira-copy-1-a1b2c3"), false},                              // a running process's
        {QStringLiteral("quira-copy-x-a1b2c3"), false},                              // not named by a process
        {QStringLiteral("other-") + ended + QStringLiteral("-a1b2c3"), false},        // not ours
    };
    for (const auto& c : cases) makeCopyIn(QDir(QDir::tempPath()).filePath(c.name));
    EXPECT_EQ(WorkCopies::clearStale(), 2);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(QDir(QDir::tempPath()).filePath(c.name)), !c.cleared) << c.name.toStdString();
}

// The template names a folder in the temporary folder that the clearing
// knows as this program's.
TEST(WorkCopies, AFolderMadeFromTheTemplateIsOneTheClearingKnows)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const TempPathOverride temp(root.filePath(QStringLiteral("tmp")));
    QString made;
    {
        QTemporaryDir copies(WorkCopies::folderTemplate());
        ASSERT_TRUE(copies.isValid());
        made = copies.path();
        EXPECT_EQ(QFileInfo(made).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_EQ(TempPathOverride::workCopyFolders(), QStringList{QFileInfo(made).fileName()});
        EXPECT_EQ(WorkCopies::clearStale(), 0);   // in use by this program
        EXPECT_EQ(QFile::permissions(made) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0)
            << "only this account may read the copies";
    }
    EXPECT_FALSE(QFileInfo::exists(made));
}
