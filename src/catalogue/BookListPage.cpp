/*
 * Shows the Book table in a grid. The user filters it by a state choice and by title or ISBN
 * searches, sorts it by header clicks, edits it in place when edit mode is on, hides columns with
 * a chooser, exports it to CSV, and hands a book over to the registration page. The grid reads its
 * own dataset, m_list, which is separate from the registration page's BOOK. Before the list is
 * read again, sorted, cleared, exported or left, postPending writes any unwritten row; if that
 * write fails, the action stops and the error is shown. The constructor leaves the list unread:
 * open reads it, and close writes or drops a pending row and closes it.
 */
#include "catalogue/BookListPage.h"

#include "catalogue/BookKeys.h"
#include "data/Isbn.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Pairs a Book field with the header the grid shows for it.
struct Column {
    const char* field;
    const char* title;
};

// The grid's columns in their order.
const Column kColumns[] = {
    {"BOOK_ID", "図書番号"}, {"tourokubi", "登録日"}, {"syomei1", "シリーズ名"}, {"syomei2", "書名"},
    {"syomei3", "副題"}, {"cyosya1", "著作者"}, {"cyosya2", "著作者"}, {"cyosya3", "著作者"}, {"cyosya4", "著作者"},
    {"ISBN", "ISBN"}, {"NDC_ID", "NDC中分類"}, {"HKN_ID", "保管場所コード"}, {"ZAIGEN_ID", "財源コード"},
    {"UKEIRE_ID", "受入コード"}, {"syuppansya", "出版社"}, {"syuppannen", "出版年"}, {"ookisa", "大きさ"},
    {"pageSuu", "ページ数"}, {"kakaku", "価格"}, {"biko", "NDCコード"}, {"kintaiF", "禁帯F"}, {"haikiF", "廃棄F"},
    {"haiki_date", "廃棄年月日"}, {"seikyu", "請求記号"}, {"yobi1_ID", "ラベル色コード"}};

// Conditions of the state choice, in the order of its items.
const char* const kStates[][2] = {{"すべて", "1=1"},          {"禁帯図書", "kintaiF=1"},
                                  {"廃棄図書", "haikiF=1"},    {"現有図書", "COALESCE(haikiF,0)<>1"},
                                  {"貸出中図書", "kashidashiF=1"}, {"予約中図書", "yoyakuF=1"}};

// The list's order until a header click asks the model for another one.
const QString kInitialOrder = QStringLiteral("Book_ID ASC");
// Grey grid background shown while edit mode is off.
const QColor kReadOnlyBase(0xE7, 0xE7, 0xE7);

// True while the dataset holds an unwritten change, whether in an edited row or a new one.
bool editing(const TDataSet& ds)
{
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

} // namespace

BookListPage::BookListPage(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    // The list is its own dataset on BOOK's connection, so moving through the grid leaves BOOK's
    // current record alone. ToRegistrationClick carries the chosen book over to BOOK by its ID.
    m_list = TDataSet::table(m_dm.BOOK->connectionName(), QStringLiteral("Book"), kInitialOrder);
    QStringList order;
    // order collects the field names in kColumns order, and the model shows its columns in that
    // order.
    for (const Column& c : kColumns) {
        m_list->defineField(QLatin1String(c.field), QString::fromUtf8(c.title));
        order << QLatin1String(c.field);
    }
    // A book keeps its number: its loans and reservations are filed under it.
    m_list->field(QStringLiteral("BOOK_ID"))->readOnly = true;
    // An ISBN typed into the grid is stored as the registration page stores it.
    m_list->setBeforePost(
        [this](TDataSet& ds) { BookKeys::normaliseIsbn(ds, QStringLiteral("ISBN"), m_dm.IsbnLength); });
    // A 12-digit ISBN of an earlier revision, with its check digit.
    m_list->defineCalculated(QStringLiteral("isbn2"), [](const TDataSet& ds) -> QVariant {
        return Isbn::withCheckDigit(ds.value(QStringLiteral("ISBN")).toString());
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildControls());
    m_grid = new QTableView(this);
    m_model = new DataSetModel(m_list.get(), this);
    m_model->setColumnOrder(order);
    m_model->setCheckBoxes(true);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Qt's own sorting stays off; a header click reaches DBGrid1TitleClick, which writes any
    // pending row before the model sorts.
    m_grid->setSortingEnabled(false);
    layout->addWidget(m_grid, 1);
    m_footer = new QLabel(this);
    layout->addWidget(m_footer);
    // Built after the model is set, because the chooser reads the model's column count and
    // headers.
    buildChooser();

    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &BookListPage::DBGrid1TitleClick);
    connect(m_grid, &QTableView::clicked, this, &BookListPage::DBGrid1CellClick);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // A pending change is written only when the row changes, not when moving between
                // cells of the same row.
                if (now.row() != before.row()) postPending();
            });
    // The pending change is written when the focus leaves the grid and its editors.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* before, QWidget* now) {
        // The grid's cell editors are its children, so moving from the grid into an editor does
        // not count as leaving it.
        auto inGrid = [this](QWidget* w) { return w && (w == m_grid || m_grid->isAncestorOf(w)); };
        if (inGrid(before) && !inGrid(now)) postPending();
    });
    // The page starts read-only, with the grey background and no edit triggers.
    EditModeClick(0);
}

