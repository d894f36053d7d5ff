#pragma once
// Shows a TDataSet in a QTableView: its visible fields as columns, display
// labels as titles, rows fetched as the view scrolls. A click on a column
// title can cycle the data set's order (ascending, descending, initial).
#include "platform/GridRoles.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>

class TDataSet;

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(TDataSet* ds, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Makes every row of the list a row of the model, the unread ones read
    // when shown (Ctrl+End in a grid does this before it moves).
    void fetchToEnd();

    // The data set's field index shown in a column, -1 when none.
    int fieldOf(int column) const;
    // What a column shows (its display role) for the data set's current
    // row: the row TDataSet::forEachRow is on while it runs.
    QVariant currentRowDisplay(int column) const;
    TDataSet* dataSet() const { return m_ds; }
    // Title-click sorting: ascending, descending, then the initial order.
    void sortByTitle(int column);
    // The order the third click comes back to; by default the data set's
    // order when the model was made.
    void setInitialOrder(const QString& orderBy) { m_initialOrder = orderBy; }
    // A calculated field's title sorts by this stored column; without one
    // a calculated column does not sort.
    void setSortKey(const QString& field, const QString& column) { m_sortKeys.insert(field, column); }
    // Shows only these fields, in this order (names as the data set knows
    // them; absent ones are skipped). Empty: every visible field in data order.
    void setColumnOrder(const QStringList& fieldNames);
    // Editable cells write into the data set's edit buffer; moving to another
    // row posts the pending change first (a failure throws Sql::Error).
    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }
    // Boolean fields shown as check boxes instead of their text.
    void setCheckBoxes(bool on) { m_checkBoxes = on; }
    // Optional per-row background colour (overdue rows at the desk).
    void setRowColour(std::function<QVariant(int row)> fn) { m_rowColour = std::move(fn); }

    // Role that gives the display width of a column in characters.
    // (the same role GridToExcel reads column widths from).
    static constexpr int WidthRole = GridRoles::DisplayWidth;

private:
    bool isCheckBox(int field) const;
    bool writable(int field) const;
    void rebuildColumns();
    void resetAll();
    QPointer<TDataSet> m_ds;
    QVector<int> m_columns;
    int m_rows = 0;
    QString m_initialOrder;
    int m_sortColumn = -1;
    int m_sortStep = 0;
    std::function<QVariant(int)> m_rowColour;
    QStringList m_order;
    QHash<QString, QString> m_sortKeys;
    bool m_editable = false;
    bool m_inserting = false;   // a change is in flight: no fetching meanwhile
    bool m_checkBoxes = false;
};
