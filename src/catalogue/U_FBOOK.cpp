/*
 * A book registration window that holds six tab pages: registration, list, label printing,
 * auxiliary work, stock check and bulk registration. It drives the shared BOOK dataset through
 * browse, edit, new and copy modes. Buttons, F1/F2/F4 shortcuts and an event filter on the bar and
 * panel boxes lead to the click handlers. Nearly every step that leaves the current row first
 * calls postPending, which writes through m_entry and answers each outcome with a dialog; closing,
 * page switches, search, navigation and the tool windows all do this. FormShow opens the tables
 * and installs BOOK's before/after post hooks, and FormClose removes them and closes the tables;
 * m_opened and m_closed make each run once per opening. Code that switches tabs sets m_switching
 * so PageControl1Change skips its checks.
 */
#include "catalogue/U_FBOOK.h"

#include "catalogue/BookKeys.h"
#include "catalogue/BookRecordRules.h"
#include "catalogue/BookToolsPage.h"
#include "catalogue/BookListPage.h"
#include "catalogue/StockCheckPage.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBook_wk4.h"
#include "catalogue/BookPanel.h"
#include "catalogue/U_BookMarcLoad.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/BookExchange.h"
#include "catalogue/BulkPage.h"
#include "catalogue/ColourTable.h"
#include "catalogue/IsbnSources.h"
#include "catalogue/LabelPrintPage.h"
#include "data/InstallSettings.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/NoBusyWait.h"
#include "platform/ScopeGuard.h"
#include "platform/Shell.h"
#include "platform/Sql.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <optional>

namespace {

// The order here must match ButtonIndex, m_buttons and the handlers array in
// buildRegistrationPage; button() finds a button by comparing against these exact texts, F-key
// suffix included.
const char* const kButtonCaptions[] = {"修　正 F1", "新規登録 F2", "複写登録", "書　込 F4", "取　消", "レコード削除"};
enum ButtonIndex { BEdit, BNew, BCopy, BWrite, BCancel, BDelete };

// Names the target for IsbnSources::lookUp; the title search passes the same word to its window's
// Edit1.
const QString kBookTable = QStringLiteral("Book");

// True while BOOK holds an unposted change, either an edit of a stored row or an inserted row.
bool editing(const TDataSet& ds)
{
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

} // namespace

// The pages are added in a fixed order, and the indices 0 to 5 used by showPage,
// PageControl1Change and the markers depend on it. m_entry is built on the same data module as the
// window.
TFBOOK::TFBOOK(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm), m_entry(dm)
{
    setWindowTitle(QStringLiteral("図書登録"));
    setWindowState(windowState() | Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildBar());
    // The markers stand over the tabs; they follow the tabs' places.
    m_markerStrip = new QWidget(this);
    // There is one marker per tab, and only the current tab's marker is made visible.
    for (int i = 0; i < 6; ++i) {
        auto* marker = new QLabel(QStringLiteral("▼"), m_markerStrip);
        marker->adjustSize();
        m_markers << marker;
    }
    // The strip is made exactly one marker high.
    m_markerStrip->setFixedHeight(m_markers.first()->sizeHint().height());
    // The event filter re-places the markers whenever the strip or the tab bar is resized, moved,
    // shown or relaid.
    m_markerStrip->installEventFilter(this);
    layout->addWidget(m_markerStrip);
    m_pages = new QTabWidget(this);
    m_pages->tabBar()->installEventFilter(this);
    // Each page scrolls when the screen leaves it less room than it asks
    // for: the window fits a small laptop's screen.
    const auto addPage = [this](QWidget* page, const QString& caption) {
        // Forms::scrolling wraps each page before it becomes a tab.
        m_pages->addTab(Forms::scrolling(page), caption);
    };
    addPage(buildRegistrationPage(), QStringLiteral("図書登録"));
    m_list = new BookListPage(m_dm, this);
    // This only switches the tab; the switch then goes through PageControl1Change, which can
    // refuse it.
    connect(m_list, &BookListPage::registrationRequested, this, [this] { m_pages->setCurrentIndex(0); });
    connect(m_list, &BookListPage::manualRequested, this, &TFBOOK::openManual);
    addPage(m_list, QStringLiteral("一覧表"));
    auto* labels = new LabelPrintPage(m_dm, this);
    connect(labels, &LabelPrintPage::manualRequested, this, &TFBOOK::openManual);
    addPage(labels, QStringLiteral("図書ラベル印刷"));
    addPage(buildAuxiliaryPage(), QStringLiteral("補助作業"));
    m_stock = new StockCheckPage(m_dm, this);
    connect(m_stock, &StockCheckPage::manualRequested, this, &TFBOOK::openManual);
    addPage(m_stock, QStringLiteral("蔵書点検"));
    m_bulk = new BulkPage(m_dm, this);
    connect(m_bulk, &BulkPage::manualRequested, this, &TFBOOK::openManual);
    addPage(m_bulk, QStringLiteral("図書登録(一括引当)"));
    layout->addWidget(m_pages, 1);
    // PageControl1Change may force the tab back to page 0 when a new book is in progress.
    connect(m_pages, &QTabWidget::currentChanged, this, &TFBOOK::PageControl1Change);

    // The function keys work on every page, whether or not their button is enabled.
    const std::pair<Qt::Key, void (TFBOOK::*)()> keys[] = {
        {Qt::Key_F1, &TFBOOK::B1Click}, {Qt::Key_F2, &TFBOOK::B2Click}, {Qt::Key_F4, &TFBOOK::B4Click}};
    // WindowShortcut lets the keys reach their handlers from any focused widget in the window; the
    // handlers themselves decide whether to act.
    for (const auto& [key, handler] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }

    TDataSet& book = *m_dm.BOOK;
    // Button visibility follows the URL column on any move, value change, state change or reset of
    // BOOK.
    connect(&book, &TDataSet::currentChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::rowChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::stateChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::reset, this, &TFBOOK::updateRakutenButton);
    // The discard-date helper hears of row moves, state changes and resets, but not of value
    // changes.
    const auto rowTick = [this] { m_discardDate.follow(*m_dm.BOOK); };
    connect(&book, &TDataSet::currentChanged, this, rowTick);
    connect(&book, &TDataSet::stateChanged, this, rowTick);
    connect(&book, &TDataSet::reset, this, rowTick);
    // Browse mode from the start keeps the panel disabled and only Edit, New and Copy enabled.
    setMode(Mode::Browse);
    // Enter moves between boxes and ticks nothing off: on a check box of a
    // page it must not start whichever button the dialog made its default.
    Controls::noDefaultButtons(this);
}

// The guard in FormClose makes this a no-op after done() has closed the window or when the window
// never opened.
TFBOOK::~TFBOOK()
{
    FormClose();
}

QWidget* TFBOOK::buildBar()
{
    // The bar is kept so PageControl1Change can show it again on page 0.
    m_barArea = new QWidget(this);
    auto* row = new QHBoxLayout(m_barArea);
    m_navigator = new QWidget(m_barArea);
    auto* nav = new QHBoxLayout(m_navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, Nav> navButtons[] = {
        {"|◀", Nav::First}, {"◀", Nav::Prior}, {"▶", Nav::Next}, {"▶|", Nav::Last}};
    for (const auto& [text, which] : navButtons) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_navigator);
        // The tooltip is derived from the button's arrow text.
        b->setToolTip(Controls::navigatorTip(b->text()));
        // Not auto-default, so Enter in a box never presses a navigator button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, which] { NavigatorClick(which); });
        nav->addWidget(b);
    }
    row->addWidget(m_navigator);
    auto* totalBox = new QVBoxLayout;
    totalBox->addWidget(new QLabel(QStringLiteral("図書登録総数"), m_barArea));
    m_total = new QLabel(m_barArea);
    totalBox->addWidget(m_total);
    row->addLayout(totalBox);
    row->addWidget(new QLabel(QStringLiteral("番号検索"), m_barArea));
    m_search = new QLineEdit(m_barArea);
    // At most 15 characters fit in the search box.
    m_search->setMaxLength(15);
    // Without an input method, the keystrokes reach the box directly as typed.
    m_search->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Enter here is caught in eventFilter and runs Edit1KeyPress.
    m_search->installEventFilter(this);
    row->addWidget(m_search);
    row->addWidget(new QLabel(QStringLiteral("（登録番号またはISBN(13桁)をバーコードリーダで読込可）"), m_barArea));
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), m_barArea);
    close->setAutoDefault(false);
    // accept goes through done(), which may keep the window open.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    return m_barArea;
}

