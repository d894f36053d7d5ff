/*
 * Edits the lending register. A query dataset, given LoanList's builders for its ordered,
 * reversed, counted and keyed selects, is shown through KashiboModel in a table whose flag and
 * date cells can be edited. An edit goes from the model's setData to EditCell, which checks the
 * value against its column and holds it in the model under the loan's autoID. writePending later
 * sends all held values as one UPDATE, re-reads the list and finds the loan again. Most actions
 * call writePending first and stop when it fails, so a refused row is never lost by moving on.
 * done writes the held row, closes the list and, after any written change, runs the rebuild window
 * from setRebuild.
 */
#include "circulation/U_kashibo.h"

#include "circulation/LoanList.h"
#include "circulation/U_kashiboDEL.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/BusyProgress.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Clock.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A typed book number is compared as a number; anything else as typed.
QVariant bareNumber(const QString& text)
{
    bool ok = false;
    // Trimmed text that parses as a whole number becomes a qlonglong, so " 0012 " is looked up as
    // 12. Text that does not parse, such as "12a", stays as typed and untrimmed.
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(text);
}

// The only columns setData, EditCell and writePending accept. writePending also builds its SET
// list in this order.
const QStringList kEditable{QStringLiteral("kashiFlg"), QStringLiteral("kashidashibi"), QStringLiteral("henkyakubi"),
                           QStringLiteral("henkyakuyotei")};

} // namespace

// The list grid: the on-loan flag and the three dates are edited in place.
// The changes of a row are held, and shown, until the user leaves the row;
// the window writes them then, or drops them all on ✕.
class KashiboModel : public DataSetModel {
public:
    using Writer = std::function<bool(int row, const QString& field, const QVariant& value)>;
    // The writer is what setData calls for every accepted edit; the window passes EditCell here.
    KashiboModel(TDataSet* ds, Writer writer, QObject* parent) : DataSetModel(ds, parent), m_writer(std::move(writer)) {}

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = DataSetModel::flags(index);
        // Other columns keep the base model's flags, so the grid opens no editor on them.
        if (kEditable.contains(fieldName(index))) f |= Qt::ItemIsEditable;
        return f;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Held values replace the stored ones only on the held loan's row, for both showing and
        // editing. The shown text is formatted by the field's type, as stored values are.
        if (!m_held.isEmpty() && (role == Qt::DisplayRole || role == Qt::EditRole) && isHeldRow(index.row())) {
            const QString field = fieldName(index);
            if (m_held.contains(field)) {
                const QVariant v = m_held.value(field);
                return role == Qt::EditRole ? v : QVariant(TDataSet::formatDisplay(v, dataSet()->fields()[fieldOf(index.column())].type));
            }
        }
        return DataSetModel::data(index, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        const QString field = fieldName(index);
        // Returning false for other roles or columns leaves the cell showing its old value.
        if (role != Qt::EditRole || !kEditable.contains(field)) return false;
        // A cleared date stores no value; a cleared flag stores the empty
        // text the desk writes on return, which the clean-ups read as returned.
        const bool empty = value.toString().isEmpty();
        if (empty && field == QStringLiteral("kashiFlg")) return m_writer(index.row(), field, QStringLiteral(""));
        return m_writer(index.row(), field, empty ? QVariant() : value);
    }

    // The row's changes not yet written, by the loan's number.
    void hold(const QVariant& id, const QString& field, const QVariant& value)
    {
        // Values are held for one loan at a time: a new autoID throws away what was held for the
        // previous one.
        if (m_heldId != id) m_held.clear();
        m_heldId = id;
        m_held.insert(field, value);
        // Repaints the held row so the new value shows at once.
        showHeldRow();
    }
    bool holds() const { return !m_held.isEmpty(); }
    QVariant heldId() const { return m_heldId; }
    const QHash<QString, QVariant>& held() const { return m_held; }
    void drop()
    {
        // With nothing held there is no row to repaint.
        if (m_held.isEmpty()) return;
        m_held.clear();
        showHeldRow();
    }

private:
    QString fieldName(const QModelIndex& index) const
    {
        const int f = fieldOf(index.column());
        // A column that maps to no field gets an empty name, which matches no editable field.
        return f < 0 ? QString() : dataSet()->fields()[f].name;
    }
    bool isHeldRow(int row) const
    {
        const int id = dataSet()->fieldIndex(QStringLiteral("autoID"));
        // Rows are matched by the loan's autoID, not by position, so the held row is found again
        // after a re-read moves it. Rows beyond the fetched count never match.
        return id >= 0 && row < dataSet()->fetchedCount() && dataSet()->valueAt(row, id) == m_heldId;
    }
    void showHeldRow()
    {
        // Only rows read can show it: the rows not read yet of a counted
        // list (two million after the last row) are not read for this.
        for (int row = 0; row < dataSet()->fetchedCount(); ++row)
            if (dataSet()->isLoaded(row) && isHeldRow(row)) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    }
    Writer m_writer;
    QVariant m_heldId;
    QHash<QString, QVariant> m_held;
};

