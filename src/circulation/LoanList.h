#pragma once
// The rows of the lending register window: every loan with its book and
// borrower, newest loan first, and the statements of its other orders.
#include <QString>

namespace LoanList {

// The loans joined to their books and borrowers, without condition or order.
QString base();
// base() with an optional condition, newest loan first.
QString select(const QString& where = {});
// The rows of a statement over base() in a column's order ("syomei2 ASC"),
// ties newest loan first. The whole register by title, book number or user
// number is read book by book (borrower by borrower) through their indexes,
// so the first page comes without sorting every loan.
QString ordered(const QString& sql, const QString& orderBy);

} // namespace LoanList
