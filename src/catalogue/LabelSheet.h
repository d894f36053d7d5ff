#pragma once
// What the label windows share: their command row and input boxes, colours
// stored as Windows values, the number fields that tidy themselves when left,
// the remembered name colours, the skipped positions at the start of a used
// sheet and the parts of a label template.
#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

class QButtonGroup;
class QDialog;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;
class NameColourBox;
class Regist;

namespace report {
class Band;
class Record;
}

namespace LabelSheet {

// Colours are stored as Windows values $00BBGGRR.
QColor fromWindows(qint64 bgr);
qint64 toWindows(const QColor& c);

// The whole number a text holds; 0 (and *ok false) when it holds none.
qint64 wholeNumber(const QString& text, bool* ok = nullptr);
// The text a barcode encodes: seven digits at least, longer numbers whole.
QString code(qint64 number);

// Calls fn whenever the widget loses the focus.
void onLeave(QWidget* widget, std::function<void()> fn);
// The edit's text becomes the whole number it holds ("0" when none) each time it is left.
void integerOnLeave(QLineEdit* edit);

// The window's top row: `lead` takes the spare width, then the run button
// (calling `run`) and 閉じる, which rejects the window.
QHBoxLayout* commandBar(QDialog* window, QWidget* lead, const QString& runCaption, std::function<void()> run);

// A number field of at most maxLength characters.
QLineEdit* numberEdit(QWidget* parent, int maxLength, const QString& text);

// "印刷範囲を指定": 開始番号 [first], the `between` captions, [second] and
// `after` when given; nine characters a field.
struct RangeBox {
    QGroupBox* box;
    QLineEdit* first;
    QLineEdit* second;
};
RangeBox rangeBox(QWidget* parent, const QString& firstText, const QStringList& between, const QString& secondText,
                  const QString& after = {});

// "名称表示": the name above (0, chosen) or below (1) the barcode; the box goes into `into`.
QButtonGroup* namePosition(QWidget* window, QVBoxLayout* into);

// A remembered text, `fallback` when none is remembered.
QString textOr(const Regist& r, const QString& column, const QString& fallback);
// The extra margins are remembered in P4 and P5, "0" when none is.
void loadMargins(const Regist& r, QLineEdit* top, QLineEdit* left);
void storeMargins(Regist& r, const QLineEdit* top, const QLineEdit* left);
// The name colours remember their choice in P8 and the other colours in F3 and F4.
void loadColours(const Regist& r, NameColourBox* colours);
void storeColours(Regist& r, const NameColourBox* colours);

// Skipped positions sort before every label: -11, -12, ... in `key`.
void appendSkipped(QSqlDatabase db, const QString& table, const QString& key, int count);

// A label position of the sheet is skipped when its key is negative.
bool isSkipped(const report::Record& r, const QString& key);
// Ends a label template: the objects so far print on real labels only, so
// that nothing of a skipped position reaches the paper or the PDF, and a
// white cover fills a skipped position.
void coverSkipped(report::Band& band, const QString& key, double w, double h);

} // namespace LabelSheet
