/*
 * Builds recurring form pieces: a radio-button choice, a from–to range laid over two grid rows, a
 * test for whether a show event comes from the program, and a page wrapped in a scroll area.
 */
#include "platform/Forms.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QShowEvent>

namespace Forms {

void addRadios(QButtonGroup* group, QWidget* parent, QBoxLayout* into, const QStringList& captions, int checked)
{
    for (int i = 0; i < captions.size(); ++i) {
        auto* radio = new QRadioButton(captions[i], parent);
        // The id is the caption's index, so the group's checked id maps straight back into
        // captions.
        group->addButton(radio, i);
        into->addWidget(radio);
    }
    // Any negative value leaves every button unchecked; a non-negative value must be one of the
    // ids just added.
    if (checked >= 0) group->button(checked)->setChecked(true);
}

void addRange(QGridLayout* grid, int row, QWidget* parent, const QString& fromCaption, const QString& toCaption,
              QWidget* from, QWidget* to)
{
    // Captions sit in row and the fields in row + 1, columns 0 and 2, with the separator in column
    // 1, so a caller's next free row is row + 2.
    grid->addWidget(new QLabel(fromCaption, parent), row, 0);
    grid->addWidget(new QLabel(toCaption, parent), row, 2);
    grid->addWidget(from, row + 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("～"), parent), row + 1, 1);
    grid->addWidget(to, row + 1, 2);
}

bool opens(const QShowEvent* event) { return !event->spontaneous(); }

QScrollArea* scrolling(QWidget* page)
{
    // The area takes the page's parent before setWidget moves the page into its viewport, so it
    // stands where the page would have.
    auto* area = new QScrollArea(page->parentWidget());
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(page);
    return area;
}

} // namespace Forms