BookListPage::~BookListPage() = default;

QWidget* BookListPage::buildControls()
{
    auto* area = new QWidget(this);
    auto* row = new QHBoxLayout(area);

    auto* modeBox = new QGroupBox(QStringLiteral("選択"), area);
    auto* modeLayout = new QVBoxLayout(modeBox);
    m_editModes = new QButtonGroup(this);
    Forms::addRadios(m_editModes, modeBox, modeLayout,
                     {QStringLiteral("編集不可"), QStringLiteral("編集可能")}, 0);
    connect(m_editModes, &QButtonGroup::idClicked, this, &BookListPage::EditModeClick);
    row->addWidget(modeBox);

    auto* toRegistration = new QPushButton(QStringLiteral("図書登録画面へ"), area);
    toRegistration->setAutoDefault(false);
    connect(toRegistration, &QPushButton::clicked, this, &BookListPage::ToRegistrationClick);
    row->addWidget(toRegistration);

    auto* stateBox = new QGroupBox(QStringLiteral("選択"), area);
    auto* stateLayout = new QHBoxLayout(stateBox);
    m_states = new QButtonGroup(this);
    for (const auto& state : kStates) {
        auto* radio = new QRadioButton(QString::fromUtf8(state[0]), stateBox);
        // Each button's id is its position in kStates, so BuildList can use checkedId as an index
        // into kStates.
        m_states->addButton(radio, m_states->buttons().size());
        stateLayout->addWidget(radio);
    }
    m_states->button(0)->setChecked(true);
    // The clicked id is not used; BuildList reads the checked id itself.
    connect(m_states, &QButtonGroup::idClicked, this, &BookListPage::BuildList);
    row->addWidget(stateBox);

    auto* searches = new QVBoxLayout;
    // Both search boxes are built alike, and eventFilter makes Return in either one run the
    // search.
    for (auto [caption, box] : {std::pair{"書名検索", &m_title}, std::pair{"ISBN検索", &m_isbn}}) {
        auto* line = new QHBoxLayout;
        line->addWidget(new QLabel(QString::fromUtf8(caption), area));
        *box = new QLineEdit(area);
        // Room for a title's first words or a whole ISBN with its hyphens,
        // however crowded the row above the grid is.
        (*box)->setMinimumWidth((*box)->fontMetrics().horizontalAdvance(QStringLiteral("978-4-10-101001-4")) +
                                (*box)->fontMetrics().averageCharWidth() * 4);
        (*box)->installEventFilter(this);
        line->addWidget(*box);
        searches->addLayout(line);
    }
    // With the input method off, typed or scanned ISBN digits arrive directly, not through a
    // composition.
    m_isbn->setAttribute(Qt::WA_InputMethodEnabled, false);
    row->addLayout(searches);

    const std::pair<const char*, void (BookListPage::*)()> buttons[] = {{"解除", &BookListPage::ClearClick},
                                                                         {"CSV出力", &BookListPage::CsvClick}};
    for (const auto& [caption, handler] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(caption), area);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        row->addWidget(b);
    }
    auto* chooser = new QPushButton(QStringLiteral("列選択"), area);
    chooser->setAutoDefault(false);
    connect(chooser, &QPushButton::clicked, this,
            [this, chooser] { m_chooser->popup(chooser->mapToGlobal(QPoint(0, chooser->height()))); });
    row->addWidget(chooser);

    auto* notes = new QVBoxLayout;
    auto* manual = new QPushButton(QStringLiteral("一覧表の操作について"), area);
    manual->setAutoDefault(false);
    connect(manual, &QPushButton::clicked, this, [this] { emit manualRequested(QStringLiteral("BookList")); });
    notes->addWidget(manual);
    notes->addWidget(new QLabel(QStringLiteral("整列：項目名称をクリック(昇順->降順->復元)"), area));
    row->addLayout(notes);
    row->addStretch();
    return area;
}

