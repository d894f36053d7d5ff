#include "app/MenuFixture.h"
#include "app/U_dataBackUpB.h"
#include "data/MainBackup.h"
#include "data/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "support/Bytes.h"
#include "support/FileLock.h"
#include "support/FaultyVfs.h"
#include "support/FolderSnapshot.h"
#include "support/OwnConnection.h"
#include "support/SharedFileState.h"
#include "support/TempPathOverride.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/BookPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <sqlite3.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;

const QString kFailedBackup = QStringLiteral("データのバックアップ保存が正常にできませんでした。");
const QString kFailedRestore =
    QStringLiteral("データの復元が出来ませんでした。\r\n他のユーザーが使用している可能性などが考えられます。");
const QString kUnusableFile = QStringLiteral("データの復元が出来ませんでした。\r\nこのファイルは使えません。\r\n");
const QString kWrongPath = QStringLiteral("保存先のデータパス名が正しくないので、確かめてください。");

// Every row of every table of a database file, read through its own
// connection: a copy made through SQLite's backup holds the same data as its
// source without being the same bytes.
QStringList contentOf(const QString& file)
{
    QStringList rows;
    withOwnConnection(file, QStringLiteral("content-of"), [&](QSqlDatabase& db) {
        EXPECT_TRUE(db.isOpen()) << file.toStdString();
        QStringList tables;
        QSqlQuery t = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
        while (t.next()) tables << t.value(0).toString();
        for (const QString& table : tables) {
            QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(Sql::quoteIdentifier(table)));
            while (q.next()) {
                QStringList cells{table};
                for (int i = 0; i < q.record().count(); ++i) cells << q.value(i).toString();
                rows << cells.join(u'|');
            }
        }
    }, QStringLiteral("QSQLITE_OPEN_READONLY"));
    return rows;
}

// A main database with one marked storage location, a file in a subfolder of
// the data folder, and the clock fixed at 9:05 on 1 May 2024.
struct BackupFixture {
    BackupFixture()
    {
        Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 30)));
        mark(QStringLiteral("今の場所"));
        QDir().mkpath(folder.dataFolder() + QStringLiteral("sub"));
        writeBytes(folder.dataFolder() + QStringLiteral("sub/Memo1.txt"), "memo");
    }
    ~BackupFixture() { Clock::setFixed(QDateTime()); }

    void mark(const QString& text)
    {
        Sql::exec(folder.db(), QStringLiteral("INSERT OR REPLACE INTO HKN (HKN_ID, HKN) VALUES (1, ?)"), {text});
    }
    // The mark as the main database file holds it once reconnected, as the
    // main window does after every feature window.
    QString markAfterReconnect()
    {
        EXPECT_TRUE(dm().SetDatabase());
        return Sql::scalar(folder.db(), QStringLiteral("SELECT HKN FROM HKN WHERE HKN_ID = 1")).toString();
    }
    // A book lent to a borrower in the library; the library's file.
    QString withOneLoan()
    {
        Sql::runScript(folder.db(), QStringLiteral(
            "INSERT INTO Book (BOOK_ID, syomei2) VALUES (1, '一');"
            "INSERT INTO Name (NAME_ID, NAME) VALUES ('240001', '山田');"
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '240001', '1');"));
        return folder.dataFolder() + QStringLiteral("QuiraData.db3");
    }
    QString backupRoot() const { return folder.root() + QStringLiteral("bk"); }
    QString root() const { return folder.root(); }
    TDM& dm() { return *folder.dm; }

    MainDbFolder folder;
    ScriptedDialogs dialogs;
};

TEST(TdataBackUpB, ShowsTheDataFolderAndTheDestinationByDateAndTime)
{
    BackupFixture f;
    TdataBackUpB w(f.dm());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("データのバックアップ"));
    EXPECT_EQ(w.sourceText(), f.folder.dataFolder());
    EXPECT_EQ(w.folderEdit()->text(), TdataBackUpB::defaultFolder());   // nothing stored yet
    EXPECT_EQ(w.method(), TdataBackUpB::ByDateTime);

    const std::tuple<const char*, int, const char*> cases[] = {
        {"/srv/bk", 0, "/srv/bk/2024年05月01日09時05分"},
        {"/srv/bk/", 0, "/srv/bk/2024年05月01日09時05分"},
        {"/srv/bk/", 1, "/srv/bk"},
        {"/srv/bk//", 1, "/srv/bk/"},   // only one separator is taken off
    };
    for (const auto& [folder, method, expected] : cases) {
        w.folderEdit()->setText(QString::fromUtf8(folder));
        w.setMethod(method);
        EXPECT_EQ(w.destinationText(), QString::fromUtf8(expected)) << folder << method;
    }
    w.setMethod(TdataBackUpB::ByDateTime);
    w.folderEdit()->clear();
    EXPECT_EQ(w.folderEdit()->text(), TdataBackUpB::defaultFolder());
    EXPECT_EQ(w.destinationText(), TdataBackUpB::defaultFolder() + QStringLiteral("/2024年05月01日09時05分"));
}

TEST(TdataBackUpB, BackupIntoADatedSubfolderCopiesTheWholeDataFolderAndStoresTheSettings)
{
    BackupFixture f;
    TdataBackUpB w(f.dm());
    w.folderEdit()->setText(f.backupRoot());
    w.BackupClick();

    const QString dest = f.backupRoot() + QStringLiteral("/2024年05月01日09時05分");
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("データのバックアップは終わりました。\r\n保存先は　") + dest +
                                             QStringLiteral("　のフォルダの中です。")});
    EXPECT_EQ(contentOf(dest + QStringLiteral("/data/QuiraData.db3")),
              contentOf(f.folder.dataFolder() + QStringLiteral("QuiraData.db3")));
    EXPECT_EQ(MainBackup::integrityOf(dest + QStringLiteral("/data/QuiraData.db3")), QStringLiteral("ok"));
    EXPECT_EQ(readBytes(dest + QStringLiteral("/data/sub/Memo1.txt")), QByteArray("memo"));
    EXPECT_EQ(w.result(), QDialog::Accepted);   // the window closed
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PathName2")).toString(), f.backupRoot());
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PM10")).toInt(), 0);

    // A later minute gives a folder of its own beside the first.
    Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(9, 6)));
    TdataBackUpB again(f.dm());
    EXPECT_EQ(again.folderEdit()->text(), f.backupRoot());
    again.BackupClick();
    EXPECT_TRUE(QFile::exists(f.backupRoot() + QStringLiteral("/2024年05月01日09時06分/data/QuiraData.db3")));
    EXPECT_TRUE(QFile::exists(dest + QStringLiteral("/data/QuiraData.db3")));
    EXPECT_FALSE(f.dialogs.failed());
}

