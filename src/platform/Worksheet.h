#pragma once
// One sheet's cells and column widths kept in memory, and the limits of a
// sheet, shared by the workbook and the .xlsx reader and writer.
#include <QString>
#include <map>
#include <utility>

namespace Spreadsheet {

// What a sheet holds at most, as the spreadsheet program sets it.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxCellText = 32767;

// Whether a cell lies within the sheet (row and column from 1).
inline bool inSheet(int row, int column) { return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns; }
// Whether a number cell gives the text back exactly as typed, so that it may
// be stored as a number (as Worksheet::setText says).
bool isPlainNumber(const QString& text);

class Worksheet {
public:
    explicit Worksheet(QString name) : m_name(std::move(name)) {}
    QString name() const { return m_name; }

    // Width of a column (from 1) in characters.
    void setColumnWidth(int column, double characters);
    double columnWidth(int column) const;   // 0 when never set

    // Puts a text into a cell (row and column from 1). A text that a number
    // cell shows back unchanged ("20101", "-3", "0.5"; at most 11 characters,
    // no leading zero) becomes a number, so that sums work; longer digit
    // strings such as ISBNs and codes with leading zeros stay text. False
    // outside the sheet's limits or for a text longer than a cell holds.
    bool setText(int row, int column, const QString& text);
    bool setNumber(int row, int column, double value);

    // The cell's content as text: "" for an empty cell, numbers in their
    // shortest form ("20101", not "20101.0").
    QString value(int row, int column) const;
    bool isNumber(int row, int column) const;
    // Rows of the used range: from the first to the last row holding a
    // value; 1 for an empty sheet.
    int usedRowCount() const;

    struct Cell {
        QString text;     // strings; numbers keep their shortest text form here
        double number = 0;
        bool isNumber = false;
    };
    using Key = std::pair<int, int>;   // row, column
    const std::map<Key, Cell>& cells() const { return m_cells; }
    const std::map<int, double>& columnWidths() const { return m_widths; }
    void putCell(int row, int column, Cell cell);

private:
    QString m_name;
    std::map<Key, Cell> m_cells;
    std::map<int, double> m_widths;
};

} // namespace Spreadsheet
