#pragma once
// Small pieces the circulation windows build their forms from.
class QAbstractItemModel;
class QColor;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QString;
class QTableView;
class QWidget;

namespace FormParts {

// A line edit, read-only or not, limited to maxLength characters when > 0.
QLineEdit* field(QWidget* parent, bool readOnly, int maxLength = 0);
// A window's large bold title line.
QLabel* heading(const QString& text, QWidget* parent);
// Two radio buttons side by side under a caption, in a group of their own;
// the first is checked.
QGroupBox* choice(QWidget* parent, const QString& caption, QRadioButton*& first, const QString& firstText,
                  QRadioButton*& second, const QString& secondText);
// A grid to read, not to edit or focus, over `model`; its column "書名" takes
// the room, the others fit their content.
QTableView* readOnlyGrid(QWidget* parent, QAbstractItemModel* model);
// Paints the background of a line edit.
void setBackground(QLineEdit* edit, const QColor& colour);
// The book number a scan into `edit` holds, written back in full; empty, the
// box cleared, when the scan holds no digit.
QString takeBookNumber(QLineEdit* edit);
// A scan the window could not act on stays in its field, focused and
// selected, so that the next scan replaces it instead of being added to it.
void keepForNextScan(QLineEdit* edit);
// True for a key press of Return or the keypad's Enter.
bool isEnterPress(const QEvent* event);

} // namespace FormParts