QWidget* TFBOOK::buildRegistrationPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    // Each button sits in its own column so a colour bar can be placed under it.
    for (int i = 0; i < 6; ++i) {
        auto* column = new QVBoxLayout;
        auto* b = new QPushButton(QString::fromUtf8(kButtonCaptions[i]), page);
        b->setAutoDefault(false);
        m_buttons << b;
        column->addWidget(b);
        // Only Edit, New and Copy get a bar, so m_bars has indices 0 to 2 for setMode to paint
        // red.
        if (i < 3) {
            auto* bar = new QFrame(page);
            bar->setFixedHeight(4);
            bar->setAutoFillBackground(true);
            m_bars << bar;
            column->addWidget(bar);
        }
        buttons->addLayout(column);
    }
    // The order follows the buttons, except that the cancel button (index 4) runs B6Click and the
    // delete button (index 5) runs B5Click.
    const std::array<void (TFBOOK::*)(), 6> handlers{&TFBOOK::B1Click, &TFBOOK::B2Click, &TFBOOK::B3Click,
                                                     &TFBOOK::B4Click, &TFBOOK::B6Click, &TFBOOK::B5Click};
    for (int i = 0; i < 6; ++i) connect(m_buttons[i], &QPushButton::clicked, this, handlers[size_t(i)]);
    left->addLayout(buttons);
    // The panel is bound to BOOK and stays disabled until a mode other than browse.
    m_panel = new BookPanel(*m_dm.BOOK, page);
    m_panel->setEnabled(false);
    left->addWidget(m_panel, 1);
    row->addLayout(left, 3);

    // Every box in the panel's Enter order gets the filter, so Enter moves on and leaving a box
    // runs its exit check.
    for (QWidget* w : m_panel->enterOrder()) w->installEventFilter(this);
    // Any change of the colour code repaints the swatch.
    connect(m_panel->box(QStringLiteral("yobi1_ID")), &QLineEdit::textChanged, this, &TFBOOK::showColour);
    // After a choice from a code's drop-down list, focus goes to that code's box with its text
    // selected.
    for (const QString& column : {QStringLiteral("NDC_ID"), QStringLiteral("HKN_ID"), QStringLiteral("ZAIGEN_ID"),
                                  QStringLiteral("UKEIRE_ID")})
        connect(m_panel->list(column), &QComboBox::activated, this,
                [this, column] { Controls::focusSelected(m_panel->box(column)); });

    auto* side = new QVBoxLayout;
    m_sources = new QButtonGroup(this);
    QGroupBox* group = IsbnSources::box(page, m_sources);
    // Picking a look-up source shows the title search and moves to the ISBN box.
    connect(m_sources, &QButtonGroup::idClicked, this, &TFBOOK::SourceClick);
    side->addWidget(group);
    side->addWidget(new QLabel(QStringLiteral("ISBNコードが無い場合"), page));
    m_titleSearch = new QPushButton(QStringLiteral("書名検索(国会図書館)"), page);
    m_titleSearch->setToolTip(QStringLiteral("ISBNコードで検索出来ない図書は書名で検索できます。"));
    m_titleSearch->setAutoDefault(false);
    connect(m_titleSearch, &QPushButton::clicked, this, &TFBOOK::TitleSearchClick);
    side->addWidget(m_titleSearch);
    m_rakuten = new QPushButton(QStringLiteral("楽天URLへ"), page);
    m_rakuten->setAutoDefault(false);
    connect(m_rakuten, &QPushButton::clicked, this, &TFBOOK::RakutenUrlClick);
    side->addWidget(m_rakuten);
    side->addWidget(new QLabel(QStringLiteral("色変更はダブルクリック"), page));
    m_colours = new QTableView(page);
    // The table view shows the colour dataset through a model owned by the window.
    m_colourModel = new DataSetModel(m_dm.colorTbl.get(), this);
    m_colours->setModel(m_colourModel);
    side->addWidget(m_colours, 1);
    side->addWidget((new ColourTable(m_dm, m_colours, m_colourModel))->resetButton());
    auto* manual = new QPushButton(QStringLiteral("図書登録について"), page);
    manual->setAutoDefault(false);
    connect(manual, &QPushButton::clicked, this, [this] { openManual(QStringLiteral("BookRegistration")); });
    side->addWidget(manual);
    row->addLayout(side, 1);
    return page;
}

