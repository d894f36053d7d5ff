/*
 * Exercises the file helpers that a data folder and its backups lean on: making folders from a
 * path up to its last separator, reading a file whole under a size limit, copying a folder or file
 * into a destination as a named entry, removing a tree, and giving new files in a group-writable
 * folder group write access. Each test builds its own tree under a TempFolder and checks results
 * by reading bytes back or by comparing folderSnapshot maps taken before and after. Tests that
 * might raise a question install ScriptedDialogs first, and several check its count to prove that
 * no box appeared.
 */
#include "platform/Files.h"

#include "support/FolderSnapshot.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The parent folders are made first, so a nested path such as "Ralvo/memo/Memo1.txt" is written in
// one call; the ASSERT_TRUE here ends only this helper, not the calling test.
void writeFile(const QString& fileName, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile f(fileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file comes back as the text "<missing>", so a failed comparison shows
// that the file was absent rather than printing empty bytes.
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
    // Everything up to the last separator is a folder: "A/B/" makes both A and B.
    EXPECT_TRUE(Files::makeFolders(tmp.path() + QStringLiteral("A/B/")));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("A/B"))).exists());

    // "C/D" has no trailing separator, so D is taken as a file name: C is made and D is not.
    EXPECT_TRUE(Files::makeFolders(tmp.path() + QStringLiteral("C/D")));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("C"))).exists());
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("C/D"))));

    // Gives false when every folder is already there, so true means something was created.
    EXPECT_FALSE(Files::makeFolders(tmp.path() + QStringLiteral("A/B/"))) << "all there already";
    // Backslash separators are taken as well: "E\F\" after windowsForm makes E/F.
    EXPECT_TRUE(Files::makeFolders(windowsForm(tmp.path() + QStringLiteral("E/F\\"))));
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("E/F"))).exists());
    // An empty path creates nothing and gives false.
    EXPECT_FALSE(Files::makeFolders(QString()));
}

// A file is read whole up to the limit; a larger one is refused with a
// message naming it, before any byte is read.
TEST(Files, ReadWholeRefusesAFileOverTheLimit)
{
    TempFolder tmp;
    const QString small = tmp.file(QStringLiteral("small.csv"));
    writeFile(small, "1,2\r\n");
    QByteArray bytes;
    QString error;
    EXPECT_TRUE(Files::readWhole(small, bytes, &error));
    EXPECT_EQ(bytes, QByteArray("1,2\r\n"));

    const QString huge = tmp.file(QStringLiteral("huge.csv"));
    writeFile(huge, "1,2\r\n");
    // The huge file is exactly kMaxWholeFileBytes + 1 bytes, one byte over the limit.
    ASSERT_TRUE(QFile(huge).resize(Files::kMaxWholeFileBytes + 1));   // sparse: no disk used
    EXPECT_FALSE(Files::readWhole(huge, bytes, &error));
    // bytes still held the small file's content before this call, so an empty array shows that the
    // refusal clears it.
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("大きすぎる"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("huge.csv"))) << error.toStdString();
}

TEST(Files, CopyFolderLandsAsSubfolder)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("Ralvo/QuiraData.db3")), "db");
    writeFile(tmp.file(QStringLiteral("Ralvo/memo/Memo1.txt")), "memo");
    QDir().mkpath(tmp.file(QStringLiteral("Ralvo/empty")));
    // The link's relative target resolves inside Ralvo, so it points at Ralvo/QuiraData.db3.
    QFile::link(QStringLiteral("QuiraData.db3"), tmp.file(QStringLiteral("Ralvo/link")));

    // Source with a trailing separator, destination without: as the backup window passes them.
    EXPECT_TRUE(Files::copyFolder(nullptr, windowsForm(tmp.path() + QStringLiteral("Ralvo/")),
                                  windowsForm(tmp.path() + QStringLiteral("Bk/2024"))));
    // The copy lands as Bk/2024/Ralvo: the source's own folder name becomes a subfolder of the
    // destination, even though the source was given with a trailing separator.
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/2024/Ralvo/QuiraData.db3"))), QByteArray("db"));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/2024/Ralvo/memo/Memo1.txt"))), QByteArray("memo"));
    // Empty folders are copied too.
    EXPECT_TRUE(QDir(tmp.file(QStringLiteral("Bk/2024/Ralvo/empty"))).exists());
    EXPECT_FALSE(QFileInfo(tmp.file(QStringLiteral("Bk/2024/Ralvo/link"))).isSymLink()) << "read through";
    // The link arrives as a plain file holding its target's bytes.
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/2024/Ralvo/link"))), QByteArray("db"));
    // The destination did not exist, so there was nothing to replace and no question was asked.
    EXPECT_EQ(dialogs.count(), 0);
}

