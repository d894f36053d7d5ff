#pragma once
// Start-up password prompt: four masked characters, pre-filled with the
// default password.
#include <QDialog>

class QLineEdit;
class QPushButton;

class TPW : public QDialog {
    Q_OBJECT
public:
    explicit TPW(QWidget* parent = nullptr);

    QLineEdit* Edit1() const { return m_edit; }
    QPushButton* Button1() const { return m_ok; }

private:
    QLineEdit* m_edit;
    QPushButton* m_ok;
};
