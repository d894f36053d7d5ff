#pragma once
// The books-on-loan window: every open loan in a grid with six orders,
// printed or sent to Excel.
#include <QDialog>
#include <QStringList>
#include <memory>

class DataSetModel;
class QButtonGroup;
class QLabel;
class QTableView;
class TDataSet;
class TDM;

class Tmihen2 : public QDialog {
    Q_OBJECT
public:
    explicit Tmihen2(TDM& dm, QWidget* parent = nullptr);
    ~Tmihen2() override;

    void FormShow();                // opens the list
    void OrderClick(int choice);    // 整列
    void PrintClick();              // 印　刷
    void ExcelClick();              // エクセル出力

    TDataSet& list() const { return *m_list; }
    QTableView* grid() const { return m_grid; }
    QButtonGroup* order() const { return m_order; }
    QLabel* countLabel() const { return m_count; }
    QStringList sqlLines() const { return m_lines; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openList();

    TDM& m_dm;
    QStringList m_lines;
    QStringList m_columns;
    std::unique_ptr<TDataSet> m_list;
    QTableView* m_grid;
    DataSetModel* m_model;
    QButtonGroup* m_order;
    QLabel* m_count;
    bool m_shown = false;
};
