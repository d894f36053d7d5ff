#pragma once
// Shows a TDataSet in a QTableView: its visible fields as columns, display
// labels as titles, rows fetched as the view scrolls. A click on a column
// title can cycle the data set's order (ascending, descending, initial).
#include <QAbstractTableModel>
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
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    // Shows only these fields, in this order (names as the data set knows
    // them; absent ones are skipped). Empty: every visible field in data order.
    void setColumns(const QStringList& fieldNames);
    // The data set's field index shown in a column, -1 when none.
    int fieldOf(int column) const;
    TDataSet* dataSet() const { return m_ds; }
    // Title-click sorting: ascending, descending, then the initial order.
    void sortByTitle(int column);
    // Optional per-row background colour (overdue rows at the desk).
    void setRowColour(std::function<QVariant(int row)> fn) { m_rowColour = std::move(fn); }

    // Role that gives the display width of a column in characters.
    static constexpr int WidthRole = Qt::UserRole + 1;

private:
    void rebuildColumns();
    QPointer<TDataSet> m_ds;
    QVector<int> m_columns;
    QStringList m_columnNames;
    int m_rows = 0;
    QString m_initialOrder;
    int m_sortColumn = -1;
    int m_sortStep = 0;
    std::function<QVariant(int)> m_rowColour;
};
