#pragma once
// The lending rankings of titles and of borrowers and the personal lending
// record: their statements over the lending register and their reports.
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

// :PM1..:PM4 and the minimum count :PM5; with books, a fourth column lists
// the book numbers of each row, separated by commas.
QString titleRankingSql(bool books = false);
QString titleBorrowersSql();   // the loans of one title: its books :BOOKS, :PM1..:PM4
QString titleLoansSql();       // every loan of the period with its book and register number
QString borrowerRankingSql();  // :PM1..:PM4 and :PM5
QString personalRecordSql();   // :PM1, :PM2 user numbers; :PM3, :PM4 dates

// :PM1, :PM2 the dates, :PM3, :PM4 the user numbers, :PM5 the minimum.
QVariantMap rankingParams(const Filter& f, int minimum);
QVariantMap personalParams(const Filter& f);

// The ranking of titles. Fields cnt, syomei2, seikyu and, with borrowers,
// the text "borrowers" (five to a line), read as the rows are reached, in
// one transaction of the main database that ends when the last title is
// read or the rows are dropped. Throws Sql::Error.
std::shared_ptr<report::RowSource> titleRanking(TDM& dm, const Filter& f, int minimum, bool withBorrowers);

// Report templates; the title band carries memo_title, memo_Hani, memo_Hani2.
void buildTitleReport(report::Report& r, bool withBorrowers);
void buildBorrowerReport(report::Report& r);
void buildPersonalReport(report::Report& r);

} // namespace Lending
