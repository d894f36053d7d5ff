#pragma once
// The list page of the book window: the catalogue in a grid over the page's
// own table on Book, narrowed by a state choice, a title search and an ISBN
// prefix, sorted by a click on a column title, and editable on request, where
// a click on the not-for-loan or discarded flag toggles it after a question.
#include <QVariant>
#include <QWidget>
#include <memory>

class DataSetModel;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QRadioButton;
class QTableView;
class TDataSet;
class TDM;

class BookListPage : public QWidget {
    Q_OBJECT
public:
    explicit BookListPage(TDM& dm, QWidget* parent = nullptr);
    ~BookListPage() override;

    // The window opens the list with "すべて" chosen and closes it when it closes.
    void open();
    void close();

    // Handlers.
    void BuildList();                       // state choice, Enter in a search box
    void ClearClick();                      // 解除
    void EditModeClick(int index);          // 0 編集不可, 1 編集可能
    void DBGrid1TitleClick(int column);
    void DBGrid1CellClick(const QModelIndex& index);
    void ToRegistrationClick();             // 図書登録画面へ
    void CsvClick();                        // CSV出力
    // Writes the pending change of the list; false (after the message) when
    // it failed: the row keeps the change.
    bool postPending();
    // Whether a row of the list holds a change not yet written.
    bool rowPending() const;
    // Before the window closes: writes that change. One that cannot be
    // written is told and kept, with the grid on its row; false then.
    bool writeBeforeClosing();

    // Controls and state, for the window and the tests.
    TDataSet& list() const { return *m_list; }
    QTableView* grid() const { return m_grid; }
    DataSetModel* model() const { return m_model; }
    QLineEdit* titleSearch() const { return m_title; }
    QLineEdit* isbnSearch() const { return m_isbn; }
    QRadioButton* stateChoice(int index) const;
    QRadioButton* editChoice(int index) const;
    QLabel* footer() const { return m_footer; }
    QMenu* columnChooser() const { return m_chooser; }

signals:
    // The listed book became the current book of the registration page.
    void registrationRequested();
    void manualRequested(const QString& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildControls();
    void buildChooser();
    void showCount();
    void toggleFlag(int row, const QString& flag);

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    DataSetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    QButtonGroup* m_states = nullptr;
    QButtonGroup* m_editModes = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_isbn = nullptr;
    QLabel* m_footer = nullptr;
    QMenu* m_chooser = nullptr;
    QString m_where;
    QVariantList m_whereValues;
    bool m_telling = false;   // a failed write is being told: the focus leaving the grid for the box is no leaving
};
