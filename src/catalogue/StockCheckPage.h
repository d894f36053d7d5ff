#pragma once
// The stock-check page of the book window: reads the numbers scanned on
// the shelves, marks those books as seen, lists books by stock-check state,
// and marks, discards or deletes whole sets of books.
#include <QTabWidget>
#include <QVariant>
#include <memory>

class DataSetModel;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TDataSet;
class TDM;

class StockCheckPage : public QTabWidget {
    Q_OBJECT
public:
    explicit StockCheckPage(TDM& dm, QWidget* parent = nullptr);
    ~StockCheckPage() override;

    // Called when the book window opens: locations reloaded, no location
    // chosen, the discard date set to today.
    void open();

    // Stock check.
    void ResetClick();               // 点検初期化
    void ReadClick();                // 点検データの読み込み
    void StateClick(int index);      // 選択: builds the list
    void LocationChosen(int index);  // 保管場所の選択 drop-down
    void AllToggled(bool on);        // 全て
    void LocationClosed();           // the location list closed
    void PrintClick();               // 印　　刷
    void CsvClick(bool fromGridBar); // CSV出力 (grid bar or under 印刷)
    int state() const;
    QLabel* countLabel() const { return m_count; }
    QTableView* grid() const { return m_grid; }
    QCheckBox* allBox() const { return m_all; }
    QComboBox* locationBox() const { return m_location; }
    QPushButton* printButton() const { return m_print; }
    QProgressBar* progress() const { return m_progress; }
    TDataSet* loanList() const { return m_chkQry.get(); }
    TDataSet* stateList() const { return m_chkQry2.get(); }

    // Disposal.
    void ModeClick(int mode);              // 0 discard, 1 delete
    void TargetStateClick(int index);      // index within the current mode's group
    void TargetLocationChosen(int index);
    void TargetLocationClosed();           // its location list closed
    void TargetAllToggled(bool on);
    void ExecuteClick();                   // 実　　　行
    void TargetCsvClick();                 // CSV出力 of the disposal page
    int mode() const { return m_mode; }
    int targetState() const;
    QDateEdit* discardDate() const { return m_date; }
    QLabel* targetCount() const { return m_targetCount; }
    QTableView* targetGrid() const { return m_targetGrid; }
    QCheckBox* targetAllBox() const { return m_targetAll; }
    QComboBox* targetLocationBox() const { return m_targetLocation; }
    TDataSet* targetList() const { return m_chkQry3.get(); }

    // The book window changes page: both result lists closed, no state chosen.
    void pageChanged();
    // The book window shows this page: the stock-check sub-page first, no
    // disposal state chosen.
    void enter();

signals:
    void manualRequested(const QString& key);

private:
    QWidget* buildCheckPage();
    QWidget* buildDisposalPage();
    void fillLocations(QComboBox* box);
    QVariant locationOf(QComboBox* box, QCheckBox* all) const;
    void closeLists();
    void showTargetFields();
    void writeCsv(TDataSet& list, const QString& proposed);
    void reportError(const QString& text);
    void checkStockFile(const QString& file);   // throws Sql::Error saying what is wrong
    void showRead(qint64 done, qint64 total);   // the reading's progress bar

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_chkQry, m_chkQry2, m_chkQry3;
    QHash<qint64, QString> m_locationNames;
    int m_mode = 0;

    QButtonGroup* m_states = nullptr;
    QCheckBox* m_all = nullptr;
    QComboBox* m_location = nullptr;
    QPushButton* m_print = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_progress = nullptr;
    QTableView* m_grid = nullptr;
    DataSetModel* m_loanModel = nullptr;
    DataSetModel* m_stateModel = nullptr;

    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_discardStates = nullptr;
    QButtonGroup* m_deleteStates = nullptr;
    QWidget* m_discardGroup = nullptr;
    QWidget* m_deleteGroup = nullptr;
    QCheckBox* m_targetAll = nullptr;
    QComboBox* m_targetLocation = nullptr;
    QLabel* m_targetCount = nullptr;
    QDateEdit* m_date = nullptr;
    QWidget* m_dateArea = nullptr;
    QTableView* m_targetGrid = nullptr;
    DataSetModel* m_targetModel = nullptr;
};
