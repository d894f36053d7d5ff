#pragma once
// A grid over a work table with formatted columns, only the chosen columns
// editable, and a footer line under the columns (titles and sums).
#include <QHash>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>

class DataSetModel;
class QTableView;
class QTableWidget;
class TDataSet;

class StatsGrid : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<QString(const QVariant&)>;

    explicit StatsGrid(QWidget* parent = nullptr);
    ~StatsGrid() override;

    // Shows the data set (opened by the caller) with these columns, titles and formats.
    void setDataSet(TDataSet* ds, const QStringList& fields, const QStringList& titles);
    void setFormat(const QString& field, Format format);
    void setAlignment(const QString& field, Qt::Alignment alignment);
    void setEditable(const QString& field);
    // Texts of the footer, one per column.
    void setFooter(const QStringList& texts);
    QStringList footer() const;

    QTableView* view() const { return m_view; }

    // Room for every column at the width of its content and for the rows
    // held (at most a screenful), so that the window opens showing them.
    QSize sizeHint() const override;
    // Display text of a cell, as the grid shows it.
    QString text(int row, int column) const;
    int rowCount() const;

private:
    class Formatting;
    QTableView* m_view = nullptr;
    QTableWidget* m_footer = nullptr;
    DataSetModel* m_model = nullptr;
    Formatting* m_proxy = nullptr;
    bool m_fitted = false;
};

namespace Stats {
// Column formats of the statistics grids.
QString groupedNumber(const QVariant& v);      // 1,234; empty stays empty
QString oneDecimal(const QVariant& v);         // 23.3; empty stays empty
} // namespace Stats
