#pragma once
// Sets the storage location of books, one scanned number after another or
// from a CSV file of numbers.
#include "catalogue/SerialBookWindow.h"

class QComboBox;

class TFBook_WK7 : public SerialBookWindow {
    Q_OBJECT
public:
    explicit TFBook_WK7(TDM& dm, QWidget* parent = nullptr);

    void FormShow();
    void LocationChosen(int index);   // the drop-down writes its code into the code field
    void NumberKeyPress();            // Enter in the number field

    QLineEdit* codeField() const { return m_code; }
    QComboBox* locations() const { return m_locations; }
    QLineEdit* numberField() const { return m_number; }
    QLabel* doneNote() const { return m_done; }

protected:
    bool changeBook(QSqlDatabase db, qint64 bookId) override;
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_code = nullptr;
    QComboBox* m_locations = nullptr;
    QLineEdit* m_number = nullptr;
    QLabel* m_done = nullptr;
};