// The backup's copy of the main database was made with SQLite's mode for a
// new file (0644) where every other copied file kept its own (0664 in a
// folder its group shares): it keeps the live file's mode too.
TEST(TdataBackUpB, TheCopyOfTheMainDatabaseKeepsItsModeAsTheOtherCopiedFilesDo)
{
    // Owner, group and others; not what the running account may do.
    const auto modeOf = [](const QString& file) {
        return QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    const QFileDevice::Permissions own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                         QFileDevice::ReadOther;
    const QFileDevice::Permissions shared = own | QFileDevice::WriteGroup;
    const struct {
        bool groupFolder;
        QFileDevice::Permissions mode;   // of the data folder's files and of their copies
    } cases[] = {{true, shared}, {false, own}};
    const mode_t saved = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groupFolder);
        ::umask(022);
        BackupFixture f;
        const QString data = f.folder.dataFolder();
        const QFileDevice::Permissions folderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                    QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther;
        ASSERT_TRUE(QFile::setPermissions(data, c.groupFolder ? folderMode | QFileDevice::WriteGroup : folderMode));
        ASSERT_TRUE(QFile::setPermissions(data + QStringLiteral("QuiraData.db3"), own));
        ASSERT_TRUE(f.dm().SetDatabase());   // a shared folder's library is made group-writable
        ASSERT_TRUE(QFile::setPermissions(data + QStringLiteral("sub/Memo1.txt"), c.mode));
        ASSERT_EQ(modeOf(data + QStringLiteral("QuiraData.db3")), c.mode);
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot());
        w.BackupClick();
        const QString copy = f.backupRoot() + QStringLiteral("/2024年05月01日09時05分/data/");
        EXPECT_EQ(MainBackup::integrityOf(copy + QStringLiteral("QuiraData.db3")), QStringLiteral("ok"));
        EXPECT_EQ(modeOf(copy + QStringLiteral("sub/Memo1.txt")), c.mode);
        EXPECT_EQ(modeOf(copy + QStringLiteral("QuiraData.db3")), c.mode);
    }
    ::umask(saved);
}

// A data folder reached through a link, with a file reached through a link:
// the backup holds the real files, and the data folder stays as it was.
TEST(TdataBackUpB, ABackupOfADataFolderReachedThroughALinkHoldsTheRealFiles)
{
    BackupFixture f;
    writeBytes(f.root() + QStringLiteral("shared.txt"), "shared");
    ASSERT_TRUE(QFile::link(f.root() + QStringLiteral("shared.txt"), f.folder.dataFolder() + QStringLiteral("sub/shared.txt")));
    const QString linked = f.root() + QStringLiteral("linked");
    ASSERT_TRUE(QFile::link(QDir(f.folder.dataFolder()).absolutePath(), linked));
    f.dm().DataFolder = linked + u'/';
    const auto before = folderSnapshot(f.folder.dataFolder());

    TdataBackUpB w(f.dm());
    w.setMethod(TdataBackUpB::Overwrite);
    w.folderEdit()->setText(f.backupRoot());
    w.BackupClick();
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("データのバックアップは終わりました。\r\n保存先は　") + f.backupRoot() +
                                             QStringLiteral("　のフォルダの中です。")});
    const QString copy = f.backupRoot() + QStringLiteral("/linked/");
    EXPECT_FALSE(QFileInfo(f.backupRoot() + QStringLiteral("/linked")).isSymLink());
    EXPECT_FALSE(QFileInfo(copy + QStringLiteral("sub/shared.txt")).isSymLink());
    EXPECT_EQ(readBytes(copy + QStringLiteral("sub/shared.txt")), QByteArray("shared"));
    EXPECT_EQ(readBytes(copy + QStringLiteral("sub/Memo1.txt")), QByteArray("memo"));
    EXPECT_EQ(readBytes(copy + QStringLiteral("QuiraData.db3")).size(),
              readBytes(f.folder.dataFolder() + QStringLiteral("QuiraData.db3")).size());
    EXPECT_EQ(folderSnapshot(f.folder.dataFolder()), before);
}

TEST(TdataBackUpB, OverwriteReplacesThePreviousCopyOnlyWhenTheUserAgrees)
{
    BackupFixture f;
    const QString copied = f.backupRoot() + QStringLiteral("/data/QuiraData.db3");
    {
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot() + u'/');
        w.setMethod(TdataBackUpB::Overwrite);
        w.BackupClick();
    }
    const QStringList first = contentOf(copied);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(f.dm().headValue(QStringLiteral("PM10")).toInt(), 1);

    f.mark(QStringLiteral("新しい場所"));
    const QStringList current = contentOf(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"));
    ASSERT_NE(current, first);
    const std::pair<Answer, bool> cases[] = {{Answer::No, false}, {Answer::Yes, true}};
    for (const auto& [answer, replaced] : cases) {
        f.dialogs.clearShown();
        f.dialogs.answer(answer);
        TdataBackUpB w(f.dm());
        EXPECT_EQ(w.method(), TdataBackUpB::Overwrite);
        EXPECT_EQ(w.destinationText(), f.backupRoot());
        w.BackupClick();
        ASSERT_EQ(f.dialogs.count(), 2);
        EXPECT_EQ(f.dialogs.shown()[0].message.text, Files::replaceQuestion());
        EXPECT_EQ(f.dialogs.last().text == kFailedBackup, !replaced);
        EXPECT_EQ(contentOf(copied), replaced ? current : first);
    }
    EXPECT_FALSE(f.dialogs.failed());
}

TEST(TdataBackUpB, TwoDatedBackupsInOneMinuteAskBeforeTheSecondReplacesTheFirst)
{
    BackupFixture f;
    for (int i = 0; i < 2; ++i) {
        if (i == 1) f.dialogs.answer(Answer::Yes);
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot());
        w.BackupClick();
    }
    const QStringList texts = f.dialogs.texts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[1], Files::replaceQuestion());
    EXPECT_TRUE(texts[2].startsWith(QStringLiteral("データのバックアップは終わりました。")));
    EXPECT_FALSE(f.dialogs.failed());
}

TEST(TdataBackUpB, AWrongDestinationKeepsTheWindowOpenAndReloadsTheStoredFolder)
{
    BackupFixture f;
    f.dm().setHeadValue(QStringLiteral("PathName2"), f.backupRoot());
    const std::pair<const char*, int> cases[] = {{"C:\\", 1}, {"/", 1}, {"x", 0}, {"x", 1}};
    for (const auto& [folder, method] : cases) {
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(QString::fromUtf8(folder));
        w.setMethod(method);
        w.BackupClick();
        EXPECT_EQ(f.dialogs.texts(), QStringList{kWrongPath}) << folder << method;
        EXPECT_EQ(w.result(), 0) << folder;
        EXPECT_EQ(w.folderEdit()->text(), f.backupRoot()) << folder;
    }
}

TEST(TdataBackUpB, ABackupFolderInsideOrAroundTheDataFolderNeverCopiesTheDataOntoItself)
{
    BackupFixture f;
    const QByteArray before = readBytes(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"));
    // Inside: the copy would run into itself. Around: the overwrite method
    // would put the data folder onto itself.
    const std::pair<QString, int> cases[] = {{f.folder.dataFolder() + QStringLiteral("bk"), 0},
                                             {f.folder.root(), 1}};
    for (const auto& [folder, method] : cases) {
        f.dialogs.clearShown();
        if (method == 1) f.dialogs.answer(Answer::Yes);   // the copy finds the data in its way
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(folder);
        w.setMethod(method);
        w.BackupClick();
        EXPECT_EQ(f.dialogs.last().text, kFailedBackup) << folder.toStdString();
        EXPECT_EQ(readBytes(f.folder.dataFolder() + QStringLiteral("QuiraData.db3")), before);
    }
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("今の場所"));
}

