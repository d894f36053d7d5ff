#pragma once
// Small pieces the circulation windows build their forms from.
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QString;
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
// True for a key press of Return or the keypad's Enter.
bool isEnterPress(const QEvent* event);

} // namespace FormParts