Tkashibo::Tkashibo(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("貸出簿ファイルの編集"));
    setWindowState(Qt::WindowMaximized);
    m_list = TDataSet::query(dm.mainDb().connectionName());
    m_list->setOrderedSelect(&LoanList::ordered);
    m_list->setReversedSelect(&LoanList::reversed);
    m_list->setCountSelect(&LoanList::counted);
    m_list->setKeyedSelect(&LoanList::after);
    const std::pair<const char*, const char*> fields[] = {
        {"autoID", "連番"}, {"Book_ID", "図書番号"}, {"syomei2", "書名"}, {"seito_No", "利用者番号"}, {"name", "氏名"},
        {"kashiFlg", "貸出中"}, {"kashidashibi", "貸出日"}, {"henkyakubi", "返却日"}, {"henkyakuyotei", "返却予定日"},
        {"seikyu", "請求記号"}, {"yobi1_ID", "請求ラベル"}};
    for (const auto& [name, label] : fields) m_list->defineField(QString::fromUtf8(name), QString::fromUtf8(label));
    m_list->defineField(QStringLiteral("Name_ID"), {}, 0, false);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* filter = new QGroupBox(QStringLiteral("貸出中の図書選択"), this);
    auto* radios = new QHBoxLayout(filter);
    m_onLoan = new QButtonGroup(this);
    // Index 1, "しない", starts checked, so the first read lists every loan; reload adds the on-loan
    // condition only for index 0.
    Forms::addRadios(m_onLoan, filter, radios, {QStringLiteral("する"), QStringLiteral("しない")}, 1);
    connect(m_onLoan, &QButtonGroup::idClicked, this, &Tkashibo::OnLoanClick);
    top->addWidget(new QLabel(QStringLiteral("貸出中の図書 貸出中＝１"), this));
    top->addWidget(filter);
    m_bookSearch = new QLineEdit(this);
    m_userSearch = new QLineEdit(this);
    for (QLineEdit* e : {m_bookSearch, m_userSearch}) e->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_bookSearch, &QLineEdit::returnPressed, this, &Tkashibo::BookSearchEnter);
    connect(m_userSearch, &QLineEdit::returnPressed, this, &Tkashibo::UserSearchEnter);
    top->addWidget(new QLabel(QStringLiteral("図書番号検索"), this));
    top->addWidget(m_bookSearch);
    top->addWidget(new QLabel(QStringLiteral("利用者番号検索"), this));
    top->addWidget(m_userSearch);
    top->addWidget(new QLabel(QStringLiteral("EnterKeyで実行"), this));
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    // autoDefault is off so that Enter in a search box runs only that box's search and does not
    // press one of these buttons.
    auto add = [&](const QString& caption, void (Tkashibo::*slot)()) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(caption);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    add(QStringLiteral("解除"), &Tkashibo::ClearClick);
    add(QStringLiteral("期間指定での削除"), &Tkashibo::PeriodDeleteClick);
    add(QStringLiteral("利用者がいないデータの削除"), &Tkashibo::OrphanDeleteClick);
    add(QStringLiteral("エクセル出力"), &Tkashibo::ExcelClick);
    add(QStringLiteral("CSV出力"), &Tkashibo::CsvClick);
    add(QStringLiteral("印刷"), &Tkashibo::PrintClick);
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setAutoDefault(false);
    // reject reaches done, which first writes the held row.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // The navigator and the sort hint on a row of their own: on one row with
    // the buttons they asked for more width than a laptop's screen has.
    auto* navigation = new QHBoxLayout;
    navigation->addWidget(buildNavigator());
    navigation->addWidget(new QLabel(QStringLiteral("整列：項目名称をクリック(昇順->降順->復元)"), this));
    navigation->addStretch();
    layout->addLayout(navigation);

    m_grid = new QTableView(this);
    m_model = new KashiboModel(
        m_list.get(), [this](int row, const QString& field, const QVariant& value) { return EditCell(row, field, value); },
        this);
    // Until a title is clicked the list is sorted by book number.
    m_model->setInitialOrder(QStringLiteral("Book_ID ASC"));
    m_grid->setModel(m_model);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // A refused write leaves the held row in place and ignores the title click.
        if (writePending()) m_model->sortByTitle(column);
    });
    // The navigator works on the row chosen in the grid. Leaving a row
    // writes its changes, once the grid has finished moving.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& now) {
        // Keeps the dataset's cursor on the grid's row, since the navigator and EditCell work from
        // the cursor.
        if (now.isValid() && m_list->RecNo() != now.row()) m_list->MoveTo(now.row());
        if (!m_model->holds()) return;
        // Deferred one turn of the event loop so the grid has finished moving. Moving between
        // cells of the same loan's row writes nothing; only leaving that loan does.
        QTimer::singleShot(0, this, [this] {
            if (m_model->holds() && !onHeldRow()) writePending();
        });
    });
    layout->addWidget(m_grid, 1);
}

