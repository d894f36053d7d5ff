#pragma once
// What the label windows share: colours stored as Windows values, the
// number fields that tidy themselves when left, the skipped positions at the
// start of a used sheet and the parts of a label template.
#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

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

// Skipped positions sort before every label: -11, -12, ... in `key`.
void appendSkipped(QSqlDatabase db, const QString& table, const QString& key, int count);

// A label position of the sheet is skipped when its key is negative.
bool isSkipped(const report::Record& r, const QString& key);
// Ends a label template: the objects so far print on real labels only, so
// that nothing of a skipped position reaches the paper or the PDF, and a
// white cover fills a skipped position.
void coverSkipped(report::Band& band, const QString& key, double w, double h);

} // namespace LabelSheet
