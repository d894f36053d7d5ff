#include "app/MenuFixture.h"
#include "app/U_ConvDBISAM.h"
#include "data/MySQLite.h"
#include "data/OldDataConversion.h"
#include "data/OldDataReader.h"
#include "support/Bytes.h"
#include "support/FolderSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using Dialogs::Answer;

// What the test reader was asked to do, in order.
struct ReaderLog {
    QString openedFolder;
    QStringList upgraded;
    QStringList opened;
    bool closed = false;
};

// The old tables as CSV text, one "<table>.dat" per table (the fixture's
// stand-in for the old engine's files).
class CsvTable : public OldTable {
public:
    explicit CsvTable(QList<QStringList> rows) : m_rows(std::move(rows)) {}
    int recordCount() override { return int(m_rows.size()); }
    bool next() override { return ++m_row < m_rows.size(); }
    int fieldCount() const override { return int(m_rows[m_row].size()); }
    QString fieldText(int index) const override { return m_rows[m_row].value(index); }
    void close() override {}

private:
    QList<QStringList> m_rows;
    int m_row = -1;
};

class CsvDatabase : public OldDatabase {
public:
    explicit CsvDatabase(ReaderLog& log) : m_log(log) {}
    void open(const QString& folder) override
    {
        if (!QDir(folder).exists()) throw Sql::Error(QStringLiteral("no folder"));
        m_folder = folder;
        m_log.openedFolder = folder;
    }
    void upgradeTable(const QString& table) override { m_log.upgraded << table; }
    std::unique_ptr<OldTable> openTable(const QString& table) override
    {
        m_log.opened << table;
        const QString text = QString::fromUtf8(readBytes(m_folder + u'/' + table + QStringLiteral(".dat")));
        QList<QStringList> rows = MySQLite::csvRecords(text);
        while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
        return std::make_unique<CsvTable>(rows);
    }
    void close() override { m_log.closed = true; }

private:
    ReaderLog& m_log;
    QString m_folder;
};

// A program folder with the main database, and a home folder holding the
// old data folder "Book" as the fixture gives it.
struct ConversionFixture {
    ConversionFixture()
    {
        m_savedHome = qgetenv("HOME");
        qputenv("HOME", home().toUtf8());
        QDir().mkpath(home());
        std::filesystem::copy(std::filesystem::path(QUIRA_FIXTURES "/olddata/Book"),
                              std::filesystem::path(oldFolder().toStdString()), std::filesystem::copy_options::recursive);
        Sql::exec(db(), QStringLiteral("INSERT INTO Book (BOOK_ID, syomei2, kintaiF, haikiF) VALUES (99, '古い行', 1, 1)"));
        Sql::exec(db(), QStringLiteral("INSERT INTO kashibo (BOOK_ID, NAME_ID) VALUES (99, '999999')"));
        Sql::exec(db(), QStringLiteral("INSERT INTO Name (NAME_ID, seito_No, NAME) VALUES ('240001', '10101', '山田')"));
    }
    ~ConversionFixture() { qputenv("HOME", m_savedHome); }

    QString home() const { return folder.root() + QStringLiteral("home"); }
    QString oldFolder() const { return home() + QStringLiteral("/Book"); }
    QString copyFolder() const { return folder.programFolder() + QStringLiteral("Temp/Book"); }
    QSqlDatabase db() const { return folder.db(); }
    QString rows(const QString& sql) const { return Sql::scalar(db(), sql).toString(); }

    std::unique_ptr<TConvDBISAM> window()
    {
        auto w = std::make_unique<TConvDBISAM>(*folder.dm);
        w->setReader([this] { return std::make_unique<CsvDatabase>(log); });
        return w;
    }

    MainDbFolder folder;
    ScriptedDialogs dialogs;
    ReaderLog log;

private:
    QByteArray m_savedHome;
};

const char* const kBooks = "SELECT group_concat(BOOK_ID || ':' || syomei2 || ':' || kintaiF || haikiF, '|') FROM "
                           "(SELECT * FROM Book ORDER BY BOOK_ID)";