// The column chooser: one checkable entry per grid column.
void BookListPage::buildChooser()
{
    // Each entry works on the model column it was made for. setColumnHidden takes that same
    // logical column, so the entries still match after the user moves sections.
    m_chooser = new QMenu(this);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        QAction* action = m_chooser->addAction(m_model->headerData(column, Qt::Horizontal).toString());
        action->setCheckable(true);
        action->setChecked(true);
        connect(action, &QAction::toggled, this, [this, column](bool shown) { m_grid->setColumnHidden(column, !shown); });
    }
}

// Returns null for an index with no button.
QRadioButton* BookListPage::stateChoice(int index) const
{
    return qobject_cast<QRadioButton*>(m_states->button(index));
}

QRadioButton* BookListPage::editChoice(int index) const
{
    return qobject_cast<QRadioButton*>(m_editModes->button(index));
}

// Resets the state choice to all books and reads the list; the search texts are kept.
void BookListPage::open()
{
    m_states->button(0)->setChecked(true);
    BuildList();
}

void BookListPage::close()
{
    // A pending change is written if it can be; if the write fails, it is dropped without a
    // message.
    if (editing(*m_list)) {
        try {
            m_list->Post();
        } catch (const Sql::Error&) {
            m_list->Cancel();
        }
    }
    // The filter is cleared before closing, so the list is not left holding the last search.
    m_list->setFilter(QString());
    m_list->Close();
}

// Returns true when nothing is pending or the write succeeded, and false when the write failed.
bool BookListPage::postPending()
{
    if (!editing(*m_list)) return true;
    // The error dialog takes the focus away from the grid, which fires focusChanged and calls this
    // again. While the first message is shown, that second call returns false instead of showing a
    // second dialog.
    if (m_telling) return false;
    try {
        m_list->Post();
        return true;
    } catch (const Sql::Error& e) {
        m_telling = true;
        Dialogs::error(e.message());
        m_telling = false;
        return false;
    }
}

bool BookListPage::rowPending() const { return editing(*m_list); }

// After a failed write, focus goes back to the grid so the user can correct the row; false tells
// the caller not to close.
bool BookListPage::writeBeforeClosing()
{
    if (postPending()) return true;
    m_grid->setFocus();
    return false;
}

