#pragma once
// The common window of the national library title searches: title, author
// and publisher edits, the search button, the hit list wk of the work
// database in a read-only grid, and the record page of a hit in the browser.
// The member windows add what they do with a hit.
#include <QDialog>
#include <QStringList>
#include <memory>

class DataSetModel;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataSet;
class TDM;

class NdlSearchWindow : public QDialog {
    Q_OBJECT
public:
    ~NdlSearchWindow() override;

    void Button1Click();   // 検索実行
    void DetailsClick();   // 書誌の詳細

    QLineEdit* titleEdit() const { return m_edits[0]; }
    QLineEdit* authorEdit() const { return m_edits[1]; }
    QLineEdit* publisherEdit() const { return m_edits[2]; }
    QPushButton* searchButton() const { return m_search; }
    QTableView* grid() const { return m_grid; }
    QLabel* limitLabel() const { return m_limit; }
    TDataSet& Table1() const { return *m_table; }

protected:
    // `columns`: the hit list's columns shown, in order, as field:label.
    NdlSearchWindow(TDM& dm, const QString& limitText, const QStringList& columns, QWidget* parent);
    QHBoxLayout* buttonRow() const { return m_buttons; }
    QPushButton* addButton(const QString& caption);
    void openList();
    void closeList();
    TDM& dm() const { return m_dm; }

    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    std::unique_ptr<TDataSet> m_table;
    QLineEdit* m_edits[3] = {};
    QPushButton* m_search = nullptr;
    QTableView* m_grid = nullptr;
    DataSetModel* m_model = nullptr;
    QLabel* m_limit = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};
