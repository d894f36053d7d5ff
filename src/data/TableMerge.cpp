// Merging one table into another by key: MergeNewRows adds the rows the
// target lacks, MergeRows also overwrites those it has.
#include "data/MySQLite.h"
#include "data/TableValues.h"

#include "platform/DataSet.h"
#include "platform/Sql.h"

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

// Two whole tables keyed by the target's INTEGER PRIMARY KEY, in files of
// their own: the source file is attached to the target's connection and the
// rows go across in two statements. A row the target refuses is left out,
// as in the row by row merge. False when the tables do not allow it.
bool mergeAttached(TDataSet& source, TDataSet& target, const QStringList& names, const QString& key, bool overwrite)
{
    if (source.tableName().isEmpty() || !source.filter().isEmpty() || !target.filter().isEmpty()) return false;
    const QString sourceFile = source.database().databaseName();
    QSqlDatabase db = target.database();
    if (sourceFile.isEmpty() || sourceFile == QLatin1String(":memory:") || sourceFile == db.databaseName()) return false;
    if (rowidKey(target, key).isEmpty() || !names.contains(key, Qt::CaseInsensitive)) return false;
    // Such a statement keeps the attached file's read lock past the commit,
    // and the file could not be detached again.
    if (readingElsewhere(db)) return false;
    const QString t = Sql::quoteIdentifier(target.tableName());
    const QString src = QStringLiteral("quira_merge.") + Sql::quoteIdentifier(source.tableName());
    QStringList cols, sets;
    for (const QString& n : names) {
        cols << Sql::quoteIdentifier(n);
        sets << Sql::quoteIdentifier(n) + QStringLiteral("=s.") + Sql::quoteIdentifier(n);
    }
    const QString k = Sql::quoteIdentifier(key);
    // The source's own cursor would keep its file's read lock, and the
    // commit over the attached file would wait for it.
    source.Close();
    Sql::exec(db, QStringLiteral("ATTACH DATABASE ? AS quira_merge"), {sourceFile});
    try {
        Sql::Transaction tx(db);
        if (overwrite)
            Sql::exec(db, QStringLiteral("UPDATE OR IGNORE main.%1 AS t SET %2 FROM %3 AS s WHERE t.%4=s.%4")
                              .arg(t, sets.join(u','), src, k));
        Sql::exec(db, QStringLiteral("INSERT OR IGNORE INTO main.%1 (%2) SELECT %2 FROM %3 ORDER BY %4")
                          .arg(t, cols.join(u','), src, k));
        tx.commit();
    } catch (const std::exception&) {
        Sql::exec(db, QStringLiteral("DETACH DATABASE quira_merge"));
        throw;
    }
    Sql::exec(db, QStringLiteral("DETACH DATABASE quira_merge"));
    return true;
}

bool merge(TDataSet& source, TDataSet& target, bool overwrite)
{
    try {
        source.Close();
        source.Open();
        const QVector<Column> srcCols = columnsOf(source);
        const QVector<Column> tgtCols = tableColumns(target);
        QStringList names;
        for (const Column& c : tgtCols)
            if (!c.calculated && columnNamed(srcCols, c.name) && !columnNamed(srcCols, c.name)->calculated) names << c.name;
        const QStringList keys = keyColumns(target).mid(0, 1);
        if (srcCols.isEmpty() || keys.isEmpty()) throw Sql::Error(QStringLiteral("キー列がありません。"));
        // The key comes from the source column named like the target's key
        // (the first column when the source has none of that name).
        const Column* named = columnNamed(srcCols, keys.front());
        const Column srcKey = named ? *named : srcCols.front();
        if (named && mergeAttached(source, target, names, keys.front(), overwrite)) {
            source.Close();
            return true;
        }

        QSqlDatabase db = target.database();
        Sql::Transaction tx(db);
        {
            KeyFinder finder(target, tgtCols, keys);
            RowWriter writer(db, target.tableName(), names);
            SourceRows rows(source);
            QVector<int> from;
            for (const QString& n : names) from << rows.indexOf(columnNamed(srcCols, n)->name);
            const int keyIndex = rows.indexOf(srcKey.name);
            while (rows.next()) {
                QVariantList values;
                for (int i : from) values << rows.value(i);
                const qint64 rowid = finder.find({valueText(rows.value(keyIndex), srcKey.kind)});
                // A row the target refuses is left out; the merge goes on.
                if (rowid < 0) writer.insert(values);
                else if (overwrite) writer.update(rowid, values);
            }
        }
        tx.commit();
        source.Close();
        return true;
    } catch (const std::exception&) {
        source.Close();
        target.Close();
        return false;
    }
}

} // namespace

bool MergeNewRows(TDataSet& source, TDataSet& target) { return merge(source, target, false); }

bool MergeRows(TDataSet& source, TDataSet& target) { return merge(source, target, true); }

} // namespace MySQLite