QWidget* TFBOOK::buildAuxiliaryPage()
{
    auto* page = new BookToolsPage(m_dm, this);
    connect(page, &BookToolsPage::manualRequested, this, &TFBOOK::openManual);
    // The box is kept for FormShow and FormClose, which load and store its setting.
    m_colourByLocation = page->colourByLocationBox();
    // Switching colour-by-location stores the flag in the data module, shows or hides the colour
    // note, locks the manual colour box while on and tells the bulk page.
    connect(m_colourByLocation, &QCheckBox::toggled, this, [this](bool on) {
        m_dm.ColorByLocation = on;
        showColourNote();
        m_panel->box(QStringLiteral("yobi1_ID"))->setEnabled(!on);
        // This page is built before m_bulk exists, so an early toggle skips the bulk page;
        // FormShow tells it later.
        if (m_bulk) m_bulk->setColourByLocation(on);
    });
    connect(page, &BookToolsPage::marcLoadRequested, this, &TFBOOK::MarcLoadClick);
    connect(page, &BookToolsPage::deleteRangeRequested, this, &TFBOOK::DeleteRangeClick);
    connect(page, &BookToolsPage::codeChangeRequested, this, &TFBOOK::CodeChangeClick);
    m_exchange = page->exchange();
    // After an exchange changes the books, navigation is re-enabled and the total is recounted.
    connect(m_exchange, &BookExchange::booksChanged, this, [this] {
        m_navigator->setEnabled(true);
        showTotal();
    });
    return page;
}

QPushButton* TFBOOK::button(const QString& caption) const
{
    // Does a linear search by exact caption; returns null when no button matches.
    for (QPushButton* b : m_buttons)
        if (b->text() == caption) return b;
    return nullptr;
}

// Null when no button has that id; FormShow checks for this before ticking.
QRadioButton* TFBOOK::source(int index) const { return qobject_cast<QRadioButton*>(m_sources->button(index)); }
// QButtonGroup gives -1 when no button is checked.
int TFBOOK::sourceIndex() const { return m_sources->checkedId(); }

// Reads the column from BOOK's current row.
QString TFBOOK::fieldText(const QString& column) const { return m_dm.BOOK->text(column); }

QLineEdit* TFBOOK::numberBox() const { return m_panel->box(QStringLiteral("BOOK_ID")); }

// ---- opening and closing ----------------------------------------------------

