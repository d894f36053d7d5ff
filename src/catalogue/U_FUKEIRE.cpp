#include "catalogue/U_FUKEIRE.h"

#include "data/U_DM.h"

namespace {

MasterWindow::Member member(TDM& dm)
{
    MasterWindow::Member m;
    m.table = dm.UKEIRE.get();
    m.codeField = QStringLiteral("UKEIRE_ID");
    m.nameField = QStringLiteral("UKEIRE");
    m.fileName = QStringLiteral("受入先マスタ.CSV");
    m.reportTitle = QStringLiteral("受入先一覧表");
    m.nameHeading = QStringLiteral("名　　称");
    m.note = QStringLiteral("最大登録数　20\r\n推奨登録数　 5");
    m.rowLimit = 20;
    m.addAndDelete = false;
    m.storeOnClose = false;
    return m;
}

} // namespace

TFUKEIRE::TFUKEIRE(TDM& dm, QWidget* parent) : MasterWindow(dm, member(dm), parent)
{
    setWindowTitle(QStringLiteral("FUKEIRE"));
}
