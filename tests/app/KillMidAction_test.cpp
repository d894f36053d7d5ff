// A workstation that dies in the middle of an action (power cut, killed
// process) leaves the shared main file with all of the action or none of it.
// A child process runs the action through its real window and stops dead at
// a chosen row change or at the commit; it is killed there with SIGKILL, and
// the file is then opened as the next workstation would open it.
// A restore of a backup is killed the same way while it writes the backup's
// pages into the live file: the file then holds the data before or the
// backup's, never a mix.
#include "app/U_dataBackUpB.h"
#include "platform/ReadAlongside.h"
#include "support/Bytes.h"
#include "support/MainDbFolder.h"
#include "support/OwnConnection.h"
#include "support/ScriptedDialogs.h"
#include "support/TempPathOverride.h"
#include "support/WriteActions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Every row of the tables an action changes, as one digest.
QString digest(QSqlDatabase db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char* table : {"Book", "Name", "kashibo", "yoyaku", "Book2", "NDC"}) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        while (q.next()) {
            for (int i = 0; i < q.record().count(); ++i) hash.addData(q.value(i).toString().toUtf8() + '\x1f');
            hash.addData(QByteArrayView("\x1e"));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The flags and counts the desk keeps agree with the open loans.
QStringList disagreements(QSqlDatabase db)
{
    const std::pair<const char*, const char*> checks[] = {
        {"books whose on-loan flag disagrees with the open loans",
         "SELECT COUNT(*) FROM Book b WHERE coalesce(b.kashidashiF, 0) <> "
         "(SELECT COUNT(*) > 0 FROM kashibo k WHERE k.BOOK_ID = b.BOOK_ID AND k.kashiFlg = '1')"},
        {"borrowers whose open-loan count disagrees with the open loans",
         "SELECT COUNT(*) FROM Name n WHERE coalesce(n.mihenkyakuSU, 0) <> "
         "(SELECT COUNT(*) FROM kashibo k WHERE k.NAME_ID = n.NAME_ID AND k.kashiFlg = '1')"},
        {"open loans of borrowers who are gone",
         "SELECT COUNT(*) FROM kashibo k WHERE k.kashiFlg = '1' AND "
         "NOT EXISTS (SELECT 1 FROM Name n WHERE n.NAME_ID = k.NAME_ID)"},
    };
    QStringList found;
    for (const auto& [what, sql] : checks)
        if (const int n = Sql::scalar(db, QString::fromLatin1(sql)).toInt(); n != 0)
            found << QStringLiteral("%1 %2").arg(n).arg(QLatin1String(what));
    return found;
}

struct State {
    QString integrity;
    QString digest;
    QStringList disagreements;
};

class KillMidAction : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // The child's temporary folder too: what a killed action leaves there can be seen.
        m_temp.emplace(folder.root() + QStringLiteral("tmp"));
        TDM& dm = *folder.dm;
        dm.setHeadValue(QStringLiteral("meisyou"), QStringLiteral("テスト小学校"));
        dm.setHeadValue(QStringLiteral("PM1"), 14);
        dm.setHeadValue(QStringLiteral("kashisuu"), 10);
        fill(folder.db());
        writeCsv();
        if (WriteActions::names().contains(QLatin1String(GetParam())))
            WriteActions::prepare(QLatin1String(GetParam()), dm, folder.programFolder());
        if (isRestore()) prepareBackup();
        folder.dm.reset();   // the parent holds no connection while the child works
        m_work = readBytes(workFile());
        m_main = readBytes(mainFile());
        ASSERT_FALSE(m_main.isEmpty());
    }

    bool isRestore() const { return GetParam() == std::string("restore"); }
    QString mainFile() const { return folder.dataFolder() + QStringLiteral("QuiraData.db3"); }
    QString backupFile() const { return folder.programFolder() + QStringLiteral("backup/QuiraData.db3"); }
    QString workFile() const { return folder.programFolder() + QStringLiteral("HM.db3"); }

    static void fill(QSqlDatabase db)
    {
        WriteActions::seed(db);
        ASSERT_EQ(disagreements(db), QStringList());
    }

    // 1000 new books, more than one batch of the reader's progress steps.
    void writeCsv()
    {
        QByteArray csv = "\xEF\xBB\xBF" "\"登録番号\",\"登録日\",\"シリーズ名\",\"書名\"\r\n";
        for (int id = 5001; id <= 6000; ++id) csv += QByteArray::number(id) + ",,,\"新しい本" + QByteArray::number(id) + "\"\r\n";
        writeBytes(folder.programFolder() + QStringLiteral("Book.CSV"), csv);
    }

    // The backup holds the seeded data; the live file then loses the
    // returned loans and the reservations and gains a mark, so the two differ
    // on many pages.
    void prepareBackup()
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(backupFile()).path()));
        writeBytes(backupFile(), readBytes(mainFile()));
        QSqlDatabase db = folder.db();
        Sql::exec(db, QStringLiteral("DELETE FROM kashibo WHERE kashiFlg <> '1'"));
        Sql::exec(db, QStringLiteral("DELETE FROM yoyaku"));
        Sql::exec(db, QStringLiteral("VACUUM"));
        ASSERT_EQ(disagreements(db), QStringList());
    }

    // Puts both files back as they were before any run.
    void restoreFiles()
    {
        for (const QString& f : {mainFile(), workFile()})
            for (const char* suffix : {"-journal", "-wal", "-shm"}) QFile::remove(f + QLatin1String(suffix));
        writeBytes(mainFile(), m_main);
        writeBytes(workFile(), m_work);
    }

    struct Run {
        bool stopped = false;
        long changes = -1;
        QString output;
    };
    // Runs the child to its stop point and kills it there.
    Run run(const QString& stop)
    {
        restoreFiles();
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(QUIRA_ACTION_CHILD),
                    {QString::fromLatin1(GetParam()), folder.programFolder(), stop});
        Run r;
        if (!child.waitForStarted(30000)) return r;
        QByteArray out;
        while (!out.contains('\n') && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            out += child.readAllStandardOutput();
        }
        out += child.readAllStandardOutput();
        r.stopped = out.startsWith("STOPPED");
        if (child.state() != QProcess::NotRunning) child.kill();   // SIGKILL; never leaves a child behind
        child.waitForFinished(60000);
        out += child.readAllStandardOutput();
        r.output = QString::fromUtf8(out + child.readAllStandardError());
        if (const qsizetype at = out.indexOf("changes="); at >= 0) r.changes = out.mid(at + 8).trimmed().toLong();
        return r;
    }

    // Opens the file as the next workstation does: a hot journal left by the
    // killed child is played back first.
    State examine() { return examine(mainFile()); }
    State examine(const QString& file)
    {
        State s;
        withOwnConnection(file, QStringLiteral("killtest-examine"), [&](QSqlDatabase& db) {
            EXPECT_TRUE(db.isOpen());
            s.integrity = Sql::scalar(db, QStringLiteral("PRAGMA integrity_check")).toString();
            s.digest = digest(db);
            s.disagreements = disagreements(db);
        });
        return s;
    }

    // The program starts on the file as it was left.
    static bool starts()
    {
        TDM dm;
        return dm.SetDatabase();
    }

    MainDbFolder folder;
    std::optional<TempPathOverride> m_temp;
    QByteArray m_main, m_work;
};

