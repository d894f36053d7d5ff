#include "catalogue/U_FBOOK.h"

#include "catalogue/BookKeys.h"
#include "catalogue/BookListPage.h"
#include "catalogue/StockCheckPage.h"
#include "catalogue/U_FBOOK_DEL.h"
#include "catalogue/U_FBook_WK6.h"
#include "catalogue/U_FBook_wk4.h"
#include "catalogue/U_FBook_WK7.h"
#include "catalogue/BookPanel.h"
#include "catalogue/U_BookMarcLoad.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "catalogue/BookExchange.h"
#include "catalogue/BulkPage.h"
#include "catalogue/ColourTable.h"
#include "catalogue/IsbnSources.h"
#include "catalogue/LabelPrintPage.h"
#include "catalogue/U_bookCl.h"
#include "data/InstallSettings.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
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
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

namespace {

const char* const kButtonCaptions[] = {"修　正 F1", "新規登録 F2", "複写登録", "書　込 F4", "取　消", "レコード削除"};
enum ButtonIndex { BEdit, BNew, BCopy, BWrite, BCancel, BDelete };

const QString kBookTable = QStringLiteral("Book");

bool editing(const TDataSet& ds)
{
    return ds.state() == TDataSet::State::Edit || ds.state() == TDataSet::State::Insert;
}

// A code read as text from the last book: empty stays empty.
QVariant codeOrEmpty(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text.toLongLong()); }

} // namespace

TFBOOK::TFBOOK(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("図書登録"));
    setWindowState(windowState() | Qt::WindowMaximized);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildBar());
    // The markers stand over the tabs; they follow the tabs' places.
    m_markerStrip = new QWidget(this);
    for (int i = 0; i < 6; ++i) {
        auto* marker = new QLabel(QStringLiteral("▼"), m_markerStrip);
        marker->adjustSize();
        m_markers << marker;
    }
    m_markerStrip->setFixedHeight(m_markers.first()->sizeHint().height());
    m_markerStrip->installEventFilter(this);
    layout->addWidget(m_markerStrip);
    m_pages = new QTabWidget(this);
    m_pages->tabBar()->installEventFilter(this);
    m_pages->addTab(buildRegistrationPage(), QStringLiteral("図書登録"));
    m_list = new BookListPage(m_dm, this);
    connect(m_list, &BookListPage::registrationRequested, this, [this] { m_pages->setCurrentIndex(0); });
    connect(m_list, &BookListPage::manualRequested, this, &TFBOOK::openManual);
    m_pages->addTab(m_list, QStringLiteral("一覧表"));
    auto* labels = new LabelPrintPage(m_dm, this);
    connect(labels, &LabelPrintPage::manualRequested, this, &TFBOOK::openManual);
    m_pages->addTab(labels, QStringLiteral("図書ラベル印刷"));
    m_pages->addTab(buildAuxiliaryPage(), QStringLiteral("補助作業"));
    m_stock = new StockCheckPage(m_dm, this);
    connect(m_stock, &StockCheckPage::manualRequested, this, &TFBOOK::openManual);
    m_pages->addTab(m_stock, QStringLiteral("蔵書点検"));
    m_bulk = new BulkPage(m_dm, this);
    connect(m_bulk, &BulkPage::manualRequested, this, &TFBOOK::openManual);
    m_pages->addTab(m_bulk, QStringLiteral("図書登録(一括引当)"));
    layout->addWidget(m_pages, 1);
    connect(m_pages, &QTabWidget::currentChanged, this, &TFBOOK::PageControl1Change);

    // The function keys work on every page, whether or not their button is enabled.
    const std::pair<Qt::Key, void (TFBOOK::*)()> keys[] = {
        {Qt::Key_F1, &TFBOOK::B1Click}, {Qt::Key_F2, &TFBOOK::B2Click}, {Qt::Key_F4, &TFBOOK::B4Click}};
    for (const auto& [key, handler] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    }

    TDataSet& book = *m_dm.BOOK;
    connect(&book, &TDataSet::currentChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::rowChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::stateChanged, this, &TFBOOK::updateRakutenButton);
    connect(&book, &TDataSet::reset, this, &TFBOOK::updateRakutenButton);
    // The tick the discard date stands for: the row's own until the user
    // changes it (an edit starts from the stored row).
    const auto rowTick = [this] { m_haikiDated = m_dm.BOOK->Active() && m_dm.BOOK->asBool(QStringLiteral("haikiF")); };
    connect(&book, &TDataSet::currentChanged, this, rowTick);
    connect(&book, &TDataSet::stateChanged, this, rowTick);
    connect(&book, &TDataSet::reset, this, rowTick);
    setMode(Mode::Browse);
}