const char* const kLoans = "SELECT group_concat(BOOK_ID || ':' || NAME_ID, '|') FROM (SELECT * FROM kashibo ORDER BY AutoID)";

TEST(TConvDBISAM, ShowsTheFoldersAndTheNotes)
{
    ConversionFixture f;
    auto w = f.window();
    w->FormShow();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("データ変換"));
    EXPECT_EQ(w->folderNote()->text(), QStringLiteral("改訂6版のデータフォルダの場所　") + QDir::toNativeSeparators(f.oldFolder() + u'/') +
                                           QStringLiteral("\r\n改訂7版のデータフォルダの場所　") + f.folder.dm->DataFolder);
    EXPECT_EQ(w->changeNote()->text(),
              QStringLiteral("この処理を実行すると、\r\n改訂6版のデータは変わりませんが、\r改訂6版のデータがインポートされます。"));
    EXPECT_EQ(w->runButton()->text(), QStringLiteral("実行"));
}

TEST(TConvDBISAM, ImportsEveryTableWithAMainCounterpartInOneRun)
{
    ConversionFixture f;
    const QByteArray oldBooks = readBytes(f.oldFolder() + QStringLiteral("/Book.dat"));
    int lastLoan = f.rows("SELECT MAX(AutoID) FROM kashibo").toInt();
    for (int run = 0; run < 2; ++run) {
        f.dialogs.clearShown();
        f.log = {};
        auto w = f.window();
        f.dialogs.answer(Answer::Yes);
        w->RunClick();
        ASSERT_EQ(f.dialogs.texts(),
                  (QStringList{QStringLiteral("改訂6版のデータを改訂7に読み込んで変換をします。"), QStringLiteral("データ変換が終わりました。")}))
            << run;
        EXPECT_EQ(f.dialogs.shown().first().message.caption, QStringLiteral("情報"));
        EXPECT_EQ(w->result(), QDialog::Accepted);

        // Only the copy was opened and upgraded; every file was upgraded, the
        // one without a main table skipped.
        EXPECT_EQ(QDir(f.log.openedFolder).canonicalPath(), QDir(f.copyFolder()).canonicalPath());
        EXPECT_EQ(f.log.upgraded, (QStringList{"Book", "HKN", "kashibo", "TANTOU"}));
        EXPECT_EQ(f.log.opened, (QStringList{"Book", "HKN", "kashibo"}));
        EXPECT_TRUE(f.log.closed);
        // The progress bar ran over the last table's rows.
        EXPECT_EQ(w->progressBar()->maximum(), 2);
        EXPECT_EQ(w->progressBar()->value(), 2);

        // Each table holds the old rows once; empty flags became 0.
        EXPECT_EQ(f.rows(kBooks), QStringLiteral("1:坊っちゃん:01|2:銀河鉄道の夜:00"));
        EXPECT_EQ(f.rows("SELECT tourokubi || '|' || kakaku || '|' || NDC_ID || '|' || HKN_ID || '|' || kashidashiF || '|' || "
                         "ifnull(ZAIGEN_ID, 'null') || '|' || seikyu FROM Book WHERE BOOK_ID = 2"),
                  QStringLiteral("2019-04-02 10:30:00|500.5|913.6|2|1|null|913ミ"));
        EXPECT_EQ(f.rows("SELECT tourokubi FROM Book WHERE BOOK_ID = 1"), QStringLiteral("2019-04-01"));
        // The register's old first column lands in its second; the database
        // numbers the rows anew, after every number it gave before.
        EXPECT_EQ(f.rows(kLoans), QStringLiteral("1:240001|2:240002|1:240003"));
        EXPECT_EQ(f.rows("SELECT MAX(AutoID) - MIN(AutoID) FROM kashibo"), QStringLiteral("2"));
        EXPECT_GT(f.rows("SELECT MIN(AutoID) FROM kashibo").toInt(), lastLoan);
        lastLoan = f.rows("SELECT MAX(AutoID) FROM kashibo").toInt();
        EXPECT_EQ(f.rows("SELECT henkyakubi || '|' || ISBN_ID FROM kashibo WHERE NAME_ID = '240002'"),
                  QStringLiteral("2019-05-10|"));
        EXPECT_EQ(f.rows("SELECT group_concat(HKN_ID || HKN, '|') FROM HKN"), QStringLiteral("1図書室|2書庫"));
        EXPECT_EQ(f.rows("SELECT NAME FROM Name"), QStringLiteral("山田"));   // no old file: untouched

        EXPECT_FALSE(QDir(f.copyFolder()).exists());
        EXPECT_TRUE(QDir(f.folder.programFolder() + QStringLiteral("Temp")).exists());
    }
    EXPECT_EQ(readBytes(f.oldFolder() + QStringLiteral("/Book.dat")), oldBooks);
}