TEST(TdataBackUpB, BrowseTakesTheChosenFolderAndCancelGivesTheDefault)
{
    BackupFixture f;
    TdataBackUpB w(f.dm());
    f.dialogs.folder(f.backupRoot());
    w.BrowseClick();
    EXPECT_EQ(w.folderEdit()->text(), f.backupRoot());
    f.dialogs.folder(QString());
    w.BrowseClick();
    EXPECT_EQ(w.folderEdit()->text(), TdataBackUpB::defaultFolder());
}

// The restored data reaches every connection, also one opened before the
// restore (another workstation): the live file is written in place, never
// replaced by a renamed copy.
TEST(TdataBackUpB, RestoreWritesTheBackupIntoTheLiveDatabaseWhenTheUserAgrees)
{
    BackupFixture f;
    QDir().mkpath(f.backupRoot());
    const QString saved = f.backupRoot() + QStringLiteral("/QuiraData.db3");
    ASSERT_TRUE(QFile::copy(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"), saved));
    f.mark(QStringLiteral("後の場所"));
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("workstation2"));
    other.setDatabaseName(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"));
    ASSERT_TRUE(other.open());
    const QString markSql = QStringLiteral("SELECT HKN FROM HKN WHERE HKN_ID = 1");
    EXPECT_EQ(Sql::scalar(other, markSql).toString(), QStringLiteral("後の場所"));

    // The program's own connection is in the middle of a read when the
    // restore begins (started once the question is answered: no box waits
    // over a read).
    QSqlQuery reading;
    f.dialogs.whenShown([&](const Dialogs::Message& m) {
        if (m.text != Files::replaceQuestion()) return;
        reading = Sql::exec(f.folder.db(), QStringLiteral("SELECT * FROM HKN"));
        EXPECT_TRUE(reading.next());
    });
    f.dm().HKN->Open();

    TdataBackUpB w(f.dm());
    f.dialogs.fileName(saved).answer(Answer::Yes);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.texts(), (QStringList{Files::replaceQuestion(),
                                              QStringLiteral("データの復元が出来ました。\r\n復元元： ") + saved}));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(Sql::scalar(other, markSql).toString(), QStringLiteral("今の場所"));
    EXPECT_EQ(Sql::scalar(other, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("workstation2"));
    EXPECT_EQ(QDir(f.folder.dataFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("QuiraData.db3"), QStringLiteral("sub")}));   // nothing left beside it
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("今の場所"));
    EXPECT_FALSE(f.dialogs.failed());
}

// Only a sound database of this program takes the place of the data: a file
// cut short, a bare header or another program's database once replaced the
// data with "データの復元が出来ました。".
TEST(TdataBackUpB, ARestoreThatIsDeclinedOrNoSoundDatabaseLeavesTheDataAsItWas)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const QByteArray whole = readBytes(live);
    ASSERT_GT(whole.size(), 8192);
    auto place = [&](const QString& folder, const QByteArray& bytes) {
        QDir().mkpath(f.root() + folder);
        const QString file = f.root() + folder + QStringLiteral("/QuiraData.db3");
        writeBytes(file, bytes);
        return file;
    };
    const QString saved = place(QStringLiteral("saved"), whole);
    const QString broken = place(QStringLiteral("broken"), "not a database");
    const QString empty = place(QStringLiteral("empty"), QByteArray());
    const QString header = place(QStringLiteral("header"), QByteArray("SQLite format 3\0", 16));
    const QString cut = place(QStringLiteral("cut"), whole.left(8192));
    const QString foreign = f.root() + QStringLiteral("foreign/QuiraData.db3");
    QDir().mkpath(f.root() + QStringLiteral("foreign"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
        db.setDatabaseName(foreign);
        ASSERT_TRUE(db.open());
        Sql::exec(db, QStringLiteral("CREATE TABLE Book (x)"));
        Sql::exec(db, QStringLiteral("CREATE TABLE Other (y)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    f.mark(QStringLiteral("後の場所"));
    const QByteArray current = readBytes(live);

    // The message names what kept each file out.
    const std::pair<QString, QString> cases[] = {
        {saved, QStringLiteral("データの復元が出来ませんでした。\r\n置き換えを取りやめました。")},
        {broken, kUnusableFile},
        {empty, kUnusableFile},
        {header, kUnusableFile},
        {cut, kUnusableFile},
        {foreign, kUnusableFile + QStringLiteral("図書データのテーブル Name がありません。")}};
    for (const auto& [chosen, message] : cases) {
        const bool sound = chosen == saved;
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(chosen);
        if (sound) f.dialogs.answer(Answer::No);
        w.RestoreClick();
        if (message != kUnusableFile) {
            EXPECT_EQ(f.dialogs.last().text, message) << chosen.toStdString();
        } else {
            EXPECT_TRUE(f.dialogs.last().text.startsWith(message)) << f.dialogs.last().text.toStdString();
            EXPECT_GT(f.dialogs.last().text.size(), message.size()) << "the reason follows";
        }
        EXPECT_FALSE(f.dialogs.last().text.contains(QStringLiteral("他のユーザー"))) << chosen.toStdString();
        EXPECT_EQ(f.dialogs.count(), sound ? 2 : 1) << "an unsound file is refused before any question";
        EXPECT_EQ(readBytes(live), current) << chosen.toStdString();
    }
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("後の場所"));
    EXPECT_FALSE(f.dialogs.failed());
}

// A file that has the tables' names but not their columns once replaced the
// data, and every later start failed with "no such column". A file is taken
// when the program's schema step, run over its layout, gives every table and
// column of a fresh database, so a file of an earlier revision still comes
// back; views and triggers the program does not make are refused.
TEST(TdataBackUpB, ARestoredFileMustHoldTheProgramsLayout)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const struct {
        const char* folder;
        const char* change;   // run on a copy of the live file
        const char* reason;   // nullptr: the file is taken
    } cases[] = {
        {"nocolumn", "ALTER TABLE HKN DROP COLUMN HKN", "図書データのテーブル HKN に列 HKN がありません。"},
        {"othercolumns", "DROP TABLE Name; CREATE TABLE Name (a, b)", "図書データのテーブル Name に列 NAME_ID がありません。"},
        {"trigger", "CREATE TRIGGER wipe AFTER INSERT ON kashibo BEGIN DELETE FROM Book; END",
         "このソフトが作らないトリガー「wipe」があります。"},
        {"view", "CREATE VIEW Everything AS SELECT * FROM Book", "このソフトが作らないビュー「Everything」があります。"},
        {"earlier", "ALTER TABLE Book DROP COLUMN URL; DROP TABLE Syozoku", nullptr},
    };
    for (const auto& c : cases) {
        const QString folder = f.root() + QLatin1String(c.folder);
        QDir().mkpath(folder);
        const QString file = folder + QStringLiteral("/QuiraData.db3");
        ASSERT_TRUE(QFile::copy(live, file));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("changed"));
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            const QString change = QString::fromUtf8(c.change);
            // A trigger's body holds ";": it is one statement.
            if (change.startsWith(QStringLiteral("CREATE TRIGGER"))) Sql::exec(db, change);
            else Sql::runScript(db, change);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("changed"));
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(file).answer(Answer::No);
        w.RestoreClick();
        if (c.reason) {
            EXPECT_EQ(f.dialogs.texts(), QStringList{kUnusableFile + QString::fromUtf8(c.reason)}) << c.folder;
        } else {
            EXPECT_EQ(f.dialogs.count(), 2) << c.folder << " is asked for, then declined";
            EXPECT_EQ(f.dialogs.shown().first().message.text, Files::replaceQuestion()) << c.folder;
        }
    }
}