TFBOOK::~TFBOOK()
{
    FormClose();
}

QWidget* TFBOOK::buildBar()
{
    m_barArea = new QWidget(this);
    auto* row = new QHBoxLayout(m_barArea);
    m_navigator = new QWidget(m_barArea);
    auto* nav = new QHBoxLayout(m_navigator);
    nav->setContentsMargins(0, 0, 0, 0);
    const std::pair<const char*, Nav> navButtons[] = {
        {"|◀", Nav::First}, {"◀", Nav::Prior}, {"▶", Nav::Next}, {"▶|", Nav::Last}};
    for (const auto& [text, which] : navButtons) {
        auto* b = new QPushButton(QString::fromUtf8(text), m_navigator);
        b->setToolTip(Controls::navigatorTip(b->text()));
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
    m_search->setMaxLength(15);
    m_search->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_search->installEventFilter(this);
    row->addWidget(m_search);
    row->addWidget(new QLabel(QStringLiteral("（登録番号またはISBN(13桁)をバーコードリーダで読込可）"), m_barArea));
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), m_barArea);
    close->setAutoDefault(false);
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
    for (int i = 0; i < 6; ++i) {
        auto* column = new QVBoxLayout;
        auto* b = new QPushButton(QString::fromUtf8(kButtonCaptions[i]), page);
        b->setAutoDefault(false);
        m_buttons << b;
        column->addWidget(b);
        if (i < 3) {
            auto* bar = new QFrame(page);
            bar->setFixedHeight(4);
            bar->setAutoFillBackground(true);
            m_bars << bar;
            column->addWidget(bar);
        }
        buttons->addLayout(column);
    }
    const std::array<void (TFBOOK::*)(), 6> handlers{&TFBOOK::B1Click, &TFBOOK::B2Click, &TFBOOK::B3Click,
                                                     &TFBOOK::B4Click, &TFBOOK::B6Click, &TFBOOK::B5Click};
    for (int i = 0; i < 6; ++i) connect(m_buttons[i], &QPushButton::clicked, this, handlers[size_t(i)]);
    left->addLayout(buttons);
    m_panel = new BookPanel(*m_dm.BOOK, page);
    m_panel->setEnabled(false);
    left->addWidget(m_panel, 1);
    row->addLayout(left, 3);

    for (QWidget* w : m_panel->enterOrder()) w->installEventFilter(this);
    connect(m_panel->box(QStringLiteral("yobi1_ID")), &QLineEdit::textChanged, this, &TFBOOK::showColour);
    for (const QString& column : {QStringLiteral("NDC_ID"), QStringLiteral("HKN_ID"), QStringLiteral("ZAIGEN_ID"),
                                  QStringLiteral("UKEIRE_ID")})
        connect(m_panel->list(column), &QComboBox::activated, this,
                [this, column] { m_panel->box(column)->setFocus(); });

    auto* side = new QVBoxLayout;
    m_sources = new QButtonGroup(this);
    QGroupBox* group = IsbnSources::box(page, m_sources);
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
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    auto* manuals = new QHBoxLayout;
    const std::pair<QString, QString> links[] = {{QStringLiteral("図書データの入出力について"), QStringLiteral("BookDataExchange")},
                                                 {QStringLiteral("書誌データの一括処理など"), QStringLiteral("BookDataBatch")}};
    for (const auto& [caption, key] : links) {
        auto* link = new QPushButton(caption, page);
        link->setAutoDefault(false);
        connect(link, &QPushButton::clicked, this, [this, key = key] { openManual(key); });
        manuals->addWidget(link);
    }
    manuals->addStretch();
    col->addLayout(manuals);
    m_colourByLocation = new QCheckBox(QStringLiteral("保管場所を色コードにする"), page);
    connect(m_colourByLocation, &QCheckBox::toggled, this, [this](bool on) {
        m_dm.ColorByLocation = on;
        showColourNote();
        m_panel->box(QStringLiteral("yobi1_ID"))->setEnabled(!on);
        if (m_bulk) m_bulk->setColourByLocation(on);
    });
    col->addWidget(m_colourByLocation);
    auto* marc = new QPushButton(QStringLiteral("MARCデータの読込み"), page);
    marc->setAutoDefault(false);
    connect(marc, &QPushButton::clicked, this, &TFBOOK::MarcLoadClick);
    col->addWidget(marc);
    col->addWidget(new QLabel(QStringLiteral("必ずバックアップを行ってから実行してください。"), page));
    const std::pair<const char*, void (TFBOOK::*)()> batches[] = {{"データの一括削除", &TFBOOK::DeleteRangeClick},
                                                                  {"コードの一括変換", &TFBOOK::CodeChangeClick}};
    for (const auto& [caption, handler] : batches) {
        auto* b = new QPushButton(QString::fromUtf8(caption), page);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        col->addWidget(b);
    }
    for (const QString& mode : {QStringLiteral("haiki"), QStringLiteral("kintai")}) {
        auto* b = new QPushButton(mode == QLatin1String("haiki") ? QStringLiteral("廃棄図書の連続設定")
                                                                : QStringLiteral("禁帯図書の連続設定"), page);
        connect(b, &QPushButton::clicked, this, [this, mode] {
            TFBook_WK6 w(m_dm, this);
            w.setMode(mode);
            Dialogs::exec(&w);
        });
        col->addWidget(b);
    }
    auto* places = new QPushButton(QStringLiteral("保管場所の連続設定"), page);
    connect(places, &QPushButton::clicked, this, [this] {
        TFBook_WK7 w(m_dm, this);
        Dialogs::exec(&w);
    });
    col->addWidget(places);
    m_exchange = new BookExchange(m_dm, page);
    connect(m_exchange, &BookExchange::booksChanged, this, [this] {
        m_navigator->setEnabled(true);
        showTotal();
    });
    col->addWidget(m_exchange);
    auto* bulkColour = new QPushButton(QStringLiteral("一括変更"), page);
    bulkColour->setAutoDefault(false);
    connect(bulkColour, &QPushButton::clicked, this, [this] {
        TbookCl window(m_dm, this);
        Dialogs::exec(&window);
    });
    col->addWidget(bulkColour);
    col->addStretch();
    return page;
}

