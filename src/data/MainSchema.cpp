/*
 * Supplies the main database's creation script and cuts it into the parts the start-up runs in
 * turn: the CREATE TABLE statements, then the index statements. Both lists come from splitting the
 * one script into statements and keeping those whose leading words match, in script order. The
 * per-database index list also leaves out each CREATE INDEX whose listed columns the file's table
 * lacks. It reads each table's columns once per call and matches names without regard to case.
 */
#include "data/MainSchema.h"

#include "platform/Sql.h"

#include <QHash>
#include <QRegularExpression>

namespace MainSchema {

QString script()
{
    // The borrower index kashibo_NAME_ID_kashidashibi comes before the DROP of kashibo_NAME_ID,
    // and the index lists keep the script's order, so the new index is made before the old one
    // goes. A partial index's WHERE clause is outside its column list, which is all that indexable
    // reads.
    return QStringLiteral(R"SQL(
-- Colour of each spine-label colour code 0..20 (Windows value $00BBGGRR).
CREATE TABLE IF NOT EXISTS ColorTbl (
    ID      INTEGER NOT NULL PRIMARY KEY,
    colorCD INTEGER
);

-- One row per physical copy.
CREATE TABLE IF NOT EXISTS Book (
    BOOK_ID     INTEGER NOT NULL PRIMARY KEY,
    tourokubi   DateTime,
    syomei1     VARChar(60),
    syomei2     VARChar(60),
    syomei3     VARChar(60),
    cyosya1     VARChar(30),
    cyosya2     VARChar(30),
    cyosya3     VARChar(30),
    cyosya4     VARChar(30),
    syuppansya  VARChar(30),
    syuppannen  VARChar(14),
    ookisa      VARChar(15),
    pageSuu     VARChar(10),
    kakaku      real,
    seikyu      VARChar(20),
    biko        VARChar(10),
    kenmei1     TEXT,
    NDC_ID      real,
    HKN_ID      INTEGER,
    ZAIGEN_ID   INTEGER,
    UKEIRE_ID   INTEGER,
    kashidashiF BOOLEAN,
    yoyakuF     BOOLEAN,
    kintaiF     BOOLEAN,
    heikaF      BOOLEAN,
    tenkenF     BOOLEAN,
    haikiF      BOOLEAN,
    key1        VARChar(30),
    key2        VARChar(30),
    ISBN        VARChar(15),
    yobi1_ID    INTEGER,
    yobi2_ID    INTEGER,
    yobi3_ID    INTEGER,
    yobi4_ID    INTEGER,
    yobi5_ID    INTEGER,
    haiki_date  DateTime,
    URL         VARChar(100),
    sakujoF     BOOLEAN,
    count       INTEGER
);

-- Staging table of the bulk registration: Book's columns under their own names.
CREATE TABLE IF NOT EXISTS Book2 (
    BOOK2_ID    INTEGER NOT NULL PRIMARY KEY,
    tourokubi2  DateTime,
    syomei1     VARChar(60),
    syomei2     VARChar(60),
    syomei3     VARChar(60),
    cyosya1     VARChar(30),
    cyosya2     VARChar(30),
    cyosya3     VARChar(30),
    cyosya4     VARChar(30),
    syuppansya  VARChar(30),
    syuppannen  VARChar(14),
    ookisa      VARChar(15),
    pageSuu     VARChar(10),
    kakaku      real,
    seikyu      VARChar(20),
    biko        VARChar(10),
    kenmei1     TEXT,
    NDC_ID      real,
    HKN_ID2     INTEGER,
    ZAIGEN_ID2  INTEGER,
    UKEIRE_ID2  INTEGER,
    kashidashiF BOOLEAN,
    yoyakuF     BOOLEAN,
    kintaiF     BOOLEAN,
    heikaF      BOOLEAN,
    tenkenF     BOOLEAN,
    haikiF      BOOLEAN,
    key1        VARChar(30),
    key2        VARChar(30),
    ISBN2       VARChar(15),
    yobi1       INTEGER,
    yobi2       INTEGER,
    yobi3       INTEGER,
    yobi4       INTEGER,
    yobi5       INTEGER,
    haiki_date  DateTime,
    URL         VARChar(100),
    sakujoF     BOOLEAN,
    count       INTEGER
);

-- Storage locations.
CREATE TABLE IF NOT EXISTS HKN (
    HKN_ID INTEGER NOT NULL PRIMARY KEY,
    HKN    VARChar(24)
);

-- Lending register, one row per loan. Dates are stored without a time.
CREATE TABLE IF NOT EXISTS kashibo (
    AutoID        Integer PRIMARY KEY AUTOINCREMENT,
    BOOK_ID       INTEGER,
    NAME_ID       VARChar(6),
    henkyakuyotei DateTime,
    kashiFlg      VarChar(1),
    seitoNo       VARChar(5),
    kashidashibi  DateTime,
    henkyakubi    DateTime,
    ISBN_ID       VARChar(15)
);

-- Borrowers.
CREATE TABLE IF NOT EXISTS Name (
    NAME_ID      VARChar(6) NOT NULL PRIMARY KEY,
    seito_No     VARChar(6),
    sex          SMALLINT,
    NAME         VARChar(40),
    mihenkyakuSU SMALLINT,
    Seito_NO2    VARChar(6),
    PostNo       VARChar(10),
    Adress       VARChar(40),
    Tel          VARChar(15),
    syozoku_ID   INTEGER
);

-- Classification master.
CREATE TABLE IF NOT EXISTS NDC (
    NDC_ID FLOAT NOT NULL PRIMARY KEY,
    NDC    VARChar(24)
);

-- Numbered settings rows of the shared data (rows 1 to 10 always present).
CREATE TABLE IF NOT EXISTS Reg (
    ID AUTOINC PRIMARY KEY,
    A1 VARChar(10),
    A2 VARChar(10),
    A3 VARChar(10),
    A4 VARChar(10),
    N1 INTEGER,
    N2 INTEGER,
    N3 INTEGER,
    N4 INTEGER,
    B1 VARChar(100),
    B2 VARChar(100),
    B3 VARChar(100),
    B4 VARChar(100),
    D1 DateTime,
    D2 DateTime,
    D3 DateTime,
    D4 DateTime
);

-- Affiliations.
CREATE TABLE IF NOT EXISTS SYOZOKU (
    SYOZOKU_ID INTEGER NOT NULL PRIMARY KEY,
    SYOZOKU    VARChar(20)
);

-- Acquisition sources.
CREATE TABLE IF NOT EXISTS UKEIRE (
    UKEIRE_ID INTEGER NOT NULL PRIMARY KEY,
    UKEIRE    VARChar(20)
);

-- Unused; the desk keeps its work list in the work database.
CREATE TABLE IF NOT EXISTS WK01 (
    BOOK_ID INTEGER PRIMARY KEY,
    syomei  VARChar(30)
);

-- Funding sources.
CREATE TABLE IF NOT EXISTS ZAIGEN (
    ZAIGEN_ID INTEGER NOT NULL PRIMARY KEY,
    ZAIGEN    VARChar(20)
);

-- Reservations.
CREATE TABLE IF NOT EXISTS yoyaku (
    Book_ID     INTEGER,
    yoyaku_No   INTEGER,
    Name_ID     VARChar(6),
    Seito_No    VARChar(6),
    Name        VARChar(40),
    yoyakubi    DateTime,
    ISBN_ID     VARChar(15),
    yoyakuDTime TIMESTAMP,
    Memo        VARChar(40),
    PRIMARY KEY (Book_ID, yoyaku_No)
);

CREATE INDEX IF NOT EXISTS key1 ON Book (key1);
CREATE INDEX IF NOT EXISTS key2 ON Book (key2);
CREATE INDEX IF NOT EXISTS ISBN ON Book (ISBN);
-- The lending register sorted by title reads books in title order and each
-- book's loans through kashibo_Book_kashiFlg, stopping after a page instead
-- of sorting every loan.
CREATE INDEX IF NOT EXISTS Book_syomei2 ON Book (syomei2);
CREATE INDEX IF NOT EXISTS seito_No ON Name (seito_No);
-- So for each of its columns: the call number and label colour of the book,
-- the borrower's name, and the loan's own flag and dates. The loan's are on
-- "+column", a form only the register's order uses, so that no lookup by
-- value leaves its own index for them; the flag, whose values tie by the
-- million, in both directions with ties newest loan first.
CREATE INDEX IF NOT EXISTS Book_seikyu ON Book (seikyu);
CREATE INDEX IF NOT EXISTS Book_yobi1_ID ON Book (yobi1_ID);
CREATE INDEX IF NOT EXISTS Name_NAME ON Name (NAME);
CREATE INDEX IF NOT EXISTS kashibo_kashiFlg_order ON kashibo (+kashiFlg);
CREATE INDEX IF NOT EXISTS kashibo_kashiFlg_order_desc ON kashibo ((+kashiFlg) DESC);
CREATE INDEX IF NOT EXISTS kashibo_henkyakubi_order ON kashibo (+henkyakubi);
CREATE INDEX IF NOT EXISTS kashibo_henkyakuyotei_order ON kashibo (+henkyakuyotei);

-- The lending desk on a large register: the open loan of a copy, the loans
-- of a borrower, the reservations of a title. The borrower index also
-- serves the statistics, which read borrower by borrower: the loans of one
-- borrower in a period and their books come from the index alone. It
-- replaces the earlier index on the borrower alone.
CREATE INDEX IF NOT EXISTS kashibo_Book_kashiFlg ON kashibo (BOOK_ID, kashiFlg);
CREATE INDEX IF NOT EXISTS kashibo_NAME_ID_kashidashibi ON kashibo (NAME_ID, kashidashibi, BOOK_ID);
DROP INDEX IF EXISTS kashibo_NAME_ID;
CREATE INDEX IF NOT EXISTS yoyaku_ISBN_ID ON yoyaku (ISBN_ID);

-- Statistics and printouts over years of loans: a period of loan dates is
-- read as a range (kashidashibi >= first day AND kashidashibi < day after
-- the last), and the few open loans are found without walking the register.
-- The open-loan index holds only open loans, so its size tells the planner
-- how few they are, also after ANALYZE; statements use it by saying
-- kashiFlg = '1' exactly so.
CREATE INDEX IF NOT EXISTS kashibo_kashidashibi ON kashibo (kashidashibi);
CREATE INDEX IF NOT EXISTS kashibo_open ON kashibo (henkyakuyotei) WHERE kashiFlg = '1';

-- Loan dates that still carry a time of day. Normally empty, these let the
-- start-up step strip such times without reading the whole register.
CREATE INDEX IF NOT EXISTS kashibo_kashidashibi_time ON kashibo (kashidashibi)
    WHERE time(kashidashibi) <> '00:00:00';
CREATE INDEX IF NOT EXISTS kashibo_henkyakuyotei_time ON kashibo (henkyakuyotei)
    WHERE time(henkyakuyotei) <> '00:00:00';
CREATE INDEX IF NOT EXISTS kashibo_henkyakubi_time ON kashibo (henkyakubi)
    WHERE time(henkyakubi) <> '00:00:00';
)SQL");
}

// Splits the script afresh on each call and keeps, in script order, the statements whose text
// begins with head in any letter case.
static QStringList statementsStartingWith(const QString& head)
{
    QStringList out;
    for (const QString& stmt : Sql::splitStatements(script()))
        if (stmt.startsWith(head, Qt::CaseInsensitive)) out << stmt;
    return out;
}

// Only CREATE TABLE statements; both index forms are left for indexStatements.
QStringList tableStatements() { return statementsStartingWith(QStringLiteral("CREATE TABLE")); }

QStringList indexStatements()
{
    QStringList out;
    // CREATE and DROP stay together in script order, so kashibo_NAME_ID_kashidashibi is created
    // before kashibo_NAME_ID is dropped.
    for (const QString& stmt : Sql::splitStatements(script()))
        if (stmt.startsWith(QStringLiteral("CREATE INDEX"), Qt::CaseInsensitive)
            || stmt.startsWith(QStringLiteral("DROP INDEX"), Qt::CaseInsensitive))
            out << stmt;
    return out;
}

// Whether every column an index statement names is in its table: an older
// file may lack a column of the catalogue (its call number, for one), and
// an index of a column that is not there cannot be made.
static bool indexable(QSqlDatabase db, const QString& statement, QHash<QString, QStringList>& known)
{
    // Captures the table after ON and stops at the parenthesis that opens the column list: in "ON
    // kashibo ((+kashiFlg) DESC)" group 1 is kashibo and the match ends just after the first '('.
    static const QRegularExpression on(QStringLiteral("\\bON\\s+(\\w+)\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    // Identifiers only: the '+' and the parentheses around an expression belong to no word, so
    // "(+kashiFlg) DESC" gives kashiFlg and DESC.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_]\\w*"));
    const QRegularExpressionMatch m = on.match(statement);
    // A statement with no "ON table (", such as a DROP INDEX, names no column and is always kept.
    if (!m.hasMatch()) return true;
    // The column list runs to its closing parenthesis; a WHERE after it is not read.
    qsizetype end = m.capturedEnd();
    // Counts parentheses from depth 1 until the one that closes the list, and end stops one past
    // it. For "(+kashiFlg) DESC)" the depth goes 2, 1, 0, so the inner pair stays inside the list.
    for (int depth = 1; end < statement.size() && depth > 0; ++end) {
        if (statement.at(end) == u'(') ++depth;
        else if (statement.at(end) == u')') --depth;
    }
    // The length minus one leaves out the closing parenthesis itself.
    const QString columns = statement.mid(m.capturedEnd(), end - m.capturedEnd() - 1);
    for (auto it = word.globalMatch(columns); it.hasNext();) {
        const QString name = it.next().captured();
        // Sort words are not columns; without this, DESC after (+kashiFlg) would fail the column
        // lookup.
        if (name.compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("ASC"), Qt::CaseInsensitive) == 0)
            continue;
        // The cache is keyed by the lower-cased table name, so Book and book share one read of
        // that table's columns.
        const QString table = m.captured(1).toLower();
        if (!known.contains(table)) known.insert(table, Sql::columns(db, m.captured(1)));
        // One missing word rejects the whole index. For example, Book_seikyu is left out when an
        // older Book table has no seikyu column.
        if (!known.value(table).contains(name, Qt::CaseInsensitive)) return false;
    }
    return true;
}

QStringList indexStatements(QSqlDatabase db)
{
    QStringList out;
    // One cache serves the whole list, so every kashibo index is checked against a single read of
    // kashibo's columns.
    QHash<QString, QStringList> columns;
    for (const QString& stmt : indexStatements())
        if (indexable(db, stmt, columns)) out << stmt;
    return out;
}

} // namespace MainSchema
