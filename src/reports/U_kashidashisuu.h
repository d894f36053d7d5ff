#pragma once
// Loans of the current school year: one row per day of the month, one
// column per month from April to March.
#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;
class StatsGrid;
class TDataSet;
class TDM;

class Tkashidashisuu : public QDialog {
    Q_OBJECT
public:
    Tkashidashisuu(TDM& dm, QWidget* parent = nullptr);
    ~Tkashidashisuu() override;

    // Handlers.
    void FormCreate();      // rebuilds the work table
    void FormActivate();    // writes the heading
    void Button1Click();    // エクセル出力

    QLabel* heading() const { return m_heading; }
    StatsGrid* grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_table;
    QLabel* m_heading = nullptr;
    StatsGrid* m_grid = nullptr;
    QPushButton* m_excel = nullptr;
    QPushButton* m_close = nullptr;
};