// A copy of the live file changed by another tool: `change` runs on it
// through a connection of its own.
QString changedCopy(BackupFixture& f, const QString& folder, const std::function<void(QSqlDatabase&)>& change)
{
    QDir().mkpath(f.root() + folder);
    const QString file = f.root() + folder + QStringLiteral("/QuiraData.db3");
    QFile::remove(file);
    EXPECT_TRUE(QFile::copy(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"), file));
    withOwnConnection(file, QStringLiteral("other-tool"), [&](QSqlDatabase& db) {
        EXPECT_TRUE(db.isOpen());
        change(db);
    });
    return file;
}

// The CREATE TABLE text of a table of the file, with `extra` before its
// closing parenthesis, made anew in place of the table.
void recreateWith(QSqlDatabase& db, const QString& table, const QString& extra)
{
    QString create = Sql::scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {table}).toString();
    create.insert(create.lastIndexOf(u')'), extra);
    Sql::exec(db, QStringLiteral("DROP TABLE %1").arg(table));
    Sql::exec(db, create);
}

// A file with rules of its own once came back as "done": afterwards a
// borrower could have one loan only, a book be lent once, no borrower be
// added; a file switched to WAL turned the shared file into WAL. Each is
// refused with its reason, before any question, and the shared file keeps
// its size, journal mode, tables and rows.
TEST(TdataBackUpB, ARestoredFileBringsNoRuleOfItsOwnAndNoWalHeader)
{
    BackupFixture f;
    const QString live = f.withOneLoan();
    using Change = std::function<void(QSqlDatabase&)>;
    const struct {
        const char* folder;
        Change change;
        QString reason;
    } cases[] = {
        {"wal", [](QSqlDatabase& db) { Sql::exec(db, QStringLiteral("PRAGMA journal_mode=WAL")); },
         QStringLiteral("このファイルは別のソフトで書き込み方式が WAL に切り替えられているため、共有のデータフォルダでは使えません。")},
        {"ownunique",
         [](QSqlDatabase& db) { Sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX one_loan ON kashibo (NAME_ID)")); },
         QStringLiteral("このソフトが作らない索引「one_loan」（テーブル kashibo）があります。")},
        {"madeunique",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("DROP INDEX kashibo_Book_kashiFlg"));
             Sql::exec(db, QStringLiteral("CREATE UNIQUE INDEX kashibo_Book_kashiFlg ON kashibo (BOOK_ID)"));
         },
         QStringLiteral("索引「kashibo_Book_kashiFlg」の定義がこのソフトのものと違います。\r\n"
                        "CREATE UNIQUE INDEX kashibo_Book_kashiFlg ON kashibo (BOOK_ID)")},
        {"check", [](QSqlDatabase& db) { recreateWith(db, QStringLiteral("Name"), QStringLiteral(", CHECK (0)")); },
         QStringLiteral("図書データのテーブル Name に、このソフトが作らない制約「CHECK (0)」があります。")},
        {"columncheck",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("ALTER TABLE Name ADD COLUMN grade INTEGER DEFAULT 1 CHECK (grade < 7)"));
         },
         QStringLiteral("図書データのテーブル Name に、このソフトが作らない列 grade があります。")},
        {"widened",
         [](QSqlDatabase& db) {
             QString create = Sql::scalar(db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'HKN'")).toString();
             create.replace(QStringLiteral("VARChar(24)"), QStringLiteral("VARChar(24) NOT NULL DEFAULT ''"));
             Sql::exec(db, QStringLiteral("DROP TABLE HKN"));
             Sql::exec(db, create);
         },
         QStringLiteral("図書データのテーブル HKN の列 HKN の定義「VARChar(24) NOT NULL DEFAULT ''」がこのソフトのもの"
                        "（VARChar(24)）と違います。")},
        {"othertable",
         [](QSqlDatabase& db) {
             Sql::runScript(db, QStringLiteral("CREATE TABLE Other (x CHECK (length(printf('%.*c', 1000 + x, 'x')) > 0));"
                                               "INSERT INTO Other VALUES (1);"));
         },
         QStringLiteral("このソフトが作らないテーブル「Other」があります。")},
        {"generated",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("ALTER TABLE Book ADD COLUMN big AS (printf('%.*c', 30000000, 'x'))"));
         },
         QStringLiteral("図書データのテーブル Book の列 big は計算で作られる列です。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString file = changedCopy(f, QString::fromUtf8(c.folder), c.change);
        const SharedFileState before = sharedFileState(live);
        ASSERT_EQ(before.journalMode, QStringLiteral("delete"));
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(file).answer(Answer::Yes);
        w.RestoreClick();
        EXPECT_EQ(f.dialogs.texts(), QStringList{kUnusableFile + c.reason}) << f.dialogs.texts().join(u'|').toStdString();
        EXPECT_FALSE(w.restoredMain());
        EXPECT_EQ(sharedFileState(live), before);
    }
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("今の場所"));
}

