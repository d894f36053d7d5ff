#pragma once
// The desk's tabs "予約" (the reservations of a scanned book, and a new one
// for a scanned borrower) and "予約状況" (the reservation list by borrower,
// by book or whole, with deletion, printing, export and the refresh of the
// copied borrower and ISBN columns). They share the desk's current book and
// ISBN key, reached through DeskContext.
#include <QObject>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class ReservationList;
class DeskContext;
class TDM;

class ReservationTabs : public QObject {
    Q_OBJECT
public:
    // `window` owns the tabs and parents their printouts.
    ReservationTabs(DeskContext& desk, TDM& dm, QWidget* window);
    ~ReservationTabs() override;

    QWidget* buildReservePage(QWidget* parent);
    QWidget* buildListPage(QWidget* parent);

    // Tab changes of the desk.
    void reservePageShown();   // empties the book, title, borrower and name fields
    void listPageShown();      // the whole list, the choice cleared
    void emptyBorrowerField();

    // "予約".
    void Edit11KeyPress();   // book number
    void Edit8KeyPress();    // borrower number: add a reservation
    // "予約状況".
    void RadioGroup3Click();
    void Edit12KeyPress();   // user number
    void Edit14KeyPress();   // book number
    void DeleteClick();
    void PrintClick();
    void ExcelClick();
    void AdjustClick();
    void CleanUpClick();
    void CornerDblClick();   // shows "不要なレコード削除"

    ReservationList* bookList() const { return m_bookList; }
    ReservationList* allList() const { return m_allList; }
    QLineEdit* edit11() const { return m_edit11; }
    QLineEdit* edit15() const { return m_edit15; }
    QLineEdit* edit8() const { return m_edit8; }
    QLineEdit* edit10() const { return m_edit10; }
    QTableView* dbGrid5() const { return m_grid5; }
    QRadioButton* byBorrower() const { return m_byBorrower; }
    QRadioButton* byBook() const { return m_byBook; }
    QRadioButton* showAll() const { return m_all; }
    QLineEdit* edit12() const { return m_edit12; }
    QLineEdit* edit14() const { return m_edit14; }
    QTableView* xdbGrid1() const { return m_grid; }
    QLabel* bookCount() const { return m_count5; }
    QLabel* listCount() const { return m_count; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cleanUpButton() const { return m_cleanUp; }
    QLabel* corner() const { return m_corner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the book, takes it as the desk's current book and lists its
    // reservations and those of its title.
    void listBook(ReservationList* list, qint64 number);
    void reopen(ReservationList* list);
    void busy();

    DeskContext& m_desk;
    TDM& m_dm;
    QWidget* m_window;
    ReservationList* m_bookList = nullptr;
    ReservationList* m_allList = nullptr;
    QLineEdit *m_edit11 = nullptr, *m_edit15 = nullptr, *m_edit8 = nullptr, *m_edit10 = nullptr;
    QLineEdit *m_edit12 = nullptr, *m_edit14 = nullptr;
    QTableView *m_grid5 = nullptr, *m_grid = nullptr;
    QLabel *m_count5 = nullptr, *m_count = nullptr, *m_corner = nullptr;
    QRadioButton *m_byBorrower = nullptr, *m_byBook = nullptr, *m_all = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cleanUp = nullptr;
};
