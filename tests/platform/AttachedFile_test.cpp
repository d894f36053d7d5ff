// Another file attached read-only: it reads whatever its name holds, takes
// no write, and is not held up by a program writing it.
#include "platform/AttachedFile.h"

#include "platform/Sql.h"
#include "support/TempFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

QSqlDatabase openFile(const QString& connection, const QString& file, const QString& options = {})
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(file);
    db.setConnectOptions(options);
    EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    return db;
}

void closeFile(const QString& connection)
{
    QSqlDatabase::database(connection, false).close();
    QSqlDatabase::removeDatabase(connection);
}

QByteArray bytesOf(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of one table t holding one text.
void makeFile(const QString& file, const QString& text)
{
    QSqlDatabase db = openFile(QStringLiteral("maker"), file);
    Sql::runScript(db, QStringLiteral("CREATE TABLE t (x TEXT);"));
    Sql::exec(db, QStringLiteral("INSERT INTO t VALUES (?)"), {text});
    db = QSqlDatabase();
    closeFile(QStringLiteral("maker"));
}

} // namespace

TEST(AttachedFile, UriEscapesOnlyWhatEndsOrChangesThePath)
{
    const struct {
        const char* file;
        const char* uri;
    } cases[] = {
        {"/data/Quirabook.db3", "file:///data/Quirabook.db3?mode=ro"},
        {"/data/図書 データ/a.db3", "file:///data/図書 データ/a.db3?mode=ro"},
        {"/data/a?b#c%d.db3", "file:///data/a%3fb%23c%25d.db3?mode=ro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AttachedFile::readOnlyUri(QString::fromUtf8(c.file)), QString::fromUtf8(c.uri)) << c.file;
}

// Whatever the file is called, the file attached is that file, and nothing
// can be written into it through the connection.
TEST(AttachedFile, AttachesTheNamedFileForReadingOnly)
{
    TempFolder temp;
    QSqlDatabase main = openFile(QStringLiteral("main"), temp.file(QStringLiteral("main.db3")),
                                 QStringLiteral("QSQLITE_OPEN_URI"));
    for (const char* name : {"plain.db3", "図書 データ.db3", "a?b#c%d.db3", "50%.db3"}) {
        SCOPED_TRACE(name);
        const QString file = temp.file(QString::fromUtf8(name));
        makeFile(file, QString::fromUtf8(name));
        const QByteArray before = bytesOf(file);
        AttachedFile::attachReadOnly(main, file, QStringLiteral("other"));
        EXPECT_EQ(sqlite3_db_readonly(Sql::handle(main), "other"), 1);
        EXPECT_EQ(Sql::scalar(main, QStringLiteral("SELECT x FROM other.t")).toString(), QString::fromUtf8(name));
        EXPECT_THROW(Sql::exec(main, QStringLiteral("INSERT INTO other.t VALUES ('written')")), Sql::Error);
        // A transaction of the connection writes its own file only.
        Sql::Transaction tx(main);
        Sql::exec(main, QStringLiteral("CREATE TABLE IF NOT EXISTS own (x)"));
        tx.commit();
        Sql::exec(main, QStringLiteral("DETACH DATABASE other"));
        EXPECT_EQ(bytesOf(file), before);
    }
    main = QSqlDatabase();
    closeFile(QStringLiteral("main"));
    // Nothing was made beside the files under another name.
    EXPECT_EQ(temp.dir().entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 5);
}

// A program with a write open on the other file (its RESERVED lock) held the
// connection's next transaction for the busy time-out, which then failed.
TEST(AttachedFile, AFileAnotherProgramIsWritingIsReadAndTheTransactionGoesOn)
{
    TempFolder temp;
    const QString file = temp.file(QStringLiteral("other.db3"));
    makeFile(file, QStringLiteral("committed"));
    QSqlDatabase writer = openFile(QStringLiteral("writer"), file);
    Sql::exec(writer, QStringLiteral("BEGIN IMMEDIATE"));
    Sql::exec(writer, QStringLiteral("INSERT INTO t VALUES ('not yet')"));

    QSqlDatabase main = openFile(QStringLiteral("main"), temp.file(QStringLiteral("main.db3")),
                                 QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=100"));
    AttachedFile::attachReadOnly(main, file, QStringLiteral("other"));
    {
        Sql::Transaction tx(main);
        Sql::exec(main, QStringLiteral("CREATE TABLE copied AS SELECT x FROM other.t"));
        tx.commit();
    }
    Sql::exec(main, QStringLiteral("DETACH DATABASE other"));
    EXPECT_EQ(Sql::scalar(main, QStringLiteral("SELECT group_concat(x) FROM copied")).toString(), QStringLiteral("committed"));
    // The writer was not disturbed either.
    Sql::exec(writer, QStringLiteral("COMMIT"));
    EXPECT_EQ(Sql::scalar(writer, QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 2);
    main = QSqlDatabase();
    writer = QSqlDatabase();
    closeFile(QStringLiteral("main"));
    closeFile(QStringLiteral("writer"));
}
