#include "data/MainRestore.h"

#include "data/SchemaShape.h"
#include "data/StoredTable.h"
#include "data/U_MakeTable.h"
#include "platform/Sql.h"
#include "platform/SqliteConnection.h"
#include "platform/WorkCopies.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

namespace {

// The tables that hold the data: a file must bring them itself. Any other
// table of the program a file of an earlier revision may lack, since the
// schema step makes it.
const char* const kMainTables[] = {"Book", "Name", "kashibo", "yoyaku", "HKN"};

// An empty database in memory, for as long as it lives.
class Scratch {
public:
    Scratch() : m_name(QStringLiteral("restore-check-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) throw Sql::Error(db.lastError().text());
    }
    ~Scratch()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY(Scratch)
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

struct SchemaEntry {
    QString type, name, sql;
};

QString errorOf(sqlite3* db) { return QString::fromUtf8(sqlite3_errmsg(db)); }

// Every text of the statement's first column; false when it fails.
bool column(sqlite3* db, const char* sql, QStringList& out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

QString text(sqlite3_stmt* stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
}

// The tables, indexes, views and triggers of a file; false when it cannot be read.
bool schemaOf(sqlite3* db, QList<SchemaEntry>& out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master", -1, &stmt, nullptr) != SQLITE_OK) return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.append({text(stmt, 0), text(stmt, 1), text(stmt, 2)});
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

bool holds(const QStringList& names, const QString& name)
{
    return names.contains(name, Qt::CaseInsensitive);
}

QStringList namesOf(QSqlDatabase db, const char* type)
{
    QStringList names;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite%'"),
                            {QString::fromLatin1(type)});
    while (q.next()) names << q.value(0).toString();
    return names;
}

// The CREATE statements of a database by lower-case name, of one type.
QHash<QString, QString> sqlOf(QSqlDatabase db, const char* type)
{
    QHash<QString, QString> out;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = ? AND sql IS NOT NULL "
                                               "AND name NOT LIKE 'sqlite%'"),
                            {QString::fromLatin1(type)});
    while (q.next()) out.insert(q.value(0).toString().toLower(), q.value(1).toString());
    return out;
}

// The rules a restored file may carry: those of a fresh database, and those
// the schema step gives an older file it upgrades (columns added by ALTER
// TABLE with their own declared types, indexes of earlier revisions).
struct Allowed {
    QHash<QString, SchemaShape::Table> fresh;     // by lower-case table name
    QHash<QString, SchemaShape::Table> upgraded;  // the same tables as the step upgrades them
    QHash<QString, QString> indexes;              // by lower-case name: the compared forms, fresh and upgraded
    QHash<QString, QString> upgradedIndexes;
};

// Each fresh table reduced to its key, then upgraded by the schema step:
// what the step adds to the oldest layout it knows.
void buildUpgraded(QSqlDatabase oldest, const QHash<QString, SchemaShape::Table>& fresh, const QHash<QString, QString>& names)
{
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it) {
        const SchemaShape::Table& t = it.value();
        QStringList defs;
        for (const QString& column : t.order) {
            const SchemaShape::Piece& def = t.columns.value(column.toLower());
            if (def.norm.contains(QLatin1String("primary key"))) defs << column + u' ' + def.text;
        }
        static const QRegularExpression word(QStringLiteral("[a-z_][a-z0-9_]*"));
        for (const SchemaShape::Piece& c : t.constraints) {
            if (!c.norm.startsWith(QLatin1String("primary key"))) continue;
            QStringList words;
            for (auto m = word.globalMatch(c.norm); m.hasNext();) words << m.next().captured();
            for (const QString& column : t.order)
                if (words.contains(column.toLower())) defs.prepend(column + u' ' + t.columns.value(column.toLower()).text);
            defs << c.text;
        }
        if (defs.isEmpty()) continue;   // the step makes it whole
        Sql::exec(oldest, QStringLiteral("CREATE TABLE %1 (%2)").arg(Sql::quoteIdentifier(names.value(it.key())), defs.join(u',')));
    }
    TMakeTable::MakeSchema(oldest);
}

Allowed allowedShapes(QSqlDatabase fresh, QSqlDatabase oldest)
{
    Allowed a;
    QHash<QString, QString> names;
    for (const QString& name : namesOf(fresh, "table")) names.insert(name.toLower(), name);
    const QHash<QString, QString> tables = sqlOf(fresh, "table");
    for (auto it = tables.cbegin(); it != tables.cend(); ++it) a.fresh.insert(it.key(), SchemaShape::table(it.value()));
    buildUpgraded(oldest, a.fresh, names);
    const QHash<QString, QString> upgraded = sqlOf(oldest, "table");
    for (auto it = upgraded.cbegin(); it != upgraded.cend(); ++it) a.upgraded.insert(it.key(), SchemaShape::table(it.value()));
    for (const auto& [db, into] : {std::pair{fresh, &a.indexes}, std::pair{oldest, &a.upgradedIndexes}}) {
        const QHash<QString, QString> indexes = sqlOf(db, "index");
        for (auto it = indexes.cbegin(); it != indexes.cend(); ++it) into->insert(it.key(), SchemaShape::normalised(it.value()));
    }
    return a;
}

QString tableMessage(const QString& table, const QString& what)
{
    return QStringLiteral("図書データのテーブル %1 %2").arg(table, what);
}

// Why a table of the file, once upgraded, differs from the program's own in
// a rule that decides how the program's statements behave; empty when not.
QString tableFlaw(const QString& table, const SchemaShape::Table& have, const SchemaShape::Table& fresh,
                  const SchemaShape::Table& upgraded)
{
    if (!have.parsed) return tableMessage(table, QStringLiteral("の定義がこのソフトのものと違います。"));
    if (have.tail.norm != fresh.tail.norm)
        return tableMessage(table, QStringLiteral("に、このソフトが作らない指定「%1」があります。").arg(have.tail.text));
    for (const SchemaShape::Piece& c : have.constraints) {
        const auto same = [&c](const SchemaShape::Piece& p) { return p.norm == c.norm; };
        if (std::none_of(fresh.constraints.begin(), fresh.constraints.end(), same))
            return tableMessage(table, QStringLiteral("に、このソフトが作らない制約「%1」があります。").arg(c.text));
    }
    for (const SchemaShape::Piece& c : fresh.constraints) {
        const auto same = [&c](const SchemaShape::Piece& p) { return p.norm == c.norm; };
        if (std::none_of(have.constraints.begin(), have.constraints.end(), same))
            return tableMessage(table, QStringLiteral("に制約「%1」がありません。").arg(c.text));
    }
    for (const QString& column : have.order) {
        const QString key = column.toLower();
        if (!fresh.columns.contains(key))
            return tableMessage(table, QStringLiteral("に、このソフトが作らない列 %1 があります。").arg(column));
        const SchemaShape::Piece& def = have.columns.value(key);
        if (def.norm != fresh.columns.value(key).norm &&
            !(upgraded.columns.contains(key) && def.norm == upgraded.columns.value(key).norm))
            return tableMessage(table, QStringLiteral("の列 %1 の定義「%2」がこのソフトのもの（%3）と違います。")
                                           .arg(column, def.text, fresh.columns.value(key).text));
    }
    return {};
}

// Why an index of a program's table differs from the program's own; empty when not.
QString indexFlaw(QSqlDatabase restored, const Allowed& allowed, const QHash<QString, QString>& programTables)
{
    QSqlQuery q = Sql::exec(restored, QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master "
                                                     "WHERE type = 'index' AND sql IS NOT NULL"));
    while (q.next()) {
        if (!programTables.contains(q.value(1).toString().toLower())) continue;
        const QString name = q.value(0).toString();
        const QString key = name.toLower();
        const QString norm = SchemaShape::normalised(q.value(2).toString());
        if (!allowed.indexes.contains(key) && !allowed.upgradedIndexes.contains(key))
            return QStringLiteral("このソフトが作らない索引「%1」（テーブル %2）があります。").arg(name, q.value(1).toString());
        if (norm != allowed.indexes.value(key) && norm != allowed.upgradedIndexes.value(key))
            return QStringLiteral("索引「%1」の定義がこのソフトのものと違います。\r\n%2").arg(name, q.value(2).toString());
    }
    return {};
}

