#pragma once
// The shared free routines that windows of every subsystem call: the SQL
// dialect hook, the grid export to a spreadsheet, text clean-up, line
// splitting, folder creation and copy, download and a short busy wait.
#include "platform/GridRoles.h"
#include <QString>
#include <QStringList>
#include <Qt>

class QTableView;
class QWidget;

// Header role through which a grid's model gives a column's display width in
// characters; without it the view's column width is divided by the average
// character width of the view's font.
inline constexpr int DisplayWidthRole = GridRoles::DisplayWidth;

// SQL of the date queries for the database kind; kind 0 (SQLite) is returned unchanged.
QString AdaptSQLToDB(const QString& sql, int kind);

// Asks "Excelに出力しますか？" and exports the grid's visible columns (titles in
// row 1, the grid's display texts from row 2) to a new workbook opened in
// the desktop's spreadsheet program. False when the user said No or the
// spreadsheet could not start: the calling action ends there.
bool GridToExcel(QTableView* grid);

QString CommaToSpace(const QString& text);
QString RemoveSpaces(const QString& text);
QString MapString(const QString& text, unsigned flags);
QString ToHalfWidth(const QString& text);
void SplitCsvLine(const QString& line, QStringList& values);
void SplitTabLine(const QString& line, QStringList& values, int slotCount = 0);

bool MakeFolders(const QString& path);
bool CopyFolder(QWidget* owner, const QString& source, const QString& destination);
bool DownloadFile(const QString& url, const QString& fileName);

// Blocks the calling thread for the time given: windows neither repaint nor take input meanwhile.
void BusyWait(int milliseconds);
