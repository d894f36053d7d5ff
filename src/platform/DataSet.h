#pragma once
// A small data-aware dataset in place of the original table and query
// components: open a table or a query, move through its rows, append/edit,
// post or cancel, delete, locate, with display labels, widths, visibility
// and calculated fields. Rows are fetched as they are needed, so a table of
// 200,000 books opens at once. Grids show it through DataSetModel.
//
// The rule of every read from the shared file: no statement outlives the
// handler that runs it. An SQLite statement that has been stepped and not
// finished holds the file's shared lock, and while it is held no other
// workstation can commit anything (the desk cannot lend). So the dataset
// reads its first page, its count and every later page with a statement of
// its own that is finished before the call returns (pages keyed on the
// rowid where the order allows, LIMIT/OFFSET otherwise), and keeps no
// cursor between a user's actions. A whole-table read (forEachRow, the
// exports) goes in chunks of about a quarter of a second. These reads are
// DataSetPager's; the rows read, the moves and the editing are the
// dataset's. Code that steps a statement itself does the same: read the
// rows, finish, then show them.
#include "platform/ColumnCheck.h"
#include "platform/DataSetPager.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

struct sqlite3_stmt;

class TDataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    struct Field {
        QString name;
        QString label;      // display label (column title, CSV labels line)
        int width = 0;      // display width in characters; 0 = from data
        bool visible = true;
        bool calculated = false;
        bool required = false;   // Post refuses the row while it is empty
        bool readOnly = false;   // set by the database alone (an auto-increment key)
        int type = 0;       // QMetaType id, from the data when 0
        // What a stored column of a table takes (from its declared type) and
        // the name a window shows for it, used when a value is refused.
        ColumnCheck::Kind kind = ColumnCheck::Kind::Text;
        QString caption;
    };

    // A table dataset (whole table in the order of its index fields) ...
    static std::unique_ptr<TDataSet> table(const QString& connection, const QString& tableName,
                                           const QString& orderBy = {}, QObject* parent = nullptr);
    // ... or a query dataset over SQL text with bound values.
    static std::unique_ptr<TDataSet> query(const QString& connection, const QString& sql = {},
                                           QObject* parent = nullptr);

    explicit TDataSet(const QString& connection, QObject* parent = nullptr);
    ~TDataSet() override;

    // Definition (before Open).
    void setTableName(const QString& name);
    QString tableName() const { return m_pager.source().table; }
    // Tables: ORDER BY of the select. Queries: the statement is wrapped in an
    // outer select with this order (empty: the statement's own order).
    void setOrderBy(const QString& orderBy);
    QString orderBy() const { return m_pager.source().orderBy; }
    // Queries: writes the statement of an order instead of the plain outer
    // select, from the statement and the order (a plan that stops after a
    // page, a tie-break that keeps pages apart).
    using OrderedSelect = DataSetPager::OrderedSelect;
    void setOrderedSelect(OrderedSelect fn) { m_pager.source().orderedSelect = std::move(fn); }
    // Queries: writes the statement in the exact reverse of its order (ties
    // included), "" where there is none; the rows near the end (the last
    // row) are then read from it instead of after every row before them.
    void setReversedSelect(OrderedSelect fn) { m_pager.source().reversedSelect = std::move(fn); }
    // Queries: writes a statement that counts the rows (same bound values)
    // where counting around the statement would read every join, "" else.
    void setCountSelect(std::function<QString(const QString& sql)> fn) { m_pager.source().countSelect = std::move(fn); }
    // Queries: writes the statements that read the rows after a row of the
    // order (see DataSetPager::Source::keyedSelect); pages, a Locate and a
    // whole read then go from the nearest row known, in short statements.
    void setKeyedSelect(DataSetPager::KeyedSelect fn) { m_pager.source().keyedSelect = std::move(fn); }
    // Plain filter of a table dataset: SQL condition with bound values.
    void setFilter(const QString& where, const QVariantList& values = {});
    QString filter() const { return m_pager.source().where; }
    // Table datasets: only these columns, in this order (empty: every column).
    void setColumns(const QStringList& names) { m_pager.source().columns = names; }
    QStringList columns() const { return m_pager.source().columns; }
    QVariantList filterValues() const { return m_pager.source().whereValues; }
    void setSQL(const QString& sql);
    QString sql() const { return m_pager.source().sql; }
    void setParam(const QString& name, const QVariant& value);
    void setParams(const QVariantList& positional);
    QSqlDatabase database() const;
    QString connectionName() const { return m_pager.source().connection; }

    // Fields known before open keep their labels and widths; fields not
    // declared come from the data with defaults.
    void defineField(const QString& name, const QString& label = {}, int width = 0, bool visible = true);
    using CalcFn = std::function<QVariant(const TDataSet&)>;
    // The name a window shows for a field, named when its value is refused.
    void setCaption(const QString& name, const QString& caption);
    void defineCalculated(const QString& name, CalcFn fn, const QString& label = {}, int width = 0);
    // Before-insert hook: returning false abandons the insertion silently.
    void setBeforeInsert(std::function<bool(TDataSet&)> hook) { m_beforeInsert = std::move(hook); }
    // New-record hook: sets defaults of a row just appended.
    void setOnNewRecord(std::function<void(TDataSet&)> hook) { m_onNewRecord = std::move(hook); }
    void setBeforePost(std::function<void(TDataSet&)> hook) { m_beforePost = std::move(hook); }
    void setAfterPost(std::function<void(TDataSet&)> hook) { m_afterPost = std::move(hook); }

    // Lifecycle. Open/Close throw Sql::Error on failure; ExecSQL runs a statement.
    void Open();
    void Close();
    bool Active() const { return m_state != State::Inactive; }
    void Refresh();          // reopen and stay on the same key where possible
    int ExecSQL();           // runs SQL text, returns rows affected
    State state() const { return m_state; }

    // Fields.
    const QVector<Field>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const;   // case-insensitive, -1 when absent
    Field* field(const QString& name);
    const Field* field(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }

    // Values of the current row (the edit buffer while editing).
    QVariant value(const QString& name) const;
    QVariant value(int fieldIdx) const;
    QString text(const QString& name) const;        // as the user sees it: dates yyyy/MM/dd
    QString displayText(int fieldIdx) const;
    int asInt(const QString& name) const;            // empty reads as 0
    double asFloat(const QString& name) const;
    bool asBool(const QString& name) const;
    bool isNull(const QString& name) const;
    void setValue(const QString& name, const QVariant& v);   // starts Edit in Browse
    QVariant valueAt(int row, int fieldIdx) const;
    QString displayTextAt(int row, int fieldIdx) const;

    // Navigation. The count is asked of the database; rows not yet read
    // stand as placeholders that are read a page at a time when reached, so
    // moving to the last row reads only the last page.
    int RecordCount();
    bool IsEmpty();
    int RecNo() const { return m_current; }   // 0-based; -1 when empty
    // SQLite rowid the current row is stored under (before a pending post); -1 when none.
    qint64 rowId() const { return currentRow() ? currentRow()->rowid : -1; }
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    void First();
    void Next();
    void Prior();
    void Last();
    bool MoveTo(int row);
    bool Locate(const QString& fieldName, const QVariant& value);
    // Table datasets: moves to the row stored under the rowid, or to the
    // first row in the dataset's order whose field is at least the value
    // (compared by the database). Both ask the database for the row's place
    // rather than reading the rows before it; false when there is none.
    bool MoveToRowId(qint64 rowid);
    bool LocateAtLeast(const QString& fieldName, const QVariant& value);

    // Editing (tables only). Post throws Sql::Error and stays in Edit/Insert;
    // a value its column cannot hold is refused (ColumnCheck::Refused) before
    // anything is written, and stays in the edit buffer for correction.
    bool Append();      // false when the before-insert hook refused
    void Edit();
    void Post();
    void Cancel();
    void Delete();

    // Runs the dataset's statement once more, forward only, and calls fn on
    // every row with the dataset's accessors reading that row; rows are not
    // kept, so the memory stays the same whatever the size. fn returns false
    // to stop. The dataset must be open; its current row stays.
    void forEachRow(const std::function<bool()>& fn);
    // The same for writers that copy millions of stored values: fn reads
    // them from the statement itself (storedColumn tells where a field is),
    // and the accessors give only the calculated fields.
    void forEachStatementRow(const std::function<bool(sqlite3_stmt*)>& fn);
    // The column of forEachStatementRow's statement holding a stored field;
    // -1 for a calculated one.
    int storedColumn(int fieldIdx) const;

    // Fetched rows so far (for the grid model).
    int fetchedCount() const { return m_rows.size(); }
    bool canFetchMore() const { return m_more; }
    // Whether a row has been read (not a placeholder still to be read).
    bool isLoaded(int row) const { return row >= 0 && row < m_rows.size() && m_rows[row].loaded; }
    void fetchMore(int count = 256);

    static QString formatDisplay(const QVariant& v, int type);