void TFBOOK::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs once per opening; m_opened stays set until the window is shown again after
    // FormClose.
    if (Forms::opens(event) && !m_opened) FormShow();
}

void TFBOOK::FormShow()
{
    m_opened = true;
    m_closed = false;
    // The cursor is held in an optional so it can be released at the reset below, before the page
    // switch and any warning.
    std::optional<WaitCursor> wait(std::in_place);
    // Said once the window is open and nothing is held.
    const QString repairNote = BookRecordRules::repairEmptyFlags(m_dm.mainDb());

    // setChecked fires the toggle handler only on a change, so the flag is also set here directly;
    // without a remembered value the flag is off.
    if (const std::optional<bool> remembered = BookRecordRules::rememberedColourByLocation(m_dm)) {
        m_colourByLocation->setChecked(*remembered);
        m_dm.ColorByLocation = m_colourByLocation->isChecked();
    } else {
        m_dm.ColorByLocation = false;
    }
    showColourNote();
    const QString pm8 = m_dm.headValue(QStringLiteral("PM8")).toString();
    // The remembered PM8 value selects the look-up source, but only if a button has that id.
    if (!pm8.isEmpty() && source(pm8.toInt())) source(pm8.toInt())->setChecked(true);
    // New books take this registration date; B4Click replaces it with the date of each book
    // written.
    m_defaultDate = Clock::today();

    openMasters();
    m_dm.SilentLookup = 0;
    m_list->open();
    m_stock->open();
    m_bulk->open();
    showTotal();
    setMode(Mode::Browse);
    m_entry.newBook().forget();
    wait.reset();

    // m_switching keeps PageControl1Change from running, so the markers are set by hand.
    m_switching = true;
    m_pages->setCurrentIndex(0);
    m_switching = false;
    for (int i = 0; i < m_markers.size(); ++i) m_markers[i]->setVisible(i == 0);
    // These follow the box here as well, because the toggle handler may not have run or may have
    // skipped m_bulk.
    m_panel->box(QStringLiteral("yobi1_ID"))->setEnabled(!m_colourByLocation->isChecked());
    m_bulk->setColourByLocation(m_colourByLocation->isChecked());
    if (!repairNote.isEmpty()) Dialogs::warning(repairNote);
}

void TFBOOK::openMasters()
{
    // The tables are opened before the pages open and before the lists are filled from them.
    BookRecordRules::openTables(m_dm);
    // The new book's key follows a number typed into it; an ISBN is stored normalised.
    m_dm.BOOK->setBeforePost([this](TDataSet& ds) {
        m_entry.beforePost(ds);
        m_discardDate.beforeWrite(ds);
        BookKeys::normaliseIsbn(ds, QStringLiteral("ISBN"), m_dm.IsbnLength);
    });
    m_dm.BOOK->setAfterPost([this](TDataSet& ds) { m_entry.afterPost(ds); });
    // Each code list is filled from its master dataset, keyed by that master's ID column and
    // showing its name column.
    m_panel->fillList(QStringLiteral("NDC_ID"), *m_dm.NDC, QStringLiteral("NDC_ID"), QStringLiteral("NDC"));
    m_panel->fillList(QStringLiteral("HKN_ID"), *m_dm.HKN, QStringLiteral("HKN_ID"), QStringLiteral("HKN"));
    m_panel->fillList(QStringLiteral("ZAIGEN_ID"), *m_dm.ZAIGEN, QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"));
    m_panel->fillList(QStringLiteral("UKEIRE_ID"), *m_dm.UKEIRE, QStringLiteral("UKEIRE_ID"), QStringLiteral("UKEIRE"));
}

// Every closing path ends here; returning without calling QDialog::done keeps the window open. The
// guard skips the check when the window never opened or has already closed.
void TFBOOK::done(int result)
{
    // Esc, ✕ and 閉じる: a value that cannot be written keeps the window
    // open on its box, as 書込 does, rather than going with the window.
    if (m_opened && !m_closed && !editsWritable()) return;
    FormClose();
    QDialog::done(result);
}

bool TFBOOK::editsWritable()
{
    // Tried once: a file another workstation holds is said at once, and the
    // window stays open with its work, as after 書込.
    NoBusyWait once(m_dm.mainDb());
    // m_entry decides: Ask confirms and then discards the new book as for Close, and Write posts
    // the pending edit. Each failure brings up the page at fault and keeps the window open.
    switch (m_entry.closing()) {
    case BookEntry::Closing::Ask:
        showPage(0);
        if (!Dialogs::ask(QStringLiteral("新規登録で入力したデータは、まだ書き込まれていません。\n"
                                         "書き込まずに画面を閉じますか？"),
                          Dialogs::Icon::Warning))
            return false;
        [[fallthrough]];
    case BookEntry::Closing::Close:
        if (!discardNewBook()) return false;
        break;
    case BookEntry::Closing::Write:
        showPage(0);
        if (!postPending()) return false;
        break;
    }
    // A look-up pending on the bulk page (page 5) must also be written before closing.
    if (m_bulk->lookupPending()) {
        showPage(5);
        if (!m_bulk->writeLookupBeforeClosing()) return false;
    }
    return true;
}

bool TFBOOK::discardNewBook()
{
    // An SQL failure while discarding is reported on page 0 and keeps the window open.
    try {
        m_entry.discardNewBook();
        return true;
    } catch (const Sql::Error& e) {
        showPage(0);
        reportError(e.message());
        return false;
    }
}

void TFBOOK::showPage(int index)
{
    // When the page is already current, nothing changes, m_page included.
    if (m_pages->currentIndex() == index) return;
    // A switch made by code bypasses PageControl1Change, so the markers and m_page are updated
    // here.
    m_switching = true;
    m_pages->setCurrentIndex(index);
    m_switching = false;
    for (int i = 0; i < m_markers.size(); ++i) m_markers[i]->setVisible(i == index);
    m_page = index;
}

void TFBOOK::FormClose()
{
    // Runs once per opening, whether reached from done() or from the destructor.
    if (!m_opened || m_closed) return;
    m_closed = true;
    TDataSet& book = *m_dm.BOOK;
    QSqlDatabase db = m_dm.mainDb();
    NoBusyWait once(db);
    // The window closes whatever fails; the first failure is told once, so
    // an edit that could not be written is not lost without a word.
    QString failure = m_entry.leave();
    auto attempt = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (const Sql::Error& e) {
            if (failure.isEmpty()) failure = e.message();
        }
    };
    // The hooks capture this window, so they are cleared before the tables close.
    book.setFilter(QString());
    book.setBeforePost({});
    book.setAfterPost({});
    attempt([&] {
        book.Close();
        m_list->close();
        m_bulk->close();
        BookRecordRules::closeMasters(m_dm);
    });
    // When no source is checked, -1 is stored.
    attempt([&] { BookRecordRules::rememberSource(m_dm, sourceIndex()); });
    // This step's failure is deliberately kept out of the report.
    try {
        BookRecordRules::deleteUnnumbered(db);
    } catch (const Sql::Error&) {
        // Rows without a number are cleared at a later closing.
    }
    attempt([&] { BookRecordRules::rememberColourByLocation(m_dm, m_colourByLocation->isChecked()); });
    // At most one error box is shown, whatever the number of failures.
    if (!failure.isEmpty()) reportError(failure);
}

