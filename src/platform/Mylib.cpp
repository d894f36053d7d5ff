#include "platform/Mylib.h"

#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Progress.h"
#include "platform/Spreadsheet.h"
#include "platform/Sql.h"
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
    Q_DISABLE_COPY(UpdatesSuspended)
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

// The texts the grid shows in its visible columns: each value in its
// column delegate's display form, as the view paints it.
class ShownColumns {
public:
    explicit ShownColumns(const QTableView* grid) : m_columns(visibleColumns(grid)), m_locale(grid->locale())
    {
        for (int column : m_columns) {
            auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(column));
            m_delegates.append(delegate ? delegate : qobject_cast<QStyledItemDelegate*>(grid->itemDelegate()));
        }
    }
    int count() const { return int(m_columns.size()); }
    int column(int n) const { return m_columns[n]; }
    QString text(int n, const QVariant& value) const
    {
        if (m_delegates[n] && value.isValid()) return m_delegates[n]->displayText(value, m_locale);
        return value.toString();
    }

private:
    QList<int> m_columns;
    QList<QStyledItemDelegate*> m_delegates;
    QLocale m_locale;
};

// Writes one record from the display values of the model's columns; a cell
// that cannot be written is reported with the record's ID (the first model
// column) and the rest of the record is skipped.
template <typename DisplayOf>
void writeRecord(Spreadsheet::SheetWriter& sheet, int row, const ShownColumns& shown, const DisplayOf& displayOf)
{
    for (int n = 0; n < shown.count(); ++n) {
        if (!sheet.setText(row, n + 1, shown.text(n, displayOf(shown.column(n))))) {
            Dialogs::showMessage(QStringLiteral("エラー発生　レコードID ") + displayOf(0).toString());
            return;
        }
    }
}

// A data set's grid is written from the data set's statement run once more,
// row after row, formatted as the model shows them: the grid itself keeps
// only the rows it had. False when the grid is not over a data set at rest
// (a pending edit shows in the grid alone).
bool writeDataSetRows(Spreadsheet::SheetWriter& sheet, QAbstractItemModel* model, const ShownColumns& shown,
                      RunProgress& progress)
{
    auto* rows = qobject_cast<DataSetModel*>(model);
    TDataSet* ds = rows ? rows->dataSet() : nullptr;
    if (!ds || ds->state() != TDataSet::State::Browse) return false;
    int row = 2;
    try {
        ds->forEachRow([&] {
            writeRecord(sheet, row++, shown, [rows](int column) { return rows->currentRowDisplay(column); });
            progress.step();
            return true;
        });
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    return true;
}

void writeModelRows(Spreadsheet::SheetWriter& sheet, QAbstractItemModel* model, const ShownColumns& shown,
                    RunProgress& progress)
{
    while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    for (int row = 0; row < model->rowCount(); ++row) {
        writeRecord(sheet, row + 2, shown, [model, row](int column) { return model->index(row, column).data(); });
        progress.step();
    }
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
    const ShownColumns shown(grid);
    for (int n = 0; n < shown.count(); ++n) sheet.setColumnWidth(n + 1, displayWidth(grid, shown.column(n)));
    for (int n = 0; n < shown.count(); ++n)
        sheet.setText(1, n + 1, model->headerData(shown.column(n), Qt::Horizontal, Qt::DisplayRole).toString());
    if (model) {
        UpdatesSuspended suspended(grid);
        RunProgress progress(QStringLiteral("Excelファイルに出力しています。"));
        if (!writeDataSetRows(sheet, model, shown, progress)) writeModelRows(sheet, model, shown, progress);
        if (model->rowCount() > 0)
            grid->setCurrentIndex(model->index(0, qMax(0, grid->currentIndex().column())));
    }
    // The desktop program shows a file, so the workbook is shown once it is
    // complete; with no program to show it, the file is kept and named.
    QString kept;
    if (!sheet.finish()) {
        QFile::remove(file);
        Dialogs::showMessage(QStringLiteral("Excelを起動できません。"));
    } else if (!excel->showOrKeep(file, &kept)) {
        Dialogs::showMessage(Spreadsheet::Application::savedNotShownText(kept));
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
