// Database and file failures reach the user as one Japanese sentence for
// their kind; the raw text of SQLite or the system is kept as the details.
#include "platform/Failure.h"

#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct KindCase {
    const char* raw;
    Failure::Kind kind;
};

TEST(Failure, RawTextsOfSQLiteAndTheSystemGiveTheirKind)
{
    const KindCase cases[] = {
        {"database is locked Unable to fetch row", Failure::Kind::Locked},
        {"attempt to write a readonly database Unable to fetch row", Failure::Kind::ReadOnly},
        {"Permission denied", Failure::Kind::ReadOnly},
        {"database or disk is full Unable to fetch row", Failure::Kind::Full},
        {"No space left on device", Failure::Kind::Full},
        {"unable to open database file Error opening database", Failure::Kind::NotFound},
        {"No such file or directory", Failure::Kind::NotFound},
        {"database disk image is malformed Unable to execute statement", Failure::Kind::Damaged},
        {"file is not a database Unable to execute statement", Failure::Kind::Damaged},
        {"no such table: Book Unable to execute statement", Failure::Kind::Other},
        {"走れメロス", Failure::Kind::None},
        {"Harry Potter and the Philosopher's Stone", Failure::Kind::None},
    };
    for (const KindCase& c : cases) EXPECT_EQ(Failure::kindOf(QString::fromUtf8(c.raw)), c.kind) << c.raw;
}

struct PlainCase {
    const char* message;
    const char* text;     // what the box says (%s: the sentence of the kind)
    const char* detail;
    Failure::Kind kind;
};

TEST(Failure, TheProgramsOwnLinesStayAndTheRawTextBecomesTheDetail)
{
    const PlainCase cases[] = {
        // A statement that failed: the error and the statement are detail.
        {"attempt to write a readonly database Unable to fetch row\nUPDATE Reg SET N3 = 13 WHERE ID = 2", "%s",
         "attempt to write a readonly database Unable to fetch row\nUPDATE Reg SET N3 = 13 WHERE ID = 2",
         Failure::Kind::ReadOnly},
        // Qt's driver text in the user's language follows SQLite's words.
        {"database is locked レコードをフェッチできません\nSELECT * FROM Book", "%s",
         "database is locked レコードをフェッチできません\nSELECT * FROM Book", Failure::Kind::Locked},
        // The program's own sentence and the file it names stay.
        {"ファイル /srv/a.xlsx を読めません。\r\nNo such file or directory", "ファイル /srv/a.xlsx を読めません。\r\n%s",
         "No such file or directory", Failure::Kind::NotFound},
        {"テーブル Book の 3 行目: database is locked", "テーブル Book の 3 行目:\r\n%s", "database is locked",
         Failure::Kind::Locked},
        {"ファイルを保存できませんでした。\r\n/home/a/一覧.pdf\r\nNo space left on device",
         "ファイルを保存できませんでした。\r\n/home/a/一覧.pdf\r\n%s", "No space left on device", Failure::Kind::Full},
        // Messages without raw error text are left as they are.
        {"出力対象レコードがありません。", "出力対象レコードがありません。", "", Failure::Kind::None},
        {"ISBN 9784101006048\nHarry Potter", "ISBN 9784101006048\nHarry Potter", "", Failure::Kind::None},
    };
    for (const PlainCase& c : cases) {
        const Failure::Plain plain = Failure::plain(QString::fromUtf8(c.message));
        EXPECT_EQ(plain.text, QString::fromUtf8(c.text).replace(QStringLiteral("%s"), Failure::sentence(c.kind))) << c.message;
        EXPECT_EQ(plain.detail, QString::fromUtf8(c.detail)) << c.message;
    }
}

// A second account writing to a file the first made read-only for others:
// the error box says so in Japanese and keeps SQLite's text as details.
TEST(Failure, AReadOnlyDatabaseIsReportedInJapaneseWithTheRawTextAsDetail)
{
    TempFolder folder;
    const QString file = folder.file(QStringLiteral("QuiraData.db3"));
    QString raw;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("failure-test"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        Sql::exec(db, QStringLiteral("CREATE TABLE Reg (ID INTEGER, N3 INTEGER)"));
        db.close();
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        ASSERT_TRUE(db.open());
        try {
            Sql::exec(db, QStringLiteral("UPDATE Reg SET N3 = 13 WHERE ID = 2"));
        } catch (const Sql::Error& e) {
            raw = e.message();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("failure-test"));
    ASSERT_FALSE(raw.isEmpty());

    ScriptedDialogs dialogs;
    QString detail;
    dialogs.whenShown([&](const Dialogs::Message&) { detail = Failure::shownDetail(); });
    Dialogs::error(raw);
    EXPECT_EQ(dialogs.last().text, Failure::sentence(Failure::Kind::ReadOnly));
    EXPECT_TRUE(detail.contains(QStringLiteral("readonly"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("UPDATE Reg SET N3 = 13 WHERE ID = 2"))) << detail.toStdString();
    EXPECT_TRUE(Failure::shownDetail().isEmpty()) << "the detail stays with its box";
}

} // namespace