TEST_P(KillMidAction, LeavesAllOfTheActionOrNoneOfIt)
{
    restoreFiles();
    const State before = examine();
    ASSERT_EQ(before.integrity, QStringLiteral("ok"));

    const Run whole = run(QStringLiteral("none"));
    ASSERT_FALSE(whole.stopped) << whole.output.toStdString();
    ASSERT_GT(whole.changes, 2) << whole.output.toStdString();
    const State after = examine();
    EXPECT_EQ(after.integrity, QStringLiteral("ok"));
    EXPECT_EQ(after.disagreements, QStringList());
    ASSERT_NE(after.digest.toStdString(), before.digest.toStdString()) << "the action changed nothing: "
                                                                        << whole.output.toStdString();
    if (isRestore()) {
        const State backup = examine(backupFile());
        ASSERT_EQ(backup.integrity, QStringLiteral("ok"));
        EXPECT_EQ(after.digest.toStdString(), backup.digest.toStdString()) << whole.output.toStdString();
        EXPECT_TRUE(whole.output.contains(QStringLiteral("データの復元が出来ました"))) << whole.output.toStdString();
    }

    const long c = whole.changes;
    for (const QString& stop : {QStringLiteral("change:1"), QStringLiteral("change:%1").arg(c / 2),
                                QStringLiteral("change:%1").arg(c), QStringLiteral("commit-after:%1").arg(c)}) {
        const Run killed = run(stop);
        ASSERT_TRUE(killed.stopped) << stop.toStdString() << ": " << killed.output.toStdString();
        if (stop != QStringLiteral("change:1")) {
            // The small page cache of the child had written changed pages
            // into the file itself: only the journal left beside it puts the
            // file back.
            EXPECT_GT(QFileInfo(mainFile() + QStringLiteral("-journal")).size(), 0) << stop.toStdString();
            EXPECT_NE(readBytes(mainFile()), m_main) << stop.toStdString();
        }
        const State s = examine();
        EXPECT_EQ(s.integrity, QStringLiteral("ok")) << stop.toStdString();
        EXPECT_EQ(s.disagreements, QStringList()) << stop.toStdString();
        // Killed before its commit, so none of it.
        EXPECT_EQ(s.digest.toStdString(), before.digest.toStdString()) << stop.toStdString() << " left part of the action";
        // The restore's work copy, a whole copy of the library, stays behind
        // the killed program only until the next start.
        if (isRestore()) EXPECT_EQ(TempPathOverride::workCopyFolders().size(), 1) << stop.toStdString();
        EXPECT_TRUE(starts()) << stop.toStdString();
        EXPECT_EQ(TempPathOverride::workCopyFolders(), QStringList()) << stop.toStdString();
    }
    if (isRestore()) {
        // Killed just after its commit: all of it.
        const Run killed = run(QStringLiteral("committed:0"));
        ASSERT_TRUE(killed.stopped) << killed.output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(mainFile() + QStringLiteral("-journal")));
        const State s = examine();
        EXPECT_EQ(s.integrity, QStringLiteral("ok"));
        EXPECT_EQ(s.digest.toStdString(), after.digest.toStdString());
        EXPECT_TRUE(starts());
    }
}