Tkashibo::~Tkashibo() = default;

QWidget* Tkashibo::buildNavigator()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, Nav> buttons[] = {{"|◀", Nav::First}, {"◀", Nav::Prior}, {"▶", Nav::Next},
                                                   {"▶|", Nav::Last},  {"－", Nav::Delete}, {"✕", Nav::Cancel}};
    for (const auto& [text, which] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(text), bar);
        // Each button's tooltip comes from its caption.
        b->setToolTip(Controls::navigatorTip(b->text()));
        b->setAutoDefault(false);
        // A click leaves the focus in the cell being typed into: taking it
        // would write the cell before ✕ could drop it.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, this, [this, which] { NavigatorClick(which); });
        row->addWidget(b);
    }
    return bar;
}

void Tkashibo::NavigatorClick(Nav which)
{
    // With the list closed every button does nothing.
    if (!m_list->Active()) return;
    if (which == Nav::Cancel) {
        // A cell being typed into and the row's changes are dropped; what
        // was written when an earlier row was left stays.
        if (QWidget* editor = QApplication::focusWidget(); editor && m_grid->viewport()->isAncestorOf(editor))
            QMetaObject::invokeMethod(m_grid, "closeEditor", Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
        m_model->drop();
        return;
    }
    // Moving or deleting first writes the held row; a refused write leaves the cursor where it is.
    if (!writePending()) return;
    switch (which) {
    case Nav::First: m_list->First(); break;
    case Nav::Prior: m_list->Prior(); break;
    case Nav::Next: m_list->Next(); break;
    case Nav::Last: m_list->Last(); break;
    case Nav::Delete: {
        const int row = m_list->RecNo();
        if (row < 0) return;
        // An invalid current index gives -1, which qMax below turns into the first column.
        const int column = m_grid->currentIndex().column();
        if (!DeleteRow(row)) return;
        // The row after the deleted one, or the new last row.
        if (!m_list->MoveTo(row)) m_list->MoveTo(row - 1);
        if (m_list->RecNo() >= 0) m_grid->setCurrentIndex(m_model->index(m_list->RecNo(), qMax(0, column)));
        return;
    }
    // Already handled above; listed so the switch covers every value.
    case Nav::Cancel: return;
    }
    // The grid follows the dataset's new cursor.
    showCurrentRow();
}

void Tkashibo::showCurrentRow()
{
    // The column is kept while the row changes; with no current cell the first column is used.
    if (m_list->RecNo() >= 0)
        m_grid->setCurrentIndex(m_model->index(m_list->RecNo(), qMax(0, m_grid->currentIndex().column())));
}

void Tkashibo::reload(const QString& where, const QVariantList& values)
{
    // Remembered so FormActivate and the other actions repeat the same search.
    m_where = where;
    m_whereValues = values;
    QStringList conditions;
    if (!where.isEmpty()) conditions << where;
    // For example, a book search for 123 with "する" checked gives "Book.Book_ID = ? and kashiFlg =
    // '1'", with 123 as the parameter.
    if (m_onLoan->checkedId() == 0) conditions << QStringLiteral("kashiFlg = '1'");
    // Closed before its SQL and parameters change, then opened on the new ones.
    m_list->Close();
    m_list->setSQL(LoanList::select(conditions.join(QStringLiteral(" and "))));
    m_list->setParams(values);
    m_list->Open();
}

void Tkashibo::FormActivate()
{
    // Reads the list again with the last search and the current on-loan choice.
    reload(m_where, m_whereValues);
}

void Tkashibo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list is read on the first show only, and m_changed starts false then.
    if (!Forms::opens(event) || m_shown) return;
    m_shown = true;
    m_changed = false;
    reload();
}