// A file whose loan counter had no room left, or in UTF-16, came back as
// "done": then every lending failed as if the disk were full, or the shared
// file turned UTF-16 under the other workstations. Each is refused with its
// reason, before any question, and the shared file stays as it was.
TEST(TdataBackUpB, ARestoredFileNeedsUtf8TextAndRoomInItsLoanCounter)
{
    BackupFixture f;
    const QString live = f.withOneLoan();
    const QString noRoom = QStringLiteral("図書データのテーブル kashibo の通し番号（AutoID）が上限に近く、"
                                          "これ以上の行を記録できません。");
    using Change = std::function<void(QSqlDatabase&)>;
    const struct {
        const char* folder;
        Change change;
        QString reason;   // empty: restored
    } cases[] = {
        {"counter at the end",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'kashibo'"));
         },
         noRoom},
        {"counter near the end",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("UPDATE sqlite_sequence SET seq = 9223372036854775000 WHERE name = 'kashibo'"));
         },
         noRoom},
        {"largest loan number near the end, no counter",
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("INSERT INTO kashibo (AutoID, BOOK_ID) VALUES (9223372036854775000, 1)"));
             Sql::exec(db, QStringLiteral("DELETE FROM sqlite_sequence"));
         },
         noRoom},
        {"counter with room", 
         [](QSqlDatabase& db) {
             Sql::exec(db, QStringLiteral("UPDATE sqlite_sequence SET seq = 5000000000000000000 WHERE name = 'kashibo'"));
         },
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString file = changedCopy(f, QString::fromUtf8(c.folder), c.change);
        const SharedFileState before = sharedFileState(live);
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(file).answer(Answer::Yes);
        w.RestoreClick();
        EXPECT_EQ(w.restoredMain(), c.reason.isEmpty());
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(f.dialogs.texts(), QStringList{kUnusableFile + c.reason});
            EXPECT_EQ(sharedFileState(live), before);
        }
        ASSERT_TRUE(f.dm().SetDatabase());
    }
    // The file restored with room left lends on.
    Sql::exec(f.folder.db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '240001', '1')"));
    EXPECT_EQ(Sql::scalar(f.folder.db(), QStringLiteral("SELECT max(AutoID) FROM kashibo")).toLongLong(),
              5000000000000000001LL);

    // A library in UTF-16, made by another tool with the program's tables.
    const QString utf16 = f.root() + QStringLiteral("utf16/QuiraData.db3");
    QDir().mkpath(f.root() + QStringLiteral("utf16"));
    withOwnConnection(utf16, QStringLiteral("other-tool"), [](QSqlDatabase& db) {
        ASSERT_TRUE(db.isOpen());
        Sql::exec(db, QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
        TMakeTable::MakeSchema(db);
        ASSERT_EQ(Sql::scalar(db, QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-16le"));
    });
    const SharedFileState before = sharedFileState(live);
    f.dialogs.clearShown();
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(utf16).answer(Answer::Yes);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.texts(),
              QStringList{kUnusableFile + QStringLiteral("このファイルの文字コードは UTF-16le です。このソフトの図書データは UTF-8 です。")});
    EXPECT_EQ(sharedFileState(live), before);
    EXPECT_EQ(Sql::scalar(f.folder.db(), QStringLiteral("PRAGMA encoding")).toString(), QStringLiteral("UTF-8"));
}

// What another tool leaves in a file besides its tables (the planner's
// statistics of ANALYZE, another page size, auto-vacuum, the numbers of the
// header it may use) once came along into the shared file: the statistics
// turned the desk's open-loan look-up into a scan of the register. The
// restored file is the program's own in each, with the backup's data.
TEST(TdataBackUpB, ARestoredFileKeepsNothingOfAnotherToolsStatisticsOrSettings)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const auto valueOf = [](QSqlDatabase& db, const char* sql) {
        return Sql::scalar(db, QString::fromLatin1(sql)).toString();
    };
    const char* const properties[] = {
        "SELECT count(*) FROM sqlite_master WHERE name LIKE 'sqlite_stat%'", "PRAGMA page_size", "PRAGMA auto_vacuum",
        "PRAGMA user_version", "PRAGMA application_id", "PRAGMA encoding", "PRAGMA integrity_check"};
    QStringList own;   // as the program makes a library
    withOwnConnection(live, QStringLiteral("own"), [&](QSqlDatabase& db) {
        for (const char* p : properties) own << valueOf(db, p);
    });
    ASSERT_EQ(own, (QStringList{QStringLiteral("0"), own[1], QStringLiteral("0"), QStringLiteral("0"),
                                QStringLiteral("0"), QStringLiteral("UTF-8"), QStringLiteral("ok")}));
    f.mark(QStringLiteral("保存時"));
    const QString file = changedCopy(f, QStringLiteral("othertool"), [](QSqlDatabase& db) {
        Sql::runScript(db, QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) SELECT i, '240001', '0' FROM n;"
            "ANALYZE;"
            "PRAGMA page_size = 1024;"
            "PRAGMA auto_vacuum = FULL;"
            "VACUUM;"
            "PRAGMA user_version = 42;"
            "PRAGMA application_id = 1363498322;"));
        ASSERT_GT(Sql::scalar(db, QStringLiteral("SELECT count(*) FROM sqlite_stat1")).toInt(), 0);
        ASSERT_EQ(Sql::scalar(db, QStringLiteral("PRAGMA page_size")).toInt(), 1024);
        ASSERT_EQ(Sql::scalar(db, QStringLiteral("PRAGMA auto_vacuum")).toInt(), 1);
    });
    const QStringList saved = contentOf(file);
    f.mark(QStringLiteral("後の場所"));
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(file).answer(Answer::Yes);
    w.RestoreClick();
    ASSERT_TRUE(w.restoredMain()) << f.dialogs.texts().join(u'|').toStdString();
    QStringList restored;
    withOwnConnection(live, QStringLiteral("own"), [&](QSqlDatabase& db) {
        for (const char* p : properties) restored << valueOf(db, p);
    });
    for (int i = 0; i < int(std::size(properties)); ++i) EXPECT_EQ(restored[i], own[i]) << properties[i];
    QStringList withoutStatistics;
    for (const QString& row : saved)
        if (!row.startsWith(QStringLiteral("sqlite_stat"))) withoutStatistics << row;
    EXPECT_EQ(contentOf(live), withoutStatistics);
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("保存時"));
    // The backup file itself is left as it was.
    withOwnConnection(file, QStringLiteral("saved"), [&](QSqlDatabase& db) {
        EXPECT_EQ(valueOf(db, "PRAGMA user_version"), QStringLiteral("42"));
    });
}

// Choosing the live file itself once replaced it with its own copy and
// deleted the journal beside it, the one thing that rolls back a crashed
// writer's half-written changes.
TEST(TdataBackUpB, RestoringTheLiveFileOntoItselfIsRefusedAndItsJournalStays)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const QByteArray current = readBytes(live);
    writeBytes(live + QStringLiteral("-journal"), "journal of a crashed writer");
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(live).answer(Answer::Yes);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.last().text,
              QStringLiteral("データの復元が出来ませんでした。\r\n選んだファイルは、いま使っているデータそのものです。"));
    EXPECT_EQ(readBytes(live + QStringLiteral("-journal")), QByteArray("journal of a crashed writer"));
    EXPECT_EQ(readBytes(live), current);

    // Nor is a file of another name replaced while a journal sits beside it.
    const QString old = f.folder.dataFolder() + QStringLiteral("Old.db3");
    const QString other = f.root() + QStringLiteral("Old.db3");
    ASSERT_TRUE(QFile::copy(live, old));
    f.mark(QStringLiteral("後の場所"));
    ASSERT_TRUE(QFile::copy(live, other));
    writeBytes(old + QStringLiteral("-journal"), "its journal");
    TdataBackUpB again(f.dm());
    f.dialogs.fileName(other).answer(Answer::Yes);
    again.RestoreClick();
    EXPECT_EQ(f.dialogs.last().text, kFailedRestore);
    EXPECT_EQ(readBytes(old + QStringLiteral("-journal")), QByteArray("its journal"));
    EXPECT_EQ(readBytes(old), current);
}

// Another workstation holding the write lock: after the busy time-out the
// restore fails and the data stays as it was.
TEST(TdataBackUpB, ARestoreWhileAnotherWorkstationWritesFailsAndChangesNothing)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const QString saved = f.root() + QStringLiteral("QuiraData.db3");
    ASSERT_TRUE(QFile::copy(live, saved));
    f.mark(QStringLiteral("後の場所"));
    Sql::exec(f.folder.db(), QStringLiteral("PRAGMA busy_timeout = 200"));
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
    other.setDatabaseName(live);
    ASSERT_TRUE(other.open());
    Sql::exec(other, QStringLiteral("BEGIN EXCLUSIVE"));
    {
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(saved).answer(Answer::Yes);
        w.RestoreClick();
        // What stopped it, and that nothing changed.
        EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データの復元が出来ませんでした。\r\n") +
                                             Failure::sentence(Failure::Kind::Locked) +
                                             QStringLiteral("\r\nデータは元のままです。"));
        EXPECT_FALSE(w.restoredMain());
    }
    Sql::exec(other, QStringLiteral("ROLLBACK"));
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("後の場所"));
}

