#pragma once
// The open loans as printed lists: the overdue selection and its three kinds
// of report (class lists, reminder letters, due-date list), the
// books-on-loan statement with its orders and list, and the preamble file
// of the letters.
#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>

class QSqlQuery;


namespace report {
class Report;
class RowSource;
}

namespace Overdue {

// The overdue loans with :PM1 (the day after the last due date, Sql::dayAfter), :SNo1 and :SNo2 (user-number
// range, compared as text), by user number or by due date.
QString overdueSql(bool byDueDate);

// The rows of an overdue statement with the calculated fields Class and
// PyoyakuF ("あり" for a reserved book).
std::shared_ptr<report::RowSource> overdueRows(QSqlQuery query);

// The first three characters of a user number: grade and class.
QString classOf(const QString& userNo);

// Class lists; paged: every class on a new page with its code in the heading.
void buildClassList(report::Report& r, bool paged, bool printTitles);
// One A5 letter per borrower, with the preamble and the printing date.
void buildLetters(report::Report& r, bool printTitles, const QString& preamble, const QDate& printed);
// One list by due date.
void buildDueDateList(report::Report& r);

// The books-on-loan statement in its five lines.
QStringList onLoanLines();
// The order choices and the fifth line each puts in place.
QStringList onLoanOrders();
QString onLoanOrderLine(int choice);
// The books-on-loan list over the grid's rows.
void buildOnLoanList(report::Report& r);

// The preamble file "Memo1.txt" of the data folder.
QString memoFile(const QString& dataFolder);

} // namespace Overdue
