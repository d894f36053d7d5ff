// Merging one table into another by key: MergeNewRows adds the rows the
// target lacks, MergeRows also overwrites those it has.
#include "data/MySQLite.h"
#include "data/SchemaShape.h"
#include "data/StoredTable.h"
#include "data/TableValues.h"

#include "platform/AttachedFile.h"
#include "platform/ColumnCheck.h"
#include "platform/DataSet.h"
#include "platform/Sql.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace MySQLite {
using namespace detail;
namespace {

QSqlQuery prepared(QSqlDatabase db, const QString& sql)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw Sql::Error(q.lastError().text() + u'\n' + sql);
    return q;
}

// Walks the rows of a source dataset: a table through its own forward-only
// query (a large source is not held in memory), a query through the dataset.
class SourceRows {
public:
    explicit SourceRows(TDataSet& ds) : m_ds(ds)
    {
        if (ds.tableName().isEmpty()) {
            ds.First();
            return;
        }
        QString sql = QStringLiteral("SELECT * FROM ") + Sql::quoteIdentifier(ds.tableName());
        if (!ds.filter().isEmpty()) sql += QStringLiteral(" WHERE ") + ds.filter();
        if (!ds.orderBy().isEmpty()) sql += QStringLiteral(" ORDER BY ") + ds.orderBy();
        m_query = prepared(ds.database(), sql);
        for (int i = 0; i < ds.filterValues().size(); ++i) m_query.bindValue(i, ds.filterValues()[i]);
        if (!m_query.exec()) throw Sql::Error(m_query.lastError().text());
        m_table = true;
    }

    bool next()
    {
        if (m_table) return m_query.next();
        if (m_started) m_ds.Next();
        m_started = true;
        return !m_ds.Eof();
    }

    int indexOf(const QString& name) const
    {
        return m_table ? m_query.record().indexOf(name) : m_ds.fieldIndex(name);
    }
    QVariant value(int index) const { return m_table ? m_query.value(index) : m_ds.value(index); }

private:
    TDataSet& m_ds;
    QSqlQuery m_query;
    bool m_table = false;
    bool m_started = false;
};

// The target's key when it is the table's INTEGER PRIMARY KEY, "" otherwise.
QString rowidKey(const TDataSet& target, const QString& key)
{
    QSqlQuery q = Sql::exec(target.database(), QStringLiteral("SELECT name, type FROM pragma_table_info(?) WHERE pk > 0"),
                            {target.tableName()});
    QString name;
    int keys = 0;
    while (q.next()) {
        ++keys;
        if (q.value(1).toString().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) name = q.value(0).toString();
    }
    return keys == 1 && name.compare(key, Qt::CaseInsensitive) == 0 ? name : QString();
}

// Whether a statement of another dataset is still reading on the connection.
bool readingElsewhere(QSqlDatabase db)
{
    sqlite3* h = Sql::handle(db);
    for (sqlite3_stmt* st = h ? sqlite3_next_stmt(h, nullptr) : nullptr; st; st = sqlite3_next_stmt(h, st))
        if (sqlite3_stmt_busy(st)) return true;
    return false;
}

// What a column of the target takes, as a typed value: the kind of its
// declared type and, for text, its declared width (0: any length).
struct Rule {
    ColumnCheck::Kind kind = ColumnCheck::Kind::Text;
    int width = 0;
    bool blob = false;   // declared BLOB or without a type: bytes are a value of it
};

QHash<QString, Rule> rulesOf(QSqlDatabase db, const QString& table)
{
    QHash<QString, Rule> rules;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table});
    while (q.next()) {
        const QString declared = q.value(1).toString();
        Rule r;
        r.kind = ColumnCheck::kindOf(declared);
        r.blob = declared.trimmed().isEmpty() || declared.contains(QLatin1String("BLOB"), Qt::CaseInsensitive);
        if (r.kind == ColumnCheck::Kind::Text) r.width = ColumnCheck::widthOf(declared);
        rules.insert(q.value(0).toString().toLower(), r);
    }
    return rules;
}

// Whether a value of the other file passes the checks a typed value
// passes (its type, and the width of a text); it comes back in its stored
// form. Widths count characters, as SQLite's length() does.
bool fits(QVariant& value, const Rule& rule)
{
    if (value.typeId() == QMetaType::QByteArray) return rule.blob;   // bytes are no value of a typed column
    if (!ColumnCheck::normalise(value, rule.kind)) return false;
    if (rule.kind != ColumnCheck::Kind::Text || rule.width <= 0 || value.isNull()) return true;
    const QString text = value.toString();
    return text.size() <= rule.width || text.toUcs4().size() <= rule.width;
}