// A disk that fills while the backup is written into the live file: the
// message says so and that the data are as they were, and they are.
TEST(TdataBackUpB, ARestoreThatCannotWriteTheLiveFileSaysWhyAndChangesNothing)
{
    FaultyVfs::install();
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const QString saved = f.root() + QStringLiteral("saved/QuiraData.db3");
    QDir().mkpath(f.root() + QStringLiteral("saved"));
    ASSERT_TRUE(QFile::copy(live, saved));
    f.mark(QStringLiteral("後の場所"));
    const SharedFileState before = sharedFileState(live);
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(saved).answer(Answer::Yes);
    FaultyVfs::failWrite(live, 3, FaultyVfs::Fault::Full);
    w.RestoreClick();
    const bool failed = FaultyVfs::failed();
    FaultyVfs::clear();
    ASSERT_TRUE(failed);
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データの復元が出来ませんでした。\r\n") +
                                         Failure::sentence(Failure::Kind::Full) +
                                         QStringLiteral("\r\nデータは元のままです。"));
    EXPECT_FALSE(w.restoredMain());
    EXPECT_EQ(sharedFileState(live), before);
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("後の場所"));
}

TEST(TdataBackUpB, ARestoredFileOfAnotherNameLandsBesideTheMainDatabase)
{
    BackupFixture f;
    const QString other = f.root() + QStringLiteral("Old.db3");
    ASSERT_TRUE(QFile::copy(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"), other));
    f.mark(QStringLiteral("後の場所"));
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(other);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.count(), 1);   // nothing to replace, so no question
    EXPECT_EQ(readBytes(f.folder.dataFolder() + QStringLiteral("Old.db3")), readBytes(other));
    EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("後の場所"));
    // What was done, not that the data were restored.
    EXPECT_EQ(f.dialogs.last().text,
              QStringLiteral("選んだファイルをデータフォルダにコピーしました。\r\n") +
                  QDir::toNativeSeparators(f.folder.dataFolder() + QStringLiteral("Old.db3")) +
                  QStringLiteral("\r\n\r\n図書データ（QuiraData.db3）は置き換えていません。元のままです。\r\n復元元： ") +
                  other);

    // Cancelling the file dialog ends the action and the window stays.
    f.dialogs.clearShown();
    TdataBackUpB stays(f.dm());
    f.dialogs.fileName(QString());
    stays.RestoreClick();
    EXPECT_EQ(f.dialogs.count(), 0);
    EXPECT_EQ(stays.result(), 0);
}

TEST(TdataBackUpB, TheMenuButtonOpensTheWindowAndTheMainDatabaseIsReconnectedAfterARestore)
{
    MenuFixture f;
    Sql::exec(f.db(), QStringLiteral("INSERT OR REPLACE INTO HKN (HKN_ID, HKN) VALUES (1, '保存時')"));
    const QString saved = f.folder.root() + QStringLiteral("QuiraData.db3");
    ASSERT_TRUE(QFile::copy(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"), saved));
    Sql::exec(f.db(), QStringLiteral("UPDATE HKN SET HKN = '後' WHERE HKN_ID = 1"));
    f.dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<TdataBackUpB*>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return int(QDialog::Rejected);
        w->RestoreClick();
        return w->result();
    });
    f.dialogs.fileName(saved).answer(Answer::Yes);
    f.click(0, QStringLiteral("バックアップ＆復元"));
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT HKN FROM HKN WHERE HKN_ID = 1")).toString(),
              QStringLiteral("保存時"));
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
}

// A backup of an earlier layout (no URL column, no address columns, the
// older loan indexes) and of a 12-digit catalogue: once restored, the schema
// step brings it up to date before the book window opens, which reads and
// writes it at once with the file's own ISBN length.
TEST(TdataBackUpB, ASoundOlderBackupIsRestoredAndWorksAtOnceInTheBookWindow)
{
    MenuFixture f;
    ASSERT_EQ(f.dm().IsbnLength, 13);
    const QString saved = f.folder.root() + QStringLiteral("older/QuiraData.db3");
    QDir().mkpath(f.folder.root() + QStringLiteral("older"));
    ASSERT_TRUE(QFile::copy(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"), saved));
    withOwnConnection(saved, QStringLiteral("older"), [](QSqlDatabase& db) {
        Sql::runScript(db, QStringLiteral(
            "INSERT INTO Book (BOOK_ID, syomei2) VALUES (7, '古い本');"
            "UPDATE Reg SET N3 = 12 WHERE ID = 2;"
            "ALTER TABLE Book DROP COLUMN URL;"
            "ALTER TABLE Name DROP COLUMN Tel;"
            "ALTER TABLE Name DROP COLUMN Adress;"
            "ALTER TABLE Name DROP COLUMN PostNo;"
            "DROP INDEX kashibo_NAME_ID_kashidashibi;"
            "CREATE INDEX kashibo_NAME_ID ON kashibo (NAME_ID);"
            "CREATE INDEX ISBN_ID ON kashibo (ISBN_ID);"));
    });
    f.dialogs.onExec([&](QDialog* d) {
        auto* w = qobject_cast<TdataBackUpB*>(d);
        EXPECT_NE(w, nullptr);
        if (!w) return int(QDialog::Rejected);
        w->RestoreClick();
        return w->result();
    });
    f.dialogs.fileName(saved).answer(Answer::Yes);
    f.click(0, QStringLiteral("バックアップ＆復元"));
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データの復元が出来ました。\r\n復元元： ") + saved);
    EXPECT_TRUE(Sql::hasColumn(f.db(), QStringLiteral("Book"), QStringLiteral("URL")));
    EXPECT_TRUE(Sql::hasColumn(f.db(), QStringLiteral("Name"), QStringLiteral("PostNo")));
    EXPECT_EQ(f.dm().IsbnLength, 12);

    TFBOOK window(f.dm());
    window.FormShow();
    f.dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 7);
    window.B1Click();
    QLineEdit* isbn = window.panel()->box(QStringLiteral("ISBN"));
    isbn->setText(QStringLiteral("4-10-101001-3"));
    emit isbn->textEdited(isbn->text());
    window.B4Click();
    Sql::exec(f.db(), QStringLiteral("UPDATE Book SET URL = 'https://books.example/7' WHERE BOOK_ID = 7"));
    f.dm().BOOK->Refresh();
    f.dm().BOOK->Locate(QStringLiteral("BOOK_ID"), 7);
    EXPECT_TRUE(window.rakutenButton()->isVisibleTo(&window));
    window.FormClose();
    EXPECT_EQ(Sql::scalar(f.db(), QStringLiteral("SELECT ISBN FROM Book WHERE BOOK_ID = 7")).toString(),
              QStringLiteral("978410101001"));
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
}

// Another workstation writing large transactions while backups are taken: a
// byte copy of the live file once held uncommitted rows, failed
// integrity_check or was refused by the restore, each time after
// "データのバックアップは終わりました。".
TEST(TdataBackUpB, ABackupWhileAnotherWorkstationWritesIsAWholeSnapshotThatRestores)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    constexpr int kBatch = 300;
    std::atomic<bool> stop{false};
    std::atomic<int> batches{0};
    QString writerError;
    std::unique_ptr<QThread> writer(QThread::create([&] {
        const QString name = QStringLiteral("writer-thread");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(live);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=20000"));
            if (!db.open()) writerError = db.lastError().text();
            // A small page cache spills changed pages into the file before the commit.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA cache_size = 10"));
            const QString filler(400, u'あ');
            try {
                for (int next = 100000; !stop && writerError.isEmpty(); next += kBatch) {
                    Sql::Transaction tr(db);
                    for (int i = 0; i < kBatch; ++i)
                        Sql::exec(db, QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, kenmei1) VALUES (?, ?, ?)"),
                                  {next + i, QStringLiteral("書名%1").arg(next + i), filler});
                    tr.commit();
                    ++batches;
                    // A workstation pauses between its writes, if only
                    // briefly; without any pause no reader ever gets in.
                    QThread::msleep(30);
                }
            } catch (const Sql::Error& e) {
                writerError = e.message();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }));
    writer->start();
    while (batches < 2 && writerError.isEmpty()) QThread::msleep(5);

    QStringList copies;
    for (int minute = 10; minute < 13; ++minute) {
        Clock::setFixed(QDateTime(QDate(2024, 5, 1), QTime(9, minute)));
        f.dialogs.clearShown();
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot());
        w.BackupClick();
        EXPECT_TRUE(f.dialogs.last().text.startsWith(QStringLiteral("データのバックアップは終わりました。")))
            << f.dialogs.last().text.toStdString();
        copies << f.backupRoot() + QStringLiteral("/2024年05月01日09時%1分/data/QuiraData.db3").arg(minute);
        const int before = batches;
        while (batches < before + 1 && writerError.isEmpty()) QThread::msleep(5);
    }
    stop = true;
    writer->wait();
    ASSERT_TRUE(writerError.isEmpty()) << writerError.toStdString();

    for (const QString& copy : copies) {
        SCOPED_TRACE(copy.toStdString());
        EXPECT_EQ(MainBackup::integrityOf(copy), QStringLiteral("ok"));
        EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
        const QStringList rows = contentOf(copy);
        const auto written = std::count_if(rows.begin(), rows.end(),
                                           [](const QString& r) { return r.startsWith(QStringLiteral("Book|")); });
        EXPECT_EQ(written % kBatch, 0) << written << " rows: only whole transactions";
    }

    // The program's own restore takes the last copy back.
    const QStringList expected = contentOf(copies.last());
    f.dialogs.clearShown();
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(copies.last()).answer(Answer::Yes);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データの復元が出来ました。\r\n復元元： ") + copies.last());
    EXPECT_EQ(contentOf(live), expected);
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
}

