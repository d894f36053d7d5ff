/*
 * Runs the second year-change step around an editable grid over YearChange::exchangeTable, in
 * which only the new-number column takes input. It also offers a search box that jumps to a user
 * number, CSV and Excel export and import of the same table, a duplicate check and the final
 * switch to the new numbers. Each file action, the check and the switch first post a pending grid
 * edit, and every handler except the check ends by reopening the table, so the grid shows what the
 * database holds. Enter in the grid, or the end of an edit, moves to the next row in the same
 * column, so numbers can be typed one borrower after another.
 */
#include "circulation/U_koushin2.h"

#include "circulation/U_Fname_WK5.h"
#include "circulation/YearChange.h"
#include "data/InstallSettings.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "circulation/FormParts.h"
#include "platform/DataSetOpen.h"
#include "platform/Forms.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

using FormParts::heading;

const QString kCsvFilter = QStringLiteral("CSVファイル (*.CSV)");
const QString kExcelFilter = QStringLiteral("Excelファイル (*.xlsx)");
// Compared case-insensitively with field names: the table defines it as Seito_NO2 and the
// duplicate statement spells it seito_No2.
const QString kNewNumber = QStringLiteral("Seito_NO2");

// Only the new number is typed, in half-width characters, and each value is
// stored as soon as it is entered.
class NewNumberDelegate : public QStyledItemDelegate {
public:
    NewNumberDelegate(DataSetModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Returning no editor keeps every other column read-only, even though the model is
        // editable and the grid starts an edit on any trigger.
        if (!isNewNumber(index)) return nullptr;
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(6);
        return edit;
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Trimmed and made half-width first, so a number typed in full-width characters stores the
        // same text as one typed in half-width. Unchanged text returns before anything is written,
        // so leaving a cell without typing posts nothing.
        const QString text = ToHalfWidth(static_cast<QLineEdit*>(editor)->text().trimmed());
        if (text == index.data(Qt::EditRole).toString()) return;
        TDataSet* ds = m_model->dataSet();
        model->setData(index, text);
        // Posted at once rather than when the row changes. A failed post is cancelled, so the row
        // goes back to its stored value and the error is reported.
        try {
            ds->Post();
        } catch (const Sql::Error& e) {
            ds->Cancel();
            Dialogs::error(e.message());
        }
    }

private:
    bool isNewNumber(const QModelIndex& index) const
    {
        // A negative field index, a view column with no field, counts as not the new-number
        // column.
        const int f = m_model->fieldOf(index.column());
        return f >= 0 && m_model->dataSet()->fields()[f].name.compare(kNewNumber, Qt::CaseInsensitive) == 0;
    }

    DataSetModel* m_model;
};

// Adds the default extension only when the name has none: list.txt stays as it is, while list
// becomes list.CSV.
QString withSuffix(QString file, const QString& suffix)
{
    if (QFileInfo(file).suffix().isEmpty()) file += suffix;
    return file;
}

} // namespace

