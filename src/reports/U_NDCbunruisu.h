#pragma once
// How the books that are not discarded spread over the NDC main classes:
// each class's share beside a standard share the user may edit.
#include <QDialog>
#include <memory>

class QPushButton;
class StatsGrid;
class TDataSet;
class TDM;

class TNDCbunruisu : public QDialog {
    Q_OBJECT
public:
    TNDCbunruisu(TDM& dm, QWidget* parent = nullptr);
    ~TNDCbunruisu() override;

    // Handlers.
    void FormActivate();    // prepares the table, counts anew, opens the grid
    void Button1Click();    // 再計算
    void Button2Click();    // エクセル出力
    void FormClose();       // closes the grid's table

    StatsGrid* grid() const { return m_grid; }
    TDataSet* table() const { return m_table.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

private:
    void prepareTable();
    void recount();
    void openGrid();
    void postPending();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_table;
    StatsGrid* m_grid = nullptr;
    QPushButton* m_recount = nullptr;
    QPushButton* m_excel = nullptr;
    QPushButton* m_close = nullptr;
    bool m_busy = false;
    bool m_justShown = false;
};
