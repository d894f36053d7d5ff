#include "circulation/FormParts.h"

#include <QEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace FormParts {

QLineEdit* field(QWidget* parent, bool readOnly, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(readOnly);
    if (maxLength > 0) e->setMaxLength(maxLength);
    return e;
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    label->setFont(f);
    return label;
}

bool isEnterPress(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace FormParts
