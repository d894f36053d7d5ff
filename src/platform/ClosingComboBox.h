#pragma once
// A drop-down list that tells when its list closes, chosen or not: some
// windows react to a list closed without a choice.
#include <QComboBox>

class ClosingComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    void hidePopup() override;

signals:
    // After the list has closed and any choice made in it has been taken.
    void popupClosed();
};