QPushButton* TFBOOK::button(const QString& caption) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == caption) return b;
    return nullptr;
}

QRadioButton* TFBOOK::source(int index) const { return qobject_cast<QRadioButton*>(m_sources->button(index)); }
int TFBOOK::sourceIndex() const { return m_sources->checkedId(); }

QString TFBOOK::fieldText(const QString& column) const { return m_dm.BOOK->text(column); }

// ---- opening and closing ----------------------------------------------------

void TFBOOK::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFBOOK::FormShow()
{
    m_opened = true;
    m_closed = false;
    std::optional<WaitCursor> wait(std::in_place);
    QSqlDatabase db = m_dm.mainDb();
    // The list and stock-check pages rely on flags holding 0 or 1. The
    // updates touch only empty flags, so they run at every opening.
    for (const char* flag : {"kashidashiF", "yoyakuF", "kintaiF", "heikaF", "tenkenF", "haikiF"})
        Sql::exec(db, QStringLiteral("update Book Set %1=0 Where %1 is null").arg(QLatin1String(flag)));

    QSqlQuery remembered = Sql::exec(m_dm.hmDb(), QStringLiteral("SELECT S1 FROM Regist WHERE ID=12"));
    if (remembered.next()) {
        const QString s1 = remembered.value(0).toString();
        m_colourByLocation->setChecked(!s1.isEmpty() && QStringLiteral("TtYy").contains(s1.at(0)));
        m_dm.ColorByLocation = m_colourByLocation->isChecked();
    } else {
        m_dm.ColorByLocation = false;
    }
    showColourNote();
    const QString pm8 = m_dm.headValue(QStringLiteral("PM8")).toString();
    if (!pm8.isEmpty() && source(pm8.toInt())) source(pm8.toInt())->setChecked(true);
    m_defaultDate = Clock::today();

    openMasters();
    m_dm.SilentLookup = 0;
    m_list->open();
    m_stock->open();
    m_bulk->open();
    showTotal();
    setMode(Mode::Browse);
    m_newMark = false;
    m_newKey = -1;
    wait.reset();

    m_switching = true;
    m_pages->setCurrentIndex(0);
    m_switching = false;
    for (int i = 0; i < m_markers.size(); ++i) m_markers[i]->setVisible(i == 0);
    m_panel->box(QStringLiteral("yobi1_ID"))->setEnabled(!m_colourByLocation->isChecked());
    m_bulk->setColourByLocation(m_colourByLocation->isChecked());
}

