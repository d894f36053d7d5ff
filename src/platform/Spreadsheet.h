#pragma once
// The spreadsheet operations the export and import routines use, on .xlsx
// files: an application with workbooks of sheets whose cells are kept in
// memory. A workbook is written as a whole on SaveAs, and when the
// application is made visible it is written and opened in the desktop's
// spreadsheet program (through Shell). Opened files are read completely.
#include <QString>
#include <QStringList>
#include <vector>
#include <map>
#include <memory>
#include <utility>

namespace Spreadsheet {

// What a sheet holds at most, as the spreadsheet program sets it.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr int kMaxCellText = 32767;

class XlsxWriter;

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

class Workbook {
public:
    Workbook();   // one empty sheet "Sheet1"
    // Reads a file; nullptr (and the reason in *error) when it cannot be read.
    static std::unique_ptr<Workbook> open(const QString& fileName, QString* error = nullptr);

    // Writes the whole workbook under the name, which it keeps.
    bool saveAs(const QString& fileName);
    // Writes the workbook to a file without taking its name.
    bool writeTo(const QString& fileName) const;
    QString fileName() const { return m_fileName; }

    Worksheet* activeSheet() { return m_sheets.front().get(); }
    Worksheet* worksheet(int index);   // from 1; nullptr when absent
    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet* addSheet(const QString& name);

private:
    QString m_fileName;
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

// One sheet written row after row straight into an .xlsx file, for whole
// tables: the cells are not kept, so memory stays flat whatever the number
// of rows. Rows go in order (from 1), each row's cells by column. The file
// takes its name only once finish() succeeded.
class SheetWriter {
public:
    explicit SheetWriter(const QString& fileName, const QString& sheetName = QStringLiteral("Sheet1"));
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    bool isOpen() const;
    // Before the first cell.
    void setColumnWidth(int column, double characters);
    // As Worksheet::setText: plain numbers become numbers; false outside the
    // sheet, for a text longer than a cell holds, a row before the last or a
    // cell not after the last one of its row.
    bool setText(int row, int column, const QString& text);
    bool finish();

private:
    bool begin();
    QString m_sheetName;
    std::unique_ptr<XlsxWriter> m_writer;
    std::map<int, double> m_widths;
    bool m_begun = false;
};

class Application {
public:
    // Starts the application; nullptr when it cannot start (the callers then
    // show "Excelを起動できません。").
    static std::unique_ptr<Application> create();
    // Tests: makes create() fail.
    static void setStartFailsForTesting(bool fails);

    bool visible() const { return m_visible; }
    // True writes every workbook (under its own name, or a new temporary
    // .xlsx when it has none) and opens it in the desktop's program. The
    // desktop program cannot take a workbook held in memory, so a named
    // workbook is saved in this step. False when a write or the open failed
    // (the callers then show "Excelを起動できません。"); a temporary file
    // nobody opened is removed at once.
    bool setVisible(bool visible);
    // Opens a finished file in the desktop's program and counts it as shown.
    // A temporary file is removed when the program cannot open it, else at
    // the program's end.
    bool showFile(const QString& fileName, bool temporary = false);
    // A new empty file for a workbook shown without a name; empty on failure.
    static QString newTemporaryFile();
    // The files shown by the last setVisible(true), in workbook order.
    QStringList shownFiles() const { return m_shown; }
    // Removes the temporary files unnamed workbooks were shown from; the
    // program ends with this (files still held by the spreadsheet program
    // stay and go at a later run).
    static void removeShownTemporaryFiles();

    Workbook* addWorkbook();                                             // WorkBooks.Add
    Workbook* openWorkbook(const QString& fileName, QString* error = nullptr);  // WorkBooks.Open; nullptr on failure
    int workbookCount() const { return int(m_books.size()); }
    void quit();   // closes every workbook without saving

private:
    Application() = default;
    bool m_visible = false;
    std::vector<std::unique_ptr<Workbook>> m_books;
    QStringList m_shown;
};

} // namespace Spreadsheet
