#pragma once
// Start-up password prompt.
#include <QDialog>

class TPW : public QDialog {
    Q_OBJECT
public:
    explicit TPW(QWidget* parent = nullptr);
};
