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
// ties newest loan first; by the label colour, ties go book by book in the
// column's direction, each book's loans newest first. The whole register by
// a column of the book or the borrower is read book by book (borrower by
// borrower) through their indexes, by a column of the loan through the
// register's own, so the first page of any column comes without sorting
// every loan.
QString ordered(const QString& sql, const QString& orderBy);
// The statement in the exact reverse order of a newest-first list, so that
// its last page is read as a first page; "" for a list sorted by a column.
QString reversed(const QString& sql, const QString& orderBy);
// A newest-first list limited to the loans older than the one bound as its
// last value, so that pages read one after another start there; "" for a
// list sorted by a column.
QString after(const QString& sql, const QString& orderBy);
// A statement counting the rows of a list without the joins, "" where the
// list has a condition.
QString counted(const QString& sql);

} // namespace LoanList