// Why the program's tables of the upgraded file carry a rule of their own;
// empty when every one is the program's.
QString rulesFlaw(QSqlDatabase fresh, QSqlDatabase restored, QSqlDatabase oldest,
                  const QHash<QString, QString>& programTables)
{
    const Allowed allowed = allowedShapes(fresh, oldest);
    const QHash<QString, QString> have = sqlOf(restored, "table");
    for (const QString& table : namesOf(fresh, "table")) {
        const QString key = table.toLower();
        const QString flaw = tableFlaw(table, SchemaShape::table(have.value(key)), allowed.fresh.value(key),
                                       allowed.upgraded.value(key));
        if (!flaw.isEmpty()) return flaw;
    }
    return indexFlaw(restored, allowed, programTables);
}

// Why the file's layout is not one the program can work on; empty when it
// is. `fresh` is a database the program's schema step made. The file's
// tables and indexes, empty, are made in memory and the program's own
// schema step is run over them, as it runs after the restore;
// the result must hold every table and column of a fresh database made by
// the same step, and no rule of its own: every column, table constraint and
// index of the program's tables is one of a fresh database or one the step
// gives an older file. Views and triggers the program does not make are
// refused: they would run inside the program's own statements; so are
// tables it does not make.
QString layoutFlaw(QSqlDatabase fresh, const QList<SchemaEntry>& file)
{
    Scratch restored, oldest;
    for (const char* type : {"view", "trigger"}) {
        const QStringList ours = namesOf(fresh, type);
        for (const SchemaEntry& e : file)
            if (e.type == QLatin1String(type) && !holds(ours, e.name))
                return QStringLiteral("このソフトが作らない%1「%2」があります。")
                    .arg(e.type == u"view" ? QStringLiteral("ビュー") : QStringLiteral("トリガー"), e.name);
    }
    QStringList tables;
    for (const SchemaEntry& e : file)
        if (e.type == u"table" && !e.name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive)) tables << e.name;
    for (const char* table : kMainTables)
        if (!holds(tables, QLatin1String(table)))
            return QStringLiteral("図書データのテーブル %1 がありません。").arg(QLatin1String(table));
    // Nothing reads another table, but checking the file would run its rules.
    const QStringList ourTables = namesOf(fresh, "table");
    for (const QString& table : tables)
        if (!holds(ourTables, table)) return QStringLiteral("このソフトが作らないテーブル「%1」があります。").arg(table);
    const QString differs = QStringLiteral("図書データの構成がこのソフトのものと違います。\n");
    try {
        for (const SchemaEntry& e : file)
            if (e.type == u"table" && holds(tables, e.name)) Sql::exec(restored.db(), e.sql);
        for (const SchemaEntry& e : file)
            if (e.type == u"index" && !e.sql.isEmpty()) Sql::exec(restored.db(), e.sql);
    } catch (const Sql::Error& e) {
        return differs + e.message();
    }
    QHash<QString, QString> programTables;
    for (const QString& table : namesOf(fresh, "table")) programTables.insert(table.toLower(), table);
    for (const QString& table : ourTables)
        if (holds(tables, table)) {
            const QString flaw = StoredTable::flaw(restored.db(), QStringLiteral("main"), table);
            if (!flaw.isEmpty()) return QStringLiteral("図書データのテーブル ") + flaw + QStringLiteral("。");
        }
    // The step stops at what it cannot do (an index over a missing column);
    // a missing column names the cause best, so the columns are compared first.
    QString stepError;
    try {
        TMakeTable::MakeSchema(restored.db());
    } catch (const Sql::Error& e) {
        stepError = e.message();
    }
    for (const QString& table : namesOf(fresh, "table")) {
        const QStringList have = Sql::columns(restored.db(), table);
        if (have.isEmpty()) return QStringLiteral("図書データのテーブル %1 がありません。").arg(table);
        for (const QString& column : Sql::columns(fresh, table))
            if (!holds(have, column))
                return QStringLiteral("図書データのテーブル %1 に列 %2 がありません。").arg(table, column);
    }
    if (!stepError.isEmpty()) return differs + stepError;
    return rulesFlaw(fresh, restored.db(), oldest.db(), programTables);
}

