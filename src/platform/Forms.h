#pragma once
// Small pieces the windows build their forms from.
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QWidget;

namespace Forms {

// A choice between radio buttons: adds a radio button of `parent` for each
// caption to `group` (ids 0, 1, ...) and to `into`; the button `checked`
// starts checked, none when it is -1.
void addRadios(QButtonGroup* group, QWidget* parent, QBoxLayout* into, const QStringList& captions, int checked = -1);

} // namespace Forms
