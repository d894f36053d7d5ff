#include "platform/Files.h"

#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Backslashes, as the settings of a Windows installation hold them.
QString windowsForm(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

} // namespace

TEST(Files, MakeFoldersCreatesUpToLastSeparator)
{
    TempFolder tmp;
    EXPECT_TRUE(Files::makeFolders(tmp.path() + QStringLiteral("A/B/")));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("A/B"))).exists());

    EXPECT_TRUE(Files::makeFolders(tmp.path() + QStringLiteral("C/D")));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("C"))).exists());
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("C/D"))));

    EXPECT_FALSE(Files::makeFolders(tmp.path() + QStringLiteral("A/B/"))) << "all there already";
    EXPECT_TRUE(Files::makeFolders(windowsForm(tmp.path() + QStringLiteral("E/F\\"))));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("E/F"))).exists());
    EXPECT_FALSE(Files::makeFolders(QString()));
}

TEST(Files, CopyFolderLandsAsSubfolder)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("Ralvo/QuiraData.db3")), "db");
    writeFile(tmp.file(QStringLiteral("Ralvo/memo/Memo1.txt")), "memo");
    QDir().mkpath(tmp.file(QStringLiteral("Ralvo/empty")));
    QFile::link(QStringLiteral("QuiraData.db3"), tmp.file(QStringLiteral("Ralvo/link")));

    // Source with a trailing separator, destination without: as the backup window passes them.
    EXPECT_TRUE(Files::copyFolder(nullptr, windowsForm(tmp.path() + QStringLiteral("Ralvo/")),
                                  windowsForm(tmp.path() + QStringLiteral("Bk/2024"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/2024/Ralvo/QuiraData.db3"))), QByteArray("db"));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/2024/Ralvo/memo/Memo1.txt"))), QByteArray("memo"));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("Bk/2024/Ralvo/empty"))).exists());
    EXPECT_EQ(QFileInfo(tmp.file(QStringLiteral("Bk/2024/Ralvo/link"))).symLinkTarget(),
              tmp.file(QStringLiteral("Bk/2024/Ralvo/QuiraData.db3")))
        << "the link is copied as a link, relative as it was";
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(Files, CopyFileKeepsItsName)
{
    TempFolder tmp;
    writeFile(tmp.file(QStringLiteral("save/QuiraData.db3")), "saved");
    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("save/QuiraData.db3")), tmp.file(QStringLiteral("data"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("data/QuiraData.db3"))), QByteArray("saved"));
}

TEST(Files, CopyIntoOwnSubfolderIsRefused)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("D/a.txt")), "a");
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D/sub"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("D/sub")))) << "nothing created inside the source";
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D"))));
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("missing")), tmp.file(QStringLiteral("X"))));
    // A sibling whose name merely starts like the source is fine.
    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D2"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("D2/D/a.txt"))), QByteArray("a"));
}

TEST(Files, ReplacingAsksOnce)
{
    TempFolder tmp;
    writeFile(tmp.file(QStringLiteral("D/a.txt")), "new a");
    writeFile(tmp.file(QStringLiteral("D/b.txt")), "new b");
    writeFile(tmp.file(QStringLiteral("Bk/D/a.txt")), "old a");
    writeFile(tmp.file(QStringLiteral("Bk/D/b.txt")), "old b");

    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::No);
        EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("Bk"))));
        EXPECT_EQ(dialogs.texts(), QStringList{Files::replaceQuestion()});
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/a.txt"))), QByteArray("old a"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::Yes);
        EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("Bk"))));
        EXPECT_EQ(dialogs.count(), 1);
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/a.txt"))), QByteArray("new a"));
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/b.txt"))), QByteArray("new b"));
        EXPECT_FALSE(dialogs.failed());
    }
}

// A data folder shared by a group (group-writable, setgid) gets files the
// other accounts can write; a folder of one account is left as it is.
TEST(Files, FilesInAGroupWritableFolderAreGroupWritable)
{
    struct Case {
        QFileDevice::Permissions folder;
        bool shared;
    };
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    const Case cases[] = {{own | QFileDevice::WriteGroup, true}, {own, false}};
    const mode_t saved = ::umask(022);
    for (const Case& c : cases) {
        ::umask(022);
        TempFolder temp;
        const QString folder = temp.file(QStringLiteral("Ralvo"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::setPermissions(folder, c.folder));
        const QString db = folder + QStringLiteral("/QuiraData.db3");
        QFile made(db);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        Files::shareWithFolderGroup(folder + u'/', db);
        EXPECT_EQ(QFile::permissions(db).testFlag(QFileDevice::WriteGroup), c.shared);
        QFile later(folder + QStringLiteral("/Memo1.txt"));
        ASSERT_TRUE(later.open(QIODevice::WriteOnly));
        later.close();
        EXPECT_EQ(QFile::permissions(later.fileName()).testFlag(QFileDevice::WriteGroup), c.shared);
    }
    ::umask(saved);
}
