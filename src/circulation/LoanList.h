#pragma once
// The rows of the lending register window: every loan with its book and
// borrower, newest loan first, and the statements of its other orders.
#include "platform/DataSetPager.h"

#include <QString>
#include <QVariantMap>
#include <QVector>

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
// The statement in the exact reverse order of a list (ties included), so
// that its last page is read as a first page; "" for an order not of the
// list's (a column and its direction, or newest first).
QString reversed(const QString& sql, const QString& orderBy);
// The statements that, read one after another, give the rows after a row
// of the list (its values by lower-case field name) in its order, or with
// backwards the rows before it, nearest first; from the first (last) row
// when row is empty. Each is served by an index and stops after a page.
// Empty for an order not of the list's.
QVector<DataSetPager::KeyedStatement> after(const QString& sql, const QString& orderBy, const QVariantMap& row,
                                            bool backwards);
// A statement counting the rows of a list without the joins, "" where the
// list has a condition.
QString counted(const QString& sql);

} // namespace LoanList
