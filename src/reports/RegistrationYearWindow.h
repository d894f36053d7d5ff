#pragma once
// Books by NDC code and registration school year: run fills the work
// table, prints it and closes the window.
#include "reports/RegistrationYears.h"

#include <QDialog>

class QProgressBar;
class QPushButton;
class TDM;

class RegistrationYearWindow : public QDialog {
    Q_OBJECT
public:
    RegistrationYearWindow(TDM& dm, RegistrationYears::Measure measure, const QString& caption, QWidget* parent = nullptr);

    void FormShow();       // recreates WTBL
    void Button1Click();   // 実　　行

    QProgressBar* gauge() const { return m_gauge; }
    QPushButton* runButton() const { return m_run; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDM& m_dm;
    RegistrationYears::Measure m_measure;
    bool m_loaded = false;
    QProgressBar* m_gauge = nullptr;
    QPushButton* m_run = nullptr;
};
