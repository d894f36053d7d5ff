#pragma once
// The personal lending record: every loan of each borrower of a user-number
// range in a period, one borrower per page.
#include <QDialog>
#include <memory>

class QDateEdit;
class QLineEdit;
class QPushButton;
class Regist;
class TDM;

class TSyukei06 : public QDialog {
    Q_OBJECT
public:
    TSyukei06(TDM& dm, QWidget* parent = nullptr);
    ~TSyukei06() override;

    // The remembered inputs are read again whenever the window becomes
    // active, so they return to the stored values after a preview.
    void FormActivate();
    void Button1Click();   // 実　　行
    void FormClose();

    QLineEdit* userFrom() const { return m_userFrom; }
    QLineEdit* userTo() const { return m_userTo; }
    QDateEdit* dateFrom() const { return m_dateFrom; }
    QDateEdit* dateTo() const { return m_dateTo; }
    QPushButton* runButton() const { return m_run; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    TDM& m_dm;
    std::unique_ptr<Regist> m_regist;
    bool m_closed = false;
    QLineEdit* m_userFrom = nullptr;
    QLineEdit* m_userTo = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QPushButton* m_run = nullptr;
};