void TFBOOK::openMasters()
{
    TDataSet& book = *m_dm.BOOK;
    m_dm.colorTbl->Close();
    m_dm.colorTbl->Open();
    book.Close();
    book.Open();
    book.Last();
    for (TDataSet* ds : {m_dm.NDC.get(), m_dm.HKN.get(), m_dm.ZAIGEN.get(), m_dm.UKEIRE.get(), m_dm.Syozoku.get()}) {
        ds->Close();
        ds->Open();
    }
    // A number typed into the book number box may move the new row: follow it.
    book.setBeforePost([this](TDataSet& ds) {
        m_keyBeforePost = ds.rowId();
        BookKeys::normaliseIsbn(ds, QStringLiteral("ISBN"), m_dm.IsbnLength);
    });
    book.setAfterPost([this](TDataSet& ds) {
        if (m_newMark && m_keyBeforePost == m_newKey) m_newKey = ds.rowId();
    });
    fillLists();
}

void TFBOOK::fillLists()
{
    m_panel->fillList(QStringLiteral("NDC_ID"), *m_dm.NDC, QStringLiteral("NDC_ID"), QStringLiteral("NDC"));
    m_panel->fillList(QStringLiteral("HKN_ID"), *m_dm.HKN, QStringLiteral("HKN_ID"), QStringLiteral("HKN"));
    m_panel->fillList(QStringLiteral("ZAIGEN_ID"), *m_dm.ZAIGEN, QStringLiteral("ZAIGEN_ID"), QStringLiteral("ZAIGEN"));
    m_panel->fillList(QStringLiteral("UKEIRE_ID"), *m_dm.UKEIRE, QStringLiteral("UKEIRE_ID"), QStringLiteral("UKEIRE"));
}

void TFBOOK::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TFBOOK::FormClose()
{
    if (!m_opened || m_closed) return;
    m_closed = true;
    TDataSet& book = *m_dm.BOOK;
    QSqlDatabase db = m_dm.mainDb();
    // The window closes whatever fails; the first failure is told once, so
    // an edit that could not be written is not lost without a word.
    QString failure;
    auto attempt = [&failure](const std::function<void()>& step) {
        try {
            step();
        } catch (const Sql::Error& e) {
            if (failure.isEmpty()) failure = e.message();
        }
    };
    if (m_newMark) {
        // The pending edit may carry a number the user typed, perhaps one of
        // another book: cancel it and delete the new row by its stored key.
        book.Cancel();
        if (m_newKey >= 0)
            attempt([&] { Sql::exec(db, QStringLiteral("Delete From Book where Book_ID = ?"), {m_newKey}); });
        m_newMark = false;
    }
    attempt([&] {
        if (editing(book)) book.Post();
    });
    book.Cancel();
    book.setFilter(QString());
    book.setBeforePost({});
    book.setAfterPost({});
    attempt([&] {
        book.Close();
        m_list->close();
        m_bulk->close();
        for (TDataSet* ds :
             {m_dm.NDC.get(), m_dm.HKN.get(), m_dm.ZAIGEN.get(), m_dm.UKEIRE.get(), m_dm.Syozoku.get(), m_dm.colorTbl.get()})
            ds->Close();
    });
    attempt([&] {
        m_dm.setHeadValue(QStringLiteral("PM8"), sourceIndex());
        if (Sql::tableExists(m_dm.hmDb(), QStringLiteral("wk"))) Sql::exec(m_dm.hmDb(), QStringLiteral("Delete From wk"));
    });
    attempt([&] { Sql::exec(db, QStringLiteral("Delete From Book\r\nwhere Book_ID is Null")); });
    attempt([&] {
        Regist regist(m_dm, 12);
        regist.setS(1, m_colourByLocation->isChecked() ? QStringLiteral("T") : QStringLiteral("F"));
        regist.save();
    });
    if (!failure.isEmpty()) reportError(failure);
}

