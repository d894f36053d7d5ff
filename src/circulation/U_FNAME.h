#pragma once
// The borrower register: lists, adds, edits and deletes borrowers, reads
// and writes the borrower CSV file, and on closing repairs open-loan counts
// and lists duplicated user numbers.
#include <QDialog>
#include <memory>

class DataSetModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QToolButton;
class TDataSet;
class TDM;

class TFNAME : public QDialog {
    Q_OBJECT
public:
    explicit TFNAME(TDM& dm, QWidget* parent = nullptr);
    ~TFNAME() override;

    enum class Order { NameId, SeitoNo };
    enum class Nav { First, Prior, Next, Last, Insert, Edit, Post };

    // Controls, for the tests that drive the window.
    TDataSet* list() const { return m_list.get(); }
    QTableView* DBGrid1() const { return m_grid; }
    QTabWidget* pages() const { return m_pages; }
    QLineEdit* jumpBox() const { return m_jump; }
    QLabel* jumpHint() const { return m_jumpHint; }
    QRadioButton* orderButton(Order order) const;
    QLineEdit* nameIdBox() const { return m_nameId; }
    QLineEdit* seitoNoBox() const { return m_seitoNo; }
    QLineEdit* sexBox() const { return m_sex; }
    QLineEdit* nameBox() const { return m_nameBox; }
    QPushButton* addButton() const { return m_add; }
    QWidget* navigator() const { return m_navigator; }
    QPushButton* cardButton() const { return m_cardButton; }
    QPushButton* classListButton() const { return m_classListButton; }
    bool editing() const { return m_editing; }

    void FormShow();
    void OrderClick(Order order);
    void JumpEnter();
    void NavigatorClick(Nav button);
    void AddClick();        // 利用者の追加
    void EditClick();       // 編集
    void NameIdEnter();     // Enter in the fixed-number box
    bool PostClick();       // 書込
    void CancelClick();     // 取消
    void DeleteClick();     // 利用者削除
    void CsvOutClick();     // CSV出力
    void CsvInClick();      // CSV入力
    void DeleteBlankClick();   // 空白レコードの削除
    void WipeNamesClick();     // 個人情報の削除
    void DeleteRangeClick();   // 範囲指定をして削除
    // The close routine; false keeps the window open (a pending row that
    // cannot be saved).
    bool FormClose();
    void done(int result) override;

    // A fixed number read from a file: digits only are written with six
    // digits, anything else stays as it is.
    static QString sixDigits(const QString& nameId);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class SaveFrom { Panel, Grid };
    void buildLayout();
    QWidget* buildRegisterPage();
    QWidget* buildBarcodePage();
    QWidget* buildToolsPage();
    QWidget* buildNavigator();
    void openList();
    void showRow();
    void setBoxesEnabled(bool enabled);
    bool boxesValid();
    bool savePending(SaveFrom from);
    void gridRowChanged(int row);
    void gridEnter();
    void openManual(const QString& key);

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    DataSetModel* m_model = nullptr;
    Order m_order = Order::SeitoNo;
    bool m_editing = false;
    bool m_enterMoves = false;
    bool m_closed = false;

    QTabWidget* m_pages = nullptr;
    QWidget* m_navigator = nullptr;
    QTableView* m_grid = nullptr;
    QLineEdit* m_jump = nullptr;
    QLabel* m_jumpHint = nullptr;
    QRadioButton* m_byNameId = nullptr;
    QRadioButton* m_bySeitoNo = nullptr;
    QLineEdit* m_nameId = nullptr;
    QLineEdit* m_seitoNo = nullptr;
    QLineEdit* m_sex = nullptr;
    QLineEdit* m_nameBox = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_cardButton = nullptr;
    QPushButton* m_classListButton = nullptr;
};
