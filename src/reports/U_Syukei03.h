#pragma once
// Loans per class and month of the school year: counted into the work
// table, shown in a grid with a footer of sums, printed and exported.
#include <QDialog>
#include <memory>

class QButtonGroup;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QWidget;
class Regist;
class TDM;

class Tsyukei03 : public QDialog {
    Q_OBJECT
public:
    Tsyukei03(TDM& dm, QWidget* parent = nullptr);
    ~Tsyukei03() override;

    void FormShow();                 // recreates WTBL and reads the inputs
    void RadioGroup1Click(int item); // user-number range: shows its edits
    void Button1Click();             // 実　　行
    void Button2Click();             // 印　　刷
    void Button3Click();             // エクセル出力
    void FormClose();

    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QButtonGroup* rangeChoice() const { return m_rangeChoice; }
    QWidget* rangePanel() const { return m_rangePanel; }
    QLineEdit* userFrom() const { return m_userFrom; }
    QLineEdit* userTo() const { return m_userTo; }
    QTableView* grid() const { return m_grid; }
    QTableView* footer() const { return m_footer; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void loadGrid();

    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    bool m_loaded = false;
    bool m_closed = false;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QButtonGroup* m_rangeChoice = nullptr;
    QWidget* m_rangePanel = nullptr;
    QLineEdit* m_userFrom = nullptr;
    QLineEdit* m_userTo = nullptr;
    QPushButton* m_run = nullptr;
    QTableView* m_grid = nullptr;
    QTableView* m_footer = nullptr;
    QStandardItemModel* m_model = nullptr;
    QStandardItemModel* m_sums = nullptr;
};