// ---- modes ------------------------------------------------------------------

void TFBOOK::setButtons(bool browse, bool cancelOn)
{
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
    m_mode = mode;
    resetBars();
    const bool browse = mode == Mode::Browse;
    setButtons(browse, mode == Mode::Edit);
    m_navigator->setEnabled(browse || mode == Mode::Edit);
    m_panel->setEnabled(!browse);
    m_panel->setNumberEditable(mode != Mode::Edit);
    const int red = mode == Mode::Edit ? 0 : mode == Mode::New ? 1 : mode == Mode::Copy ? 2 : -1;
    if (red >= 0) {
        QPalette p = m_bars[red]->palette();
        p.setColor(QPalette::Window, Qt::red);
        m_bars[red]->setPalette(p);
    }
}

bool TFBOOK::postPending(const std::function<void()>& failed)
{
    TDataSet& book = *m_dm.BOOK;
    if (!editing(book)) return true;
    try {
        book.Post();
        return true;
    } catch (const ColumnCheck::Refused& e) {
        reportError(e.message());
        if (QWidget* box = m_panel->binder().control(e.field())) box->setFocus();
        return false;
    } catch (const Sql::Error& e) {
        if (failed) failed();
        else reportError(e.message());
        return false;
    }
}

void TFBOOK::reportError(const QString& text) { Dialogs::error(text); }