// A lock held elsewhere past the busy time-out: the backup waits, then fails
// with its message, and the previous copy stays as it was.
TEST(TdataBackUpB, ABackupThatCannotReadTheDataFailsAndKeepsThePreviousCopy)
{
    BackupFixture f;
    const QString copied = f.backupRoot() + QStringLiteral("/data/QuiraData.db3");
    {
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot());
        w.setMethod(TdataBackUpB::Overwrite);
        w.BackupClick();
    }
    const QByteArray previous = readBytes(copied);
    ASSERT_FALSE(previous.isEmpty());
    f.mark(QStringLiteral("新しい場所"));
    const int saved = TDM::busyTimeout();
    TDM::setBusyTimeout(50);
    f.dialogs.clearShown();
    {
        FileLock other(f.folder.dataFolder() + QStringLiteral("QuiraData.db3"));
        TdataBackUpB w(f.dm());
        w.BackupClick();
    }
    TDM::setBusyTimeout(saved);
    EXPECT_EQ(f.dialogs.texts(), QStringList{kFailedBackup});   // no question: nothing was copied
    EXPECT_EQ(readBytes(copied), previous);
}

} // namespace

namespace {

// Whether this process holds the file open (Linux: its descriptors).
bool heldOpen(const QString& file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target) return true;
    return false;
}

// The 100-byte header of a database file.
QByteArray headerOf(const QString& file) { return readBytes(file).left(100); }

quint32 bigEndian(const QByteArray& bytes, int at)
{
    return (quint32(quint8(bytes[at])) << 24) | (quint32(quint8(bytes[at + 1])) << 16) |
           (quint32(quint8(bytes[at + 2])) << 8) | quint32(quint8(bytes[at + 3]));
}

} // namespace

