#include "platform/Forms.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QRadioButton>

namespace Forms {

void addRadios(QButtonGroup* group, QWidget* parent, QBoxLayout* into, const QStringList& captions, int checked)
{
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], parent);
        group->addButton(radio, i);
        into->addWidget(radio);
    }
    if (checked >= 0) group->button(checked)->setChecked(true);
}

} // namespace Forms