void TFBOOK::showTotal()
{
    m_total->setText(Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book")).toString());
}

void TFBOOK::showColourNote() { m_panel->colourNote()->setVisible(m_dm.ColorByLocation); }

void TFBOOK::updateRakutenButton() { m_rakuten->setVisible(!fieldText(QStringLiteral("URL")).isEmpty()); }

void TFBOOK::B1Click()
{
    if (m_dm.BOOK->IsEmpty()) {
        Dialogs::showMessage(QStringLiteral("図書データがありません!!"));
        return;
    }
    setMode(Mode::Edit);
    m_panel->box(QStringLiteral("syomei1"))->setFocus();
}

void TFBOOK::appendBook(const QVariantMap& values)
{
    TDataSet& book = *m_dm.BOOK;
    book.Append();
    for (auto it = values.begin(); it != values.end(); ++it) book.setValue(it.key(), it.value());
    try {
        book.Post();
    } catch (const Sql::Error& e) {
        // Another workstation took the number at the same moment: the row
        // stays appended and unsaved.
        reportError(e.message());
    }
}

// A new or copied row that cannot be started leaves the window browsing.
ScopeGuard TFBOOK::backToBrowsing()
{
    return ScopeGuard([this] {
        m_dm.BOOK->Cancel();
        m_newMark = false;
        m_newKey = -1;
        setMode(Mode::Browse);
    });
}

void TFBOOK::B2Click()
{
    TDataSet& book = *m_dm.BOOK;
    ScopeGuard back = backToBrowsing();
    m_newMark = true;
    m_newKey = -1;
    setMode(Mode::New);
    postPending();
    book.Cancel();
    book.Close();
    book.Open();
    book.Last();
    QString last = fieldText(QStringLiteral("BOOK_ID"));
    if (last.isEmpty()) last = QStringLiteral("0");
    appendBook({{QStringLiteral("BOOK_ID"), last.toLongLong() + 1},
                {QStringLiteral("tourokubi"), Sql::dateValue(m_defaultDate)},
                {QStringLiteral("HKN_ID"), codeOrEmpty(fieldText(QStringLiteral("HKN_ID")))},
                {QStringLiteral("ZAIGEN_ID"), codeOrEmpty(fieldText(QStringLiteral("ZAIGEN_ID")))},
                {QStringLiteral("UKEIRE_ID"), codeOrEmpty(fieldText(QStringLiteral("UKEIRE_ID")))},
                {QStringLiteral("kashidashiF"), 0}, {QStringLiteral("yoyakuF"), 0}, {QStringLiteral("kintaiF"), 0},
                {QStringLiteral("heikaF"), 0}, {QStringLiteral("tenkenF"), 0}, {QStringLiteral("haikiF"), 0}});
    if (book.state() == TDataSet::State::Browse) {
        m_newKey = book.rowId();
        book.Edit();
    }
    back.dismiss();
    m_panel->box(QStringLiteral("BOOK_ID"))->setFocus();
}

void TFBOOK::B3Click()
{
    if (!Dialogs::ask(QStringLiteral("画面のデータを複写して新規登録します。\n変更をした後で編集書込ボタンを押してください。"),
                      Dialogs::Icon::Information))
        return;
    TDataSet& book = *m_dm.BOOK;
    ScopeGuard back = backToBrowsing();
    setMode(Mode::Copy);
    postPending();
    book.Cancel();
    QVariantMap values;
    if (book.RecNo() >= 0)
        for (const TDataSet::Field& f : book.fields())
            if (!f.calculated) values.insert(f.name, book.value(f.name));
    book.Close();
    book.Open();
    book.Last();
    QString last = fieldText(QStringLiteral("BOOK_ID"));
    if (last.isEmpty()) last = QStringLiteral("0");
    values.insert(QStringLiteral("BOOK_ID"), last.toLongLong() + 1);
    values.insert(QStringLiteral("kashidashiF"), QVariant());
    values.insert(QStringLiteral("yoyakuF"), QVariant());
    appendBook(values);
    back.dismiss();
    m_panel->box(QStringLiteral("BOOK_ID"))->setFocus();
}

void TFBOOK::B4Click()
{
    TDataSet& book = *m_dm.BOOK;
    const Mode before = m_mode;
    setMode(Mode::Browse);
    if (m_dm.ColorByLocation && book.RecNo() >= 0 &&
        book.text(QStringLiteral("yobi1_ID")) != book.text(QStringLiteral("HKN_ID")))
        book.setValue(QStringLiteral("yobi1_ID"), book.value(QStringLiteral("HKN_ID")));
    if (!postPending()) {
        setMode(before);
        return;
    }
    m_newMark = false;
    if (const QDate d = Sql::toDate(book.value(QStringLiteral("tourokubi"))); d.isValid()) m_defaultDate = d;
    showTotal();
    book.Refresh();
}

void TFBOOK::B6Click()
{
    m_dm.BOOK->Cancel();
    setMode(Mode::Browse);
}

void TFBOOK::B5Click()
{
    resetBars();
    setButtons(true, false);
    m_navigator->setEnabled(true);
    if (!Dialogs::ask(QStringLiteral("削除します。"), Dialogs::Icon::Warning)) return;
    TDataSet& book = *m_dm.BOOK;
    // A change that cannot be written (a number of another book) is dropped,
    // so the book deleted is the one stored under this row.
    if (!postPending()) book.Cancel();
    if (book.RecNo() >= 0) {
        const qint64 id = book.value(QStringLiteral("BOOK_ID")).toLongLong();
        QSqlDatabase db = m_dm.mainDb();
        Sql::Transaction t(db);
        for (const char* table : {"Book", "kashibo", "yoyaku"})
            Sql::execNamed(db, QStringLiteral("Delete From %1 where Book_ID = :PM1;").arg(QLatin1String(table)),
                           {{QStringLiteral(":PM1"), id}});
        t.commit();
        book.Close();
        book.Open();
        // The next number's place is asked of the database.
        if (!book.LocateAtLeast(QStringLiteral("BOOK_ID"), id)) book.Last();
    }
    setMode(Mode::Browse);
    m_newMark = false;
    m_newKey = -1;
    showTotal();
}

// ---- boxes --------------------------------------------------------------------

void TFBOOK::DBE1KeyPress()
{
    if (m_panel->box(QStringLiteral("BOOK_ID"))->text().size() > 9) {
        Dialogs::showMessage(QStringLiteral("登録番号として使用できません。"));
        m_dm.BOOK->Cancel();
    }
}

bool TFBOOK::DBE1Exit()
{
    QLineEdit* number = m_panel->box(QStringLiteral("BOOK_ID"));
    if (number->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("登録番号がありません。"));
        return false;
    }
    // A wrong value of another box is named there, the number is not to blame.
    return postPending([number] {
        Dialogs::showMessage(QStringLiteral("登録番号の重複が無いかどうかを確認してください。"));
        number->setFocus();
    });
}