// The same checks in SQL for a value already in the form it is stored in
// (what a data file of this program holds), so that such rows go across in
// one statement. A value in any other form fails here and is judged by fits().
QString storedFormSql(const Rule& rule, const QString& v)
{
    QString test;
    switch (rule.kind) {
    case ColumnCheck::Kind::Text:
        test = QStringLiteral("typeof(%1) = 'text'").arg(v);
        if (rule.width > 0) test += QStringLiteral(" AND length(%1) <= %2").arg(v).arg(rule.width);
        break;
    case ColumnCheck::Kind::Integer: test = QStringLiteral("typeof(%1) = 'integer'").arg(v); break;
    case ColumnCheck::Kind::Number:
        test = QStringLiteral("typeof(%1) IN ('integer', 'real') AND abs(%1) <= 1.7976931348623157e308").arg(v);
        break;
    case ColumnCheck::Kind::Flag: test = QStringLiteral("typeof(%1) = 'integer' AND %1 IN (0, 1)").arg(v); break;
    case ColumnCheck::Kind::Date:
        // Through the day number, which a day past its month's end does not survive.
        test = QStringLiteral("typeof(%1) = 'text' AND ((length(%1) = 10 AND date(julianday(%1)) = %1) OR "
                              "(length(%1) = 19 AND datetime(julianday(%1)) = %1))")
                   .arg(v);
        break;
    }
    if (rule.blob) test = QStringLiteral("typeof(%1) = 'blob' OR (%2)").arg(v, test);
    return QStringLiteral("(%1 IS NULL OR (%2))").arg(v, test);
}

// What a merge writes: the target's columns the source also has, each with
// the column of the source it comes from and what the target takes, and the
// key the rows are matched by.
struct Plan {
    QStringList names;          // target columns written
    QVector<Rule> rules;        // what each of them takes
    QString key;                // the target's key column
    const Column* srcKey = nullptr;
    QVector<Column> tgtCols;
    int keyIndex = -1;          // the key among the columns written; -1: a new row would get no key of the source's
    MergeOptions options;

    QString caption(const QString& column) const
    {
        const QString c = options.caption ? options.caption(column) : QString();
        return c.isEmpty() ? column : c;
    }
    // Tells the caller of a row left out.
    void leaveOut(const QVariant& key, const QString& why) const
    {
        if (options.leftOut && !why.isEmpty()) options.leftOut(key.toString().left(40), why);
    }
};

// Why a value of the other file does not go into its column.
QString misfit(const QVariant& value, const Rule& rule, const QString& caption)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("「%1」にバイナリの値が入っています。").arg(caption);
    if (rule.kind == ColumnCheck::Kind::Text)
        return QStringLiteral("「%1」が長すぎます（%2文字まで）。").arg(caption).arg(rule.width);
    return ColumnCheck::refusal(caption, value.toString().left(40), rule.kind).section(QStringLiteral("\r\n"), 0, 0);
}

// Stores one source row through the finder and writer unless its key or a
// value fails its check; the row is then left out, as a row the target
// refuses is. So is a row without a key: the target would number it
// itself. Returns why a row was left out; empty when it was stored or (the
// target having its key, nothing to overwrite) passed over.
QString storeRow(QVariantList& values, const QVariant& key, const Plan& plan, KeyFinder& finder, RowWriter& writer,
                 bool overwrite)
{
    const QString noKey = QStringLiteral("「%1」がありません。").arg(plan.caption(plan.key));
    if (key.isNull() || (key.typeId() == QMetaType::QString && key.toString().trimmed().isEmpty())) return noKey;
    if (plan.options.refuseKey)
        if (const QString refused = plan.options.refuseKey(key); !refused.isEmpty()) return refused;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant given = values[i];
        if (!fits(values[i], plan.rules[i])) return misfit(given, plan.rules[i], plan.caption(plan.names[i]));
    }
    if (plan.keyIndex >= 0 && values[plan.keyIndex].isNull()) return noKey;   // a blank key
    // The key as the target keeps it: a number written in full-width digits
    // finds the row of that number.
    const QVariant stored = plan.keyIndex >= 0 ? values[plan.keyIndex] : key;
    const qint64 rowid = finder.find({valueText(stored, plan.srcKey->kind)});
    QString refused;
    if (rowid < 0) {
        if (plan.keyIndex >= 0) refused = writer.insert(values);
    }
    else if (overwrite) refused = writer.update(rowid, values);
    return refused.isEmpty() ? QString() : QStringLiteral("登録できませんでした（%1）。").arg(refused);
}

