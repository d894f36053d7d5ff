// Enter moves to the next box with that box's text selected, and a box the
// program focuses has its text selected: a scan then replaces the text
// instead of being added behind it.
#include "platform/Controls.h"
#include "platform/EnterFilter.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The selection is read from the line edit that holds the text: the box itself, the editable combo
// box's line edit, or the line edit inside a spin or date box, since QDateEdit is a
// QAbstractSpinBox. Any other widget gives an empty string.
QString selected(QWidget* w)
{
    if (auto* box = qobject_cast<QLineEdit*>(w)) return box->selectedText();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->lineEdit()->selectedText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->findChild<QLineEdit*>()->selectedText();
    return {};
}

// The shown text for the same three kinds, so selected(w) == text(w) means the whole text is
// selected.
QString text(QWidget* w)
{
    if (auto* box = qobject_cast<QLineEdit*>(w)) return box->text();
    if (auto* list = qobject_cast<QComboBox*>(w)) return list->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) return spin->text();
    return {};
}

// Five boxes in Enter order, one of each kind the filter reaches; dialog is declared first, so it
// exists before the boxes that take it as their parent and later deletes them.
struct Window {
    QDialog dialog;
    QLineEdit* first = new QLineEdit(QStringLiteral("12"), &dialog);
    QSpinBox* spin = new QSpinBox(&dialog);
    QDateEdit* date = new QDateEdit(QDate(2024, 6, 10), &dialog);
    QComboBox* list = new QComboBox(&dialog);
    QLineEdit* last = new QLineEdit(QStringLiteral("8"), &dialog);

    Window()
    {
        auto* layout = new QVBoxLayout(&dialog);
        // The range is set before the value, so 345 is not clipped to the spin box's default
        // maximum of 99.
        spin->setRange(0, 999);
        spin->setValue(345);
        // A fixed format gives the date box the text 2024/06/10.
        date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        list->setEditable(true);
        list->addItem(QStringLiteral("三年"));
        // The layout places the boxes in the same order that order() returns.
        for (QWidget* w : order()) layout->addWidget(w);
        EnterFilter::install(&dialog);
    }
    QList<QWidget*> order() const { return {first, spin, date, list, last}; }
};

TEST(EnterFilter, EnterSelectsTheTextOfEveryKindOfBoxItReaches)
{
    Window w;
    showActive(&w.dialog);
    w.first->setFocus();
    const QList<QWidget*> order = w.order();
    // Counting starts at 1 because focus starts on first, and each Return should reach order[i].
    for (int i = 1; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]->metaObject()->className());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Pending events are run so the focus change has settled before it is read.
        QCoreApplication::processEvents();
        QWidget* reached = QApplication::focusWidget();
        // Focus may land on the inner line edit of a spin, date or combo box, whose parent is the
        // box itself.
        ASSERT_TRUE(reached == order[i] || reached->parentWidget() == order[i])
            << (reached ? reached->metaObject()->className() : "none");
        // The text must not be empty, or an empty selection would match it trivially.
        EXPECT_FALSE(text(order[i]).isEmpty());
        EXPECT_EQ(selected(order[i]), text(order[i]));
    }
    // A scan into the last box replaces the number it showed.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("0000012"));
    EXPECT_EQ(w.last->text(), QStringLiteral("0000012"));
}

TEST(EnterFilter, ABoxTheProgramFocusesHasItsTextSelected)
{
    Window w;
    showActive(&w.dialog);
    for (QWidget* box : w.order()) {
        SCOPED_TRACE(box->metaObject()->className());
        w.first->setFocus();
        // Focus goes elsewhere and the selection is cleared each round; first itself is in the
        // list, so focusSelected must select even in a box that already has focus.
        w.first->deselect();
        Controls::focusSelected(box);
        EXPECT_TRUE(box->hasFocus());
        EXPECT_EQ(selected(box), text(box));
    }
    Controls::focusSelected(w.last);
    QTest::keyClicks(w.last, QStringLiteral("0000012"));
    EXPECT_EQ(w.last->text(), QStringLiteral("0000012"));
}

} // namespace
