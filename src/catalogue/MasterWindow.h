#pragma once
// The common window of the code lists a book points to (NDC classes,
// storage locations, funding and acquisition sources): the list in an
// editable grid under a record navigator, a printed list, and CSV export and
// replacement. Each member window gives its table, texts and the few
// differences in a MasterWindow::Member.
#include <QDialog>

class DataSetModel;
class QLabel;
class QPushButton;
class QTableView;
class TDataSet;
class TDM;

namespace report {
class Report;
}

class MasterWindow : public QDialog {
    Q_OBJECT
public:
    struct Member {
        TDataSet* table = nullptr;
        QString codeField;
        QString nameField;
        QString fileName;       // proposed in the CSV choosers
        QString reportTitle;
        QString nameHeading;    // heading of the name column in the report
        QString note;           // row-limit note; empty for none
        int rowLimit = 0;       // 0: no limit
        bool addAndDelete = false;   // the buttons 追加 and 削除
        bool storeOnClose = false;   // a row being edited is stored when the window closes
    };
    // The lists of where books come from (funding, acquisition): at most 20
    // fixed rows, named under "名　　称", edited in place.
    static Member sourceList(TDataSet* table, const QString& codeField, const QString& nameField,
                             const QString& fileName, const QString& reportTitle);

    enum class Nav { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel };

    MasterWindow(TDM& dm, const Member& member, QWidget* parent = nullptr);
    ~MasterWindow() override;

    void FormShow();
    void FormClose();
    void NavigatorClick(Nav button);
    void PrintClick();       // 印　刷
    void CsvOutClick();      // CSV出力
    void CsvInClick();       // CSV入力
    void AddClick();         // 追加
    void DeleteClick();      // 削除
    void GridEnter();        // Enter in the grid
    // Writes the row being edited; false (after the message) when it failed.
    bool postPending();
    // The list report, ready to prepare or show.
    void buildReport(report::Report& report);

    TDataSet& table() const { return *m_member.table; }
    QTableView* grid() const { return m_grid; }
    DataSetModel* model() const { return m_model; }
    QPushButton* button(const QString& caption) const;
    QLabel* note() const { return m_note; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildNavigator();
    void reopen();
    bool linesFit(int lines) const;
    bool fileRefused(const QString& fileName);

    TDM& m_dm;
    Member m_member;
    QTableView* m_grid = nullptr;
    DataSetModel* m_model = nullptr;
    QLabel* m_note = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_opened = false;
};
