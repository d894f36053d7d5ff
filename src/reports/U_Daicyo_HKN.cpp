/*
 * Configures the shared ledger window for the storage-location ledger. HKN is the grouping master,
 * members are bounded by the :PM3 and :PM4 codes, each range kind has its own sort and title, and
 * both dates default to today.
 */
#include "reports/U_Daicyo_HKN.h"

#include "platform/Clock.h"

TDaicyo_HKN::TDaicyo_HKN(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent) {}

LedgerWindow::Settings TDaicyo_HKN::ledgerSettings()
{
    Settings s;
    s.registId = 32;
    s.caption = QStringLiteral("保管場所別台帳の印刷");
    s.master = Ledger::Master::Hkn;
    s.memberCondition = QStringLiteral("HKN.HKN_ID>=:PM3 and HKN.HKN_ID<=:PM4");
    s.orderBookNumbers = QStringLiteral(" Order By HKN.HKN_ID, Book.Book_ID");
    s.orderPeriod = QStringLiteral(" Order By HKN.HKN_ID, tourokubi");
    s.titleBookNumbers = QStringLiteral("保管場所別の図書台帳（登録番号指定）");
    s.titlePeriod = QStringLiteral("保管場所別の図書台帳（登録期間指定）");
    s.defaults = {{QStringLiteral("D1"), Clock::today()}, {QStringLiteral("D2"), Clock::today()}};
    return s;
}