// m_model is built from m_list.get(). This works because m_list is declared, and so initialised,
// before m_model.
Tkoushin2::Tkoushin2(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_list(YearChange::exchangeTable(dm.mainConnection())), m_grid(new QTableView(this)),
      m_model(new DataSetModel(m_list.get(), this)), m_search(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("新年度更新処理(2)"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("在校生の利用者番号の変更作業"), this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("利用者番号とは毎年変わる生徒番号・児童番号・園児番号等のことです。"), this));
    const QString lines[] = {
        QStringLiteral("【この処理の目的】"), QStringLiteral("在校生の利用者番号を変更する作業です。"),
        QStringLiteral("利用者番号とは毎年変わる学生番号・生徒番号・児童番号・園児番号等のことです。"), QStringLiteral("【手順】"),
        QStringLiteral("①　新年度の利用者番号を”新利用者番号”欄に入れる。"), QStringLiteral("⇒"),
        QStringLiteral("②　利用者番号の重複をチェックする。"), QStringLiteral("⇒"),
        QStringLiteral("③　すべての利用者番号の入力が終了したら、"),
        QStringLiteral("※　新利用者番号はCSV・Excelから入力することも可能"),
        QStringLiteral("すべての新しい利用者番号を入れる前に実行すると、新旧の利用者番号が混在することになりますので、注意してください。"),
        QStringLiteral("必ずデータのバックアップをしてから実行してください。")};
    for (const QString& line : lines) layout->addWidget(new QLabel(line, this));
    m_manual = new QLabel(QStringLiteral("説明書はここをダブルクリック"), this);
    // QLabel has no double-click signal, so the dialog's event filter catches the double-click
    // instead.
    m_manual->installEventFilter(this);
    layout->addWidget(m_manual);

    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("利用者番号検索"), this));
    search->addWidget(m_search);
    search->addStretch();
    layout->addLayout(search);
    connect(m_search, &QLineEdit::returnPressed, this, &Tkoushin2::SearchEnter);

    m_model->setEditable(true);
    m_grid->setModel(m_model);
    auto* delegate = new NewNumberDelegate(m_model, m_grid);
    m_grid->setItemDelegate(delegate);
    // With every trigger enabled, typing into a new-number cell starts the edit straight away.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // An open editor receives its own keys, so this filter only sees Enter while no cell is being
    // edited.
    m_grid->installEventFilter(this);
    // Enter in the editor stores the number and goes on to the next borrower.
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
        // Every close except RevertModelCache, which is the hint for an abandoned edit such as
        // Escape, moves down. That includes an editor closed by losing focus.
        if (hint != QAbstractItemDelegate::RevertModelCache) moveDown();
    });
    layout->addWidget(m_grid, 1);

    auto* buttons = new QGridLayout;
    // No action button is auto-default, so Enter in the search box or the grid never presses one.
    auto button = [this, buttons](const QString& caption, int row, int col, void (Tkoushin2::*handler)()) {
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(false);
        buttons->addWidget(b, row, col);
        connect(b, &QPushButton::clicked, this, handler);
    };
    button(QStringLiteral("CSV入力"), 0, 0, &Tkoushin2::CsvInClick);
    button(QStringLiteral("CSV出力"), 0, 1, &Tkoushin2::CsvOutClick);
    button(QStringLiteral("Excel入力"), 1, 0, &Tkoushin2::ExcelInClick);
    button(QStringLiteral("Excel出力"), 1, 1, &Tkoushin2::ExcelOutClick);
    button(QStringLiteral("重複チェック"), 0, 2, &Tkoushin2::DuplicateClick);
    button(QStringLiteral("クラス替え処理の実行"), 1, 2, &Tkoushin2::ChangeClick);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setAutoDefault(false);
    buttons->addWidget(close, 1, 3);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(buttons);
}

Tkoushin2::~Tkoushin2()
{
    // m_list is destroyed with the members, before QDialog deletes the child grid and model.
    // Detaching the grid here stops it asking the model for rows after the data set is gone.
    m_grid->setModel(nullptr);
}

void Tkoushin2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // An already open table is not reopened on a later show.
    if (Forms::opens(event) && !m_list->Active()) openList();
}

void Tkoushin2::openList()
{
    openOrShowError(*m_list);
}

void Tkoushin2::closeList()
{
    // A pending grid edit is posted before closing, so typed numbers are kept. A failing post
    // throws to the handler, and each handler calls this inside its try.
    if (m_list->state() == TDataSet::State::Edit) m_list->Post();
    m_list->Close();
}

