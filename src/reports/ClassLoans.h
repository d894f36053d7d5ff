#pragma once
// Loans of a period per class (the first three characters of the user
// number) and per month of the school year, kept in the work table WTBL.
#include <QDate>
#include <QString>
#include <QStringList>

class TDM;

namespace report {
class Report;
}

namespace ClassLoans {

// Drops WTBL and creates it with the class-and-month layout.
void createWorkTable(TDM& dm);

// Heading of month column 0..11: "04月" … "12月", "01月" … "03月".
QString monthHeading(int column);

// The loans of a period per user number, in user-number order: the first
// three characters (cls), the number of loans (cnt) and their months as two
// digits each, "01" … "12" (months; a loan date that is no date gives none).
QString countSql();

// The class of a user number's first three characters; -1 when they are
// not decimal digits.
int classOf(const QString& prefix);

struct Filter {
    QDate from, to;
    QString userFrom, userTo;
};

// Counts the loans and refills WTBL, one row per class in ascending order,
// in one work-database transaction. Returns the loans left out because
// their user number names no class. Throws Sql::Error.
qint64 fill(TDM& dm, const Filter& f);

// Grouped by grade (the first character of Class) with a line per grade and
// the overall sums; month headings in memo19 … memo30, the period in memo_hani.
void buildReport(report::Report& r);

} // namespace ClassLoans
