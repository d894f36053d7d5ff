/*
 * Configures the shared ledger window for the full book ledger. It has no grouping master, sorts
 * by book number or registration date, and reloads on each activation.
 */
#include "reports/U_Daicyo_Prt.h"

#include "platform/Clock.h"
#include "platform/Sql.h"

TDaicyo_Prt::TDaicyo_Prt(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent) {}

LedgerWindow::Settings TDaicyo_Prt::ledgerSettings()
{
    Settings s;
    s.registId = 35;
    s.caption = QStringLiteral("図書台帳の印刷");
    s.reloadOnActivate = true;
    s.orderBookNumbers = QStringLiteral(" Order By Book_ID");
    s.orderPeriod = QStringLiteral(" Order By tourokubi");
    s.titleBookNumbers = QStringLiteral("図　書　台　帳（登録番号指定）");
    s.titlePeriod = QStringLiteral("図　書　台　帳（登録期間指定）");
    // The clock is read once, so D1 and D2 get the same date-and-time value rather than a plain
    // date.
    const QVariant now = Sql::dateTimeValue(Clock::now());
    s.defaults = {{QStringLiteral("D1"), now}, {QStringLiteral("D2"), now}, {QStringLiteral("S1"), QStringLiteral("1")},
                  {QStringLiteral("S2"), QStringLiteral("9999999")}};
    return s;
}