void TFBOOK::DBE2KeyPress()
{
    const QString key = BookKeys::isbnLookupKey(m_panel->box(QStringLiteral("ISBN"))->text());
    if (key.size() == 12 || key.size() == 13) lookUp(key);
}

void TFBOOK::lookUp(const QString& isbn)
{
    try {
        IsbnSources::lookUp(m_dm, sourceIndex(), isbn, kBookTable);
    } catch (const Sql::Error& e) {
        reportError(e.message());
    }
}

void TFBOOK::Edit1KeyPress()
{
    QString digits = BookKeys::digits(m_search->text());
    TDataSet& book = *m_dm.BOOK;
    if ((digits.size() == 12 || digits.size() == 13) && digits.startsWith(QStringLiteral("978"))) {
        const QString isbn = TDM::CalcISBN13(digits).left(m_dm.IsbnLength);
        const QVariant id = Sql::scalar(m_dm.mainDb(),
                                        QStringLiteral("SELECT BOOK_ID FROM Book WHERE ISBN=? ORDER BY BOOK_ID LIMIT 1"), {isbn});
        if (!id.isValid()) {
            Dialogs::showMessage(QStringLiteral("この図書のISBNコードは、まだ登録されていません。"));
            return;
        }
        digits = id.toString();
    }
    if (digits.size() >= 10) digits = digits.right(7);
    bool ok = false;
    const qlonglong number = digits.toLongLong(&ok);
    const bool exists = ok && Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=?"),
                                          {number}).toInt() > 0;
    if (!exists) Dialogs::showMessage(QStringLiteral("該当する本はありません。"));
    m_search->clear();
    if (!exists || !postPending()) return;
    // A book another workstation added is not yet among the rows read.
    if (!book.Locate(QStringLiteral("BOOK_ID"), number)) {
        book.Refresh();
        book.Locate(QStringLiteral("BOOK_ID"), number);
    }
}

void TFBOOK::HaikiExit()
{
    TDataSet& book = *m_dm.BOOK;
    if (!editing(book)) return;
    const bool ticked = m_panel->check(QStringLiteral("haikiF"))->isChecked();
    // Passing the box without changing the tick keeps the date: a book
    // discarded years ago stays in that year's ledger.
    if (ticked == m_haikiDated) return;
    m_haikiDated = ticked;
    book.setValue(QStringLiteral("haiki_date"), ticked ? Sql::dateValue(Clock::today()) : QVariant());
}

void TFBOOK::HknExit()
{
    TDataSet& book = *m_dm.BOOK;
    if (m_dm.ColorByLocation && editing(book))
        book.setValue(QStringLiteral("yobi1_ID"), book.value(QStringLiteral("HKN_ID")));
}

void TFBOOK::showColour()
{
    bool ok = false;
    int code = m_panel->box(QStringLiteral("yobi1_ID"))->text().toInt(&ok);
    if (!ok) code = 0;
    if (code < 0 || code > 20) return;
    // The colour table is open with the window (21 rows): read it there
    // rather than asking the database at every keystroke.
    QVariant value;
    const TDataSet& colours = *m_dm.colorTbl;
    if (colours.Active() && !colours.canFetchMore()) {
        const int id = colours.fieldIndex(QStringLiteral("ID"));
        const int cd = colours.fieldIndex(QStringLiteral("colorCD"));
        for (int row = 0; row < colours.fetchedCount(); ++row)
            if (colours.valueAt(row, id).toLongLong() == code && !colours.valueAt(row, id).isNull()) {
                value = colours.valueAt(row, cd);
                break;
            }
    } else {
        value = Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT colorCD FROM ColorTbl WHERE ID=?"), {code});
    }
    if (!value.isValid()) return;
    // Colours are stored as Windows values $00BBGGRR.
    const qint64 bgr = value.toLongLong();
    QPalette p = m_panel->swatch()->palette();
    p.setColor(QPalette::Window, QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)));
    m_panel->swatch()->setPalette(p);
}

