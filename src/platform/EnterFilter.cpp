#include "platform/EnterFilter.h"

#include "platform/Controls.h"

#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

void EnterFilter::install(QWidget* window)
{
    auto* filter = new EnterFilter(window);
    for (QWidget* w : window->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
            w->installEventFilter(filter);
}

bool EnterFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            auto* w = qobject_cast<QWidget*>(watched);
            // A handler of the control may still want the key (the desk's
            // number fields): let it run first, then move on.
            // The window moves the focus on, as Tab does between controls (a
            // date box would take Tab to its next field). The box reached has
            // its text selected, so that the next scan replaces it rather
            // than being added behind it, and comes into view.
            QMetaObject::invokeMethod(w, [w] {
                if (!w->hasFocus()) return;
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(w->window(), &tab);
                if (QWidget* reached = QApplication::focusWidget(); reached && reached != w)
                    Controls::focusSelected(reached);
            }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}