// The chosen file was checked before "置き換えますか？" and its pages copied
// after it: a trigger, a table of its own or a loan counter at its end,
// written into the file while the question was up, reached the shared file.
// The work copy that is copied is checked in full right before the copy, and
// nothing holds the chosen file while the question is up.
TEST(TdataBackUpB, WhatChangesInTheChosenFileWhileTheQuestionIsUpIsCheckedBeforeItIsCopied)
{
    const struct {
        const char* sql;
        QString reason;
    } cases[] = {
        {"CREATE TRIGGER later AFTER INSERT ON kashibo BEGIN DELETE FROM Book; END",
         QStringLiteral("このソフトが作らないトリガー「later」があります。")},
        {"CREATE TABLE later (x)", QStringLiteral("このソフトが作らないテーブル「later」があります。")},
        {"INSERT INTO kashibo (AutoID, BOOK_ID, NAME_ID, kashiFlg) VALUES (9223372036854775807, 1, '240001', '0')",
         QStringLiteral("図書データのテーブル kashibo の通し番号（AutoID）が上限に近く、これ以上の行を記録できません。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        BackupFixture f;
        const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
        f.mark(QStringLiteral("保存時"));
        const QString saved = changedCopy(f, QStringLiteral("saved"), [](QSqlDatabase&) {});
        f.mark(QStringLiteral("後の場所"));
        const QStringList before = contentOf(live);
        bool held = true;
        f.dialogs.whenShown([&](const Dialogs::Message& m) {
            if (m.text != Files::replaceQuestion()) return;
            held = heldOpen(saved);
            withOwnConnection(saved, QStringLiteral("meanwhile"), [&](QSqlDatabase& db) {
                Sql::exec(db, QString::fromLatin1(c.sql));
            });
        });
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(saved).answer(Answer::Yes);
        w.RestoreClick();
        EXPECT_FALSE(held) << "the chosen file was held open over the question";
        EXPECT_EQ(f.dialogs.texts(), (QStringList{Files::replaceQuestion(),
                                                  kUnusableFile + c.reason + QStringLiteral("\r\nデータは元のままです。")}));
        EXPECT_FALSE(w.restoredMain());
        EXPECT_EQ(contentOf(live), before);
        EXPECT_EQ(f.markAfterReconnect(), QStringLiteral("後の場所"));
        EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
    }
}

// A backup copied while a workstation wrote, with its journal beside it,
// was refused with the sentence about the folder's permissions. It says
// that the file holds an unfinished write and is to be copied again; the
// file and its journal stay as they are.
TEST(TdataBackUpB, ABackupCopiedInTheMiddleOfAWriteIsRefusedAsSuch)
{
    BackupFixture f;
    const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
    const QString writing = f.root() + QStringLiteral("writing/QuiraData.db3");
    const QString saved = f.root() + QStringLiteral("saved/QuiraData.db3");
    QDir().mkpath(f.root() + QStringLiteral("writing"));
    QDir().mkpath(f.root() + QStringLiteral("saved"));
    ASSERT_TRUE(QFile::copy(live, writing));
    {
        // A writer whose small page cache spills its changes into the file
        // before the commit; the file and its journal are copied meanwhile.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        db.setDatabaseName(writing);
        ASSERT_TRUE(db.open());
        Sql::exec(db, QStringLiteral("PRAGMA cache_size = 5"));
        Sql::exec(db, QStringLiteral("BEGIN"));
        Sql::exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                     "INSERT INTO Book (BOOK_ID, syomei2) SELECT i, hex(randomblob(60)) FROM n"));
        ASSERT_GT(QFileInfo(writing + QStringLiteral("-journal")).size(), 0);
        ASSERT_TRUE(QFile::copy(writing, saved));
        ASSERT_TRUE(QFile::copy(writing + QStringLiteral("-journal"), saved + QStringLiteral("-journal")));
        Sql::exec(db, QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    const QByteArray file = readBytes(saved);
    const QByteArray journal = readBytes(saved + QStringLiteral("-journal"));
    const QStringList before = contentOf(live);
    TdataBackUpB w(f.dm());
    f.dialogs.fileName(saved).answer(Answer::Yes);
    w.RestoreClick();
    EXPECT_EQ(f.dialogs.texts(),
              QStringList{kUnusableFile +
                          QStringLiteral("このファイルは書き込みの途中でコピーされたため、使えません"
                                         "（同じ場所に QuiraData.db3-journal があります）。\r\n"
                                         "どのパソコンもデータを書き込んでいないときに、データフォルダからもう一度コピーしてください。")});
    EXPECT_FALSE(f.dialogs.last().text.contains(Failure::sentence(Failure::Kind::ReadOnly)));
    EXPECT_EQ(readBytes(saved), file);
    EXPECT_EQ(readBytes(saved + QStringLiteral("-journal")), journal);
    EXPECT_EQ(contentOf(live), before);
    EXPECT_FALSE(f.dialogs.failed()) << f.dialogs.problems().join(u'|').toStdString();
}

// A restored file kept the page cache another tool set for every connection
// (default_cache_size, header bytes 48-51) and the bytes its pages keep
// reserved (byte 20). Both become the program's own; the data and the loan
// counter come back whole.
TEST(TdataBackUpB, ARestoredFileTakesTheProgramsPageCacheAndReservedBytes)
{
    const struct {
        const char* what;
        int reserve;
    } cases[] = {{"page cache only", 0}, {"page cache and reserved bytes", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BackupFixture f;
        const QString live = f.folder.dataFolder() + QStringLiteral("QuiraData.db3");
        ASSERT_EQ(bigEndian(headerOf(live), 48), 0u);
        ASSERT_EQ(headerOf(live)[20], 0);
        const QString file = changedCopy(f, QStringLiteral("othertool"), [&](QSqlDatabase& db) {
            Sql::runScript(db, QStringLiteral(
                "INSERT INTO Name (NAME_ID, NAME) VALUES ('240001', '山田');"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                "INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) SELECT i, '240001', '0' FROM n;"
                "DELETE FROM kashibo WHERE AutoID > 250;"
                "PRAGMA default_cache_size = 5000;"));
            int reserve = c.reserve;
            if (reserve) {
                ASSERT_EQ(sqlite3_file_control(Sql::handle(db), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
                Sql::exec(db, QStringLiteral("VACUUM"));
            }
        });
        ASSERT_EQ(bigEndian(headerOf(file), 48), 5000u);
        ASSERT_EQ(int(headerOf(file)[20]), c.reserve);
        const QStringList saved = contentOf(file);
        ASSERT_TRUE(saved.contains(QStringLiteral("sqlite_sequence|kashibo|300")));
        QString ownCache;   // the page cache a connection takes on a library of the program
        withOwnConnection(live, QStringLiteral("own"), [&](QSqlDatabase& db) {
            ownCache = Sql::scalar(db, QStringLiteral("PRAGMA cache_size")).toString();
        });
        TdataBackUpB w(f.dm());
        f.dialogs.fileName(file).answer(Answer::Yes);
        w.RestoreClick();
        ASSERT_TRUE(w.restoredMain()) << f.dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(bigEndian(headerOf(live), 48), 0u);
        EXPECT_EQ(int(headerOf(live)[20]), 0);
        EXPECT_EQ(contentOf(live), saved);
        withOwnConnection(live, QStringLiteral("own"), [&](QSqlDatabase& db) {
            EXPECT_EQ(Sql::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
            EXPECT_EQ(Sql::scalar(db, QStringLiteral("PRAGMA cache_size")).toString(), ownCache);
            // The next loan takes the number after the counter, not after the largest row.
            Sql::exec(db, QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID, kashiFlg) VALUES (1, '240001', '1')"));
            EXPECT_EQ(Sql::scalar(db, QStringLiteral("SELECT max(AutoID) FROM kashibo")).toInt(), 301);
        });
    }
}

// The backup checked its copy with integrity_check, half a minute on a large
// library; a copy made by SQLite's backup of the live file can only be cut
// short or torn, which quick_check finds.
TEST(TdataBackUpB, TheStructuralCheckFindsACopyCutShortOrTorn)
{
    BackupFixture f;
    const QString live = f.withOneLoan();
    Sql::exec(f.folder.db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                            "INSERT INTO Book (BOOK_ID, syomei2) SELECT i, hex(randomblob(60)) FROM n"));
    const QString copy = f.root() + QStringLiteral("copy.db3");
    ASSERT_EQ(MainBackup::snapshot(live, copy, 1000), QString());
    const QByteArray whole = readBytes(copy);
    const int page = int(bigEndian(whole, 16) >> 16);   // page size, bytes 16-17
    ASSERT_GT(whole.size(), 40 * page);
    QByteArray torn = whole;
    torn.replace(30 * page, page, QByteArray(page, '\xff'));
    const std::pair<const char*, QByteArray> cases[] = {
        {"whole", whole}, {"cut short", whole.left(whole.size() / 2)}, {"torn", torn}};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeBytes(copy, bytes);
        EXPECT_EQ(MainBackup::structureOf(copy) == QStringLiteral("ok"), bytes == whole);
    }
}

// The backup's snapshot is a whole copy of the library: while the backup
// runs it lies in a folder of the program's own in the temporary folder,
// which goes with the backup.
TEST(TdataBackUpB, TheBackupsSnapshotLiesWhereNothingOutlivesTheProgram)
{
    BackupFixture f;
    const TempPathOverride temp(f.root() + QStringLiteral("tmp"));
    {
        TdataBackUpB w(f.dm());
        w.folderEdit()->setText(f.backupRoot());
        w.setMethod(TdataBackUpB::Overwrite);
        w.BackupClick();
    }
    QStringList during;
    f.dialogs.whenShown([&](const Dialogs::Message& m) {
        if (m.text != Files::replaceQuestion()) return;
        for (const QString& folder : TempPathOverride::workCopyFolders())
            if (QFileInfo::exists(QDir(QDir(QDir::tempPath()).filePath(folder)).filePath(QStringLiteral("QuiraData.db3"))))
                during << folder;
    });
    f.dialogs.answer(Answer::Yes);
    TdataBackUpB w(f.dm());
    w.BackupClick();
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(during[0].startsWith(QStringLiteral("quira-copy-%1-").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(TempPathOverride::workCopyFolders(), QStringList());
    EXPECT_TRUE(f.dialogs.last().text.startsWith(QStringLiteral("データのバックアップは終わりました。")));
}
