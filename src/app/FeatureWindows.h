#pragma once
// The feature windows the main menu opens, by the caption of their button.
// The main window knows only captions; each window is registered here once
// it exists.
#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;
class TDM;

namespace FeatureWindows {

using Factory = std::function<QDialog*(TDM& dm, QWidget* parent)>;

// Factory of the window behind a button caption, empty when none is built.
Factory find(const QString& caption);
bool has(const QString& caption);
// Every caption with a registered window, sorted.
QStringList captions();

// Windows that the menu shows only after opening their query (the lending
// register's check list): opens the query of a window made by the factory
// of the same caption and returns its row count; throws Sql::Error when the
// query cannot run. Empty when none is registered.
using QueryOpener = std::function<int(QDialog* window)>;
QueryOpener queryOpener(const QString& caption);

} // namespace FeatureWindows