TEST(TConvDBISAM, NoChangesNothingAndKeepsTheCopy)
{
    ConversionFixture f;
    auto w = f.window();
    f.dialogs.answer(Answer::No);
    w->RunClick();
    EXPECT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.rows(kBooks), QStringLiteral("99:古い行:11"));
    // The copy was only tried for reading before the question.
    EXPECT_EQ(QDir(f.log.openedFolder).canonicalPath(), QDir(f.copyFolder()).canonicalPath());
    EXPECT_TRUE(f.log.upgraded.isEmpty());
    EXPECT_TRUE(f.log.opened.isEmpty());
    EXPECT_TRUE(QFile::exists(f.copyFolder() + QStringLiteral("/Book.dat")));

    // The next run replaces that copy without asking about it.
    f.dialogs.clearShown();
    QFile::remove(f.oldFolder() + QStringLiteral("/TANTOU.dat"));
    f.dialogs.answer(Answer::Yes);
    w->RunClick();
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データ変換が終わりました。"));
    EXPECT_FALSE(f.log.upgraded.contains(QStringLiteral("TANTOU")));
}

TEST(TConvDBISAM, WithoutTheOldFolderNothingIsCopied)
{
    ConversionFixture f;
    QDir(f.oldFolder()).removeRecursively();
    auto w = f.window();
    w->RunClick();
    // The message names the folder looked for, not a drive this system lacks.
    EXPECT_EQ(f.dialogs.texts(), QStringList{QStringLiteral("改訂6版のデータフォルダ（%1）がありませんのでこの作業は出来ません。")
                                                 .arg(QDir::toNativeSeparators(f.oldFolder()))});
    EXPECT_FALSE(QDir(f.folder.programFolder() + QStringLiteral("Temp")).exists());
}

TEST(TConvDBISAM, TheBuiltInReaderStopsBeforeAnythingChanges)
{
    ConversionFixture f;
    TConvDBISAM w(*f.folder.dm);
    w.RunClick();
    // Found out before the question is asked; the useless copy is removed.
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー"));
    EXPECT_EQ(f.dialogs.last().text, UnreadableOldDatabase::message());
    EXPECT_TRUE(f.dialogs.last().text.contains(QStringLiteral("読み込む機能")));
    EXPECT_EQ(f.rows(kBooks), QStringLiteral("99:古い行:11"));
    EXPECT_EQ(f.rows(kLoans), QStringLiteral("99:999999"));
    EXPECT_FALSE(QDir(f.copyFolder()).exists());
    EXPECT_TRUE(QDir(f.oldFolder()).exists());
}

TEST(TConvDBISAM, AValueTheMainTableCannotTakeRollsEverythingBack)
{
    struct Case { const char* file; QByteArray content; };
    const Case cases[] = {
        {"kashibo.dat", "x1,240001\r\n"},                                   // no number
        {"HKN.dat", "1,図書室,余分\r\n"},                                   // more fields than columns
        {"HKN.dat", "1,とても長い保管場所の名前がここに入りますがこれは長過ぎます\r\n"},   // longer than VARChar(24)
    };
    for (const Case& c : cases) {
        ConversionFixture f;
        const QString locations = f.rows("SELECT group_concat(HKN_ID || HKN, '|') FROM HKN");
        writeBytes(f.oldFolder() + u'/' + QString::fromUtf8(c.file), c.content);
        auto w = f.window();
        f.dialogs.answer(Answer::Yes);
        w->RunClick();
        EXPECT_EQ(f.dialogs.last().caption, QStringLiteral("エラー")) << c.content.constData();
        EXPECT_EQ(f.rows(kBooks), QStringLiteral("99:古い行:11")) << c.content.constData();
        EXPECT_EQ(f.rows(kLoans), QStringLiteral("99:999999")) << c.content.constData();
        EXPECT_EQ(f.rows("SELECT group_concat(HKN_ID || HKN, '|') FROM HKN"), locations) << c.content.constData();
        EXPECT_TRUE(QDir(f.copyFolder()).exists());
        EXPECT_TRUE(f.log.closed);
    }
}