void Tkashibo::OnLoanClick()
{
    // Changing the filter keeps the current book or user search.
    if (writePending()) reload(m_where, m_whereValues);
}

void Tkashibo::BookSearchEnter()
{
    if (!writePending()) return;
    // Only one search applies at a time, so the other box is emptied. An empty box lists every
    // loan again.
    m_userSearch->clear();
    const QString text = m_bookSearch->text();
    if (text.isEmpty()) reload();
    else reload(QStringLiteral("Book.Book_ID = ?"), {bareNumber(text)});
}

void Tkashibo::UserSearchEnter()
{
    if (!writePending()) return;
    m_bookSearch->clear();
    const QString text = m_userSearch->text();
    if (text.isEmpty()) reload();
    // User numbers are text: "06005" must stay "06005", not become 6005.
    else reload(QStringLiteral("Name.seito_No = ?"), {text.trimmed()});
}

void Tkashibo::ClearClick()
{
    if (!writePending()) return;
    m_bookSearch->clear();
    m_userSearch->clear();
    reload();
}

void Tkashibo::PeriodDeleteClick()
{
    if (!writePending()) return;
    {
        TkashiboDEL window(m_dm, this);
        // The braces destroy the period window before the list is read again.
        Dialogs::exec(&window);
    }
    // Re-read whether or not the period window deleted anything.
    FormActivate();
}

void Tkashibo::OrphanDeleteClick()
{
    if (!writePending()) return;
    // Anything but Yes leaves the register untouched.
    if (Dialogs::ask3(QStringLiteral("利用者のいない貸出簿データを削除します。"), Dialogs::Icon::Warning) != Dialogs::Answer::Yes)
        return;
    {
        // The progress and the write cache last only for the delete and end before the re-read.
        BusyProgress busy(m_dm.mainDb(), QStringLiteral("削除しています…"));
        Sql::LargeWriteCache cache(m_dm.mainDb());
        // Deletes loans not flagged as on loan whose name_ID no longer appears in the name table.
        Sql::exec(m_dm.mainDb(), QStringLiteral("delete From kashibo  where (kashiFlg <> 1) and kashibo.name_ID not In "
                                                "(Select name_ID From name)"));
    }
    FormActivate();
    // The list is reopened at its first row.
    m_list->First();
}

void Tkashibo::ExcelClick()
{
    if (writePending()) GridToExcel(m_grid);
}

void Tkashibo::CsvClick()
{
    if (!writePending()) return;
    // An empty name means the save dialog was cancelled.
    const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("kashibo.CSV"),
                                               QStringLiteral("*.CSV (*.CSV)"));
    if (file.isEmpty()) return;
    // The columns in the order of the exported file, over the same rows.
    QString sql = m_list->sql();
    // Only the column list of the current SQL is replaced, so the export keeps the list's
    // conditions and order. If the SQL does not contain LoanList::base() as is, nothing is
    // replaced and the list's own columns are written.
    sql.replace(LoanList::base(), QStringLiteral(
        "Select Book.Book_ID,kashibo.autoID,Book.syomei2,name.seito_No,name.name,kashiFlg,kashidashibi,henkyakuyotei,"
        "henkyakubi,Book.seikyu,Book.yobi1_ID From kashibo  Left join Book On kashibo.Book_ID=Book.Book_ID"
        "  Left join name On kashibo.name_ID=name.name_ID "));
    auto csv = TDataSet::query(m_dm.mainDb().connectionName(), sql);
    const std::pair<const char*, const char*> labels[] = {
        {"Book_ID", "図書番号"}, {"autoID", "連番"}, {"syomei2", "書名"}, {"seito_No", "利用者番号"}, {"name", "氏名"},
        {"kashiFlg", "貸出中"}, {"kashidashibi", "貸出日"}, {"henkyakuyotei", "返却予定日"}, {"henkyakubi", "返却日"},
        {"seikyu", "請求記号"}, {"yobi1_ID", "請求ラベル番号"}};
    for (const auto& [name, label] : labels) csv->defineField(QString::fromUtf8(name), QString::fromUtf8(label));
    // Same parameters as the list, so the same rows are exported.
    csv->setParams(m_whereValues);
    try {
        csv->Open();
        // The completion message shows only when QueryToCSV reports success.
        if (MySQLite::QueryToCSV(*csv, file)) Dialogs::information(QStringLiteral("完了しました。"));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The list is read again after the export.
    FormActivate();
}

