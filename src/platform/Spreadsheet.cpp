#include "platform/Spreadsheet.h"

#include "platform/Shell.h"
#include "platform/XlsxReader.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cstdio>
#include <xlsxwriter.h>

namespace Spreadsheet {
namespace {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr int kMaxCellText = 32767;

bool inSheet(int row, int column) { return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns; }

// Texts a number cell gives back exactly as they were typed.
// -?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?, at most 11 characters; checked by
// hand, as every cell of a large sheet passes here.
bool isPlainNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 11) return false;
    auto digit = [&text](qsizetype i) { return text[i] >= u'0' && text[i] <= u'9'; };
    qsizetype i = text[0] == u'-' ? 1 : 0;
    if (i >= n || !digit(i)) return false;
    if (text[i] == u'0') {
        ++i;
    } else {
        while (i < n && digit(i)) ++i;
    }
    if (i == n) return true;
    if (text[i] != u'.' || i + 1 >= n) return false;
    for (qsizetype k = i + 1; k < n; ++k)
        if (!digit(k)) return false;
    return text[n - 1] != u'0';
}

bool g_startFails = false;

// Puts a finished part in the target's place once it holds what was
// written. libxlsxwriter reports success even when writing its temporary
// files failed (a full temporary folder), leaving pieces out, so the part is
// checked against the cells and rows of each sheet before it counts.
// rename(2) replaces the target in one step: the name never stands free for
// another process to take or to sweep away in between.
bool replaceWithPart(const QString& part, const QString& target, const std::vector<WrittenSheet>& sheets)
{
    QString error;
    if (!checkXlsx(part, sheets, error) || std::rename(QFile::encodeName(part).constData(),
                                                QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

// Unnamed workbooks are shown from files of their own in the temporary
// folder. The desktop program reads such a file after we hand it over, so
// it cannot go at once: the files of this run go when the program ends, and
// ones an earlier run left (it ended abruptly, or the spreadsheet program
// still held them) go at the first showing once they are a day old.
class ShownFiles {
public:
    static ShownFiles& instance()
    {
        static ShownFiles files;
        return files;
    }
    static QString pattern() { return QStringLiteral("Quira-XXXXXX.xlsx"); }
    void add(const QString& file)
    {
        sweepOnce();
        m_files.append(file);
    }
    void removeAll()
    {
        for (const QString& file : std::as_const(m_files)) QFile::remove(file);
        m_files.clear();
    }
    ~ShownFiles() { removeAll(); }

private:
    void sweepOnce()
    {
        if (m_swept) return;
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

// ---- Worksheet

void Worksheet::setColumnWidth(int column, double characters)
{
    if (column >= 1 && column <= kMaxColumns) m_widths[column] = characters;
}

double Worksheet::columnWidth(int column) const
{
    const auto it = m_widths.find(column);
    return it == m_widths.end() ? 0.0 : it->second;
}

bool Worksheet::setText(int row, int column, const QString& text)
{
    if (!inSheet(row, column) || text.size() > kMaxCellText) return false;
    if (isPlainNumber(text)) return setNumber(row, column, text.toDouble());
    if (text.isEmpty()) {
        m_cells.erase({row, column});
        return true;
    }
    m_cells[{row, column}] = Cell{text, 0, false};
    return true;
}

bool Worksheet::setNumber(int row, int column, double value)
{
    if (!inSheet(row, column)) return false;
    m_cells[{row, column}] = Cell{QString::number(value, 'g', 15), value, true};
    return true;
}

QString Worksheet::value(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? QString() : it->second.text;
}

bool Worksheet::isNumber(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it != m_cells.end() && it->second.isNumber;
}

int Worksheet::usedRowCount() const
{
    if (m_cells.empty()) return 1;
    return m_cells.rbegin()->first.first - m_cells.begin()->first.first + 1;
}

void Worksheet::putCell(int row, int column, Cell cell)
{
    if (inSheet(row, column)) m_cells[{row, column}] = std::move(cell);
}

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
    book->m_fileName = fileName;
    return book;
}

Worksheet* Workbook::worksheet(int index)
{
    return index >= 1 && index <= sheetCount() ? m_sheets[size_t(index - 1)].get() : nullptr;
}

Worksheet* Workbook::addSheet(const QString& name)
{
    m_sheets.push_back(std::make_unique<Worksheet>(name));
    return m_sheets.back().get();
}

bool Workbook::saveAs(const QString& fileName)
{
    if (!writeTo(fileName)) return false;
    m_fileName = fileName;
    return true;
}

bool Workbook::writeTo(const QString& fileName) const
{
    // libxlsxwriter writes a whole file at once; write beside the target and
    // replace it only when the new file is complete.
    const QString part = fileName + QStringLiteral(".part");
    lxw_workbook* book = workbook_new(QFile::encodeName(part).constData());
    if (!book) return false;
    bool ok = true;
    std::vector<WrittenSheet> written;
    for (const auto& sheet : m_sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet->name().toUtf8().constData());
        if (!ws) {
            ok = false;
            break;
        }
        for (const auto& [column, width] : sheet->columnWidths())
            worksheet_set_column(ws, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr);
        WrittenSheet counts;
        int lastRow = 0;
        for (const auto& [key, cell] : sheet->cells()) {
            // libxlsxwriter leaves an empty text out of the file.
            if (!cell.isNumber && cell.text.isEmpty()) continue;
            const auto row = lxw_row_t(key.first - 1);
            const auto col = lxw_col_t(key.second - 1);
            const lxw_error e = cell.isNumber
                ? worksheet_write_number(ws, row, col, cell.number, nullptr)
                : worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(), nullptr);
            if (e != LXW_NO_ERROR) ok = false;
            ++counts.cells;
            if (key.first != lastRow) ++counts.rows;
            lastRow = key.first;
        }
        written.push_back(counts);
    }
    ok = workbook_close(book) == LXW_NO_ERROR && ok;
    if (!ok) {
        QFile::remove(part);
        return false;
    }
    return replaceWithPart(part, fileName, written);
}

// ---- SheetWriter

SheetWriter::SheetWriter(const QString& fileName, const QString& sheetName)
    : m_fileName(fileName), m_part(fileName + QStringLiteral(".part"))
{
    // Constant memory: libxlsxwriter writes each row out when the next begins.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    m_book = workbook_new_opt(QFile::encodeName(m_part).constData(), &options);
    if (m_book) m_sheet = workbook_add_worksheet(m_book, sheetName.toUtf8().constData());
}

SheetWriter::~SheetWriter()
{
    if (!m_book) return;
    workbook_close(m_book);
    QFile::remove(m_part);
}

void SheetWriter::setColumnWidth(int column, double characters)
{
    if (m_sheet && column >= 1 && column <= kMaxColumns)
        worksheet_set_column(m_sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), characters, nullptr);
}

bool SheetWriter::setText(int row, int column, const QString& text)
{
    if (!m_sheet || !inSheet(row, column) || text.size() > kMaxCellText) return false;
    if (text.isEmpty()) return true;
    // A cell written again would leave the file with fewer cells than counted.
    if (row == m_lastRow && column <= m_lastColumn) return false;
    const auto r = lxw_row_t(row - 1);
    const auto c = lxw_col_t(column - 1);
    const lxw_error e = isPlainNumber(text) ? worksheet_write_number(m_sheet, r, c, text.toDouble(), nullptr)
                                            : worksheet_write_string(m_sheet, r, c, text.toUtf8().constData(), nullptr);
    if (e != LXW_NO_ERROR) {
        m_ok = false;
        return false;
    }
    ++m_cells;
    if (row != m_lastRow) ++m_rows;
    m_lastRow = row;
    m_lastColumn = column;
    return true;
}

bool SheetWriter::finish()
{
    if (!m_book) return false;
    const bool ok = workbook_close(m_book) == LXW_NO_ERROR && m_sheet && m_ok;
    m_book = nullptr;
    m_sheet = nullptr;
    if (!ok) {
        QFile::remove(m_part);
        return false;
    }
    return replaceWithPart(m_part, m_fileName, {WrittenSheet{m_cells, m_rows}});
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
    m_shown.clear();
    bool ok = true;
    for (const auto& book : m_books) {
        QString file = book->fileName();
        const bool temporary = file.isEmpty();
        if (temporary) {
            QTemporaryFile temp(QDir::tempPath() + u'/' + ShownFiles::pattern());
            temp.setAutoRemove(false);
            if (!temp.open()) {
                ok = false;
                continue;
            }
            file = temp.fileName();
        }
        if (book->writeTo(file) && Shell::openFile(file)) {
            m_shown.append(file);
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
    m_books.clear();
    m_visible = false;
}

} // namespace Spreadsheet