signals:
    void opened();
    void closed();
    void currentChanged(int row);
    void rowChanged(int row);
    void rowsInserted(int first, int count);
    void rowRemoved(int row);
    void stateChanged();
    void reset();

private:
    struct Row {
        qint64 rowid = -1;
        QVector<QVariant> values;
        bool loaded = true;   // false: a placeholder not read yet
    };
    std::optional<qint64> rowidBefore(int first) const;
    QVariantMap keyBefore(int first) const;
    void readRow(DataSetPager::Row&& from, Row& r) const;
    int appendRows(QVector<DataSetPager::Row>&& rows);
    void stream(bool storedValues, const std::function<bool(sqlite3_stmt*)>& fn);
    bool ensure(int row);
    void load(int row) const;
    void loadPage(int first, int count) const;
    int positionOf(qint64 rowid) const;
    void loadFields(const QSqlRecord& rec);
    void setCurrent(int row);
    void computeCalculated(Row& r) const;
    const Row* currentRow() const;
    QVariant rawValue(const Row& r, int idx) const;

    DataSetPager m_pager;             // what is read, and the reading of it

    QVector<Field> m_fields;
    QVector<CalcFn> m_calc;           // per field; empty for stored ones
    mutable QVector<Row> m_rows;
    mutable int m_pageEnd = -1;          // end of the last page read by placeholder
    mutable int m_pageSize = 0;
    Row m_buffer;                     // edit buffer
    bool m_more = false;              // rows past those read may exist (the count is not asked yet)
    int m_fetchRun = 256;             // rows the next page read by ensure() asks for
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    bool m_streaming = false;         // forEachRow: the accessors read m_buffer
    int m_insertRow = -1;
    QHash<QString, QString> m_captions;   // captions of fields not yet loaded, by lower-case name

    std::function<bool(TDataSet&)> m_beforeInsert;
    std::function<void(TDataSet&)> m_onNewRecord;
    std::function<void(TDataSet&)> m_beforePost;
    std::function<void(TDataSet&)> m_afterPost;
};
