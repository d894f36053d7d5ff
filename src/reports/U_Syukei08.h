#pragma once
// Every borrower of a range of user numbers with the books borrowed in a
// period, class by class: first those who borrowed nothing, then the others.
#include <QDialog>
#include <memory>

class QDateEdit;
class QLineEdit;
class QPushButton;
class Regist;
class TDM;

class TSyukei08 : public QDialog {
    Q_OBJECT
public:
    TSyukei08(TDM& dm, QWidget* parent = nullptr);
    ~TSyukei08() override;

    // Handlers.
    void FormActivate();   // the remembered inputs into the controls
    void Button1Click();   // 実　　行
    void FormClose();      // the controls into the remembered inputs

    // Builds the work table of the current inputs; false after a message.
    bool fill();

    // The loans of a period per borrower of a user-number range
    // (:PM1..:PM2 the range, :PM3..:PM4 the period).
    static QString countSql();

    QLineEdit* numberFrom() const { return m_numberFrom; }
    QLineEdit* numberTo() const { return m_numberTo; }
    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QPushButton* runButton() const { return m_run; }

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    bool m_shown = false;
    bool m_closed = false;
    QLineEdit* m_numberFrom = nullptr;
    QLineEdit* m_numberTo = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QPushButton* m_run = nullptr;
    QPushButton* m_close = nullptr;
};
