#pragma once
// The feature windows the main menu opens, by the caption of their button.
// The main window knows only captions; each window is registered here once
// it exists.
#include <QString>
#include <functional>

class QDialog;
class QWidget;
class TDM;

namespace FeatureWindows {

using Factory = std::function<QDialog*(TDM& dm, QWidget* parent)>;

// Factory of the window behind a button caption, empty when none is built.
Factory find(const QString& caption);
bool has(const QString& caption);

} // namespace FeatureWindows
