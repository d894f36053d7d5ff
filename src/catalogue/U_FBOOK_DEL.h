#pragma once
// Range deletion of books: every book of a range of numbers, or only the
// discarded ones, with their loans and reservations.
#include <QDialog>
#include <QSqlDatabase>

class QLineEdit;
class QPushButton;
class QRadioButton;
class TDM;

class TFBOOK_DEL : public QDialog {
    Q_OBJECT
public:
    explicit TFBOOK_DEL(TDM& dm, QWidget* parent = nullptr);

    void StartExit();   // leaving 開始番号
    void EndExit();     // leaving 終了番号
    void RunClick();    // 実　　行

    // Deletes the books from..to (only the discarded ones when asked) with
    // their loans and reservations, in one transaction; borrowers' open-loan
    // counts lose the open loans deleted. Throws Sql::Error, changing nothing.
    static void deleteRange(QSqlDatabase db, qint64 from, qint64 to, bool discardedOnly);

    QLineEdit* startBox() const { return m_start; }
    QLineEdit* endBox() const { return m_end; }
    QRadioButton* allChoice() const { return m_all; }
    QRadioButton* discardedChoice() const { return m_discarded; }
    QPushButton* runButton() const { return m_run; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDM& m_dm;
    QLineEdit* m_start = nullptr;
    QLineEdit* m_end = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_discarded = nullptr;
    QPushButton* m_run = nullptr;
};
