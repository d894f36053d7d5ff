/*
 * Builds the acquisition-source master from MasterWindow, letting sourceList describe the UKEIRE
 * table, columns, CSV name and title.
 */
#include "catalogue/U_FUKEIRE.h"

#include "data/U_DM.h"

TFUKEIRE::TFUKEIRE(TDM& dm, QWidget* parent) :
    MasterWindow(dm,
                 sourceList(dm.UKEIRE.get(), QStringLiteral("UKEIRE_ID"), QStringLiteral("UKEIRE"),
                            QStringLiteral("受入先マスタ.CSV"), QStringLiteral("受入先一覧表")),
                 parent)
{
    setWindowTitle(QStringLiteral("FUKEIRE"));
}
