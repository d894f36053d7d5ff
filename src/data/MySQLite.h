#pragma once
// Moving whole tables and query results between the databases and files:
// the CSV writers and reader, merging one table into another, and reading
// and writing whole tables as spreadsheets. Questions and messages go
// through Dialogs; a file that cannot be written or read, and a database
// failure inside an import, arrive at the caller as Sql::Error. Every file
// is written beside its place and takes it only when whole, so a failed
// write leaves the earlier file as it was.
// Written in CsvWriting.cpp, CsvReading.cpp (the reader and ImportCSV),
// TableMerge.cpp and SheetTables.cpp; the column kinds and text conversion
// they share are in TableValues.cpp, finding and writing rows in TableRows.cpp.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <functional>

class TDataSet;

namespace MySQLite {

// The query's visible fields as CSV in UTF-8 with byte-order mark; the
// fields named in fieldOrder first, in that order, the others after them.
// False when the user declined to overwrite an existing file.
bool QueryToCSV(TDataSet& query, const QString& fileName, const QStringList& fieldOrder = {});
// Every field of the table as CSV in code page 932, without byte-order mark.
void ExportTableCSV(TDataSet& table, const QString& fileName);
// Every field of the table as CSV in UTF-8 with byte-order mark.
void ExportTableCSVUTF8(TDataSet& table, const QString& fileName);

struct ImportOptions {
    // Adjusts the values of each data line before its key is looked up and
    // its fields are filled (the borrower import pads fixed numbers).
    std::function<void(QStringList& values)> prepareLine;
    // Asked after prepareLine: a reason to leave the line out (listed to the
    // user at the end), or empty to store it.
    std::function<QString(const QStringList& values)> refuseLine;
    // Asked with the number of data lines that hold something before the
    // table is touched; false leaves the table as it is.
    std::function<bool(int lines)> acceptLines;
};

// Reads a CSV file into the table. Mode 0 replaces every row; modes 1 to 3
// update the row whose first 1 to 3 key columns (the table's order columns,
// else its primary key) match the line's first values, or append a row.
// The whole import is one transaction: a database failure changes nothing
// and is thrown. A quoted value that never closes makes its line a bad one,
// reported as a line with the wrong number of values is; the lines after it
// are read as they are; bad lines are listed by their line in the file. Lines
// with bytes the file's encoding cannot read are left out and listed, after
// one note on saving the file in a character code that can be read. A file
// without byte-order mark is read as UTF-8 when it is valid UTF-8, else in
// code page 932 (Text::decode). Mode 0 keeps the rows, and says so, when the file has
// no heading line or no line could be stored. What the run has to say is
// shown once its transaction has ended. Returns the lines stored.
int ImportCSV(const QString& fileName, TDataSet& table, int mode, const ImportOptions& options = {});

// Adds to the target the source rows whose key (the source's first field)
// the target lacks; MergeRows also overwrites the rows found. Columns are
// copied by name. A source table is read only when it is a plain table whose
// every column is stored (nothing its file defines is computed), and a row
// is stored only when each of its values passes the checks of a typed value
// of its column (type and width); the other rows are left out. False, with
// the reason in `why`, when the source was refused or an error ended the
// merge early; nothing of it then stays.
//
// What the caller adds: a check of each row's key as the target's rows may
// carry it, names for the columns, and a listener told of each row left out
// (its key as the source holds it, and why) while the merge runs; the
// caller shows them once the merge has ended. A row "MergeNewRows" passes
// over because the target has its key is not left out.
struct MergeOptions {
    // Why a key (as the source holds it) is no key of the target; empty: it is.
    std::function<QString(const QVariant& key)> refuseKey;
    // The name a column goes by in the reasons; its own name when empty.
    std::function<QString(const QString& column)> caption;
    std::function<void(const QString& key, const QString& why)> leftOut;
};
bool MergeNewRows(TDataSet& source, TDataSet& target, QString* why = nullptr, const MergeOptions& options = {});
bool MergeRows(TDataSet& source, TDataSet& target, QString* why = nullptr, const MergeOptions& options = {});

// The first sheet of a workbook into the table, keyed by column 1; the rows
// that failed are listed after the commit. False when the spreadsheet layer
// could not start (the message has been shown).
bool ExcelToTable(const QString& fileName, TDataSet& table);
// The table's visible fields into a new workbook saved under the file name
// and then shown. False when the table is empty or the spreadsheet layer
// could not start (the message has been shown).
bool TableToExcel(TDataSet& table, const QString& fileName);

// The records of a CSV text, each as its list of values. Records end at CR
// LF, CR or LF; a quoted value runs to its closing quote (a doubled quote
// stands for one), across line breaks when that quote ends the value (a
// "," or a line end follows it), otherwise to the end of its own line: it
// never closed. An empty line is a record without values.
QList<QStringList> csvRecords(const QString& text);

// The same records one at a time, for files too large to hold as lists:
// the values are views into the text, valid until the next record is read
// (a value with a doubled quote is held by the reader).
class CsvReader {
public:
    explicit CsvReader(QStringView text) : m_text(text) {}
    // False at the end of the text.
    bool next(QList<QStringView>& values);
    // Characters read so far.
    qsizetype position() const { return m_pos; }
    // Whether the record last read has a quoted value that never closes
    // (it ended at its line's end): a line to report, not to store.
    bool unclosed() const { return m_unclosed; }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    bool m_unclosed = false;
    QStringList m_unquoted;
};

} // namespace MySQLite

namespace MySQLite {

// The text of a file or another database as a value of a column with this
// declared type, as the imports store it: empty text is null in number, date
// and flag columns; dates become "YYYY-MM-DD[ HH:MM:SS]", flags 0 or 1.
// Returns the reason when the text is no value of that type (the value is
// then invalid), empty otherwise.
QString valueFromText(const QString& text, const QString& declaredType, const QString& fieldName, QVariant& value);

} // namespace MySQLite
