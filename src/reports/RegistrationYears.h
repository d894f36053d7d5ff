#pragma once
// Books that are not discarded, by NDC code and by the school year of their
// registration counted back from the current one, kept in the work table
// WTBL: numbers of books or sums of their prices.
#include <QString>
#include <functional>

class TDM;

namespace report {
class Report;
}

namespace RegistrationYears {

enum class Measure { Count, Price };

// Age columns before the k10 column of everything else: 9 for counts, 5 for prices.
int yearColumns(Measure m);

// Drops WTBL and creates it with the NDC-and-year layout.
void createWorkTable(TDM& dm);

// The books grouped by code and registration school year.
QString bookSql(Measure m);

// Column of a book of school year `year` (0 when it has none) counted from
// `current`: 1 … yearColumns for the ages 0 … yearColumns-1, 10 otherwise.
int columnOf(Measure m, int current, int year);

// Fills WTBL in one work-database transaction; `progress(done, total)`
// counts books, one call for each book. Throws Sql::Error.
void fill(TDM& dm, Measure m, int currentYear, const std::function<void(int, int)>& progress = {});

// Grouped by kubun with group and overall sums; year headings memo5 …,
// "集計対象外" memo14, "合計" memo15.
void buildReport(TDM& dm, report::Report& r, Measure m, int currentYear);

} // namespace RegistrationYears
