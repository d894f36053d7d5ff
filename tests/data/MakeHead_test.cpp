/*
 * Tests the start-up step that builds the work database HM.db3 in the program folder
 * (TMakeTable::MakeHead) and the Regist row wrapper over it. Each test runs in a fresh
 * ProgramFolder; makeWorkDatabase can first replace the installed head and Regist tables with an
 * older layout, and the test then checks what MakeHead migrates, keeps or adds. Defaults depend on
 * the clock, which one test fixes and then clears.
 */
#include "data/Regist.h"
#include "data/U_DM.h"
#include "data/U_MakeTable.h"
#include "platform/Clock.h"
#include "platform/Sql.h"
#include "support/ProgramFolder.h"

#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace {

// Replaces the installed work database's tables with an older layout.
void makeWorkDatabase(const QString& file, const QString& script)
{
    {
        // A connection name of its own keeps this handle apart from those TDM opens on the same
        // file; the inner scope destroys the handle before removeDatabase, which Qt needs to drop
        // the connection without it still being in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        // The installed file already holds head and Regist, so both are dropped before the script
        // creates the older layout.
        Sql::runScript(db, QStringLiteral("DROP TABLE head; DROP TABLE Regist;") + script);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

TEST(MakeHead, FirstStartWritesTheDefaultsWhileTheNameIsEmpty)
{
    ProgramFolder folder;
    // 10 February 2025 pins both the date stored in date1 and the school year computed from it.
    Clock::setFixed(QDateTime(QDate(2025, 2, 10), QTime(9, 0)));
    TDM dm;
    TMakeTable(dm).MakeHead();
    EXPECT_EQ(dm.headValue(QStringLiteral("PM1")).toInt(), 5);
    EXPECT_EQ(dm.headValue(QStringLiteral("PM5")).toInt(), 8607);
    // February belongs to the school year that began the April before.
    EXPECT_EQ(dm.headValue(QStringLiteral("nendo")).toInt(), 2024);
    EXPECT_EQ(dm.headValue(QStringLiteral("date1")).toString(), QStringLiteral("2025-02-10"));
    EXPECT_EQ(dm.headValue(QStringLiteral("kashisuu")).toInt(), 5);

    // Still no name: the defaults come back at the next start ...
    dm.setHeadValue(QStringLiteral("PM1"), 9);
    TMakeTable(dm).MakeHead();
    EXPECT_EQ(dm.headValue(QStringLiteral("PM1")).toInt(), 5);
    // ... but not once a name is stored.
    dm.setHeadValue(QStringLiteral("meisyou"), QStringLiteral("学校"));
    dm.setHeadValue(QStringLiteral("PM1"), 9);
    TMakeTable(dm).MakeHead();
    EXPECT_EQ(dm.headValue(QStringLiteral("PM1")).toInt(), 9);
    // Running MakeHead again updates the single head row rather than adding one.
    EXPECT_EQ(Sql::scalar(dm.hmDb(), QStringLiteral("SELECT COUNT(*) FROM head")).toInt(), 1);
    // The fixed clock is cleared so later tests read the real time.
    Clock::setFixed({});
}

// With no ID column in head, a Head_aa table exists afterwards and head reads ID 1 with every old
// value, including a path with backslashes; Regist keeps row 50.
TEST(MakeHead, HeadWithoutIdBecomesHeadAaAndItsValuesCarryOver)
{
    ProgramFolder folder;
    // The C++ "\\" puts one backslash in the script, and SQLite keeps backslashes in string
    // literals as they are, so the stored path equals the expected value.
    makeWorkDatabase(folder.program() + QStringLiteral("HM.db3"),
                     QStringLiteral("CREATE TABLE head (meisyou VARChar(100), PM1 INTEGER, PathName1 VARChar(100), old1 INTEGER);"
                                    "INSERT INTO head VALUES ('旧校名', 7, 'D:\\Ralvo\\', 3);"
                                    "CREATE TABLE Regist (ID INTEGER PRIMARY KEY, S1 VARCHAR(50));"
                                    "INSERT INTO Regist VALUES (50, 'kept')"));
    TDM dm;
    TMakeTable(dm).MakeHead();
    QSqlDatabase hm = dm.hmDb();
    EXPECT_TRUE(Sql::tableExists(hm, QStringLiteral("Head_aa")));
    EXPECT_EQ(dm.headValue(QStringLiteral("ID")).toInt(), 1);
    EXPECT_EQ(dm.headValue(QStringLiteral("meisyou")).toString(), QStringLiteral("旧校名"));
    EXPECT_EQ(dm.headValue(QStringLiteral("PM1")).toInt(), 7);
    EXPECT_EQ(dm.headValue(QStringLiteral("PathName1")).toString(), QStringLiteral("D:\\Ralvo\\"));
    // Regist gains its two text columns and keeps its rows.
    EXPECT_TRUE(Sql::hasColumn(hm, QStringLiteral("Regist"), QStringLiteral("image")));
    EXPECT_TRUE(Sql::hasColumn(hm, QStringLiteral("Regist"), QStringLiteral("Strtxt")));
    EXPECT_EQ(Regist(dm, 50).S(1), QStringLiteral("kept"));
}

// The head layout here differs from the current one only in HostName's width of 20. After MakeHead
// a Head_old table remains, HostName is declared VARChar(100), and the row's values carry over.
TEST(MakeHead, NarrowHostNameIsMigratedOnceKeepingEveryRow)
{
    ProgramFolder folder;
    const QString cols = QStringLiteral(
        "ID INT PRIMARY KEY, meisyou VARChar(100), daihyou VARChar(20), PostNo VARChar(15), jyusyo VARChar(100),"
        " tel VARChar(15), PM1 INTEGER, PM2 INTEGER, PM3 INTEGER, PM4 INTEGER, PM5 INTEGER, nendo INTEGER,"
        " PathName1 VARChar(100), PathName2 VARChar(100), date1 DateTime, date2 DateTime, kashisuu INTEGER,"
        " seito_No1 VARChar(5), seito_No2 VARChar(5), UserName VARChar(20), UserPW VARChar(20), HostName VARChar(20),"
        " portNo INTEGER, DataBaseName VARChar(20), PM8 INTEGER, PM9 INTEGER, PM10 INTEGER, PathName3 VARChar(100),"
        " PathName4 VARChar(100)");
    makeWorkDatabase(folder.program() + QStringLiteral("HM.db3"),
                     QStringLiteral("CREATE TABLE head (%1);"
                                    "INSERT INTO head (ID, meisyou, PM5, nendo, HostName, PM9) VALUES (1, '学校', 1234, 2023, 'srv', 1);"
                                    "CREATE TABLE Regist (ID INTEGER PRIMARY KEY, S1 VARCHAR(50), image TEXT, strtxt TEXT)")
                         .arg(cols));
    TDM dm;
    TMakeTable(dm).MakeHead();
    QSqlDatabase hm = dm.hmDb();
    EXPECT_TRUE(Sql::tableExists(hm, QStringLiteral("Head_old")));
    EXPECT_EQ(Sql::declaredType(hm, QStringLiteral("head"), QStringLiteral("HostName")), QStringLiteral("VARChar(100)"));
    EXPECT_EQ(dm.headValue(QStringLiteral("PM5")).toInt(), 1234);
    EXPECT_EQ(dm.headValue(QStringLiteral("HostName")).toString(), QStringLiteral("srv"));
    EXPECT_EQ(dm.headValue(QStringLiteral("PM9")).toInt(), 1);
    // The next start finds the new width and leaves everything alone.
    TMakeTable(dm).MakeHead();
    EXPECT_EQ(Sql::scalar(hm, QStringLiteral("SELECT COUNT(*) FROM head")).toInt(), 1);
}

// The defaults passed to Regist apply only while the row with that ID does not exist: row 35 is
// created with D1 and S1, changed through the setters and saved, and a second Regist on 35 reads
// the stored values and ignores its own S1 default.
TEST(Regist, NewRowTakesItsDefaultsAndKeepsWhatTheWindowStores)
{
    ProgramFolder folder;
    TDM dm;
    TMakeTable(dm).MakeHead();
    {
        Regist r(dm, 35, {{QStringLiteral("D1"), QDate(2024, 4, 1)}, {QStringLiteral("S1"), QStringLiteral("10101")}});
        EXPECT_EQ(r.D(1), QDate(2024, 4, 1));
        EXPECT_EQ(r.S(1), QStringLiteral("10101"));
        EXPECT_EQ(r.P(3), 0);   // an empty integer reads as 0
        r.setP(3, 42);
        r.setD(2, QDate(2025, 3, 31));
        r.save();
    }
    Regist again(dm, 35, {{QStringLiteral("S1"), QStringLiteral("ignored")}});
    EXPECT_EQ(again.S(1), QStringLiteral("10101"));
    EXPECT_EQ(again.P(3), 42);
    EXPECT_EQ(again.D(2), QDate(2025, 3, 31));
    EXPECT_EQ(Sql::scalar(dm.hmDb(), QStringLiteral("SELECT D2 FROM Regist WHERE ID=35")).toString(),
              QStringLiteral("2025-03-31"));
}

} // namespace
