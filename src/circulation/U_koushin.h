#pragma once
// First step of the school-year change: deleting the leaving borrowers of a
// user-number range with their returned loans and their reservations.
#include <QDialog>

class QLineEdit;
class QPushButton;
class TDM;

class Tkoushin : public QDialog {
    Q_OBJECT
public:
    explicit Tkoushin(TDM& dm, QWidget* parent = nullptr);

    void Button1Click();   // 実　　　行

    QLineEdit* fromEdit() const { return m_from; }
    QLineEdit* toEdit() const { return m_to; }
    QPushButton* runButton() const { return m_run; }

private:
    TDM& m_dm;
    QLineEdit* m_from;
    QLineEdit* m_to;
    QPushButton* m_run;
};
