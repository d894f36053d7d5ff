#pragma once
// The two printed lists of the stock check: the books on loan with their
// borrowers, and the books of one stock-check state.
#include <QString>

namespace report {
class Report;
}

namespace StockCheckReports {

// Lays out the list report titled with the state's caption; its rows are the
// on-loan list's fields (onLoan) or the state list's. The organisation name
// comes from the report variable "meisyou".
void build(report::Report& r, bool onLoan, const QString& title);

} // namespace StockCheckReports