bool Tkoushin2::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_manual && event->type() == QEvent::MouseButtonDblClick) {
        ManualDoubleClick();
        // Consumed, so the label gets no further handling of the double-click.
        return true;
    }
    if (watched == m_grid && FormParts::isEnterPress(event)) {
        moveDown();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Tkoushin2::moveDown()
{
    const QModelIndex current = m_grid->currentIndex();
    if (!current.isValid()) return;
    // At the last loaded row the model first loads more, so Enter keeps going through a table
    // loaded in batches. At the true last row next is invalid and the cursor stays where it is.
    if (current.row() + 1 >= m_model->rowCount() && m_model->canFetchMore({})) m_model->fetchMore({});
    const QModelIndex next = m_model->index(current.row() + 1, current.column());
    if (next.isValid()) m_grid->setCurrentIndex(next);
}

void Tkoushin2::SearchEnter()
{
    // Does nothing while the table is closed.
    if (!m_list->Active()) return;
    const QString wanted = m_search->text();
    const int field = m_list->fieldIndex(QStringLiteral("seito_No"));
    const int rows = m_list->RecordCount();
    int row = 0;
    while (row < rows && m_list->valueAt(row, field).toString() < wanted) ++row;
    if (row < rows) {
        m_list->MoveTo(row);
        // Keeps the current column, or uses the first one when there is no current cell.
        m_grid->setCurrentIndex(m_model->index(row, m_grid->currentIndex().isValid() ? m_grid->currentIndex().column() : 0));
    }
    m_grid->setFocus();
}

void Tkoushin2::CsvOutClick()
{
    QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("SeitoNo_CNV.CSV"), kCsvFilter);
    if (file.isEmpty()) return;
    try {
        // Closing first posts a pending edit, so the exported rows include it.
        closeList();
        MySQLite::ExportTableCSV(*m_list, withSuffix(file, QStringLiteral(".CSV")));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // Reopened whether or not the export failed.
    openList();
}

void Tkoushin2::CsvInClick()
{
    const QString file = Dialogs::openFileName(QStringLiteral("CSV入力"), QStringLiteral("SeitoNo_CNV.CSV"), kCsvFilter);
    if (file.isEmpty()) return;
    try {
        closeList();
        // In mode 1 each line is matched on the first key column and updates that borrower.
        // Because the table has a filter, a line whose number nobody has is passed over rather
        // than added.
        MySQLite::ImportCSV(file, *m_list, 1);
    } catch (const Sql::Error& e) {
        // The import is one transaction: nothing of the file was stored.
        Dialogs::error(e.message());
    }
    // Closed again, so the reopen below starts from a closed table whatever the import left.
    m_list->Close();
    openList();
}

void Tkoushin2::ExcelOutClick()
{
    QString file = Dialogs::saveFileName(QStringLiteral("Excel出力"), QStringLiteral("SeitoNo_CNV.xlsx"), kExcelFilter);
    if (file.isEmpty()) return;
    try {
        closeList();
        MySQLite::TableToExcel(*m_list, withSuffix(file, QStringLiteral(".xlsx")));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    m_list->Close();
    openList();
}

void Tkoushin2::ExcelInClick()
{
    const QString file = Dialogs::openFileName(QStringLiteral("Excel入力"), QStringLiteral("SeitoNo_CNV.xlsx"), kExcelFilter);
    if (file.isEmpty()) return;
    try {
        closeList();
        MySQLite::ExcelToTable(file, *m_list);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    m_list->Close();
    openList();
}

void Tkoushin2::DuplicateClick()
{
    // Built before the try but opened inside it, after a pending edit is posted, so a number just
    // typed takes part in the check.
    auto duplicates = TDataSet::query(m_dm.mainConnection(), YearChange::duplicateSql());
    try {
        if (m_list->state() == TDataSet::State::Edit) m_list->Post();
        duplicates->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    if (duplicates->IsEmpty()) {
        Dialogs::showMessage(QStringLiteral("利用者番号の重複はありません。"));
        return;
    }
    // The window and the duplicates query both live on this stack frame, so the data set outlasts
    // the modal window.
    TFname_wk5 window(this);
    window.setDataSet(*duplicates, QStringLiteral("seito_No2"));
    Dialogs::exec(&window);
}

void Tkoushin2::ChangeClick()
{
    const QString missing = QStringLiteral("新年度の利用者番号がすべて入力されていませんので、この処理は実行できません。");
    try {
        if (m_list->state() == TDataSet::State::Edit) m_list->Post();
        // This first check only decides whether to ask the question. Nothing changes while any
        // borrower lacks a new number.
        if (YearChange::hasMissingNewNumbers(m_dm.mainDb())) {
            Dialogs::showMessage(missing);
            return;
        }
        if (!Dialogs::ask(QStringLiteral("この処理を実行すると、新利用者番号は。新年度の利用者番号に変わります。\r\r実行しますか。"),
                          Dialogs::Icon::Warning))
            return;
        // Checked again with the change: a borrower registered elsewhere
        // while the question was up would lose his user number.
        if (!YearChange::applyNewNumbers(m_dm.mainDb())) Dialogs::showMessage(missing);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // Reloaded in every case. After a success the grid shows the new numbers as user numbers and
    // an empty new-number column.
    m_list->Close();
    openList();
}

void Tkoushin2::ManualDoubleClick()
{
    InstallSettings(m_dm.BaseFolder).openManual(QStringLiteral("YearChange"));
}
