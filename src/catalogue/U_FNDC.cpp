/*
 * Opens the NDC class master through MasterWindow, describing the NDC table, its columns, CSV file
 * and report title. It sets no row limit, no add/delete buttons and no store on close.
 */
#include "catalogue/U_FNDC.h"

#include "data/U_DM.h"

namespace {

MasterWindow::Member member(TDM& dm)
{
    MasterWindow::Member m;
    m.table = dm.NDC.get();
    m.codeField = QStringLiteral("NDC_ID");
    m.nameField = QStringLiteral("NDC");
    m.fileName = QStringLiteral("図書分類マスタ.CSV");
    m.reportTitle = QStringLiteral("NDCコード一覧表");
    m.nameHeading = QStringLiteral("ＮＤＣ分類名");
    m.note = QStringLiteral("");
    m.rowLimit = 0;
    m.addAndDelete = false;
    m.storeOnClose = false;
    return m;
}

} // namespace

TFNDC::TFNDC(TDM& dm, QWidget* parent) : MasterWindow(dm, member(dm), parent)
{
}