// ---- modes ------------------------------------------------------------------

void TFBOOK::setButtons(bool browse, bool cancelOn)
{
    // Browse enables Edit, New and Copy; every other mode enables Write and Delete instead, and
    // Cancel only when cancelOn is set (edit mode).
    for (int i : {BEdit, BNew, BCopy}) m_buttons[i]->setEnabled(browse);
    m_buttons[BWrite]->setEnabled(!browse);
    m_buttons[BDelete]->setEnabled(!browse);
    m_buttons[BCancel]->setEnabled(!browse && cancelOn);
}

void TFBOOK::resetBars()
{
    for (QFrame* bar : m_bars) {
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, palette().color(QPalette::Button));
        bar->setPalette(p);
    }
}

void TFBOOK::setMode(Mode mode)
{
    // m_entry is told the mode first; mode() reads it back, and B5Click relies on this.
    m_entry.setMode(mode);
    resetBars();
    const bool browse = mode == Mode::Browse;
    setButtons(browse, mode == Mode::Edit);
    // Navigation and search stay available while editing a stored book, but not during New or
    // Copy.
    m_navigator->setEnabled(browse || mode == Mode::Edit);
    m_search->setEnabled(browse || mode == Mode::Edit);
    m_panel->setEnabled(!browse);
    // A stored book's number cannot be changed in edit mode.
    m_panel->setNumberEditable(mode != Mode::Edit);
    // Edit paints bar 0, New bar 1 and Copy bar 2; browse leaves all bars plain.
    const int red = mode == Mode::Edit ? 0 : mode == Mode::New ? 1 : mode == Mode::Copy ? 2 : -1;
    if (red >= 0) {
        QPalette p = m_bars[red]->palette();
        p.setColor(QPalette::Window, Qt::red);
        m_bars[red]->setPalette(p);
    }
}

// When given, failed replaces the default error box for a Failed outcome.
bool TFBOOK::postPending(const std::function<void()>& failed) { return settle(m_entry.write(), failed); }

bool TFBOOK::settle(BookEntry::Outcome out, const std::function<void()>& failed)
{
    using Kind = BookEntry::Outcome::Kind;
    // While another workstation has taken the number, the user may accept the next free one and
    // write again. For example, if 120 is taken the offer is 121; should 121 be taken meanwhile,
    // the question comes again. Answering no leaves focus on the number box.
    while (out.kind == Kind::NumberTaken) {
        if (!Dialogs::ask(QStringLiteral("登録番号 %1 は、ほかのパソコンで先に登録されました。\n"
                                         "次の空き番号 %2 で登録しますか？\n"
                                         "（「いいえ」のときは、図書番号に別の番号を入力してください。）")
                              .arg(out.number)
                              .arg(out.next))) {
            Controls::focusSelected(numberBox());
            return false;
        }
        m_entry.renumber(out.next);
        out = m_entry.write();
    }
    // Only Written returns true; every other outcome reports and sets the focus.
    switch (out.kind) {
    case Kind::Written: return true;
    case Kind::Refused:
        reportError(out.message);
        // Focus goes to the panel control bound to the refused column.
        Controls::focusSelected(m_panel->binder().control(out.field));
        break;
    case Kind::NumberUsed:
        Dialogs::showMessage(QStringLiteral("登録番号の重複が無いかどうかを確認してください。"));
        Controls::focusSelected(numberBox());
        break;
    case Kind::Failed:
        if (failed) failed();
        else reportError(out.message);
        break;
    // The loop above means this kind cannot remain here.
    case Kind::NumberTaken: break;
    }
    return false;
}

