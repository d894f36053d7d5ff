#pragma once
// Every loan joined with its book and borrower, searched by book number,
// ISBN or user number, for export to a spreadsheet.
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QTableView;
class TDM;
class TDataSet;
class DataSetModel;

class TFkashidashiShiryo : public QDialog {
    Q_OBJECT
public:
    explicit TFkashidashiShiryo(TDM& dm, QWidget* parent = nullptr);
    ~TFkashidashiShiryo() override;

    TDataSet* list() const { return m_list.get(); }
    DataSetModel* model() const { return m_model; }
    QLineEdit* bookSearch() const { return m_book; }
    QLineEdit* isbnSearch() const { return m_isbn; }
    QLineEdit* userSearch() const { return m_user; }
    // The line under the grid: the number of loans listed.
    QLabel* countLabel() const { return m_count; }

    void ClearClick();
    void BookEnter();
    void IsbnEnter();
    void UserEnter();
    void ExcelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void reload(const QString& where, const QString& order, const QVariantList& values = {});

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    DataSetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QLineEdit* m_book = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLineEdit* m_user = nullptr;
    QLabel* m_count = nullptr;
};
