/*
 * Creates and upgrades the work database. workScript holds the CREATE statements. MakeHead runs
 * them on the TDM's work database, then carries older head layouts forward, writes the first-start
 * defaults into the settings row, and adds Regist's two text columns when they are missing. Each
 * head rebuild renames the old table, recreates head from the script and copies rows back, all
 * inside one transaction.
 */
#include "data/U_MakeTable.h"

#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Sql.h"

#include <QSqlRecord>

TMakeTable::TMakeTable(TDM& dm) : m_dm(dm) {}

// IF NOT EXISTS lets the script run at every start, but it never changes a table that already
// exists, so MakeHead checks the columns itself.
QString TMakeTable::workScript()
{
    return QStringLiteral(
        "CREATE TABLE IF NOT EXISTS chk (f1 INTEGER PRIMARY KEY, f2 INTEGER, F3 INTEGER, f4 INTEGER, f5 INTEGER);\n"
        "CREATE TABLE IF NOT EXISTS wk (syomei VARChar(100), cyosya VARChar(100), publisher Char(100),"
        " URL VARChar(100), ISBN VARChar(100));\n"
        "CREATE TABLE IF NOT EXISTS head (ID INT PRIMARY KEY, meisyou VARChar(100), daihyou VARChar(20),"
        " PostNo VARChar(15), jyusyo VARChar(100), tel VARChar(15), PM1 INTEGER, PM2 INTEGER, PM3 INTEGER,"
        " PM4 INTEGER, PM5 INTEGER, nendo INTEGER, PathName1 VARChar(100), PathName2 VARChar(100),"
        " date1 DateTime, date2 DateTime, kashisuu INTEGER, seito_No1 VARChar(5), seito_No2 VARChar(5),"
        " UserName VARChar(100), UserPW VARChar(100), HostName VARChar(100), portNo INTEGER,"
        " DataBaseName VARChar(100), PM8 INTEGER, PM9 INTEGER, PM10 INTEGER, PathName3 VARChar(100),"
        " PathName4 VARChar(100));\n"
        "CREATE TABLE IF NOT EXISTS Regist (ID INTEGER PRIMARY KEY,"
        " S1 VARCHAR(50), S2 VARCHAR(50), S3 VARCHAR(50), S4 VARCHAR(50), S5 VARCHAR(50),"
        " S6 VARCHAR(50), S7 VARCHAR(50), S8 VARCHAR(50), S9 VARCHAR(50), S10 VARCHAR(50),"
        " P1 INTEGER, P2 INTEGER, P3 INTEGER, P4 INTEGER, P5 INTEGER,"
        " P6 INTEGER, P7 INTEGER, P8 INTEGER, P9 INTEGER, P10 INTEGER,"
        " F1 FLOAT, F2 FLOAT, F3 FLOAT, F4 FLOAT, F5 FLOAT, F6 FLOAT, F7 FLOAT, F8 FLOAT, F9 FLOAT, F10 FLOAT,"
        " D1 DateTime, D2 DateTime, D3 DateTime, D4 DateTime, D5 DateTime,"
        " D6 DateTime, D7 DateTime, D8 DateTime, D9 DateTime, D10 DateTime,"
        " image TEXT, strtxt TEXT);\n");
}

namespace {

// Each name must exist in both Head_old and the new head, or the INSERT … SELECT of the HostName
// rebuild fails.
const char* const kHeadColumns =
    "ID, meisyou, daihyou, PostNo, jyusyo, tel, PM1, PM2, PM3, PM4, PM5, nendo, PathName1, PathName2, date1,"
    " date2, kashisuu, seito_No1, seito_No2, UserName, UserPW, HostName, portNo, DataBaseName, PM8, PM9, PM10,"
    " PathName3, PathName4";

// The school year a date belongs to: January to March count to the year before.
int schoolYearOf(const QDate& d) { return d.month() <= 3 ? d.year() - 1 : d.year(); }

} // namespace

