#pragma once
// The cumulative borrower visits (a borrower once per lend date) and the
// books lent in a period.
#include <QDialog>
#include <memory>

class QDateEdit;
class QLabel;
class QPushButton;
class Regist;
class TDM;

class Tnobesu : public QDialog {
    Q_OBJECT
public:
    Tnobesu(TDM& dm, QWidget* parent = nullptr);
    ~Tnobesu() override;

    // Handlers.
    void FormShow();       // the remembered period into the pickers
    void Button1Click();   // 実　行
    // The statement counting borrower visits of a period (:PM1, :PM2) that
    // holds the given number of loans.
    static QString visitsSql(qint64 loans);
    void FormClose();      // the pickers into the remembered period

    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QLabel* visits() const { return m_visits; }
    QLabel* books() const { return m_books; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    bool m_shown = false;
    bool m_closed = false;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QLabel* m_visits = nullptr;
    QLabel* m_books = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};
