#pragma once
// Small pieces the circulation windows build their forms from.
class QEvent;
class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace FormParts {

// A line edit, read-only or not, limited to maxLength characters when > 0.
QLineEdit* field(QWidget* parent, bool readOnly, int maxLength = 0);
// A window's large bold title line.
QLabel* heading(const QString& text, QWidget* parent);
// True for a key press of Return or the keypad's Enter.
bool isEnterPress(const QEvent* event);

} // namespace FormParts
