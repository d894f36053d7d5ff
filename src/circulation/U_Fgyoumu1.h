#pragma once
// The lending desk "貸出・返却": a borrower card and a pile of books are
// scanned on "貸出", books come back on "返却". Scanners type digits and
// Enter into the fields; printed control words switch tabs ("RETURN",
// "LENDING") and lend or cancel ("ACTION", "CANCEL"). The work list of the
// books chosen for lending is the table WK01 of this workstation's work
// database. The window holds widgets and wiring: its rules are in Desk,
// DeskSettings and DeskReservations, its last two tabs in ReservationTabs.
#include "circulation/DeskContext.h"

#include <QDate>
#include <QDialog>
#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class DataSetModel;
class Regist;
class TDataSet;
class TDM;
class TFgyoumu1_W2;
class Tkakunin;
class TName_Search;
class TSetRenge1;
class ReservationTabs;

class TFgyoumu1 : public QDialog, public DeskContext {
    Q_OBJECT
public:
    TFgyoumu1(TDM& dm, QWidget* parent = nullptr);
    ~TFgyoumu1() override;

    // The reservation-holders and confirmation windows; by default the ones
    // created at program start, else the desk's own.
    void setCompanions(TFgyoumu1_W2* holders, Tkakunin* confirmation);
    TFgyoumu1_W2* holdersWindow() const { return m_w2; }
    Tkakunin* confirmationWindow() const { return m_kakunin; }
    // The date-range dialog and the name search: the ones created at
    // program start, else the desk's own.
    TSetRenge1* rangeDialog();
    TName_Search* nameSearch();

    // Opening and closing (run by showing and closing the window; each once).
    void FormShow();
    void FormClose();

    // "貸出" tab.
    void Edit3KeyPress();     // Enter in the borrower field: look-up
    void Edit3Enter();        // focus enters the borrower field
    void Edit4KeyPress();     // Enter in the book field: checks
    void Button1Click();      // lend
    void Button2Click();      // cancel
    void DueLabelDblClick();  // fixed due date on/off
    void PageControl1Change(int index);
    // "返却" tab.
    void Edit5KeyPress();     // return or cancel after lending
    void Edit20KeyPress();    // on-loan check
    // Companions and printouts.
    void Button7Click();      // "名前検索"
    void Button6Click();      // "制御バーコード印刷"
    void LentListClick();     // "貸出日報印刷"
    void ReturnedListClick(); // "返却日報印刷"
    void ManualClick();       // "貸出・返却と予約について"

    // Desk state.
    int loanCount() const { return m_loanCount; }
    int lendingLimit() const { return m_limit; }
    int loanDays() const { return m_loanDays; }
    int embargoDays() const { return m_embargoDays; }
    int schoolEmbargoDays() override;
    bool fixedDue() const { return m_fixedDue; }
    QDate fixedDueDate() const { return m_fixedDate; }
    qint64 currentBook() const { return m_currentBook; }
    QString currentIsbnKey() const { return m_currentIsbnKey; }
    // The reservation tabs look books up too; the last book either tab found.
    void setCurrentBook(qint64 bookId, const QString& isbnKey) override;
    ReservationTabs* reservations() const { return m_reservations; }
    TDataSet* workList() const { return m_workList.get(); }
    TDataSet* openLoans() const { return m_openLoans.get(); }