void TMakeTable::MakeHead()
{
    QSqlDatabase hm = m_dm.hmDb();
    // Running the script first ensures head and Regist exist before hasColumn looks at them.
    Sql::runScript(hm, workScript());

    // An earlier layout without ID: keep it as Head_aa and carry its first row over.
    if (!Sql::hasColumn(hm, QStringLiteral("head"), QStringLiteral("ID"))) {
        Sql::Transaction t(hm);
        Sql::runScript(hm, QStringLiteral("Alter Table Head Rename TO Head_aa"));
        // The second run recreates head under its name, now with the ID column.
        Sql::runScript(hm, workScript());
        const QStringList oldCols = Sql::columns(hm, QStringLiteral("Head_aa"));
        QStringList cols{QStringLiteral("ID")};
        // The copied row gets ID 1. Old columns are matched to new ones without regard to case, so
        // an old "Meisyou" fills meisyou. New columns the old layout lacks keep their defaults.
        QStringList sel{QStringLiteral("1")};
        for (const QString& c : Sql::columns(hm, QStringLiteral("head"))) {
            if (c == QLatin1String("ID")) continue;
            for (const QString& o : oldCols)
                if (o.compare(c, Qt::CaseInsensitive) == 0) {
                    cols << c;
                    sel << Sql::quoteIdentifier(o);
                }
        }
        Sql::exec(hm, QStringLiteral("INSERT INTO head (%1) SELECT %2 FROM Head_aa ORDER BY rowid LIMIT 1")
                          .arg(cols.join(u','), sel.join(u',')));
        // An empty Head_aa copies nothing, so a bare row with ID 1 is added to keep one settings
        // row.
        if (Sql::scalar(hm, QStringLiteral("SELECT COUNT(*) FROM head")).toInt() == 0)
            Sql::exec(hm, QStringLiteral("INSERT INTO head (ID) VALUES (1)"));
        t.commit();
    }

    // While the organisation name is empty the first-start defaults are written again.
    if (m_dm.headValue(QStringLiteral("meisyou")).toString().isEmpty()) {
        const QDate today = Clock::today();
        // A head with no rows first gets one, so the UPDATE below has a row to write.
        if (Sql::scalar(hm, QStringLiteral("SELECT COUNT(*) FROM head")).toInt() == 0)
            Sql::exec(hm, QStringLiteral("INSERT INTO head (PM1) VALUES (5)"));
        // Only the row with the lowest rowid is set. For a date in February of year Y,
        // schoolYearOf gives nendo Y-1, and both date1 and date2 become that date.
        Sql::exec(hm, QStringLiteral("UPDATE head SET PM1=5, PM5=8607, nendo=?, date1=?, date2=?, kashisuu=5"
                                     " WHERE rowid=(SELECT rowid FROM head ORDER BY rowid LIMIT 1)"),
                  {schoolYearOf(today), Sql::dateValue(today), Sql::dateValue(today)});
    }

    // An earlier layout declared HostName 20 wide: rebuild head with today's widths.
    if (Sql::declaredType(hm, QStringLiteral("head"), QStringLiteral("HostName"))
            .remove(u' ')
            .compare(QStringLiteral("VARChar(20)"), Qt::CaseInsensitive) == 0) {
        Sql::Transaction t(hm);
        Sql::runScript(hm, QStringLiteral("ALTER TABLE Head RENAME TO Head_old;"));
        Sql::runScript(hm, workScript());
        // Only the named columns are copied, so any column of Head_old outside this list is
        // dropped.
        const QString cols = QString::fromLatin1(kHeadColumns);
        Sql::exec(hm, QStringLiteral("INSERT INTO head (%1) SELECT %1 FROM Head_old").arg(cols));
        t.commit();
    }

    // The check looks at image alone because both columns are added in one script.
    if (!Sql::hasColumn(hm, QStringLiteral("Regist"), QStringLiteral("image")))
        Sql::runScript(hm, QStringLiteral("Alter Table regist Add image TEXT;Alter Table regist Add Strtxt TEXT"));
}
