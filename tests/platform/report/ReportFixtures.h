#pragma once
// Report templates of the tests, one per feature group, written the way the
// windows write theirs, and the rows they print.
#include "platform/report/MemoryTable.h"
#include "platform/report/Report.h"

#include <QString>
#include <memory>

namespace fixtures {

extern const QString kOrganisation;

// Books 1..count; every seventh has a three-line title, prices 100 * id.
std::shared_ptr<report::MemoryTable> books(int count);
// Ledger: title, column header on every page, stretching rows, summary, "N of M" footer.
void ledger(report::Report& r, std::shared_ptr<report::RowSource> rows);

// Borrowers: classCounts[k] borrowers in class 101 + k (grade 1), then for
// grade 2 the same again in 201 + k; each has borrowed (user number mod 5) books.
std::shared_ptr<report::MemoryTable> borrowers(const QVector<int>& classCounts);
// Class list: groups by grade and class, each class on a new page, the class
// of the page's first record in the page header, counts and sums in footers.
void classList(report::Report& r, std::shared_ptr<report::RowSource> rows);

// Four columns of 42.5 mm filled down, then across; a barcode per borrower.
void columnList(report::Report& r, std::shared_ptr<report::RowSource> rows);

// Label rows as the label windows fill them: skipped positions first (negative
// numbers, no name), then the book numbers from..to.
std::shared_ptr<report::MemoryTable> labelRows(int skip, int from, int to);
// 4 x 11 label sheet: barcode of the seven-digit number and the organisation
// name per cell; a white cover hides a skipped cell.
void labelSheet(report::Report& r, std::shared_ptr<report::RowSource> rows);

// A page of named objects that code changes before the preview.
void namedObjects(report::Report& r);

// The desk's control-barcode sheet: framed boxes, barcodes at twice the module.
void controlSheet(report::Report& r);

// A name-card-size card (91 x 55 mm landscape) with a logo picture and rotated text.
void card(report::Report& r, const QString& logoPath);

} // namespace fixtures