void Tkashibo::PrintClick()
{
    if (!writePending()) return;
    report::Report r;
    r.page(report::A4).margins(10);
    // The rows in the order the list shows them, a title click's included.
    const QString sql = m_list->orderBy().isEmpty() ? m_list->sql() : LoanList::ordered(m_list->sql(), m_list->orderBy());
    r.setData(std::make_shared<report::SqlRowSource>(Sql::exec(m_dm.mainDb(), sql, m_whereValues)));
    auto& title = r.band(report::Band::ReportTitle, 12);
    title.text(0, 0, 190, 8, QStringLiteral("図書の貸出簿一覧")).size(14).bold().center();
    title.text(140, 2, 50, 6, QLocale().toString(Clock::today(), QLocale::ShortFormat)).right();
    struct Column { double width; const char* head; const char* value; };
    const Column columns[] = {{18, "図書番号", "[Book_ID]"}, {58, "図書名", "[syomei2]"}, {30, "氏名", "[name]"},
                              {16, "番号", "[seito_No]"}, {12, "貸出中", "[kashiFlg]"}, {19, "貸出日", "[kashidashibi]"},
                              {19, "返却日", "[henkyakubi]"}, {18, "返却予定日", "[henkyakuyotei]"}};
    auto& head = r.band(report::Band::ColumnHeader, 6).everyPage();
    auto& row = r.band(report::Band::MasterData, 6);
    // Each column starts where the previous one ends: 18+58+30+16+12+19+19+18 = 190, the same
    // width as the title band (A4's 210 less two margins of 10).
    double x = 0;
    for (const Column& c : columns) {
        head.text(x, 0, c.width, 6, QString::fromUtf8(c.head)).size(9).center().frame();
        row.text(x, 0, c.width, 6, QString::fromUtf8(c.value)).size(9).frame().wrap(false);
        x += c.width;
    }
    // The page number, right-aligned in every page's footer.
    r.band(report::Band::PageFooter, 6).text(0, 0, 190, 6, QStringLiteral("[PAGE#]")).right();
    r.showReport(this);
    // The list is read again after the report closes.
    FormActivate();
}

bool Tkashibo::EditCell(int row, const QString& field, const QVariant& value)
{
    // The cursor is moved to the edited row; a row that cannot be reached refuses the edit.
    if (!kEditable.contains(field) || !m_list->MoveTo(row)) return false;
    const QVariant id = m_list->value(QStringLiteral("autoID"));
    // The value must fit its column (a real date for the three dates).
    QVariant stored = value;
    try {
        const TDataSet::Field* f = m_list->field(field);
        // The value is checked against the kind kashibo's column has in the database; stored, as
        // it is after the check, is what gets held.
        ColumnCheck::check(stored, ColumnCheck::kindsOf(m_dm.mainDb(), QStringLiteral("kashibo")).value(field.toLower()),
                           field, f ? f->label : field);
    } catch (const ColumnCheck::Refused& e) {
        Dialogs::error(e.message());
        // Returning false keeps the old value in the model while the editor reopens with the
        // refused text.
        editAgain(row, field, value.toString());
        return false;
    }
    // A cell of another row leaves the row changed before.
    if (m_model->holds() && m_model->heldId() != id) {
        // The earlier loan's row is written first; when that is refused, so is this edit.
        if (!writePending()) return false;
        // Writing re-reads the list, so the edited loan is found again by its autoID before its
        // value is held.
        if (!m_list->Locate(QStringLiteral("autoID"), id)) return false;
    }
    m_model->hold(id, field, stored);
    return true;
}

// Held changes count as changes too, even before they are written.
bool Tkashibo::changed() const { return m_changed || m_model->holds(); }