void TFBOOK::dropUnsaved()
{
    // The row is dropped without posting, and the window returns to browsing.
    m_entry.dropUnsaved();
    setMode(Mode::Browse);
}

void TFBOOK::reportError(const QString& text) { Dialogs::error(text); }

void TFBOOK::showTotal()
{
    // The count is read from the database, not from the rows loaded.
    m_total->setText(QString::number(BookRecordRules::bookCount(m_dm.mainDb())));
}

void TFBOOK::showColourNote() { m_panel->colourNote()->setVisible(m_dm.ColorByLocation); }

// Only a non-empty URL shows the button; RakutenUrlClick checks the address itself.
void TFBOOK::updateRakutenButton() { m_rakuten->setVisible(!fieldText(QStringLiteral("URL")).isEmpty()); }

bool TFBOOK::onNewRecord() const { return m_entry.onNewRecord(); }

void TFBOOK::B1Click()
{
    // F1 too: the window stays on the new book until it is written or deleted.
    if (onNewRecord()) return;
    // An empty table has no row to edit.
    if (m_dm.BOOK->IsEmpty()) {
        Dialogs::showMessage(QStringLiteral("図書データがありません!!"));
        return;
    }
    setMode(Mode::Edit);
    Controls::focusSelected(m_panel->box(QStringLiteral("syomei1")));
}

void TFBOOK::startBook(Mode mode)
{
    // A new or copied row that cannot be started leaves the window browsing.
    ScopeGuard back([this] {
        m_dm.BOOK->Cancel();
        m_entry.newBook().forget();
        setMode(Mode::Browse);
    });
    setMode(mode);
    const BookEntry::Outcome out = mode == Mode::New ? m_entry.startNew(m_defaultDate) : m_entry.startCopy();
    back.dismiss();
    // The number box is focused before settle so its dialogs open over it; settle moves the focus
    // on failure.
    Controls::focusSelected(numberBox());
    // A row the file refused stays appended and unsaved, for a new number.
    if (settle(out)) Controls::focusSelected(numberBox());
}

void TFBOOK::B2Click()
{
    // F2 on another page: the new book is worked on the registration page.
    if (m_pages->currentIndex() != 0) {
        // The tab change writes any pending edit through PageControl1Change; if BOOK is still
        // editing, that write was refused.
        m_pages->setCurrentIndex(0);
        if (editing(*m_dm.BOOK)) return;   // refused on the way, and said
    }
    // An edit that cannot be written stays, the focus on the refused value.
    if (postPending()) startBook(Mode::New);
}

void TFBOOK::B3Click()
{
    // The copy begins only after the user confirms and the current edit is written.
    if (!Dialogs::ask(QStringLiteral("画面のデータを複写して新規登録します。\n変更をした後で編集書込ボタンを押してください。"),
                      Dialogs::Icon::Information))
        return;
    if (postPending()) startBook(Mode::Copy);
}

void TFBOOK::B4Click()
{
    TDataSet& book = *m_dm.BOOK;
    // The colour is set before the write so it is stored with the row.
    BookRecordRules::colourBeforeWriting(m_dm, book);
    if (!postPending()) return;
    setMode(Mode::Browse);
    // The new-book work ends only after a successful write.
    m_entry.newBook().end();
    // A valid registration date of the written book becomes the default for the next new book.
    if (const QDate d = Sql::toDate(book.value(QStringLiteral("tourokubi"))); d.isValid()) m_defaultDate = d;
    showTotal();
    book.Refresh();
}

void TFBOOK::B6Click()
{
    // An unsaved row is dropped whole, while an edit of a stored book is only cancelled.
    if (m_entry.unsaved()) m_entry.dropUnsaved();
    else m_dm.BOOK->Cancel();
    setMode(Mode::Browse);
}

void TFBOOK::B5Click()
{
    // While the question is open, the buttons look as in browse mode; declining restores the
    // current mode.
    resetBars();
    setButtons(true, false);
    m_navigator->setEnabled(true);
    if (!Dialogs::ask(QStringLiteral("削除します。"), Dialogs::Icon::Warning)) {
        // Nothing deleted: the work goes on where it was, on the same book.
        setMode(mode());
        return;
    }
    TDataSet& book = *m_dm.BOOK;
    if (m_entry.unsaved()) {
        // A row the file never stored (its number taken meanwhile) goes
        // alone; the stored book the table falls back to is not touched.
        dropUnsaved();
        return;
    }
    // The book deleted is the one stored under this row, whatever number
    // its box shows now: the change goes with it.
    book.Cancel();
    // RecNo is negative when there is no current row, and then nothing is deleted.
    if (book.RecNo() >= 0) {
        const qint64 id = book.value(QStringLiteral("BOOK_ID")).toLongLong();
        // BOOK_ID is read after Cancel, so it is the stored number, not the one typed.
        BookRecordRules::deleteBook(m_dm.mainDb(), id);
        book.Close();
        book.Open();
        // The next number's place is asked of the database.
        if (!book.LocateAtLeast(QStringLiteral("BOOK_ID"), id)) book.Last();
    }
    setMode(Mode::Browse);
    m_entry.newBook().forget();
    showTotal();
}

