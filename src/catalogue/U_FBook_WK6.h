#pragma once
// Marks books as discarded (with a date) or as not for loan, one scanned
// number after another or from a CSV file of numbers.
#include "catalogue/SerialBookWindow.h"

#include <QDate>

class QDateEdit;
class QWidget;

class TFBook_WK6 : public SerialBookWindow {
    Q_OBJECT
public:
    explicit TFBook_WK6(TDM& dm, QWidget* parent = nullptr);

    // "haiki" shows the discard panel, "kintai" the not-for-loan panel.
    void setMode(const QString& mode);
    QString mode() const { return m_mode; }

    void FormShow();
    void HaikiKeyPress();    // Enter in the discard scan field
    void KintaiKeyPress();   // Enter in the not-for-loan scan field

    QDateEdit* dateEdit() const { return m_date; }
    QLineEdit* haikiField() const { return m_haikiField; }
    QLineEdit* kintaiField() const { return m_kintaiField; }
    QLabel* haikiHint() const { return m_haikiHint; }
    QWidget* haikiPanel() const { return m_haikiPanel; }
    QWidget* kintaiPanel() const { return m_kintaiPanel; }

protected:
    bool changeBook(QSqlDatabase db, qint64 bookId) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_mode = QStringLiteral("haiki");
    QWidget* m_haikiPanel = nullptr;
    QWidget* m_kintaiPanel = nullptr;
    QDateEdit* m_date = nullptr;
    QLineEdit* m_haikiField = nullptr;
    QLineEdit* m_kintaiField = nullptr;
    QLabel* m_haikiHint = nullptr;
};
