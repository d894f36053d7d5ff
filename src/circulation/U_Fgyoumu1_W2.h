#pragma once
// The reservation holders of a copy or its title, earliest first. The desk
// shows it in two forms: lend-anyway (with "貸出する", the only way to
// answer OK) when a scanned book is reserved by someone else, and
// information (without it) after a return. Created once at program start;
// every showing reads the queue anew.
#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class DataSetModel;
class TDataSet;
class TDM;

class TFgyoumu1_W2 : public QDialog {
    Q_OBJECT
public:
    TFgyoumu1_W2(TDM& dm, QWidget* parent = nullptr);
    ~TFgyoumu1_W2() override;

    // The instance created at program start, or nullptr when none is.
    static TFgyoumu1_W2* shared();
    static void setShared(TFgyoumu1_W2* window);

    // Set by the caller before showing: the copy and its ISBN key.
    void setParams(qint64 bookId, const QString& isbnKey);
    // Lend-anyway form: the button "貸出する" and its note are visible.
    void setLendForm(bool lend);
    bool lendForm() const;
    // Opens the list, shows the window modally, closes the list.
    int showModal();

    void FormActivate();   // opens the list
    void FormClose();      // closes it
    void Button2Click();   // "貸出する"
    void Button1Click();   // "リスト印刷": the queue report
    void Button3Click();   // "予約表の印刷": the pick-up notice of the current row

    TDataSet* list() const { return m_list.get(); }
    QTableView* grid() const { return m_grid; }
    QLineEdit* titleField() const { return m_title; }
    QPushButton* lendButton() const { return m_lend; }
    QPushButton* closeButton() const { return m_close; }
    QLabel* lendNote() const { return m_note; }
    QPushButton* listPrintButton() const { return m_listPrint; }
    QPushButton* noticePrintButton() const { return m_noticePrint; }
    QRadioButton* printTitleOn() const { return m_titleOn; }
    QRadioButton* printTitleOff() const { return m_titleOff; }

private:
    void buildLayout();
    void showTitle();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    DataSetModel* m_model = nullptr;
    qint64 m_bookId = 0;
    QString m_isbnKey;
    QLineEdit* m_title = nullptr;
    QTableView* m_grid = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_lend = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_listPrint = nullptr;
    QPushButton* m_noticePrint = nullptr;
    QRadioButton* m_titleOn = nullptr;
    QRadioButton* m_titleOff = nullptr;
};