void BookListPage::BuildList()
{
    // Reading the list again would drop a change that could not be written.
    if (!postPending()) return;
    m_list->Cancel();
    // With no state button checked, checkedId is -1, so state 0 is used, whose condition 1=1 keeps
    // every book.
    const int state = qMax(0, m_states->checkedId());
    QString where = QString::fromUtf8(kStates[state][1]);
    QVariantList values;
    // Typed texts are bound values: a quote in a search is only a character.
    if (const QString t = m_title->text(); !t.isEmpty()) {
        where += QStringLiteral(" and (syomei2 Like ? or syomei1 Like ? or syomei3 Like ?)");
        // Typing "猫" gives "%猫%", which matches any book with that text in its series name, title
        // or subtitle.
        const QString pattern = u'%' + t + u'%';
        values << pattern << pattern << pattern;
    }
    if (QString s = m_isbn->text(); !s.isEmpty()) {
        // Nine or ten characters are taken as an ISBN-10, without or with its check digit, and
        // turned into the ISBN-13. A database that stores 12 characters keeps only the first 12 of
        // them.
        if (s.size() == 9 || s.size() == 10) {
            s = TDM::CalcISBN13(s);
            if (m_dm.IsbnLength == 12) s = s.left(12);
        }
        where += QStringLiteral(" AND (ISBN Like ?)");
        // The trailing % makes this a prefix match, so a partial ISBN finds every book that starts
        // with it.
        values << s + u'%';
    }
    // The condition and its values are kept so that showCount counts with the same filter the list
    // was read with.
    m_where = where;
    m_whereValues = values;
    m_list->Close();
    m_list->setFilter(where, values);
    try {
        m_list->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    showCount();
}

void BookListPage::showCount()
{
    QVariant n;
    try {
        // The total is counted in the database with the list's own condition, not from the rows
        // the grid holds.
        n = Sql::scalar(m_list->database(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE ") + m_where, m_whereValues);
    } catch (const Sql::Error&) {
    }
    // If the count fails, n stays invalid and toInt gives 0, so the footer shows "0 件".
    m_footer->setText(QStringLiteral("%1 件").arg(n.toInt()));
}

void BookListPage::ClearClick()
{
    // The texts are cleared only after a pending row has been written, so a failed write leaves
    // the search as the user typed it.
    if (!postPending()) return;
    m_list->Close();
    m_list->setFilter(QString());
    m_title->clear();
    m_isbn->clear();
    BuildList();
}

void BookListPage::EditModeClick(int index)
{
    // Any index other than 1 means read-only. The matching radio is checked, so a call from code
    // and a click leave the same state.
    const bool editable = index == 1;
    m_editModes->button(editable ? 1 : 0)->setChecked(true);
    if (!editable) postPending();
    m_model->setEditable(editable);
    // With AnyKeyPressed, typing into a selected cell starts editing it.
    m_grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                           QAbstractItemView::AnyKeyPressed
                                     : QAbstractItemView::NoEditTriggers);
    QPalette p = m_grid->palette();
    p.setColor(QPalette::Base, editable ? QColor(Qt::white) : kReadOnlyBase);
    m_grid->setPalette(p);
}

void BookListPage::DBGrid1TitleClick(int column)
{
    if (!postPending()) return;
    // The sort is handed to the model's sortByTitle for the clicked column, and the total is shown
    // again afterwards.
    m_list->Cancel();
    try {
        m_model->sortByTitle(column);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    showCount();
}

void BookListPage::DBGrid1CellClick(const QModelIndex& index)
{
    // The flags toggle on a single click only in edit mode; fieldOf maps the clicked view column
    // to its dataset field.
    if (!m_model->editable() || !index.isValid()) return;
    const int field = m_model->fieldOf(index.column());
    if (field < 0) return;
    // The flags are found by their field, wherever the user moved the column.
    const QString name = m_list->fields()[field].name;
    if (name.compare(QLatin1String("kintaiF"), Qt::CaseInsensitive) == 0) toggleFlag(index.row(), QStringLiteral("kintaiF"));
    else if (name.compare(QLatin1String("haikiF"), Qt::CaseInsensitive) == 0) toggleFlag(index.row(), QStringLiteral("haikiF"));
}

void BookListPage::toggleFlag(int row, const QString& flag)
{
    // Before switching rows, the old row's change is written; if that fails, or the move fails,
    // the flag is left untouched.
    if (m_list->RecNo() != row) {
        if (!postPending()) return;
        if (!m_list->MoveTo(row)) return;
    }
    // A flag of 0 is turned on and any other value is turned off; for example, haikiF 0 becomes 1
    // and the user is asked about discarding the book.
    const bool on = Sql::toInt(m_list->value(flag)) == 0;
    m_list->setValue(flag, on ? 1 : 0);
    const bool discard = flag == QLatin1String("haikiF");
    QString question;
    if (discard)
        question = on ? QStringLiteral("廃棄図書に　変更しますか。")
                      : QStringLiteral("廃棄設定を解除しますか。解除する場合は廃棄日も削除されます。");
    else
        question = on ? QStringLiteral("禁帯図書に　変更しますか。") : QStringLiteral("禁帯設定を解除しますか。");
    // The question defaults to No. Refusing puts the old value back, so the row is left as it was
    // shown.
    const bool yes = Dialogs::askDefaultNo(question, Dialogs::Icon::Warning);
    if (!yes) {
        m_list->setValue(flag, on ? 0 : 1);
        return;
    }
    // Turning the discard flag on stamps today's date, and turning it off clears the date. The
    // change stays pending until the row or the grid is left.
    if (discard) m_list->setValue(QStringLiteral("haiki_date"), on ? Sql::dateValue(Clock::today()) : QVariant());
}

void BookListPage::ToRegistrationClick()
{
    if (!postPending()) return;
    // The grid's current row is preferred, and the dataset's record number is used when no cell is
    // current.
    const int row = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : m_list->RecNo();
    if (row < 0 || !m_list->MoveTo(row)) return;
    const QVariant id = m_list->value(QStringLiteral("BOOK_ID"));
    TDataSet& book = *m_dm.BOOK;
    try {
        // BOOK's own unwritten edit is written first; if that fails, the jump is cancelled.
        if (editing(book)) book.Post();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return;
    }
    // Refresh lets BOOK see rows written through the list before the chosen ID is located.
    book.Refresh();
    book.Locate(QStringLiteral("BOOK_ID"), id);
    emit registrationRequested();
}

void BookListPage::CsvClick()
{
    // The file is asked for first. A cancelled dialog returns an empty name and leaves any pending
    // row alone.
    const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("Book.CSV"),
                                               QStringLiteral("*.CSV (*.CSV)"));
    if (file.isEmpty()) return;
    if (!postPending()) return;
    try {
        MySQLite::ExportTableCSV(*m_list, file);
        Dialogs::showMessage(QStringLiteral("完了しました。"));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The list is opened again and recounted whether or not the export succeeded.
    try {
        m_list->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    showCount();
}

bool BookListPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_title || watched == m_isbn)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter in a search box runs the search and is consumed there, so it goes no
        // further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BuildList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
