/*
 * Gives a window's least size: the largest of its size hint, its set minimum and its layout's
 * minimum.
 */
#include "platform/ScreenFit.h"

#include <QLayout>
#include <QWidget>

namespace ScreenFit {

QSize leastSize(const QWidget* window)
{
    QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (const QLayout* layout = window->layout()) least = least.expandedTo(layout->totalMinimumSize());
    return least;
}

} // namespace ScreenFit