// A workstation that died in the middle of a write leaves its journal hot
// beside the file. The connections that only read (the title ranking's
// titles, read alongside; the backup's snapshot) were opened read-only and
// could not roll it back: the ranking blamed the folder's permissions and
// the backup failed, again and again. They roll it back and read the file
// as it was before the write, which stays whole.
class HotJournal : public KillMidAction {};

TEST_P(HotJournal, ConnectionsThatOnlyReadRollItBackAndReadTheFileWhole)
{
    restoreFiles();
    const State before = examine();
    ASSERT_EQ(before.integrity, QStringLiteral("ok"));
    qint64 books = 0;
    withOwnConnection(mainFile(), QStringLiteral("hot-count"), [&](QSqlDatabase& db) {
        books = Sql::scalar(db, QStringLiteral("SELECT COUNT(*) FROM Book")).toLongLong();
    });
    const Run whole = run(QStringLiteral("none"));
    ASSERT_GT(whole.changes, 2) << whole.output.toStdString();
    for (const char* reader : {"titles", "backup"}) {
        SCOPED_TRACE(reader);
        const Run killed = run(QStringLiteral("change:%1").arg(whole.changes));
        ASSERT_TRUE(killed.stopped) << killed.output.toStdString();
        ASSERT_GT(QFileInfo(mainFile() + QStringLiteral("-journal")).size(), 0);
        ASSERT_NE(readBytes(mainFile()), m_main) << "the write reached the file itself";
        if (reader == std::string("titles")) {
            // The connection the ranking reads on gives only the file and
            // its busy time-out; opening it reads nothing.
            const QString name = QStringLiteral("hot-ranking");
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(mainFile());
                ASSERT_TRUE(db.open());
                qint64 read = -1;
                ReadAlongside alongside(db, [&read](QSqlDatabase own) {
                    read = Sql::scalar(own, QStringLiteral("SELECT COUNT(*) FROM (Select Book_ID , syomei2 , seikyu "
                                                           "From Book Order By Book_ID)")).toLongLong();
                });
                EXPECT_NO_THROW(alongside.wait());
                EXPECT_EQ(read, books);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        } else {
            ScriptedDialogs dialogs;
            TDM dm;
            dm.DataFolder = folder.dataFolder();
            TdataBackUpB w(dm);
            w.folderEdit()->setText(folder.root() + QStringLiteral("bk"));
            w.setMethod(TdataBackUpB::Overwrite);
            w.BackupClick();
            EXPECT_TRUE(dialogs.last().text.startsWith(QStringLiteral("データのバックアップは終わりました。")))
                << dialogs.last().text.toStdString();
            const State copy = examine(folder.root() + QStringLiteral("bk/data/QuiraData.db3"));
            EXPECT_EQ(copy.integrity, QStringLiteral("ok"));
            EXPECT_EQ(copy.digest.toStdString(), before.digest.toStdString());
        }
        EXPECT_FALSE(QFileInfo::exists(mainFile() + QStringLiteral("-journal")) &&
                     QFileInfo(mainFile() + QStringLiteral("-journal")).size() > 0)
            << "the journal was played back";
        const State after = examine();
        EXPECT_EQ(after.integrity, QStringLiteral("ok"));
        EXPECT_EQ(after.digest.toStdString(), before.digest.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Lending, HotJournal, ::testing::Values("lend"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Actions, KillMidAction,
                         ::testing::Values("lend", "csv", "year1", "rebuild", "master", "borrowerCsv", "marc", "bulkFinal",
                                           "merge", "year2", "bookDeletion", "loanDeletion", "restore"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
