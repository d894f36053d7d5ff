#include "platform/ClosingComboBox.h"

#include <QTimer>

void ClosingComboBox::hidePopup()
{
    QComboBox::hidePopup();
    // The list closes before it reports the item clicked: tell afterwards.
    QTimer::singleShot(0, this, &ClosingComboBox::popupClosed);
}
