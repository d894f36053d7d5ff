#pragma once
// Small behaviours of controls that several windows share.
#include <QList>
#include <QString>

class QTableView;
class QWidget;

namespace Controls {

// The tooltip of a navigator button by its symbol ("|◀" → "先頭", "▲" →
// "編集"); empty for any other caption.
QString navigatorTip(const QString& symbol);

// The grid's column headed `title` takes the room the others leave; the
// others fit their content. Kept whenever the model is reset. For grids of
// a few rows (fitting reads every row).
void stretchColumn(QTableView* grid, const QString& title);

// Where Enter goes from `from` in a window's Enter order: the next control
// that is switched on, past the ones switched off. After the last one the
// order starts again at the top when `wrap`, else there is none (nullptr,
// also for a control not in the order).
QWidget* nextEnabled(const QList<QWidget*>& order, const QWidget* from, bool wrap);

// Selects the whole text of a box (line edit, spin or date box, list that
// takes typing), so that a scan or typing replaces what it shows instead of
// being added to it; other controls are left as they are.
void selectText(QWidget* w);
// Puts the focus into a control the program chooses, its text selected and
// scrolled into view.
void focusSelected(QWidget* w);

// No push button under `root` presses itself on an Enter meant for a box or
// a check box of the window: none is the dialog's auto-default button.
void noDefaultButtons(QWidget* root);

} // namespace Controls
