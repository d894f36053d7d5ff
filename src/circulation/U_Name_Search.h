#pragma once
// Borrower search by part of the name, shown by the lending desk: it
// returns OK with the chosen borrower as the current row of its list.
#include <QDialog>
#include <memory>

class DataSetModel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSet;
class TDM;

class TName_Search : public QDialog {
    Q_OBJECT
public:
    explicit TName_Search(TDM& dm, QWidget* parent = nullptr);
    ~TName_Search() override;

    // The instance created at program start, or nullptr when none is.
    static TName_Search* shared();
    static void setShared(TName_Search* window);

    QLineEdit* Edit1() const { return m_name; }
    QTableView* DBGrid1() const { return m_grid; }
    TDataSet* list() const { return m_list.get(); }
    // Fixed number of the chosen borrower (empty when the list is empty).
    QString nameId() const;

    void FormActivate();
    void Edit1Enter();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    QLineEdit* m_name;
    QTableView* m_grid;
    DataSetModel* m_model;
};
