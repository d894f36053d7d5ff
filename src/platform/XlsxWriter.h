#pragma once
// Writes .xlsx files for Spreadsheet::Workbook and Spreadsheet::SheetWriter:
// sheets of numbers and inline texts with column widths, the sheet XML made
// straight from the cells as it comes and deflated in pieces on worker
// threads while the next rows are made. Every write is checked; the file is
// written beside the target and takes its name only when complete.
#include <QString>
#include <QStringView>
#include <map>
#include <memory>

namespace Spreadsheet {

class XlsxWriter {
public:
    // Opens fileName + ".part" for a workbook of the given number of sheets;
    // the target stays as it is until finish().
    XlsxWriter(const QString& fileName, int sheets);
    ~XlsxWriter();   // unfinished: the part is removed
    Q_DISABLE_COPY(XlsxWriter)

    bool isOpen() const;
    // Whether Excel takes the name for a sheet: 1 to 31 characters, none of
    // []:*?/\ or a control character, no apostrophe at either end.
    static bool validSheetName(const QString& name);

    // Starts the next sheet (its widths by column, from 1, in characters as
    // Excel's ColumnWidth); false for a name Excel does not take or one the
    // workbook already has.
    bool beginSheet(const QString& name, const std::map<int, double>& widths);
    // Cells of the current sheet, rows ascending and each row's columns
    // ascending; false for a cell out of that order. An empty text writes
    // nothing. numberText takes a number's text as a number cell holds it.
    bool text(int row, int column, QStringView text);
    bool numberText(int row, int column, QStringView text);
    bool number(int row, int column, double value);

    // Closes the file and puts it in the target's place; false when any
    // write failed (the part is then removed and the target left as it was).
    bool finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace Spreadsheet
