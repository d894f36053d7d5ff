/*
 * Sets up the new-books list on the shared ledger window, with no range choice. It lists the books
 * registered between the two dates, oldest registration first.
 */
#include "reports/U_Daicyo_NewBooks.h"

#include "platform/Clock.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"

#include <QDateEdit>

TDaicyo_NewBooks::TDaicyo_NewBooks(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent) {}

LedgerWindow::Settings TDaicyo_NewBooks::ledgerSettings()
{
    Settings s;
    s.registId = 34;
    s.caption = QStringLiteral("新着図書");
    s.rangeChoice = false;
    s.enterMoves = false;
    s.defaults = {{QStringLiteral("D1"), Clock::today()}, {QStringLiteral("D2"), Clock::today()}};
    return s;
}

Ledger::Statement TDaicyo_NewBooks::newBooksStatement() const
{
    // Only the period form of the range condition is built, so the two code bounds are passed
    // empty.
    Ledger::Statement st = Ledger::rangeCondition(Ledger::Range::Period, {}, {}, dateFrom()->date(), dateTo()->date());
    st.sql = Ledger::baseSql() + u' ' + st.sql + QStringLiteral(" Order By tourokubi");
    return st;
}

void TDaicyo_NewBooks::Button1Click()
{
    report::Report r;
    Ledger::buildNewBooksReport(r);
    r.find(QStringLiteral("memo_hani"))->setText(Ledger::periodText(dateFrom()->date(), dateTo()->date()));
    // The period text is set on the report before preview runs the statement, and the report shows
    // that text beside the rows.
    preview(r, newBooksStatement());
}
