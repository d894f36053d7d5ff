#pragma once
// The lending rankings of titles and of borrowers and the personal lending
// record: their statements over the lending register and their reports.
#include "platform/report/KeyedRowSource.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class TDM;

namespace report {
class Report;
class RowSource;
}

namespace Lending {

// A period (days, both included) and a user-number range compared as text.
struct Filter {
    QDate from, to;
    QString userFrom, userTo;
};

// The ranking of titles as one statement, :PM1..:PM4 and the minimum count
// :PM5; with books, a fourth column lists the book numbers of each row,
// separated by commas. titleRanking() counts the same rows in memory.
QString titleRankingSql(bool books = false);
// Every loan of the period in the range, borrower after borrower: the
// borrower's row, the book and the register number.
// Resumed: only the borrowers after user number :K1 and row :K2, with :PM3
// bound to :K1 as well.
QString titleLoansSql(bool resumed = false);
// The borrowers of the range :PM3..:PM4: row, user number, name.
QString rangeBorrowersSql();
QString borrowerRankingSql();  // :PM1..:PM4 and :PM5
QString personalRecordSql();   // :PM1, :PM2 user numbers; :PM3, :PM4 dates

// :PM1, :PM2 the dates, :PM3, :PM4 the user numbers, :PM5 the minimum.
QVariantMap rankingParams(const Filter& f, int minimum);
QVariantMap personalParams(const Filter& f);

// The ranking of titles. Fields cnt, syomei2, seikyu and, with borrowers,
// the text "borrowers" (five to a line). Every read is done when it
// returns, in slices that each hold the shared file briefly; the borrower
// lines come from the same reads as the counts. Throws Sql::Error.
std::shared_ptr<report::RowSource> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers);

// The personal record's rows, read in slices as the report reaches them,
// and the statement they are read by. Throws Sql::Error.
std::shared_ptr<report::RowSource> personalRecord(TDM& dm, const Filter& f);
report::KeyedRowSource::Query personalRecordQuery(QSqlDatabase db, const Filter& f);

// Report templates; the title band carries memo_title, memo_Hani, memo_Hani2.
void buildTitleReport(report::Report& r, bool withBorrowers);
void buildBorrowerReport(report::Report& r);
void buildPersonalReport(report::Report& r);

} // namespace Lending
