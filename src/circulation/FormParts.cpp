/*
 * Builds the small widgets the circulation forms use, each created with the caller's widget or box
 * as its Qt parent, which then owns and deletes it. Only raw pointers are returned, so the caller
 * keeps no ownership. takeBookNumber and keepForNextScan handle a scanned book number in a line
 * edit. isEnterPress lets a caller's event handling react to Return and to the keypad's Enter
 * alike.
 */
#include "circulation/FormParts.h"

#include "circulation/Desk.h"
#include "platform/Controls.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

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
    // The label's own point size plus four.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    label->setFont(f);
    return label;
}

QGroupBox* choice(QWidget* parent, const QString& caption, QRadioButton*& first, const QString& firstText,
                  QRadioButton*& second, const QString& secondText)
{
    auto* box = new QGroupBox(caption, parent);
    first = new QRadioButton(firstText, box);
    second = new QRadioButton(secondText, box);
    first->setChecked(true);
    // The group is a child of the box and is exclusive by default, so checking one button unchecks
    // the other.
    auto* group = new QButtonGroup(box);
    group->addButton(first);
    group->addButton(second);
    auto* l = new QHBoxLayout(box);
    l->addWidget(first);
    l->addWidget(second);
    return box;
}

QTableView* readOnlyGrid(QWidget* parent, QAbstractItemModel* model)
{
    auto* g = new QTableView(parent);
    g->setModel(model);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With NoFocus, clicking the grid leaves keyboard focus where it was.
    g->setFocusPolicy(Qt::NoFocus);
    Controls::stretchColumn(g, QStringLiteral("書名"));
    return g;
}

void setBackground(QLineEdit* edit, const QColor& colour)
{
    QPalette p = edit->palette();
    // Base is the role for the text area's background, not for the frame around it.
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

QString takeBookNumber(QLineEdit* edit)
{
    const QString digits = Desk::keepDigits(edit->text());
    if (digits.isEmpty()) {
        edit->clear();
        return {};
    }
    // The digits go through Desk::bookNumber, and its result replaces the typed or scanned text.
    const QString number = Desk::bookNumber(digits);
    edit->setText(number);
    return number;
}

void keepForNextScan(QLineEdit* edit)
{
    edit->setFocus();
    edit->selectAll();
}

bool isEnterPress(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return false;
    // The cast depends on the KeyPress test above.
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace FormParts
