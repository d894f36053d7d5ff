#pragma once
// The register rebuild window: one press of 実　　行 makes the desk's flags
// and counts agree with the lending register again, then the window closes.
#include <QDialog>

class QPushButton;
class TDM;

class TCyosei : public QDialog {
    Q_OBJECT
public:
    explicit TCyosei(TDM& dm, QWidget* parent = nullptr);

    void Button1Click();   // 実　　行

    QPushButton* runButton() const { return m_run; }
    QPushButton* closeButton() const { return m_close; }

private:
    TDM& m_dm;
    QPushButton* m_run;
    QPushButton* m_close;
};
