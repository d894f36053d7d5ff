#pragma once
// Reservation window: reserves the book the search gave it for one borrower
// and cancels reservations of the book or of its title.
#include <QDialog>
#include <memory>

class DataSetModel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class TDataSet;
class TDM;

class TFyoyaku : public QDialog {
    Q_OBJECT
public:
    explicit TFyoyaku(TDM& dm, QWidget* parent = nullptr);
    ~TFyoyaku() override;

    // The given book (filled by the opener before the window is shown).
    QLineEdit* Edit1() const { return m_bookId; }     // 図書番号
    QLineEdit* Edit2() const { return m_title; }      // 書名
    QLineEdit* Edit3() const { return m_isbn; }       // ISBN
    // The borrower's number; Enter reserves.
    QLineEdit* Edit4() const { return m_entry; }
    QLineEdit* nameBox() const { return m_name; }
    QLineEdit* seitoNoBox() const { return m_seitoNo; }
    QWidget* borrowerPanel() const { return m_borrowerPanel; }
    QTableView* DBGrid1() const { return m_grid; }
    TDataSet* list() const { return m_list.get(); }
    QString isbnKey() const { return m_isbnKey; }

    void FormActivate();
    void YoyakuSearch(qint64 bookId);
    void Edit4Enter();
    void YoyakuEntry();
    void CancelClick();   // 予約の取消

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qint64 bookId() const;
    QString isbnForList(qint64 bookId);
    void cancelReservation();

    TDM& m_dm;
    std::unique_ptr<TDataSet> m_list;
    DataSetModel* m_model;
    QLineEdit* m_bookId;
    QLineEdit* m_title;
    QLineEdit* m_isbn;
    QLineEdit* m_entry;
    QWidget* m_borrowerPanel;
    QLineEdit* m_name;
    QLineEdit* m_seitoNo;
    QLineEdit* m_nameId;
    QTableView* m_grid;
    QString m_isbnKey;
};