// ---- boxes --------------------------------------------------------------------

void TFBOOK::DBE1KeyPress()
{
    // Runs on Enter in the number box; a number the rules reject also undoes the row.
    if (!BookRecordRules::fitsBookNumber(numberBox()->text())) {
        Dialogs::showMessage(QStringLiteral("登録番号として使用できません。"));
        // A row the file never stored is refused whole: cancelling it must
        // not leave the number box open on the stored book the table falls back to.
        if (m_entry.unsaved()) dropUnsaved();
        else m_dm.BOOK->Cancel();
    }
}

bool TFBOOK::DBE1Exit()
{
    // Runs on leaving the number box while editing; its return value is ignored by the filter.
    if (numberBox()->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("登録番号がありません。"));
        return false;
    }
    // A wrong value of another box is named there, a number of another book
    // here, a file in use elsewhere as such.
    return postPending();
}

void TFBOOK::DBE2KeyPress()
{
    // An empty key means there is nothing to look up.
    const QString key = BookRecordRules::isbnToLookUp(m_panel->box(QStringLiteral("ISBN"))->text());
    if (!key.isEmpty()) lookUp(key);
}

void TFBOOK::lookUp(const QString& isbn)
{
    try {
        // The source chosen by the radio buttons fills the book table; an SQL failure is reported
        // and the row stays as it was.
        IsbnSources::lookUp(m_dm, sourceIndex(), isbn, kBookTable);
    } catch (const Sql::Error& e) {
        reportError(e.message());
    }
}

void TFBOOK::Edit1KeyPress()
{
    // The search cannot leave a new book before it is written.
    if (onNewRecord()) return;
    const BookRecordRules::SearchResult found = BookRecordRules::findBook(m_dm, m_search->text());
    if (found.outcome == BookRecordRules::Search::IsbnNotRegistered) {
        Dialogs::showMessage(QStringLiteral("この図書のISBNコードは、まだ登録されていません。"));
        return;
    }
    const bool exists = found.outcome == BookRecordRules::Search::Found;
    const qint64 number = found.number;
    TDataSet& book = *m_dm.BOOK;
    if (!exists) Dialogs::showMessage(QStringLiteral("該当する本はありません。"));
    // The box is cleared whether the search found a book or not, but not when the ISBN is
    // unregistered.
    m_search->clear();
    // The pending edit is written before moving; a refusal keeps the current row.
    if (!exists || !postPending()) return;
    // A book another workstation added is not yet among the rows read.
    if (!book.Locate(QStringLiteral("BOOK_ID"), number)) {
        book.Refresh();
        book.Locate(QStringLiteral("BOOK_ID"), number);
    }
}

void TFBOOK::HaikiExit()
{
    // Passes the current discard tick to the discard-date helper.
    m_discardDate.leave(*m_dm.BOOK, m_panel->check(QStringLiteral("haikiF"))->isChecked());
}

void TFBOOK::HknExit()
{
    // The colour is recomputed from the location just left.
    BookRecordRules::colourAfterLocation(m_dm, *m_dm.BOOK);
}

void TFBOOK::showColour()
{
    const std::optional<QColor> colour = BookRecordRules::spineColour(m_dm, m_panel->box(QStringLiteral("yobi1_ID"))->text());
    // With no colour for the code, the swatch keeps its previous colour.
    if (!colour) return;
    QPalette p = m_panel->swatch()->palette();
    p.setColor(QPalette::Window, *colour);
    m_panel->swatch()->setPalette(p);
}

// ---- bar, pages and links ---------------------------------------------------

void TFBOOK::NavigatorClick(Nav which)
{
    // A new book must be written or deleted before leaving it, and an edit is written before
    // moving.
    if (onNewRecord()) return;
    if (!postPending()) return;
    TDataSet& book = *m_dm.BOOK;
    switch (which) {
    case Nav::First: book.First(); break;
    case Nav::Prior: book.Prior(); break;
    case Nav::Next: book.Next(); break;
    case Nav::Last: book.Last(); break;
    }
}

void TFBOOK::RakutenUrlClick()
{
    const QString url = fieldText(QStringLiteral("URL"));
    // Only a value the rules accept as a web address is opened.
    if (!BookRecordRules::isWebAddress(url)) {
        Dialogs::showMessage(QStringLiteral("表示するためのデータがありません。"));
        return;
    }
    Shell::openUrl(url);
}

