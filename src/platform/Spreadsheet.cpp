/*
 * Keeps workbooks in memory and writes them to .xlsx through XlsxWriter, either whole (Workbook)
 * or streamed cell by cell (SheetWriter). Application shows a workbook by writing it to a file and
 * handing that file to Shell::openFile. Files written for unnamed workbooks go to the temporary
 * folder and are registered with ShownFiles. ShownFiles is a process-wide list that removes them
 * at program exit and, once per run, sweeps day-old leftovers of earlier runs.
 */
#include "platform/Spreadsheet.h"

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/XlsxReader.h"
#include "platform/XlsxWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace Spreadsheet {
namespace {

// Read only by Application::create(), so a test can make every start fail.
bool g_startFails = false;

// Unnamed workbooks are shown from files of their own in the temporary
// folder. The desktop program reads such a file after we hand it over, so
// it cannot go at once: the files of this run go when the program ends, and
// ones an earlier run left (it ended abruptly, or the spreadsheet program
// still held them) go at the first showing once they are a day old.
class ShownFiles {
public:
    static ShownFiles& instance()
    {
        // A function-local static: built at its first use, destroyed at program exit, when its
        // destructor removes this run's files.
        static ShownFiles files;
        return files;
    }
    // QTemporaryFile replaces the X's with a unique part; the sweep's filter "Quira-*.xlsx"
    // matches every name this pattern yields.
    static QString pattern() { return QStringLiteral("Quira-XXXXXX.xlsx"); }
    void add(const QString& file)
    {
        // The first registered file triggers the sweep, so a run that shows nothing never scans
        // the temporary folder.
        sweepOnce();
        m_files.append(file);
    }
    void removeAll()
    {
        // A failed remove, such as of a file the spreadsheet program still holds, is ignored and
        // its name dropped; a later run's sweep takes it.
        for (const QString& file : std::as_const(m_files)) QFile::remove(file);
        m_files.clear();
    }
    ~ShownFiles() { removeAll(); }

private:
    void sweepOnce()
    {
        if (m_swept) return;
        // Set before scanning, so the sweep runs at most once per process even when it removes
        // nothing.
        m_swept = true;
        const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
        const QFileInfoList old = QDir(QDir::tempPath()).entryInfoList({QStringLiteral("Quira-*.xlsx")}, QDir::Files);
        // A file gone since the listing has no time (an invalid time counts as
        // earlier than any): its name may already be another run's new file.
        for (const QFileInfo& info : old) {
            const QDateTime modified = info.lastModified();
            if (modified.isValid() && modified < dayAgo) QFile::remove(info.absoluteFilePath());
        }
    }
    QStringList m_files;
    bool m_swept = false;
};

} // namespace

// ---- Workbook

Workbook::Workbook() { m_sheets.push_back(std::make_unique<Worksheet>(QStringLiteral("Sheet1"))); }

std::unique_ptr<Workbook> Workbook::open(const QString& fileName, QString* error)
{
    auto book = std::make_unique<Workbook>();
    QString reason;
    if (!readXlsx(fileName, book->m_sheets, reason)) {
        if (error) *error = reason;
        return nullptr;
    }
    // The name is kept only after a successful read; on failure the partly filled book is dropped
    // and the reason goes out only when the caller passed a pointer.
    book->m_fileName = fileName;
    return book;
}

Worksheet* Workbook::worksheet(int index)
{
    // Counts from 1: with 3 sheets, index 3 gives m_sheets[2], while 0 and 4 give nullptr.
    return index >= 1 && index <= sheetCount() ? m_sheets[size_t(index - 1)].get() : nullptr;
}

Worksheet* Workbook::addSheet(const QString& name)
{
    m_sheets.push_back(std::make_unique<Worksheet>(name));
    return m_sheets.back().get();
}

bool Workbook::saveAs(const QString& fileName)
{
    // The name is taken only after the write succeeded, so a failed save leaves the earlier name,
    // or none, in place.
    if (!writeTo(fileName)) return false;
    m_fileName = fileName;
    return true;
}

bool Workbook::writeTo(const QString& fileName) const
{
    XlsxWriter writer(fileName, sheetCount());
    for (const auto& sheet : m_sheets) {
        // The first sheet that cannot begin ends the write with false, and finish() is then never
        // called.
        if (!writer.beginSheet(sheet->name(), sheet->columnWidths())) return false;
        for (const auto& [key, cell] : sheet->cells()) {
            // key.first is the row, key.second the column; each cell goes out as the kind it was
            // stored as.
            if (cell.isNumber) writer.number(key.first, key.second, cell.number);
            else writer.text(key.first, key.second, cell.text);
        }
    }
    return writer.finish();
}

// ---- SheetWriter

SheetWriter::SheetWriter(const QString& fileName, const QString& sheetName) : m_sheetName(sheetName)
{
    // An invalid sheet name leaves no writer, so isOpen() is false and every later call fails.
    if (XlsxWriter::validSheetName(sheetName)) m_writer = std::make_unique<XlsxWriter>(fileName, 1);
}

SheetWriter::~SheetWriter() = default;

bool SheetWriter::isOpen() const { return m_writer && m_writer->isOpen(); }