    // Controls, by the names the librarian's manual uses.
    QTabWidget* tabs() const { return m_tabs; }
    QLineEdit* edit3() const { return m_edit3; }
    QLineEdit* edit1() const { return m_edit1; }
    QLineEdit* edit6() const { return m_edit6; }
    QLineEdit* edit4() const { return m_edit4; }
    QLineEdit* edit7() const { return m_edit7; }
    QLabel* label59() const { return m_label59; }
    QRadioButton* normalLending() const { return m_normal; }
    QRadioButton* groupLending() const { return m_group; }
    QRadioButton* lendConfirmOn() const { return m_lendConfirmOn; }
    QRadioButton* lendConfirmOff() const { return m_lendConfirmOff; }
    QDateEdit* dateEdit1() const { return m_dateEdit1; }
    QDateEdit* dateEdit2() const { return m_dateEdit2; }
    QLabel* dueLabel() const { return m_dueLabel; }
    QLabel* fixedLabel() const { return m_fixedLabel; }
    QTableView* dbGrid1() const { return m_grid1; }
    QTableView* dbGrid3() const { return m_grid3; }
    DataSetModel* openLoansModel() const { return m_openLoansModel; }
    QPushButton* button1() const { return m_button1; }
    QPushButton* button2() const { return m_button2; }
    QLineEdit* edit5() const { return m_edit5; }
    QRadioButton* returnChoice() const { return m_return; }
    QRadioButton* cancelChoice() const { return m_cancel; }
    QRadioButton* returnConfirmOn() const { return m_returnConfirmOn; }
    QRadioButton* returnConfirmOff() const { return m_returnConfirmOff; }
    QLabel* label31() const { return m_label31; }
    QLabel* label52() const { return m_label52; }
    QLineEdit* edit2() const { return m_edit2; }
    QLineEdit* edit19() const { return m_edit19; }
    QLineEdit* edit9() const { return m_edit9; }
    QLineEdit* edit16() const { return m_edit16; }
    QLineEdit* edit21() const { return m_edit21; }
    QLineEdit* edit17() const { return m_edit17; }
    QLineEdit* edit22() const { return m_edit22; }
    QLineEdit* edit18() const { return m_edit18; }
    QTableView* dbGrid4() const { return m_grid4; }
    QLineEdit* edit23() const { return m_edit23; }
    QLineEdit* edit20() const { return m_edit20; }
    QPushButton* lentListButton() const { return m_lentList; }
    QPushButton* returnedListButton() const { return m_returnedList; }
    QPushButton* button6() const { return m_button6; }
    QPushButton* button7() const { return m_button7; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildLendingTab();
    QWidget* buildReturnTab();
    void readChoices();
    void readLoanRules();
    void readSharedSettings();
    void readLateSettings();
    void showDueDate(const QDate& due);
    void setLimitLabel();
    void focusBorrowerField();
    void reopenWorkList();
    void keepForNextScan(QLineEdit* field);
    bool dropLentCopies();   // after a refused lending: true when copies were taken off the list
    void openLoansOf(const QString& nameId);
    void closeOpenLoans();
    void emptyBorrowerFields();
    void emptyReturnFields();
    void admitBook(const QString& number);
    void showReturnedBook(const QString& number);
    void showReturnedBorrower(const QString& nameId);
    void finishReturn();
    void returnOrCancel(const QString& number, bool cancel);
    void afterReturn(const QString& number, const QString& nameId, bool cancel);
    void offerReservations(const QString& number, bool bookRead);
    void printDailyList(bool returned);

    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    std::unique_ptr<TDataSet> m_workList;
    std::unique_ptr<TDataSet> m_openLoans;
    std::unique_ptr<TFgyoumu1_W2> m_ownW2;
    std::unique_ptr<Tkakunin> m_ownKakunin;
    TFgyoumu1_W2* m_w2 = nullptr;
    Tkakunin* m_kakunin = nullptr;
    std::unique_ptr<TSetRenge1> m_ownRange;
    std::unique_ptr<TName_Search> m_ownNameSearch;
    ReservationTabs* m_reservations = nullptr;

    bool m_opened = false;
    bool m_closed = false;
    bool m_revertingTab = false;
    // Whether the loan period and limit (this workstation's head) and the
    // embargo and fixed due date (the shared Reg row 2) have been read. What
    // opening could not read is read at the next action that needs it.
    bool m_loanRulesRead = false;
    bool m_sharedRead = false;
    int m_borrowerEntries = 0;   // runs of the borrower field's focus handler

    int m_loanDays = 0;
    int m_limit = 0;
    int m_embargoDays = 0;
    bool m_fixedDue = false;
    bool m_fixedDueRead = false;   // the stored switch as this desk read it
    QDate m_fixedDate;
    // The librarian has set the due date himself since the desk last put one
    // there: settings read late do not replace it.
    bool m_dueByHand = false;
    bool m_showingDue = false;
    int m_loanCount = 0;
    qint64 m_currentBook = 0;
    QString m_currentIsbnKey;

    QTabWidget* m_tabs = nullptr;
    QLineEdit *m_edit3 = nullptr, *m_edit1 = nullptr, *m_edit6 = nullptr, *m_edit4 = nullptr, *m_edit7 = nullptr;
    QLabel* m_label59 = nullptr;
    QRadioButton *m_normal = nullptr, *m_group = nullptr;
    QRadioButton *m_lendConfirmOn = nullptr, *m_lendConfirmOff = nullptr;
    QDateEdit *m_dateEdit1 = nullptr, *m_dateEdit2 = nullptr;
    QLabel *m_dueLabel = nullptr, *m_fixedLabel = nullptr;
    QTableView *m_grid1 = nullptr, *m_grid3 = nullptr, *m_grid4 = nullptr;
    DataSetModel* m_openLoansModel = nullptr;
    QPushButton *m_button1 = nullptr, *m_button2 = nullptr, *m_button6 = nullptr, *m_button7 = nullptr;
    QPushButton *m_lentList = nullptr, *m_returnedList = nullptr;
    QLineEdit* m_edit5 = nullptr;
    QRadioButton *m_return = nullptr, *m_cancel = nullptr;
    QRadioButton *m_returnConfirmOn = nullptr, *m_returnConfirmOff = nullptr;
    QLabel *m_label31 = nullptr, *m_label52 = nullptr;
    QLineEdit *m_edit2 = nullptr, *m_edit19 = nullptr, *m_edit9 = nullptr, *m_edit16 = nullptr, *m_edit21 = nullptr,
              *m_edit17 = nullptr, *m_edit22 = nullptr, *m_edit18 = nullptr, *m_edit23 = nullptr, *m_edit20 = nullptr;
};