void TFBOOK::TitleSearchClick()
{
    TBook_Marc_Search_NDL window(m_dm, this);
    // Edit1 set to "Book" targets the book being edited; Edit2 is left unset.
    window.Edit1->setText(QStringLiteral("Book"));
    Dialogs::exec(&window);
}

void TFBOOK::MarcLoadClick()
{
    // BOOK is closed while the load window runs, then reopened on its last row with a fresh total.
    if (!postPending()) return;
    m_dm.BOOK->Close();
    {
        // The inner scope destroys the window before BOOK reopens.
        TBookMarcLoad window(m_dm, this);
        Dialogs::exec(&window);
    }
    m_dm.BOOK->Open();
    m_dm.BOOK->Last();
    showTotal();
}

void TFBOOK::DeleteRangeClick()
{
    if (!postPending()) return;
    m_dm.BOOK->Close();
    {
        TFBOOK_DEL window(m_dm, this);
        Dialogs::exec(&window);
    }
    // Navigation is re-enabled after the range deletion.
    m_navigator->setEnabled(true);
    m_dm.BOOK->Open();
    showTotal();
}

void TFBOOK::CodeChangeClick()
{
    if (!postPending()) return;
    // Unlike the other tools, this one runs with BOOK still open.
    TFBook_wk4 window(m_dm, this);
    Dialogs::exec(&window);
}

void TFBOOK::SourceClick(int)
{
    // The ISBN box gets focus only while the panel is enabled, that is, outside browse mode.
    m_titleSearch->setVisible(true);
    if (m_panel->isEnabled()) Controls::focusSelected(m_panel->box(QStringLiteral("ISBN")));
}

void TFBOOK::PageControl1Change(int index)
{
    // Switches made by code (FormShow, showPage) skip every check here.
    if (m_switching) return;
    if (m_entry.newBook().isOpen() || onNewRecord()) {
        // showPage switches back under m_switching, so this handler does not run again.
        showPage(0);
        Dialogs::showMessage(QStringLiteral("新規登録の作業中ですので、他の画面には移動できません。"));
        return;
    }
    // Leaving the list page (index 1) writes its pending change.
    if (m_page == 1 && index != 1) m_list->postPending();
    m_stock->pageChanged();
    setWindowState(windowState() | Qt::WindowMaximized);
    for (int i = 0; i < m_markers.size(); ++i) m_markers[i]->setVisible(i == index);
    if (index == 0) {
        m_barArea->setVisible(true);
        m_search->setEnabled(true);
        showTotal();
        showColourNote();
        // The pending edit is written before the rows are re-read, so a refused value stays
        // visible.
        if (postPending()) m_dm.BOOK->Refresh();
    }
    // The list is rebuilt on each entry; stock check (4) and bulk registration (5) get their own
    // entry hooks.
    if (index == 1) m_list->BuildList();
    if (index == 4) m_stock->enter();
    if (index == 5) m_bulk->enter();
    m_page = index;
}

void TFBOOK::openManual(const QString& key)
{
    // Manuals are opened from the installation under BaseFolder.
    InstallSettings(m_dm.BaseFolder).openManual(key);
}

void TFBOOK::placeMarkers()
{
    QTabBar* bar = m_pages->tabBar();
    for (int i = 0; i < m_markers.size() && i < bar->count(); ++i) {
        // Each tab's centre is mapped through global coordinates into the strip, and its marker is
        // centred above it; only as many markers as there are tabs are placed.
        const QPoint centre = m_markerStrip->mapFromGlobal(bar->mapToGlobal(bar->tabRect(i).center()));
        m_markers[i]->move(centre.x() - m_markers[i]->width() / 2, 0);
    }
}

bool TFBOOK::eventFilter(QObject* watched, QEvent* event)
{
    // m_pages is checked because the strip gets the filter before the tab widget exists.
    if (m_pages && (watched == m_markerStrip || watched == m_pages->tabBar()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
         event->type() == QEvent::LayoutRequest))
        placeMarkers();
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only Return and Enter are taken; every other key passes on.
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, event);
        if (w == m_search) {
            Edit1KeyPress();
        } else if (w == numberBox()) {
            // The check is made before DBE1KeyPress, which may undo the row and change the box.
            const bool tooLong = !BookRecordRules::fitsBookNumber(w->property("text").toString());
            DBE1KeyPress();
            if (!tooLong) Controls::focusSelected(m_panel->nextAfter(w));
        } else {
            // The ISBN is looked up first (when there is one), then Enter
            // moves on as from every box.
            if (w == m_panel->box(QStringLiteral("ISBN"))) DBE2KeyPress();
            // The panel can be disabled by then, for example after a refused number undoes the
            // row.
            if (m_panel->isEnabled()) Controls::focusSelected(m_panel->nextAfter(w));
        }
        // Enter is consumed, so it never reaches the box or the dialog.
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        m_panel->paintFocus(w, in);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window for a message box is not leaving the box.
        if (!in && mode() != Mode::Browse && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (w == m_panel->box(QStringLiteral("BOOK_ID"))) DBE1Exit();
            else if (w == m_panel->check(QStringLiteral("haikiF"))) HaikiExit();
            else if (w == m_panel->box(QStringLiteral("HKN_ID"))) HknExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}
