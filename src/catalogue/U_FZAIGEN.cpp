/*
 * Builds the funding-source master from MasterWindow, letting sourceList describe the ZAIGEN
 * table, columns, CSV name and report title.
 */
#include "catalogue/U_FZAIGEN.h"

#include "data/U_DM.h"

TFZAIGEN::TFZAIGEN(TDM& dm, QWidget* parent) :
    MasterWindow(dm,
                 sourceList(dm.ZAIGEN.get(), QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"),
                            QStringLiteral("購入財源マスタ.CSV"), QStringLiteral("購入財源一覧表")),
                 parent)
{
    setWindowTitle(QStringLiteral("財源マスター"));
}