// The engine rewrites the tables it upgrades: here each upgrade leaves a
// file of its own beside the table, in the folder it was opened on.
class UpgradingDatabase : public CsvDatabase {
public:
    using CsvDatabase::CsvDatabase;
    void open(const QString& folder) override
    {
        CsvDatabase::open(folder);
        m_opened = folder;
    }
    void upgradeTable(const QString& table) override
    {
        CsvDatabase::upgradeTable(table);
        writeBytes(m_opened + u'/' + table + QStringLiteral(".upgraded"), "v7");
    }

private:
    QString m_opened;
};

// An old folder reached through a link, holding a link of its own, and a
// copy an earlier run left as a link to the old folder: the conversion
// reads through the links, upgrades and removes only its own copy, and the
// old folder stays byte for byte as it was.
TEST(TConvDBISAM, AnOldFolderReachedThroughLinksStaysAsItWas)
{
    ConversionFixture f;
    const QString real = f.folder.root() + QStringLiteral("realBook");
    ASSERT_TRUE(QDir().rename(f.oldFolder(), real));
    writeBytes(f.folder.root() + QStringLiteral("HKN.dat"), "1,図書室\r\n2,書庫\r\n");
    ASSERT_TRUE(QFile::remove(real + QStringLiteral("/HKN.dat")));
    ASSERT_TRUE(QFile::link(f.folder.root() + QStringLiteral("HKN.dat"), real + QStringLiteral("/HKN.dat")));
    ASSERT_TRUE(QFile::link(real, f.oldFolder()));
    QDir().mkpath(f.folder.programFolder() + QStringLiteral("Temp"));
    ASSERT_TRUE(QFile::link(real, f.copyFolder()));
    const auto before = folderSnapshot(real);
    const QByteArray linkedTable = readBytes(f.folder.root() + QStringLiteral("HKN.dat"));

    auto w = f.window();
    w->setReader([&f] { return std::make_unique<UpgradingDatabase>(f.log); });
    f.dialogs.answer(Answer::Yes);
    w->RunClick();
    EXPECT_EQ(f.dialogs.last().text, QStringLiteral("データ変換が終わりました。"));
    EXPECT_EQ(f.rows(kBooks), QStringLiteral("1:坊っちゃん:01|2:銀河鉄道の夜:00"));
    EXPECT_EQ(f.rows("SELECT group_concat(HKN_ID || HKN, '|') FROM HKN"), QStringLiteral("1図書室|2書庫"));

    EXPECT_EQ(folderSnapshot(real), before);
    EXPECT_EQ(readBytes(f.folder.root() + QStringLiteral("HKN.dat")), linkedTable);
    EXPECT_TRUE(QFileInfo(f.oldFolder()).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(f.copyFolder()));
    EXPECT_FALSE(QFileInfo(f.copyFolder()).isSymLink());
}

TEST(TConvDBISAM, TheHiddenMenuButtonOpensIt)
{
    MenuFixture f;
    f.menu().RevealConversion();
    QString shown;
    f.dialogs.onExec([&](QDialog* d) {
        if (qobject_cast<TConvDBISAM*>(d)) shown = d->windowTitle();
        return int(QDialog::Rejected);
    });
    f.click(3, QStringLiteral("改訂6版⇒7版に変換"));
    EXPECT_EQ(shown, QStringLiteral("データ変換"));
}

} // namespace
