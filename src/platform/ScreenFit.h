#pragma once
// The room every window and message box must fit in, and the least size a
// window's layout lets it shrink to.
#include <QSize>

class QWidget;

namespace ScreenFit {

// The smallest screen the program is made for is a school laptop's 1366x768.
// Windows takes 40 pixels of its height for the task bar and about 30 for a
// window's title bar; a maximised window's side borders lie off the screen,
// so the whole width is the window's. What is left is the room a window's
// content may ask for, shown maximised or not.
inline constexpr QSize kRoom{1366, 768 - 40 - 30};

// The least size the window can be given: its layout's minimum, or the
// minimum set on it when that is larger.
QSize leastSize(const QWidget* window);

} // namespace ScreenFit
