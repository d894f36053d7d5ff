#pragma once
// The reads of a TDataSet from the shared file: its first page, every later
// page, its count, a row's place and a whole read in chunks. Each call runs
// a statement of its own and finishes it before it returns, so nothing holds
// the file's shared lock between a user's actions (see DataSet.h).
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QMap>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <optional>

class QSqlDatabase;
class QSqlQuery;
namespace Sql {
class Statement;
}

class DataSetPager {
public:
    // Queries: writes the statement of an order from the statement and the
    // order (a plan that stops after a page, a tie-break that keeps pages apart).
    using OrderedSelect = std::function<QString(const QString& sql, const QString& orderBy)>;
    // A statement read from a row on, and the values of its conditions,
    // bound after the statement's own.
    struct KeyedStatement {
        QString sql;
        QVariantList values;
    };
    using KeyedSelect = std::function<QVector<KeyedStatement>(const QString& sql, const QString& orderBy,
                                                              const QVariantMap& row, bool backwards)>;

    // What is read: a table's rows, or a query's, in an order.
    struct Source {
        QString connection;
        QString table;             // empty: a query over sql
        QStringList columns;       // tables: only these, in this order (empty: every column)
        QString where;             // tables: a condition with bound values
        QVariantList whereValues;
        QString sql;               // queries: the statement and its bound values
        QVariantMap named;
        QVariantList positional;
        // Tables: ORDER BY of the select (empty: rowid). Queries: an outer
        // select in this order (empty: the statement's own).
        QString orderBy;
        OrderedSelect orderedSelect;
        // Queries: the statement in the exact reverse of its order (ties
        // included), or "" where there is none. Pages nearer the end than
        // the start are read from it, so the last page is a first page.
        OrderedSelect reversedSelect;
        // Queries: a statement that counts the rows of the statement (its
        // bound values the same), "" where counting around it is as good.
        std::function<QString(const QString& sql)> countSelect;
        // Queries: the statements that, read one after another, give the
        // rows after a row (its values by lower-case column name) in the
        // order, or backwards the rows before it, nearest first; from the
        // first (last) row when the row is empty. Empty where the order is
        // not keyed. Every page is then read from the nearest row whose
        // values are known (or the end), in statements each finished within
        // a fraction of a second, instead of after every row before it.
        KeyedSelect keyedSelect;
    };

    // A row as read: its rowid (tables; -1 for queries) and the values of
    // the statement's columns after it.
    struct Row {
        qint64 rowid = -1;
        QVector<QVariant> values;
    };

    struct FirstPage {
        QSqlRecord record;   // the statement's columns; a table's rowid first, as "__rowid"
        QVector<Row> rows;
    };

    // The longest a keyed read runs one statement before it goes on in the
    // next; tests set 0 to go on in a new statement after every row.
    static void setStatementMs(qint64 ms);

    Source& source() { return m_source; }
    const Source& source() const { return m_source; }
    QSqlDatabase database() const;

    // Starts the reading: the statement's columns and its first rows. Learns
    // whether rows carry a rowid and the column the rowid goes by. Throws
    // Sql::Error when the statement fails.
    FirstPage readFirstPage(int count);
    bool hasRowid() const { return m_hasRowid; }
    // The INTEGER PRIMARY KEY column that is the table's rowid, "" when none.
    QString rowidAlias() const { return m_rowidAlias; }

    // Up to count rows from row first on. Where the order is the rowid's and
    // the rowid of the row before them is given, the page is found by the
    // index after it; a keyed query starts at the nearest row known (the
    // row before, given by its values, one read earlier, or the end where
    // the rows are counted and it is nearer); where the rows are counted
    // (total) and the page lies nearer the end, by the reverse order;
    // otherwise by OFFSET. Empty when the statement fails.
    QVector<Row> readPage(int first, int count, std::optional<qint64> after = {}, qint64 total = -1,
                          const QVariantMap& rowBefore = {}) const;
    // Keyed queries: the place of the first row whose column reads as the
    // value (compared as text), walked from the first row in statements of
    // a fraction of a second each; -1 when there is none, -2 when the query
    // is not keyed (or a statement failed).
    int find(const QString& column, const QVariant& value) const;
    bool keyed() const { return m_keyed; }
    // The rows of the statement, asked of the database; -1 when the
    // statement cannot be counted from outside.
    qint64 count() const;
    // Tables: the row's place in the order, counted by the database; -1 when
    // it is not there (or for a query).
    int positionOf(qint64 rowid) const;
    // Tables: the rowid of the first row in the order whose column is at
    // least the value. Throws Sql::Error when the statement fails.
    std::optional<qint64> firstAtLeast(const QString& column, const QVariant& value) const;
    // Every row once, in order, each handed to fn on the statement itself;
    // fn returns false to stop. Read in chunks of about a quarter of a
    // second, each statement finished before the next.
    void readAll(const std::function<bool(const Sql::Statement&)>& fn) const;

private:
    QString selectText(const QString& andWhere = {}) const;
    QString reversedText() const;
    QVector<Row> readStatement(const QString& sql, int count, std::optional<qint64> after) const;
    bool keyedOrder() const;
    bool walk(QVariantMap from, bool backwards, const std::function<bool(const Sql::Statement&)>& fn,
              const std::function<void(const QVariantMap& row)>& stopped = {}) const;
    QVariantMap rowValues(const Sql::Statement& st) const;
    QVariantMap rowValues(const Row& row) const;
    QVector<Row> readKeyed(int first, int count, qint64 total, const QVariantMap& rowBefore) const;
    void bindValues(QSqlQuery& q) const;
    QVector<Row> readRows(QSqlQuery& q, int count) const;

    Source m_source;
    bool m_hasRowid = false;
    QString m_rowidAlias;
    bool m_keyed = false;
    QStringList m_names;                          // keyed queries: the lower-case column names
    mutable QMap<qint64, QVariantMap> m_marks;    // keyed queries: rows read, by place
};
