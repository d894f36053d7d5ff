#pragma once
// Lists user numbers held by more than one borrower, with their counts.
#include <QDialog>

class DataSetModel;
class QTableView;
class TDataSet;

class TFname_wk5 : public QDialog {
    Q_OBJECT
public:
    explicit TFname_wk5(QWidget* parent = nullptr);

    // Shows the caller's dataset (open or not): its column `cnt` and the
    // user-number column given, under the titles "利用者番号" and "重複数".
    void setDataSet(TDataSet& ds, const QString& userNoColumn = QStringLiteral("seito_No"));
    QTableView* DBGrid1() const { return m_grid; }
    DataSetModel* model() const { return m_model; }

private:
    QTableView* m_grid;
    DataSetModel* m_model = nullptr;
};
