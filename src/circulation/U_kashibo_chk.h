#pragma once
// The check list of the lending register: books that are on loan more than
// once at the same time, with the number of their open loans.
#include <QDialog>
#include <memory>

class QTableView;
class TDM;
class TDataSet;
class DataSetModel;

class Tkashibo_chk : public QDialog {
    Q_OBJECT
public:
    explicit Tkashibo_chk(TDM& dm, QWidget* parent = nullptr);
    ~Tkashibo_chk() override;

    // Opens the query and returns its row count.
    int OpenQuery();
    TDataSet* query() const { return m_query.get(); }
    QTableView* grid() const { return m_grid; }

    // On activation: a clean register is announced and the window closes.
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TDM& m_dm;
    std::unique_ptr<TDataSet> m_query;
    DataSetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
};
