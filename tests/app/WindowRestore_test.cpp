// A window brought back from the taskbar is as the user left it. Qt sends a
// window a show event also when it is restored after being minimised; the
// book window ran its opening again then, which reopened its tables, went
// back to browsing and forgot the new book it had made. Every window the
// main menu opens is opened, typed into, minimised and restored: every
// control holds what it held before.
#include "app/EveryWindow.h"
#include "app/MenuFixture.h"
#include "platform/Shell.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using everywindow::allCaptions;
using everywindow::deliver;
using everywindow::openWindow;

void settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// What the window shows and allows: the text of every box, the choice of
// every list, button and page, the rows and current cell of every grid, and
// which controls are enabled (the window's mode).
QStringList state(QWidget* window)
{
    QStringList out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        QString s = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName() +
                    (w->isEnabled() ? QStringLiteral(" on") : QStringLiteral(" off"));
        if (auto* e = qobject_cast<QLineEdit*>(w)) s += u' ' + e->text();
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) s += u' ' + m->toPlainText();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) s += u' ' + b->text() + (b->isChecked() ? u'+' : u'-');
        else if (auto* c = qobject_cast<QComboBox*>(w)) s += QStringLiteral(" %1").arg(c->currentIndex());
        else if (auto* t = qobject_cast<QTabWidget*>(w)) s += QStringLiteral(" page %1").arg(t->currentIndex());
        else if (auto* k = qobject_cast<QStackedWidget*>(w)) s += QStringLiteral(" page %1").arg(k->currentIndex());
        else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) s += u' ' + d->dateTime().toString(Qt::ISODate);
        else if (auto* v = qobject_cast<QAbstractItemView*>(w))
            s += QStringLiteral(" rows %1 at %2,%3")
                     .arg(v->model() ? v->model()->rowCount() : -1)
                     .arg(v->currentIndex().row())
                     .arg(v->currentIndex().column());
        out << s;
    }
    return out;
}

// Boxes the user can type into, in the order the window made them.
QList<QPointer<QLineEdit>> fields(QWidget* window)
{
    QList<QPointer<QLineEdit>> out;
    for (QLineEdit* e : window->findChildren<QLineEdit*>()) {
        // The inner boxes of date and number editors and of lists are theirs.
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget())) continue;
        if (e->isEnabled() && e->isVisible() && !e->isReadOnly()) out << e;
    }
    return out;
}

// The user's work in the window: each page control on its last page, a
// choice made in each group of radio buttons, text typed into every box and
// each date moved on by a day.
void work(QDialog* window)
{
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        deliver([tabs] { tabs->setCurrentIndex(tabs->count() - 1); });
    for (QButtonGroup* group : window->findChildren<QButtonGroup*>()) {
        QAbstractButton* last = group->buttons().isEmpty() ? nullptr : group->buttons().last();
        if (last && last->isEnabled() && last->isVisible() && !last->isChecked()) deliver([last] { last->click(); });
    }
    for (const QPointer<QLineEdit>& e : fields(window)) {
        if (!e || !e->isEnabled() || !e->isVisible()) continue;
        e->setFocus();
        QTest::keyClicks(e, QStringLiteral("12"));
    }
    for (QDateTimeEdit* d : window->findChildren<QDateTimeEdit*>())
        if (d->isEnabled() && d->isVisible()) d->setDateTime(d->dateTime().addDays(1));
}

class WindowRestore : public ::testing::TestWithParam<QString> {};

TEST_P(WindowRestore, TypedTextAndModeSurviveMinimiseAndRestore)
{
    const QString caption = GetParam();
    SCOPED_TRACE(caption.toStdString());
    MenuFixture f;
    everywindow::keepServicesLocal(f.dm().BaseFolder);
    Shell::ScopedHook desktop([](const Shell::Call&) { return true; });
    f.dialogs.byDefault(Dialogs::Answer::No);
    f.dialogs.execByDefault([](QDialog*) { return int(QDialog::Rejected); });
    const QPointer<QDialog> window = openWindow(caption, f.dm(), f.main.get());
    ASSERT_FALSE(window.isNull());
    settle();
    if (!window->isVisible()) return;   // a window with nothing to show closes itself

    work(window);
    ASSERT_FALSE(window.isNull());
    const QStringList before = state(window);
    const Qt::WindowStates shown = window->windowState();

    deliver([&] { window->setWindowState(window->windowState() | Qt::WindowMinimized); });
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isMinimized());
    deliver([&] { window->setWindowState(window->windowState() & ~Qt::WindowMinimized); });
    ASSERT_FALSE(window.isNull());
    settle();

    EXPECT_EQ(window->windowState(), shown);
    const QStringList after = state(window);
    for (qsizetype i = 0; i < qMin(before.size(), after.size()); ++i)
        EXPECT_EQ(after[i].toStdString(), before[i].toStdString()) << "control " << i;
    EXPECT_EQ(after.size(), before.size());

    deliver([&] {
        if (window) window->reject();
    });
    delete window.data();
}

// Test names must be ASCII: the window's place among the captions.
std::string nameOf(const ::testing::TestParamInfo<QString>& info)
{
    return "window" + std::to_string(allCaptions().indexOf(info.param));
}

INSTANTIATE_TEST_SUITE_P(EveryMenuWindow, WindowRestore, ::testing::ValuesIn(allCaptions()), nameOf);

} // namespace
