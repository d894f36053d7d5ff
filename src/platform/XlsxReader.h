#pragma once
// Reads the cells and column widths of every sheet of an .xlsx file
// (shared strings, inline strings, numbers) for Spreadsheet::Workbook.
#include "platform/SheetScan.h"
#include "platform/Worksheet.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Spreadsheet {

// The most bytes one entry of the file may unpack to, however it is read
// (whole or row by row). No part is held whole: the limit bounds the time a
// small file that unpacks to gigabytes can take, while the limits below
// bound the memory. A sheet of 200,000 books as the program writes it stays
// well below it.
inline constexpr qint64 kDefaultMaxEntryBytes = 512LL * 1024 * 1024;
// Sets the limit (tests use a small one); 0 or less restores the default.
void setMaxEntryBytes(qint64 bytes);

// The shared strings a workbook may hold, in number and in bytes of text,
// and the cells a workbook read whole may hold: a small file must not
// become hundreds of megabytes of strings or cells.
inline constexpr int kMaxSharedStrings = 2000000;
inline constexpr qsizetype kMaxSharedBytes = 64 * 1024 * 1024;
inline constexpr qint64 kMaxReadCells = 2000000;

// Every reading refuses, false with a message that names the cause, a file
// past one of these limits or past a sheet's (a cell's text, a row's bytes),
// and one whose reading runs out of memory.

// Fills sheets in workbook order; false with a reason in error.
bool readXlsx(const QString& fileName, std::vector<std::unique_ptr<Worksheet>>& sheets, QString& error);

// Reads the rows of the first sheet as they come in the file, none kept:
// fn gets each row holding a value, its number and its cells' texts by
// column (index 0 is column 1), as Worksheet::value gives them, and returns
// false to stop. False with a reason in error when the file cannot be read.
using RowFn = std::function<bool(int row, const QStringList& cells)>;
bool readFirstSheetRows(const QString& fileName, const RowFn& fn, QString& error);

// The same with each row's cells as UTF-8 (see SheetCells), for the large
// sheets of the bulk reading: nothing is built for a cell beyond its bytes.
bool readFirstSheetCells(const QString& fileName, const CellsFn& fn, QString& error);
// Tests: false has the XML reader alone read the rows; whether the last
// reading was the byte scan's to its end.
void setSheetScanEnabled(bool enabled);
bool lastReadWasScanned();

} // namespace Spreadsheet
