#pragma once
// Small behaviours of controls that several windows share.
#include <QString>

class QTableView;

namespace Controls {

// The tooltip of a navigator button by its symbol ("|◀" → "先頭", "▲" →
// "編集"); empty for any other caption.
QString navigatorTip(const QString& symbol);

// The grid's column headed `title` takes the room the others leave; the
// others fit their content. Kept whenever the model is reset. For grids of
// a few rows (fitting reads every row).
void stretchColumn(QTableView* grid, const QString& title);

} // namespace Controls
