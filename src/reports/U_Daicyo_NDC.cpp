/*
 * Configures the shared ledger window for the NDC-class ledger. NDC is the grouping master,
 * members are bounded by the :PM3 and :PM4 codes, each range kind sorts by class first, and both
 * dates default to today.
 */
#include "reports/U_Daicyo_NDC.h"

#include "platform/Clock.h"

TDaicyo_NDC::TDaicyo_NDC(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent) {}

LedgerWindow::Settings TDaicyo_NDC::ledgerSettings()
{
    Settings s;
    s.registId = 33;
    s.caption = QStringLiteral("NDC分類別台帳の印刷");
    s.master = Ledger::Master::Ndc;
    s.memberCondition = QStringLiteral("NDC.NDC_ID>=:PM3 and NDC.NDC_ID<=:PM4");
    s.orderBookNumbers = QStringLiteral(" Order By NDC.NDC_ID, book.Book_ID");
    s.orderPeriod = QStringLiteral(" Order By NDC.NDC_ID, tourokubi");
    s.titleBookNumbers = QStringLiteral("ＮＤＣ分類別の図書台帳（登録番号指定）");
    s.titlePeriod = QStringLiteral("ＮＤＣ分類別の図書台帳（登録期間指定）");
    s.defaults = {{QStringLiteral("D1"), Clock::today()}, {QStringLiteral("D2"), Clock::today()}};
    return s;
}
