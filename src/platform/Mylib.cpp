#include "platform/Mylib.h"

#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"
#include "platform/Text.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <cmath>

namespace {

// Repainting is suspended for the export and comes back however it ends.
class UpdatesSuspended {
public:
    explicit UpdatesSuspended(QWidget* w) : m_widget(w), m_was(w->updatesEnabled()) { w->setUpdatesEnabled(false); }
    ~UpdatesSuspended() { m_widget->setUpdatesEnabled(m_was); }
    UpdatesSuspended(const UpdatesSuspended&) = delete;
    UpdatesSuspended& operator=(const UpdatesSuspended&) = delete;
private:
    QWidget* m_widget;
    bool m_was;
};

// Logical columns the grid shows, in the order it shows them.
QList<int> visibleColumns(const QTableView* grid)
{
    QList<int> columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical)) columns.append(logical);
    }
    return columns;
}

double displayWidth(const QTableView* grid, int column)
{
    const QVariant hint = grid->model()->headerData(column, Qt::Horizontal, DisplayWidthRole);
    if (hint.isValid() && hint.toDouble() > 0) return hint.toDouble();
    const int charWidth = qMax(1, grid->fontMetrics().averageCharWidth());
    return qMax(1.0, std::round(double(grid->columnWidth(column)) / charWidth));
}

// The text the grid shows in a cell: the delegate's display form of the value.
QString shownText(const QTableView* grid, const QModelIndex& index)
{
    const QVariant value = index.data(Qt::DisplayRole);
    auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(index.column()));
    if (!delegate) delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegate());
    if (delegate && value.isValid()) return delegate->displayText(value, grid->locale());
    return value.toString();
}

} // namespace

QString AdaptSQLToDB(const QString& sql, int)
{
    // SQLite is the only kind the connection step sets; its date SQL needs no change.
    return sql;
}

bool GridToExcel(QTableView* grid)
{
    if (!Dialogs::ask(QStringLiteral("Excelに出力しますか？"), Dialogs::Icon::Information)) return false;
    auto excel = Spreadsheet::Application::create();
    if (!excel) {
        Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
        return false;
    }
    // The rows go straight into a new file, which the desktop program shows once complete.
    const QString file = Spreadsheet::Application::newTemporaryFile();
    if (file.isEmpty()) {
        Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
        return true;
    }
    Spreadsheet::SheetWriter sheet(file);
    QAbstractItemModel* model = grid->model();
    const QList<int> columns = model ? visibleColumns(grid) : QList<int>();
    for (int n = 0; n < columns.size(); ++n) sheet.setColumnWidth(n + 1, displayWidth(grid, columns[n]));
    for (int n = 0; n < columns.size(); ++n)
        sheet.setText(1, n + 1, model->headerData(columns[n], Qt::Horizontal, Qt::DisplayRole).toString());
    if (model) {
        UpdatesSuspended suspended(grid);
        RunProgress progress(QStringLiteral("Excelファイルに出力しています。"));
        // A dataset's grid takes all its rows at once: the count is asked of
        // the database and the rows are read in growing pages as written.
        if (auto* rows = qobject_cast<DataSetModel*>(model); rows && rows->dataSet() && rows->dataSet()->Active())
            rows->dataSet()->RecordCount();
        while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int n = 0; n < columns.size(); ++n) {
                if (!sheet.setText(row + 2, n + 1, shownText(grid, model->index(row, columns[n])))) {
                    Dialogs::showMessage(QStringLiteral("エラー発生　レコードID ") + model->index(row, 0).data().toString());
                    break;
                }
            }
            progress.step();
        }
        if (model->rowCount() > 0)
            grid->setCurrentIndex(model->index(0, qMax(0, grid->currentIndex().column())));
    }
    // The desktop program shows a file, so the workbook is shown once it is complete.
    if (!sheet.finish()) {
        QFile::remove(file);
        Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    } else if (!excel->showFile(file, true)) {
        Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    }
    return true;
}

QString CommaToSpace(const QString& text) { return Text::commaToSpace(text); }
QString RemoveSpaces(const QString& text) { return Text::removeSpaces(text); }
QString MapString(const QString& text, unsigned flags) { return Text::mapString(text, flags); }
QString ToHalfWidth(const QString& text) { return Text::toHalfWidth(text); }
void SplitCsvLine(const QString& line, QStringList& values) { Text::splitCsvLine(line, values); }
void SplitTabLine(const QString& line, QStringList& values, int slotCount) { Text::splitTabLine(line, values, slotCount); }

bool MakeFolders(const QString& path) { return Files::makeFolders(path); }
bool CopyFolder(QWidget* owner, const QString& source, const QString& destination)
{
    return Files::copyFolder(owner, source, destination);
}
bool DownloadFile(const QString& url, const QString& fileName) { return Net::downloadFile(url, fileName); }

void BusyWait(int milliseconds)
{
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}