// Why the file's header keeps it from the shared folder; empty when it does
// not. Bytes 18 and 19 are 1 for the rollback journal; 2 (WAL, set once by
// another tool) would make every workstation open the live file in WAL mode
// after the restore, which needs shared memory on one computer and is not
// safe on a network share. Read before SQLite opens the file, so nothing
// of WAL is set up beside it.
QString headerFlaw(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return f.errorString();
    const QByteArray header = f.read(100);
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16))) return {};   // SQLite says what it is
    if (header.at(18) == 1 && header.at(19) == 1) return {};
    return QStringLiteral("このファイルは別のソフトで書き込み方式が WAL に切り替えられているため、"
                          "共有のデータフォルダでは使えません。");
}

// Why the file's text encoding is not the program's; empty when it is
// UTF-8. The restore copies pages as they are: a file in UTF-16 would turn
// the shared file into UTF-16, which no connection already open on it, and
// no file attached to it, can work with.
QString encodingFlaw(sqlite3* db)
{
    QStringList encoding;
    if (!column(db, "PRAGMA encoding", encoding) || encoding.isEmpty()) return errorOf(db);
    if (encoding.front().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0) return {};
    return QStringLiteral("このファイルの文字コードは %1 です。このソフトの図書データは UTF-8 です。").arg(encoding.front());
}

