#include "catalogue/U_FZAIGEN.h"

#include "data/U_DM.h"

namespace {

MasterWindow::Member member(TDM& dm)
{
    MasterWindow::Member m;
    m.table = dm.ZAIGEN.get();
    m.codeField = QStringLiteral("ZAIGEN_ID");
    m.nameField = QStringLiteral("ZAIGEN");
    m.fileName = QStringLiteral("購入財源マスタ.CSV");
    m.reportTitle = QStringLiteral("購入財源一覧表");
    m.nameHeading = QStringLiteral("名　　称");
    m.note = QStringLiteral("最大登録数　20\r\n推奨登録数　 5");
    m.rowLimit = 20;
    m.addAndDelete = false;
    m.storeOnClose = false;
    return m;
}

} // namespace

TFZAIGEN::TFZAIGEN(TDM& dm, QWidget* parent) : MasterWindow(dm, member(dm), parent)
{
    setWindowTitle(QStringLiteral("財源マスター"));
}