// ---- bar, pages and links ---------------------------------------------------

void TFBOOK::NavigatorClick(Nav which)
{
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
    const QString scheme = QUrl(url).scheme().toLower();
    // Only web pages are opened; another address could start a program.
    if (url.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Dialogs::showMessage(QStringLiteral("表示するためのデータがありません。"));
        return;
    }
    Shell::openUrl(url);
}

void TFBOOK::TitleSearchClick()
{
    TBook_Marc_Search_NDL window(m_dm, this);
    window.Edit1->setText(QStringLiteral("Book"));
    Dialogs::exec(&window);
}

void TFBOOK::MarcLoadClick()
{
    m_dm.BOOK->Close();
    {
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
    m_navigator->setEnabled(true);
    m_dm.BOOK->Open();
    showTotal();
}

void TFBOOK::CodeChangeClick()
{
    if (!postPending()) return;
    TFBook_wk4 window(m_dm, this);
    Dialogs::exec(&window);
}

void TFBOOK::SourceClick(int)
{
    m_titleSearch->setVisible(true);
    if (m_panel->isEnabled()) m_panel->box(QStringLiteral("ISBN"))->setFocus();
}

void TFBOOK::PageControl1Change(int index)
{
    if (m_switching) return;
    if (m_newMark) {
        m_switching = true;
        m_pages->setCurrentIndex(0);
        m_switching = false;
        Dialogs::showMessage(QStringLiteral("新規登録の作業中ですので、他の画面には移動できません。"));
        return;
    }
    if (m_page == 1 && index != 1) m_list->postPending();
    m_stock->pageChanged();
    setWindowState(windowState() | Qt::WindowMaximized);
    for (int i = 0; i < m_markers.size(); ++i) m_markers[i]->setVisible(i == index);
    if (index == 0) {
        m_barArea->setVisible(true);
        m_search->setEnabled(true);
        showTotal();
        showColourNote();
        if (postPending()) m_dm.BOOK->Refresh();
    }
    if (index == 1) m_list->BuildList();
    if (index == 4) m_stock->enter();
    if (index == 5) m_bulk->enter();
    m_page = index;
}

void TFBOOK::openManual(const QString& key)
{
    InstallSettings(m_dm.BaseFolder).openManual(key);
}

void TFBOOK::placeMarkers()
{
    QTabBar* bar = m_pages->tabBar();
    for (int i = 0; i < m_markers.size() && i < bar->count(); ++i) {
        const QPoint centre = m_markerStrip->mapFromGlobal(bar->mapToGlobal(bar->tabRect(i).center()));
        m_markers[i]->move(centre.x() - m_markers[i]->width() / 2, 0);
    }
}

bool TFBOOK::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pages && (watched == m_markerStrip || watched == m_pages->tabBar()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show ||
         event->type() == QEvent::LayoutRequest))
        placeMarkers();
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return QDialog::eventFilter(watched, event);
        if (w == m_search) {
            Edit1KeyPress();
        } else if (w == m_panel->box(QStringLiteral("ISBN"))) {
            DBE2KeyPress();
        } else if (w == m_panel->box(QStringLiteral("BOOK_ID"))) {
            const bool tooLong = w->property("text").toString().size() > 9;
            DBE1KeyPress();
            if (!tooLong) m_panel->nextAfter(w)->setFocus();
        } else if (QWidget* next = m_panel->nextAfter(w)) {
            next->setFocus();
        }
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool in = event->type() == QEvent::FocusIn;
        m_panel->paintFocus(w, in);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window for a message box is not leaving the box.
        if (!in && m_mode != Mode::Browse && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (w == m_panel->box(QStringLiteral("BOOK_ID"))) DBE1Exit();
            else if (w == m_panel->check(QStringLiteral("haikiF"))) HaikiExit();
            else if (w == m_panel->box(QStringLiteral("HKN_ID"))) HknExit();
        }
    }
    return QDialog::eventFilter(watched, event);
}
