/*
 * Opens the storage-location master through MasterWindow, with a Member that names the HKN table,
 * its code and name columns, CSV file, report title and a 20-row limit.
 */
#include "catalogue/U_FHKN.h"

#include "data/U_DM.h"

namespace {

MasterWindow::Member member(TDM& dm)
{
    MasterWindow::Member m;
    m.table = dm.HKN.get();
    m.codeField = QStringLiteral("HKN_ID");
    m.nameField = QStringLiteral("HKN");
    m.fileName = QStringLiteral("保管場所マスタ.CSV");
    m.reportTitle = QStringLiteral("図書の保管場所一覧表");
    m.nameHeading = QStringLiteral("名　　称");
    m.note = QStringLiteral("最大登録数 20");
    m.rowLimit = 20;
    m.addAndDelete = true;
    m.storeOnClose = true;
    return m;
}

} // namespace

TFHKN::TFHKN(TDM& dm, QWidget* parent) : MasterWindow(dm, member(dm), parent)
{
    setWindowTitle(QStringLiteral("保管場所マスター"));
}
