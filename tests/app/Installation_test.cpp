/*
 * Checks how the program sets up and finds its per-user program folder. The `EnterProgramFolder`
 * fixture saves the working directory, writes a read-only template database into a temporary
 * folder, and restores the directory afterwards. Each test calls
 * `Installation::enterProgramFolder` and checks its returned message, the files left behind and
 * the current directory. Two standalone tests cover the folder choice through `QUIRA_PROGRAM_DIR`
 * and the empty template path.
 */
#include "app/Installation.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened yields an empty array, so a missing work database fails the
// comparison instead of the helper.
QByteArray readAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    // A fatal assertion here returns only from this helper; the calling test keeps running.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class EnterProgramFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = QDir::currentPath();
        m_template = m_tmp.file(QStringLiteral("HM-template.db3"));
        writeFile(m_template, "template");
        // An installed template is read-only; the user's copy must not be.
        QFile::setPermissions(m_template, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    }
    // `enterProgramFolder` changes the process's working directory, which would otherwise carry
    // over into later tests.
    void TearDown() override { QDir::setCurrent(m_saved); }

    TempFolder m_tmp;
    QString m_template;
    QString m_saved;
};

TEST_F(EnterProgramFolder, MakesTheFolderWithAWritableWorkDatabaseAndEntersIt)
{
    const QString folder = m_tmp.file(QStringLiteral("home/Quira"));
    EXPECT_EQ(Installation::enterProgramFolder(folder, m_template), QString());
    const QString work = folder + QStringLiteral("/HM.db3");
    EXPECT_EQ(readAll(work), QByteArray("template"));
    EXPECT_TRUE(QFileInfo(work).isWritable());
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(folder).canonicalPath());
    // Exactly one file: the copy leaves nothing else, such as a temporary file, in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("HM.db3")});
}

TEST_F(EnterProgramFolder, KeepsAnExistingWorkDatabase)
{
    const QString folder = m_tmp.file(QStringLiteral("Quira"));
    QDir().mkpath(folder);
    writeFile(folder + QStringLiteral("/HM.db3"), "settings of this workstation");
    EXPECT_EQ(Installation::enterProgramFolder(folder, m_template), QString());
    EXPECT_EQ(readAll(folder + QStringLiteral("/HM.db3")), QByteArray("settings of this workstation"));
}

TEST_F(EnterProgramFolder, ReportsAFolderThatCannotBeMadeAndStaysWhereItWas)
{
    // A plain file at the folder's path means the folder cannot be created there.
    writeFile(m_tmp.file(QStringLiteral("Quira")), "a file in the way");
    const QString before = QDir::currentPath();
    const QString failure = Installation::enterProgramFolder(m_tmp.file(QStringLiteral("Quira")), m_template);
    EXPECT_TRUE(failure.contains(QStringLiteral("作業用データベースを用意できませんでした"))) << failure.toStdString();
    EXPECT_EQ(QDir::currentPath(), before);
}

TEST_F(EnterProgramFolder, ReportsAMissingTemplateWithoutLeavingAFile)
{
    const QString folder = m_tmp.file(QStringLiteral("Quira"));
    // An empty return means success, so a non-empty one is the reported failure.
    EXPECT_FALSE(Installation::enterProgramFolder(folder, m_tmp.file(QStringLiteral("none.db3"))).isEmpty());
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

TEST(Installation, UsesQuiraInTheHomeUnlessAFolderIsConfigured)
{
    const QByteArray saved = qgetenv("QUIRA_PROGRAM_DIR");
    qunsetenv("QUIRA_PROGRAM_DIR");
    EXPECT_EQ(Installation::userProgramFolder(), QDir::home().filePath(QStringLiteral("Quira")));
    qputenv("QUIRA_PROGRAM_DIR", "/srv/quira");
    EXPECT_EQ(Installation::userProgramFolder(), QStringLiteral("/srv/quira"));
    // `isNull` tells an unset variable from one set to an empty value, so the earlier state is put
    // back exactly.
    if (saved.isNull()) qunsetenv("QUIRA_PROGRAM_DIR");
    else qputenv("QUIRA_PROGRAM_DIR", saved);
}

TEST(Installation, ABuildTreeIsNoInstallation)
{
    EXPECT_EQ(Installation::workTemplate(), QString());
}

} // namespace