// The numbers a counter must still have before it: a billion more loans.
constexpr qint64 kCounterRoom = 1000000000;

// One whole number the statement gives; false when it fails. No row, or a
// null, counts as 0.
bool wholeNumber(sqlite3* db, const QByteArray& sql, const QString& bound, qint64& out)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) return false;
    const QByteArray name = bound.toUtf8();
    if (!bound.isEmpty()) sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(stmt);
    out = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 0;
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

// Why a counting key of the file (a key the program's tables number with
// AUTOINCREMENT: the loan register's AutoID) has no room left; empty when
// each has. SQLite gives the next row the larger of the counter and the
// largest key, plus one; at the largest number SQLite knows every new row
// would fail, for every workstation, as if the disk were full.
QString counterFlaw(sqlite3* db, QSqlDatabase fresh)
{
    QSqlQuery q = Sql::exec(fresh, QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m, "
                                                       "pragma_table_info(m.name) AS p WHERE m.type = 'table' "
                                                       "AND p.pk = 1 AND m.sql LIKE '%AUTOINCREMENT%'"));
    const bool sequenced = [db] {
        qint64 n = 0;
        return wholeNumber(db, "SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'", {}, n) && n > 0;
    }();
    while (q.next()) {
        const QString table = q.value(0).toString();
        const QString key = q.value(1).toString();
        qint64 counter = 0, largest = 0;
        if (sequenced &&
            !wholeNumber(db, "SELECT max(seq) FROM sqlite_sequence WHERE name = ? COLLATE NOCASE", table, counter))
            return errorOf(db);
        if (!wholeNumber(db, QStringLiteral("SELECT max(rowid) FROM %1").arg(Sql::quoteIdentifier(table)).toUtf8(), {},
                         largest))
            return errorOf(db);
        if (std::max(counter, largest) > std::numeric_limits<qint64>::max() - kCounterRoom)
            return QStringLiteral("図書データのテーブル %1 の通し番号（%2）が上限に近く、これ以上の行を記録できません。")
                .arg(table, key);
    }
    return {};
}

// How closely a file's pages are checked: the chosen file before the
// question, its work copy in full right before it is copied.
enum class Check { Structure, Full };

// Why the database is no sound file of this program; empty when it is.
// The layout first: integrity_check evaluates the file's own CHECK clauses,
// generated columns and index expressions for every row, which a file
// holding only the program's rules does not have. quick_check reads every
// page and checks the structure; integrity_check also that every index
// matches its table.
QString flaw(sqlite3* db, Check check)
{
    if (const QString encoding = encodingFlaw(db); !encoding.isEmpty()) return encoding;
    QList<SchemaEntry> schema;
    if (!schemaOf(db, schema)) return errorOf(db);
    // A fresh database of the program, in memory: the layout and the
    // counting keys are both compared with it.
    std::optional<Scratch> fresh;
    try {
        fresh.emplace();
        TMakeTable::MakeSchema(fresh->db());
        const QString layout = layoutFlaw(fresh->db(), schema);
        if (!layout.isEmpty()) return layout;
    } catch (const Sql::Error& e) {
        return e.message();
    }
    QStringList result;
    if (!column(db, check == Check::Full ? "PRAGMA integrity_check" : "PRAGMA quick_check", result))
        return errorOf(db);
    if (result != QStringList{QStringLiteral("ok")}) return result.join(u'\n');
    try {
        return counterFlaw(db, fresh->db());
    } catch (const Sql::Error& e) {
        return e.message();
    }
}

// Runs a statement to its end on a connection of its own; throws on failure.
void run(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK) return;
    const QString message = error ? QString::fromUtf8(error) : errorOf(db);
    sqlite3_free(error);
    throw Sql::Error(message);
}

qint64 pragma(sqlite3* db, const char* name)
{
    qint64 value = 0;
    if (!wholeNumber(db, QByteArray("PRAGMA ") + name, {}, value)) throw Sql::Error(errorOf(db));
    return value;
}

// Copies every page of one database into another in one step: the target's
// write lock is taken once (waiting through its busy time-out) and held
// until the copy is committed.
void copyPages(sqlite3* source, sqlite3* target)
{
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) throw Sql::Error(errorOf(target));
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw Sql::Error(QString::fromUtf8(sqlite3_errstr(rc)), rc);
}

