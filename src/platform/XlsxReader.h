#pragma once
// Reads the cells and column widths of every sheet of an .xlsx file
// (shared strings, inline strings, numbers) for Spreadsheet::Workbook.
#include "platform/Spreadsheet.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Spreadsheet {

// Fills sheets in workbook order; false with a reason in error.
bool readXlsx(const QString& fileName, std::vector<std::unique_ptr<Worksheet>>& sheets, QString& error);

// Reads the rows of the first sheet as they come in the file, none kept:
// fn gets each row holding a value, its number and its cells' texts by
// column (index 0 is column 1), as Worksheet::value gives them, and returns
// false to stop. False with a reason in error when the file cannot be read.
using RowFn = std::function<bool(int row, const QStringList& cells)>;
bool readFirstSheetRows(const QString& fileName, const RowFn& fn, QString& error);

} // namespace Spreadsheet