// Notes in a temporary table the rowids of the source rows that fail the
// stored-form checks, or whose key the caller's check refuses; false when
// there are none (and no table was made).
bool markOthers(QSqlDatabase db, const QString& src, const QString& stored, const QString& key, const Plan& plan)
{
    QList<qint64> rowids;
    if (plan.options.refuseKey) {
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT s.rowid, %1, s.%2 FROM %3 AS s").arg(stored, key, src));
        while (q.next())
            if (q.value(1).toInt() == 0 || !plan.options.refuseKey(q.value(2)).isEmpty()) rowids << q.value(0).toLongLong();
    } else {
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT s.rowid FROM %1 AS s WHERE NOT %2").arg(src, stored));
        while (q.next()) rowids << q.value(0).toLongLong();
    }
    if (rowids.isEmpty()) return false;
    Sql::exec(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS quira_merge_other (id INTEGER PRIMARY KEY)"));
    for (qint64 id : rowids) Sql::exec(db, QStringLiteral("INSERT INTO temp.quira_merge_other VALUES (?)"), {id});
    return true;
}

// The noted rows, each judged and stored on its own.
void storeOthers(QSqlDatabase db, const QString& src, TDataSet& target, const Plan& plan, bool overwrite)
{
    KeyFinder finder(target, plan.tgtCols, {plan.key});
    RowWriter writer(db, target.tableName(), plan.names);
    QStringList sourceCols;
    for (const QString& n : plan.names) sourceCols << QStringLiteral("s.") + Sql::quoteIdentifier(n);
    QSqlQuery rest = Sql::exec(db, QStringLiteral("SELECT %1 FROM %2 AS s WHERE s.rowid IN "
                                                  "(SELECT id FROM temp.quira_merge_other)")
                                       .arg(sourceCols.join(u','), src));
    const int keyIndex = int(plan.names.indexOf(plan.key, Qt::CaseInsensitive));
    while (rest.next()) {
        QVariantList values;
        for (int i = 0; i < plan.names.size(); ++i) values << rest.value(i);
        const QVariant key = rest.value(keyIndex);
        plan.leaveOut(key, storeRow(values, key, plan, finder, writer, overwrite));
    }
}

// The rows taken in one statement that the target refused (a constraint of
// its own): their keys are not in it after the insert.
void listRefused(QSqlDatabase db, const QString& src, const QString& t, const QString& k, const QString& taken,
                 const Plan& plan)
{
    if (!plan.options.leftOut) return;
    QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT s.%1 FROM %2 AS s WHERE %3 AND NOT EXISTS "
                                               "(SELECT 1 FROM main.%4 AS t WHERE t.%1 = s.%1)")
                                    .arg(k, src, taken, t));
    while (q.next()) plan.leaveOut(q.value(0), QStringLiteral("登録できませんでした。"));
}

// Two whole tables keyed by the target's INTEGER PRIMARY KEY, in files of
// their own: the source file is attached to the target's connection and the
// rows whose values are in their stored form go across in two statements;
// the few others are checked one by one. A row the target refuses is left
// out, as in the row by row merge. False when the tables do not allow it.
bool mergeAttached(TDataSet& source, TDataSet& target, const Plan& plan, bool overwrite)
{
    if (source.tableName().isEmpty() || !source.filter().isEmpty() || !target.filter().isEmpty()) return false;
    const QString sourceFile = source.database().databaseName();
    QSqlDatabase db = target.database();
    if (sourceFile.isEmpty() || sourceFile == QLatin1String(":memory:") || sourceFile == db.databaseName()) return false;
    if (rowidKey(target, plan.key).isEmpty() || !plan.names.contains(plan.key, Qt::CaseInsensitive)) return false;
    // Such a statement keeps the attached file's read lock past the commit,
    // and the file could not be detached again.
    if (readingElsewhere(db)) return false;
    // Rows are told apart by their rowid.
    const QString sourceSql = Sql::scalar(source.database(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = "
                                                                            "'table' AND name = ? COLLATE NOCASE"),
                                          {source.tableName()})
                                  .toString();
    if (SchemaShape::table(sourceSql).tail.norm.contains(QLatin1String("without rowid"))) return false;
    const QString t = Sql::quoteIdentifier(target.tableName());
    const QString src = QStringLiteral("quira_merge.") + Sql::quoteIdentifier(source.tableName());
    QStringList cols, sets, checks;
    for (int i = 0; i < plan.names.size(); ++i) {
        const QString n = Sql::quoteIdentifier(plan.names[i]);
        cols << n;
        sets << n + QStringLiteral("=s.") + n;
        checks << storedFormSql(plan.rules[i], QStringLiteral("s.") + n);
    }
    const QString k = Sql::quoteIdentifier(plan.key);
    // A row without a key would be numbered by the target itself; it is
    // noted with the others, where it is left out.
    checks << QStringLiteral("s.%1 IS NOT NULL").arg(k);
    const QString stored = QStringLiteral("coalesce(%1, 0)").arg(checks.join(QStringLiteral(" AND ")));
    // The source's own cursor would keep its file's read lock, and the
    // commit over the attached file would wait for it.
    source.Close();
    // Read-only: the merge's transaction then takes no write lock on the
    // other file, which another program may be writing.
    AttachedFile::attachReadOnly(db, sourceFile, QStringLiteral("quira_merge"));
    bool others = false;
    const auto cleanUp = [&db] {
        Sql::exec(db, QStringLiteral("DROP TABLE IF EXISTS temp.quira_merge_other"));
        Sql::exec(db, QStringLiteral("DETACH DATABASE quira_merge"));
    };
    try {
        // The rows with a value not in its stored form, found in one pass
        // before the shared file is locked: normally none.
        others = markOthers(db, src, stored, Sql::quoteIdentifier(plan.key), plan);
        const QString taken = others ? QStringLiteral("s.rowid NOT IN (SELECT id FROM temp.quira_merge_other)")
                                     : QStringLiteral("1");
        Sql::Transaction tx(db);
        if (overwrite)
            Sql::exec(db, QStringLiteral("UPDATE OR IGNORE main.%1 AS t SET %2 FROM %3 AS s WHERE t.%4=s.%4 AND %5")
                              .arg(t, sets.join(u','), src, k, taken));
        Sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 FROM %3 AS s WHERE %4 ORDER BY %5")
                          .arg(t, cols.join(u','), src, taken, k));
        listRefused(db, src, t, k, taken, plan);
        if (others) storeOthers(db, src, target, plan, overwrite);
        tx.commit();
    } catch (const std::exception&) {
        cleanUp();
        throw;
    }
    cleanUp();
    return true;
}

