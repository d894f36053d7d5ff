#pragma once
// The spreadsheet operations the export and import routines use, on .xlsx
// files: an application with workbooks of sheets whose cells are kept in
// memory. A workbook is written as a whole on SaveAs, and when the
// application is made visible it is written and opened in the desktop's
// spreadsheet program (through Shell). Opened files are read completely.
#include "platform/Worksheet.h"

#include <QString>
#include <QStringList>
#include <vector>
#include <map>
#include <memory>

namespace Spreadsheet {

class XlsxWriter;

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
    Q_DISABLE_COPY(SheetWriter)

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
    // Shows a finished temporary file as showFile() does; when no program
    // opens it, the file is kept rather than removed: moved out of the
    // temporary folder (which the system empties) into the user's documents
    // folder, its new name in *kept (the old one when it could not move).
    bool showOrKeep(const QString& temporaryFile, QString* kept);
    // The message for a file that is saved but that no program opens: that
    // it is saved, where, and why nothing shows it.
    static QString savedNotShownText(const QString& fileName);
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