TEST(Files, CopyFileKeepsItsName)
{
    TempFolder tmp;
    writeFile(tmp.file(QStringLiteral("save/QuiraData.db3")), "saved");
    // A file as source lands inside the destination folder under its own name, data/QuiraData.db3.
    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("save/QuiraData.db3")), tmp.file(QStringLiteral("data"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("data/QuiraData.db3"))), QByteArray("saved"));
}

TEST(Files, CopyIntoOwnSubfolderIsRefused)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("D/a.txt")), "a");
    // A destination inside the source is refused, and nothing is made inside D.
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D/sub"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("D/sub")))) << "nothing created inside the source";
    // Copying a folder onto itself is refused too, as is a source that does not exist.
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D"))));
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("missing")), tmp.file(QStringLiteral("X"))));
    // A sibling whose name merely starts like the source is fine.
    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D2"))));
    // D2 merely shares its first letter with D, so the copy goes ahead and lands as D2/D.
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("D2/D/a.txt"))), QByteArray("a"));
}

TEST(Files, ReplacingAsksOnce)
{
    TempFolder tmp;
    writeFile(tmp.file(QStringLiteral("D/a.txt")), "new a");
    writeFile(tmp.file(QStringLiteral("D/b.txt")), "new b");
    // Bk/D already holds both files, so the copy would replace two of them.
    writeFile(tmp.file(QStringLiteral("Bk/D/a.txt")), "old a");
    writeFile(tmp.file(QStringLiteral("Bk/D/b.txt")), "old b");

    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::No);
        EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("Bk"))));
        // Exactly one question is asked for the two clashing files, and the answer No leaves the
        // old contents in place.
        EXPECT_EQ(dialogs.texts(), QStringList{Files::replaceQuestion()});
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/a.txt"))), QByteArray("old a"));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Answer::Yes);
        EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("Bk"))));
        // A single Yes covers both files: one question, and both come out with their new contents.
        EXPECT_EQ(dialogs.count(), 1);
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/a.txt"))), QByteArray("new a"));
        EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/b.txt"))), QByteArray("new b"));
        EXPECT_FALSE(dialogs.failed());
    }
}

// Links are read through: a folder reached through a link arrives as its
// files, a link in the copy's way is replaced and nothing is written
// through it, and the linked originals stay byte for byte as they were.
TEST(Files, LinksAreReadThroughAndNeverWrittenThrough)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("real/QuiraData.db3")), "db");
    writeFile(tmp.file(QStringLiteral("real/memo/Memo1.txt")), "memo");
    writeFile(tmp.file(QStringLiteral("outside/note.txt")), "note");
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("outside")), tmp.file(QStringLiteral("real/shared"))));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("real")), tmp.file(QStringLiteral("Ralvo"))));
    // Snapshots of the linked originals are taken before any copy, so the final comparisons prove
    // that nothing was written through a link.
    const auto real = folderSnapshot(tmp.file(QStringLiteral("real")));
    const auto outside = folderSnapshot(tmp.file(QStringLiteral("outside")));

    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("Ralvo")), tmp.file(QStringLiteral("Bk"))));
    // The copy is named after the link Ralvo, not its target real, and shared, a link to outside,
    // arrives as a plain folder holding note.txt.
    EXPECT_EQ(folderSnapshot(tmp.file(QStringLiteral("Bk/Ralvo"))),
              (QMap<QString, QByteArray>{{"QuiraData.db3", "file:db"},
                                         {"memo", "folder"},
                                         {"memo/Memo1.txt", "file:memo"},
                                         {"shared", "folder"},
                                         {"shared/note.txt", "file:note"}}));

    // A copy left by an earlier run holding links: they are replaced, what
    // they point to is not written.
    writeFile(tmp.file(QStringLiteral("victim/QuiraData.db3")), "victim");
    const auto victim = folderSnapshot(tmp.file(QStringLiteral("victim")));
    QFile::remove(tmp.file(QStringLiteral("Bk/Ralvo/QuiraData.db3")));
    // The earlier copy's database file and memo folder are swapped for links into victim, so a
    // copy that wrote through them would change victim.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("victim/QuiraData.db3")), tmp.file(QStringLiteral("Bk/Ralvo/QuiraData.db3"))));
    QDir(tmp.file(QStringLiteral("Bk/Ralvo/memo"))).removeRecursively();
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("victim")), tmp.file(QStringLiteral("Bk/Ralvo/memo"))));
    // The planted entries clash with the source, so the Yes answer lets the replacement go ahead.
    dialogs.answer(Dialogs::Answer::Yes);
    EXPECT_TRUE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("Ralvo")), tmp.file(QStringLiteral("Bk"))));
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/Ralvo/QuiraData.db3"))), QByteArray("db"));
    EXPECT_FALSE(QFileInfo(tmp.file(QStringLiteral("Bk/Ralvo/memo"))).isSymLink());
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/Ralvo/memo/Memo1.txt"))), QByteArray("memo"));

    EXPECT_EQ(folderSnapshot(tmp.file(QStringLiteral("real"))), real);
    EXPECT_EQ(folderSnapshot(tmp.file(QStringLiteral("outside"))), outside);
    EXPECT_EQ(folderSnapshot(tmp.file(QStringLiteral("victim"))), victim);
    EXPECT_FALSE(dialogs.failed());
}

