/*
 * Offers the ISBN look-up sources and runs the chosen one. box numbers its five buttons 0 to 4,
 * and those ids pick the case in lookUp. lookUp calls the data module's look-ups while one
 * LookupStop object covers the whole call.
 */
#include "catalogue/IsbnSources.h"

#include "catalogue/LookupStop.h"
#include "data/U_DM.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace IsbnSources {

QGroupBox* box(QWidget* parent, QButtonGroup* sources)
{
    auto* group = new QGroupBox(QStringLiteral("ISBNの検索先"), parent);
    auto* layout = new QVBoxLayout(group);
    const char* const names[] = {"国会図書", "楽天book", "国会+楽天", "楽天+国会", "日書連"};
    for (int i = 0; i < 5; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(names[i]), group);
        sources->addButton(radio, i);
        layout->addWidget(radio);
    }
    // Button 2, 国会+楽天, is the default.
    sources->button(2)->setChecked(true);
    return group;
}

void lookUp(TDM& dm, int source, const QString& isbn, const QString& target)
{
    // One stop object spans both look-ups, so a stop in the first is still seen before the second.
    const LookupStop stop(QStringLiteral("書誌データを取得しています…"));
    // With two sources, a stop during the first ends the look-up: the
    // second is not asked.
    switch (source) {
    case 0: dm.NDLN(isbn, QString(), target); break;
    case 1: dm.rakuten(isbn, target); break;
    case 2:
        dm.NDLN(isbn, QString(), target);
        if (!stop.stopped()) dm.rakuten(isbn, target);
        break;
    case 3:
        dm.rakuten(isbn, target);
        if (!stop.stopped()) dm.NDLN(isbn, QString(), target);
        break;
    case 4: dm.NewMarc(isbn, target); break;
    // Any other id, such as -1 from a group with nothing checked, looks nothing up.
    default: break;
    }
}

} // namespace IsbnSources
