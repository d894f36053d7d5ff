#pragma once
// Reads the cells and column widths of every sheet of an .xlsx file
// (shared strings, inline strings, numbers) for Spreadsheet::Workbook.
#include "platform/Spreadsheet.h"

#include <QString>
#include <memory>
#include <vector>

namespace Spreadsheet {

// Fills sheets in workbook order; false with a reason in error.
bool readXlsx(const QString& fileName, std::vector<std::unique_ptr<Worksheet>>& sheets, QString& error);

} // namespace Spreadsheet
