#pragma once
// A window shown and made the active one, as the user's window is: key
// presses sent to it then reach its focused control.
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

inline void showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}
