#pragma once
// Second step of the school-year change: next year's user number of every
// borrower is typed into the grid (or read from a CSV or Excel file),
// checked for duplicates, and then replaces every user number at once.
#include <QDialog>
#include <memory>

class DataSetModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSet;
class TDM;

class Tkoushin2 : public QDialog {
    Q_OBJECT
public:
    explicit Tkoushin2(TDM& dm, QWidget* parent = nullptr);
    ~Tkoushin2() override;

    // Handlers.
    void CsvInClick();
    void CsvOutClick();
    void ExcelInClick();
    void ExcelOutClick();
    void DuplicateClick();     // 重複チェック
    void ChangeClick();        // クラス替え処理の実行
    void SearchEnter();        // Enter in 利用者番号検索
    void ManualDoubleClick();  // 説明書はここをダブルクリック

    TDataSet& list() const { return *m_list; }
    QTableView* grid() const { return m_grid; }
    DataSetModel* model() const { return m_model; }
    QLineEdit* searchEdit() const { return m_search; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openList();
    void closeList();
    void moveDown();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    QTableView* m_grid;
    DataSetModel* m_model;
    QLineEdit* m_search;
    QLabel* m_manual = nullptr;
};