bool Tkashibo::onHeldRow() const
{
    // True only while the cursor stands on the loan whose changes are held.
    return m_list->Active() && m_list->RecNo() >= 0 && m_list->value(QStringLiteral("autoID")) == m_model->heldId();
}

bool Tkashibo::writePending()
{
    // Nothing held counts as written, so callers go on.
    if (!m_model->holds()) return true;
    const QHash<QString, QVariant>& held = m_model->held();
    QStringList sets;
    QVariantList values;
    // For example, a held flag and return date give "UPDATE kashibo SET kashiFlg = ?,henkyakubi =
    // ? WHERE autoID = ?" with values flag, date, autoID.
    for (const QString& field : kEditable)
        if (held.contains(field)) {
            sets << field + QStringLiteral(" = ?");
            values << held.value(field);
        }
    // The autoID goes last, matching the WHERE's placeholder.
    values << m_model->heldId();
    try {
        Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE kashibo SET %1 WHERE autoID = ?").arg(sets.join(u',')), values);
    } catch (const Sql::Error& e) {
        // The changes stay held: written when the row is left again, or dropped with ✕.
        Dialogs::error(e.message());
        return false;
    }
    // Held values are dropped only after the database accepted them.
    m_model->drop();
    m_changed = true;
    // The list shows the loans as stored now, on the row the user went to.
    const QVariant at = m_list->RecNo() >= 0 ? m_list->value(QStringLiteral("autoID")) : QVariant();
    const int was = m_list->RecNo();
    FormActivate();
    if (at.isValid() && findAgain(at, was)) showCurrentRow();
    return true;
}

bool Tkashibo::findAgain(const QVariant& id, int near)
{
    // Read anew the list is mostly the same: the row is looked for where it
    // was and beside it (the corrected row may have moved past it) before
    // it is searched from the top.
    if (near > 0) {
        m_list->RecordCount();
        // For near = 40, rows 40, 39 and 41 are tried in that order. A near of 0 or less goes
        // straight to the search from the top.
        for (const int row : {near, near - 1, near + 1})
            if (m_list->MoveTo(row) && m_list->value(QStringLiteral("autoID")) == id) return true;
    }
    return m_list->Locate(QStringLiteral("autoID"), id);
}

// The cell's editor opens again with the refused text, for correction.
void Tkashibo::editAgain(int row, const QString& field, const QString& text)
{
    int column = -1;
    // The last column whose field has this name is used.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_list->fields()[m_model->fieldOf(c)].name == field) column = c;
    // A field with no column in the grid gets no editor.
    if (column < 0) return;
    // Once the refused editor has closed.
    QTimer::singleShot(0, this, [this, row, column, text] {
        const QModelIndex at = m_model->index(row, column);
        m_grid->setCurrentIndex(at);
        m_grid->edit(at);
        // The refused text is put into the visible line editors inside the grid, which is where
        // the opened editor is.
        for (QLineEdit* box : m_grid->viewport()->findChildren<QLineEdit*>())
            if (box->isVisible()) box->setText(text);
    });
}

bool Tkashibo::DeleteRow(int row)
{
    if (!m_list->MoveTo(row)) return false;
    // Anything but a yes to the question leaves the loan and returns false, so the navigator does
    // not move.
    if (!Dialogs::ask(QStringLiteral("レコードを削除しますか？"))) return false;
    // Deleted by the loan's autoID taken from the cursor row moved to above.
    Sql::exec(m_dm.mainDb(), QStringLiteral("DELETE FROM kashibo WHERE autoID = ?"), {m_list->value(QStringLiteral("autoID"))});
    m_changed = true;
    // The re-read leaves the cursor for the navigator to place again.
    FormActivate();
    return true;
}

void Tkashibo::done(int result)
{
    // A row that cannot be written keeps the window open with it.
    if (!writePending()) return;
    // The list is closed only once the held row is written.
    m_list->Close();
    QDialog::done(result);
    // Runs only when a change was written and a rebuild factory was set. m_changed is cleared
    // first so it runs once.
    if (m_changed && m_rebuild) {
        m_changed = false;
        // The window owns the rebuild dialog it is given and destroys it once it closes. Its
        // parent is this window's parent, as this one has already closed.
        std::unique_ptr<QDialog> rebuild(m_rebuild(m_dm, parentWidget()));
        if (rebuild) Dialogs::exec(rebuild.get());
    }
}