// Throws why a connection could not be opened.
void mustBeOpen(const SqliteConnection& c)
{
    if (!c) throw Sql::Error(c.error(), c.code());
}

// The bytes at the end of each page that another tool may keep for itself
// (header byte 20); the program's files keep none.
int reservedBytes(sqlite3* db)
{
    int reserve = -1;   // asks without changing it
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve) != SQLITE_OK) return -1;
    return reserve;
}

// The statements of the work copy's own entries of a type, in their order.
QList<SchemaEntry> entriesOf(sqlite3* db, const char* type)
{
    QList<SchemaEntry> all, out;
    if (!schemaOf(db, all)) throw Sql::Error(errorOf(db));
    for (const SchemaEntry& e : all)
        if (e.type == QLatin1String(type) && !e.sql.isEmpty() && !e.name.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            out << e;
    return out;
}

// Writes the file `from` anew into the new file `to`, table by table, with
// the page size and auto-vacuum of a new library: neither a backup nor
// VACUUM can give up the bytes a page keeps reserved. Rows keep their
// numbers, the counters their values.
void rebuild(const QString& from, const QString& to, qint64 pageSize, qint64 autoVacuum)
{
    const SqliteConnection connection(to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    mustBeOpen(connection);
    sqlite3* db = connection.get();
    run(db, QStringLiteral("PRAGMA page_size = %1").arg(pageSize).toUtf8().constData());
    run(db, QStringLiteral("PRAGMA auto_vacuum = %1").arg(autoVacuum).toUtf8().constData());
    {
        sqlite3_stmt* attach = nullptr;
        if (sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS src", -1, &attach, nullptr) != SQLITE_OK)
            throw Sql::Error(errorOf(db));
        const QByteArray name = from.toUtf8();
        sqlite3_bind_text(attach, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(attach);
        sqlite3_finalize(attach);
        if (rc != SQLITE_DONE) throw Sql::Error(errorOf(db));
    }
    const SqliteConnection source(from, SQLITE_OPEN_READONLY);
    mustBeOpen(source);
    run(db, "BEGIN");
    try {
        for (const SchemaEntry& t : entriesOf(source.get(), "table")) {
            run(db, t.sql.toUtf8().constData());
            QStringList columns{QStringLiteral("rowid")};
            if (!column(db, QStringLiteral("SELECT name FROM pragma_table_info('%1', 'src')")
                                .arg(QString(t.name).replace(u'\'', QStringLiteral("''"))).toUtf8().constData(),
                        columns))
                throw Sql::Error(errorOf(db));
            QStringList quoted;
            for (const QString& c : columns) quoted << (c == u"rowid" && quoted.isEmpty() ? c : Sql::quoteIdentifier(c));
            const QString table = Sql::quoteIdentifier(t.name);
            run(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM src.%1").arg(table, quoted.join(u',')).toUtf8().constData());
        }
        QStringList sequence;
        if (!column(db, "SELECT name FROM src.sqlite_master WHERE name = 'sqlite_sequence'", sequence))
            throw Sql::Error(errorOf(db));
        if (!sequence.isEmpty()) {
            run(db, "DELETE FROM main.sqlite_sequence");
            run(db, "INSERT INTO main.sqlite_sequence (name, seq) SELECT name, seq FROM src.sqlite_sequence");
        }
        for (const char* type : {"index", "view", "trigger"})
            for (const SchemaEntry& e : entriesOf(source.get(), type)) run(db, e.sql.toUtf8().constData());
        run(db, "COMMIT");
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    run(db, "DETACH DATABASE src");
}

// The checked file as a file the program made itself, in a work file:
// what the program never makes goes, what it leaves at SQLite's default
// returns to it. The planner's statistics another tool gathered (ANALYZE;
// the program never runs it) would steer the program's statements away
// from their indexes. Page size, auto-vacuum, the page cache every
// connection would take (default_cache_size) and the bytes each page keeps
// reserved are those of a new library of this program; the two numbers a
// tool may keep in the header (user_version, application_id) are 0, as in
// every file the program makes. Returns the work file to copy: `work`, or
// `rebuilt` when the file had to be written anew.
QString makeOwn(sqlite3* source, const QString& work, const QString& rebuilt)
{
    const SqliteConnection freshConnection(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE);
    mustBeOpen(freshConnection);
    sqlite3* fresh = freshConnection.get();
    const qint64 pageSize = pragma(fresh, "page_size");
    const qint64 autoVacuum = pragma(fresh, "auto_vacuum");
    bool again = false;
    {
        const SqliteConnection targetConnection(work, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        mustBeOpen(targetConnection);
        sqlite3* target = targetConnection.get();
        copyPages(source, target);
        QStringList stats;
        if (!column(target,
                    "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'sqlite\\_stat%' ESCAPE '\\'",
                    stats))
            throw Sql::Error(errorOf(target));
        for (const QString& table : stats)
            run(target, QStringLiteral("DROP TABLE %1").arg(Sql::quoteIdentifier(table)).toUtf8().constData());
        run(target, "PRAGMA user_version = 0");
        run(target, "PRAGMA application_id = 0");
        run(target, "PRAGMA default_cache_size = 0");
        if (reservedBytes(target) != 0) {
            again = true;
        } else if (pragma(target, "page_size") != pageSize || pragma(target, "auto_vacuum") != autoVacuum) {
            run(target, QStringLiteral("PRAGMA page_size = %1").arg(pageSize).toUtf8().constData());
            run(target, QStringLiteral("PRAGMA auto_vacuum = %1").arg(autoVacuum).toUtf8().constData());
            run(target, "VACUUM");
        }
    }
    if (!again) return work;
    rebuild(work, rebuilt, pageSize, autoVacuum);
    return rebuilt;
}

// A read-only connection meets the journal a writer left beside the file
// (a copy taken while a workstation wrote, or a writer that died) and may
// not play it back: the file holds an unfinished write.
bool unfinishedWrite(sqlite3* db)
{
    QStringList ignored;
    return !column(db, "SELECT count(*) FROM sqlite_master", ignored) &&
           sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK;
}

QString unfinishedWriteText(const QString& file)
{
    return QStringLiteral("このファイルは書き込みの途中でコピーされたため、使えません"
                          "（同じ場所に %1-journal があります）。\r\n"
                          "どのパソコンもデータを書き込んでいないときに、データフォルダからもう一度コピーしてください。")
        .arg(QFileInfo(file).fileName());
}

// The whole check of a file opened read-only; empty when it is sound.
QString checkFile(const QString& file, Check check)
{
    if (const QString header = headerFlaw(file); !header.isEmpty()) return header;
    const SqliteConnection db(file, SQLITE_OPEN_READONLY);
    if (!db) return QStringLiteral("データベースとして開けません。");
    if (unfinishedWrite(db.get())) return unfinishedWriteText(file);
    return flaw(db.get(), check);
}

} // namespace

MainRestore::MainRestore(const QString& file)
{
    if (!QFileInfo(file).isFile()) {
        m_why = QStringLiteral("ファイルがありません。");
        return;
    }
    m_file = file;
    m_why = checkFile(file, Check::Structure);
}

MainRestore::~MainRestore() = default;

void MainRestore::into(const QString& liveFile, int busyTimeoutMs)
{
    if (!usable()) throw Sql::Error(m_why);
    // The file is made the program's own first, in a work file of a folder
    // only this program uses; the shared file only ever sees the result,
    // checked in full right before it is copied: the chosen file may have
    // changed since the question.
    QTemporaryDir staging(WorkCopies::folderTemplate());
    if (!staging.isValid()) throw Sql::Error(QStringLiteral("作業用の一時フォルダを作れません。"));
    QString work;
    {
        if (const QString header = headerFlaw(m_file); !header.isEmpty()) throw refused(header);
        const SqliteConnection source(m_file, SQLITE_OPEN_READONLY);
        if (!source) throw refused(QStringLiteral("データベースとして開けません。"));
        if (unfinishedWrite(source.get())) throw refused(unfinishedWriteText(m_file));
        work = makeOwn(source.get(), staging.filePath(QStringLiteral("restore.db3")),
                       staging.filePath(QStringLiteral("rebuilt.db3")));
    }
    if (const QString why = checkFile(work, Check::Full); !why.isEmpty()) throw refused(why);
    const SqliteConnection prepared(work, SQLITE_OPEN_READONLY);
    mustBeOpen(prepared);
    const SqliteConnection target(liveFile, SQLITE_OPEN_READWRITE);
    mustBeOpen(target);
    sqlite3_busy_timeout(target.get(), busyTimeoutMs);
    copyPages(prepared.get(), target.get());
}

Sql::Error MainRestore::refused(const QString& why)
{
    m_why = why;
    return Sql::Error(why);
}