// A link back up the tree, or a link to nothing, cannot be copied as files:
// the copy says it failed instead of running without end.
TEST(Files, ALinkThatCannotBeReadFailsTheCopy)
{
    TempFolder tmp;
    ScriptedDialogs dialogs;
    writeFile(tmp.file(QStringLiteral("D/a.txt")), "a");
    // D/loop points back at D itself, so reading through it would never end.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("D/loop"))));
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("D")), tmp.file(QStringLiteral("Bk"))));
    // The copy reports failure, yet a.txt is still found in Bk/D: what was already copied is not
    // taken back.
    EXPECT_EQ(readAll(tmp.file(QStringLiteral("Bk/D/a.txt"))), QByteArray("a"));

    writeFile(tmp.file(QStringLiteral("E/a.txt")), "a");
    // E/gone points at a path that was never made.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("nothing")), tmp.file(QStringLiteral("E/gone"))));
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("E")), tmp.file(QStringLiteral("Bk2"))));

    // A link in the source to the backup folder itself.
    writeFile(tmp.file(QStringLiteral("F/a.txt")), "a");
    QDir().mkpath(tmp.file(QStringLiteral("Bk3")));
    // Through F/backups the source reaches Bk3, the very folder it is being copied into.
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("Bk3")), tmp.file(QStringLiteral("F/backups"))));
    EXPECT_FALSE(Files::copyFolder(nullptr, tmp.file(QStringLiteral("F")), tmp.file(QStringLiteral("Bk3"))));
    // None of the three failed copies showed a box.
    EXPECT_EQ(dialogs.count(), 0);
}

// Removal takes links away as links, the given path included: what they
// point to stays as it was.
TEST(Files, RemoveTreeNeverDescendsThroughALink)
{
    TempFolder tmp;
    writeFile(tmp.file(QStringLiteral("kept/a.txt")), "a");
    writeFile(tmp.file(QStringLiteral("kept/sub/b.txt")), "b");
    const auto kept = folderSnapshot(tmp.file(QStringLiteral("kept")));

    writeFile(tmp.file(QStringLiteral("T/own.txt")), "own");
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("kept")), tmp.file(QStringLiteral("T/folderLink"))));
    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("kept/a.txt")), tmp.file(QStringLiteral("T/fileLink"))));
    // T goes away entirely, though it holds a link to a folder and a link to a file.
    EXPECT_TRUE(Files::removeTree(tmp.file(QStringLiteral("T"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.file(QStringLiteral("T"))));

    ASSERT_TRUE(QFile::link(tmp.file(QStringLiteral("kept")), tmp.file(QStringLiteral("L"))));
    // When the given path is itself a link, the link is removed and its target is left alone.
    EXPECT_TRUE(Files::removeTree(tmp.file(QStringLiteral("L"))));
    EXPECT_FALSE(QFileInfo(tmp.file(QStringLiteral("L"))).isSymLink());

    EXPECT_EQ(folderSnapshot(tmp.file(QStringLiteral("kept"))), kept);
    // A path that does not exist counts as removed.
    EXPECT_TRUE(Files::removeTree(tmp.file(QStringLiteral("missing"))));
}

// A data folder shared by a group (group-writable, setgid) gets files the
// other accounts can write; a folder of one account is left as it is.
TEST(Files, FilesInAGroupWritableFolderAreGroupWritable)
{
    struct Case {
        QFileDevice::Permissions folder;
        bool shared;
    };
    // own is owner rwx plus group r-x (0750); the shared case adds group write (0770).
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup;
    const Case cases[] = {{own | QFileDevice::WriteGroup, true}, {own, false}};
    // The process umask is saved here and restored after both cases.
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
        // Memo1.txt is made after the call and is never passed to shareWithFolderGroup, yet it
        // must get the same group-write bit as the database file, so the call is expected to
        // govern files created later too.
        QFile later(folder + QStringLiteral("/Memo1.txt"));
        ASSERT_TRUE(later.open(QIODevice::WriteOnly));
        later.close();
        EXPECT_EQ(QFile::permissions(later.fileName()).testFlag(QFileDevice::WriteGroup), c.shared);
    }
    ::umask(saved);
}