bool merge(TDataSet& source, TDataSet& target, bool overwrite, QString* why, const MergeOptions& options)
{
    try {
        source.Close();
        // Nothing of a source table is read before it shows that reading it
        // computes nothing its file defines.
        if (!source.tableName().isEmpty()) {
            const QString flaw = StoredTable::flaw(source.database(), QStringLiteral("main"), source.tableName());
            if (!flaw.isEmpty()) throw Sql::Error(flaw + QStringLiteral("。"));
        }
        source.Open();
        const QVector<Column> srcCols = columnsOf(source);
        Plan plan;
        plan.options = options;
        plan.tgtCols = tableColumns(target);
        const QHash<QString, Rule> rules = rulesOf(target.database(), target.tableName());
        for (const Column& c : plan.tgtCols)
            if (!c.calculated && columnNamed(srcCols, c.name) && !columnNamed(srcCols, c.name)->calculated) {
                plan.names << c.name;
                plan.rules << rules.value(c.name.toLower());
            }
        const QStringList keys = keyColumns(target).mid(0, 1);
        if (srcCols.isEmpty() || keys.isEmpty()) throw Sql::Error(QStringLiteral("キー列がありません。"));
        plan.key = keys.front();
        plan.keyIndex = int(plan.names.indexOf(plan.key, Qt::CaseInsensitive));
        // The key comes from the source column named like the target's key
        // (the first column when the source has none of that name).
        const Column* named = columnNamed(srcCols, plan.key);
        const Column srcKey = named ? *named : srcCols.front();
        plan.srcKey = &srcKey;
        if (named && mergeAttached(source, target, plan, overwrite)) {
            source.Close();
            return true;
        }

        QSqlDatabase db = target.database();
        Sql::Transaction tx(db);
        {
            KeyFinder finder(target, plan.tgtCols, keys);
            RowWriter writer(db, target.tableName(), plan.names);
            SourceRows rows(source);
            QVector<int> from;
            for (const QString& n : plan.names) from << rows.indexOf(columnNamed(srcCols, n)->name);
            const int keyIndex = rows.indexOf(srcKey.name);
            while (rows.next()) {
                QVariantList values;
                for (int i : from) values << rows.value(i);
                const QVariant key = rows.value(keyIndex);
                plan.leaveOut(key, storeRow(values, key, plan, finder, writer, overwrite));
            }
        }
        tx.commit();
        source.Close();
        return true;
    } catch (const std::exception& e) {
        if (why) {
            const auto* error = dynamic_cast<const Sql::Error*>(&e);
            *why = error ? error->message() : QString::fromLocal8Bit(e.what());
        }
        source.Close();
        target.Close();
        return false;
    }
}

} // namespace

bool MergeNewRows(TDataSet& source, TDataSet& target, QString* why, const MergeOptions& options)
{
    return merge(source, target, false, why, options);
}

bool MergeRows(TDataSet& source, TDataSet& target, QString* why, const MergeOptions& options)
{
    return merge(source, target, true, why, options);
}

} // namespace MySQLite
