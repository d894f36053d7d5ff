#pragma once
// Small pieces the windows build their forms from.
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QGridLayout;
class QScrollArea;
class QShowEvent;
class QString;
class QWidget;

namespace Forms {

// A choice between radio buttons: adds a radio button of `parent` for each
// caption to `group` (ids 0, 1, ...) and to `into`; the button `checked`
// starts checked, none when it is -1.
void addRadios(QButtonGroup* group, QWidget* parent, QBoxLayout* into, const QStringList& captions, int checked = -1);

// A range in two rows of `grid` from `row` on: `fromCaption` and `toCaption`
// over `from` ～ `to`. The labels belong to `parent`.
void addRange(QGridLayout* grid, int row, QWidget* parent, const QString& fromCaption, const QString& toCaption,
              QWidget* from, QWidget* to);

// Whether a show event opens the window: the program showing it (show, exec).
// The window system shows a window again when it comes back from the
// taskbar after being minimised; running the window's opening then would
// undo the work in it (a pending edit, a typed range, the chosen page).
bool opens(const QShowEvent* event);

// A page inside a frameless scroll area that gives it the room there is:
// a page taller or wider than a small screen leaves scrolls, instead of
// making its window larger than the screen.
QScrollArea* scrolling(QWidget* page);

} // namespace Forms