void SheetWriter::setColumnWidth(int column, double characters)
{
    // Widths count only before the sheet's XML begins and only for columns 1 to kMaxColumns;
    // others are dropped silently.
    if (!m_begun && column >= 1 && column <= kMaxColumns) m_widths[column] = characters;
}

// The sheet's XML starts at its first cell, once the widths are known.
bool SheetWriter::begin()
{
    if (!m_begun) m_begun = m_writer && m_writer->beginSheet(m_sheetName, m_widths);
    return m_begun;
}

bool SheetWriter::setText(int row, int column, const QString& text)
{
    // The checks come before begin(), so a rejected first cell does not yet fix the column widths.
    if (!isOpen() || !inSheet(row, column) || text.size() > kMaxCellText || !begin()) return false;
    // An empty text writes no cell but succeeds; the sheet has begun all the same.
    if (text.isEmpty()) return true;
    // A plain number goes through numberText with the text as given, not a converted double.
    return isPlainNumber(text) ? m_writer->numberText(row, column, text) : m_writer->text(row, column, text);
}

bool SheetWriter::finish()
{
    // Calling begin() here makes a table with no cells still give a file with one empty sheet.
    if (!isOpen() || !begin()) return false;
    return m_writer->finish();
}

// ---- Application

std::unique_ptr<Application> Application::create()
{
    if (g_startFails) return nullptr;
    return std::unique_ptr<Application>(new Application());
}

void Application::setStartFailsForTesting(bool fails) { g_startFails = fails; }

void Application::removeShownTemporaryFiles() { ShownFiles::instance().removeAll(); }

bool Application::setVisible(bool visible)
{
    m_visible = visible;
    if (!visible) return true;
    // shownFiles() reports only this showing; hiding returns above and leaves the list as it was.
    m_shown.clear();
    bool ok = true;
    for (const auto& book : m_books) {
        QString file = book->fileName();
        const bool temporary = file.isEmpty();
        if (temporary) {
            QTemporaryFile temp(QDir::tempPath() + u'/' + ShownFiles::pattern());
            // Otherwise the file would go when temp leaves scope, before the desktop program reads
            // it.
            temp.setAutoRemove(false);
            if (!temp.open()) {
                ok = false;
                // A book that gets no file makes the result false, yet the remaining books are
                // still shown.
                continue;
            }
            file = temp.fileName();
        }
        // A named book is written over its own file, which is how showing saves it.
        if (book->writeTo(file) && Shell::openFile(file)) {
            m_shown.append(file);
            // Only temporary files are registered for removal; a named book's file stays.
            if (temporary) ShownFiles::instance().add(file);
            continue;
        }
        ok = false;
        if (temporary) QFile::remove(file);   // nothing will read it
    }
    return ok;
}

bool Application::showFile(const QString& fileName, bool temporary)
{
    m_visible = true;
    if (!Shell::openFile(fileName)) {
        if (temporary) QFile::remove(fileName);   // nothing will read it
        return false;
    }
    m_shown.append(fileName);
    if (temporary) ShownFiles::instance().add(fileName);
    return true;
}

bool Application::showOrKeep(const QString& temporaryFile, QString* kept)
{
    m_visible = true;
    if (Shell::openFile(temporaryFile)) {
        m_shown.append(temporaryFile);
        ShownFiles::instance().add(temporaryFile);
        return true;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // When the documents folder is unknown or cannot be made, the home folder takes its place.
    if (folder.isEmpty() || !QDir().mkpath(folder)) folder = QDir::homePath();
    const QString stem = QDir(folder).filePath(QStringLiteral("Excel出力_") +
                                               Clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss")));
    QString target = stem + QStringLiteral(".xlsx");
    // An existing name gets a counter: stem.xlsx, then stem_2.xlsx, stem_3.xlsx, until one is
    // free.
    for (int n = 2; QFileInfo::exists(target); ++n) target = stem + QStringLiteral("_%1.xlsx").arg(n);
    // A rename across file systems copies; the file stays where it was when neither works.
    *kept = QFile::rename(temporaryFile, target) ? target : temporaryFile;
    // Files::giveUsualMode runs only for a file that was actually moved.
    if (*kept == target) Files::giveUsualMode(target);
    return false;
}

QString Application::savedNotShownText(const QString& fileName)
{
    return QStringLiteral("Excelファイルを保存しました。\r\n") + QDir::toNativeSeparators(fileName) +
           QStringLiteral("\r\n\r\nこのファイルを開く表計算ソフトがこのパソコンに見つからないため、表示できません。");
}

QString Application::newTemporaryFile()
{
    QTemporaryFile temp(QDir::tempPath() + u'/' + ShownFiles::pattern());
    temp.setAutoRemove(false);
    return temp.open() ? temp.fileName() : QString();
}

Workbook* Application::addWorkbook()
{
    m_books.push_back(std::make_unique<Workbook>());
    return m_books.back().get();
}

Workbook* Application::openWorkbook(const QString& fileName, QString* error)
{
    auto book = Workbook::open(fileName, error);
    if (!book) return nullptr;
    m_books.push_back(std::move(book));
    return m_books.back().get();
}

void Application::quit()
{
    // Books go unwritten; m_shown stays, so shownFiles() still lists the last showing.
    m_books.clear();
    m_visible = false;
}

} // namespace Spreadsheet
