/*
 * Runs the two sub-pages of the bulk registration. On the entry page a book number and then an
 * ISBN are scanned. NumberEnter stages a row and keeps its number in m_stagedId, takeIsbn writes
 * the ISBN only into that row, and IsbnExit clears both boxes for the next book. eventFilter
 * drives these steps from Enter and focus changes, while m_numberStaged, m_isbnError and
 * m_handlingIsbn keep them from running twice. The look-up page edits Book2 through m_lookup, runs
 * the batch look-up and the final registration, and writes any pending panel edit before rows are
 * read again. open must run first.
 */
#include "catalogue/BulkPage.h"

#include "catalogue/BookKeys.h"
#include "catalogue/BulkCsv.h"
#include "catalogue/BulkLookup.h"
#include "catalogue/BulkRegistration.h"
#include "catalogue/BulkStaging.h"
#include "catalogue/DataBinder.h"
#include "catalogue/IsbnSources.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Net.h"
#include "platform/Progress.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const char* const kPickerCaptions[] = {"保管場所", "購入財源", "受入先"};
const QString kNotIsbn = QStringLiteral("ISBNの番号ではありません。バーコードの読み取りをやり直してください。");
const QString kNoStagedNumber =
    QStringLiteral("図書番号が読み込まれていないため、このISBNは登録していません。図書番号から読み取りをやり直してください。");

} // namespace

BulkPage::BulkPage(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    // m_staging is a query whose SQL is set in reopenStaging; the fields defined here give the
    // grid its captions.
    m_staging = TDataSet::query(m_dm.mainConnection());
    const std::pair<const char*, const char*> stagingLabels[] = {
        {"BOOK2_ID", "図書番号"}, {"tourokubi2", "登録日"}, {"ISBN2", "ISBN"},
        {"HKN_ID2", "保管場所"},  {"ZAIGEN_ID2", "購入財源"}, {"UKEIRE_ID2", "受入先"}};
    for (const auto& [name, label] : stagingLabels) m_staging->defineField(QLatin1String(name), QString::fromUtf8(label));
    m_staging->defineField(QStringLiteral("yobi2"), {}, 0, false);
    // m_lookup reads Book2 itself by its BOOK2_ID key. Only three of its columns get captions: the
    // ones the grid shows, in the order set in buildLookupPage.
    m_lookup = TDataSet::table(m_dm.mainConnection(), QStringLiteral("Book2"), QStringLiteral("BOOK2_ID"));
    for (const auto& [name, label] : {stagingLabels[0], stagingLabels[1], stagingLabels[2]})
        m_lookup->defineField(QLatin1String(name), QString::fromUtf8(label));
    // An ISBN typed into the edit panel is stored as the book tables keep it.
    m_lookup->setBeforePost(
        [this](TDataSet& ds) { BookKeys::normaliseIsbn(ds, QStringLiteral("ISBN2"), m_dm.IsbnLength); });
    auto* layout = new QVBoxLayout(this);
    m_sub = new QTabWidget(this);
    m_sub->addTab(buildEntryPage(), QStringLiteral("一括図書登録"));
    m_sub->addTab(buildLookupPage(), QStringLiteral("一括図書引当"));
    layout->addWidget(m_sub);
    // A switch of sub-page by the user goes through SubPageChange, which writes the panel's edit
    // and reads the shown rows again.
    connect(m_sub, &QTabWidget::currentChanged, this, &BulkPage::SubPageChange);
}

BulkPage::~BulkPage() = default;

QWidget* BulkPage::buildEntryPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QGridLayout;
    // Each picker starts with its なし tick set, so a staged row gets no master code until one is
    // chosen. PickerChosen and NoneToggled keep the tick and the picker in step.
    for (int i = 0; i < 3; ++i) {
        left->addWidget(new QLabel(QString::fromUtf8(kPickerCaptions[i]), page), i, 0);
        m_pickers[i] = new QComboBox(page);
        left->addWidget(m_pickers[i], i, 1);
        m_none[i] = new QCheckBox(QStringLiteral("なし"), page);
        m_none[i]->setChecked(true);
        left->addWidget(m_none[i], i, 2);
        connect(m_pickers[i], &QComboBox::activated, this, [this, i] { PickerChosen(i); });
        connect(m_none[i], &QCheckBox::toggled, this, [this, i] { NoneToggled(i); });
    }
    auto addBox = [&](const QString& caption, int line) {
        left->addWidget(new QLabel(caption, page), line, 0);
        auto* box = new QLineEdit(page);
        // The input method is switched off so that typed or scanned digits go straight into the
        // box.
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        left->addWidget(box, line, 1);
        return box;
    };
    m_date = addBox(QStringLiteral("受入日（登録日）"), 3);
    m_number = addBox(QStringLiteral("図書番号"), 4);
    m_isbn = addBox(QStringLiteral("ISBNコード"), 5);
    m_count = addBox(QStringLiteral("件数"), 6);
    m_count->setReadOnly(true);
    // Enter and focus changes on these two boxes are handled in eventFilter.
    for (QLineEdit* box : {m_number, m_isbn}) box->installEventFilter(this);
    auto* provisional = new QPushButton(QStringLiteral("仮　登　録"), page);
    connect(provisional, &QPushButton::clicked, this, &BulkPage::ProvisionalClick);
    left->addWidget(provisional, 7, 1);
    auto* notes = new QPlainTextEdit(page);
    notes->setReadOnly(true);
    notes->setPlainText(QStringLiteral(
        "①図書番号のバーコードを読み、続けてISBNのバーコードを読みます。\n"
        "②読込みが終わったら”仮　登　録”ボタンを押してください。\n"
        "多くの図書は、複数のパソコンで分担して登録し、データの併合（追加のみ）でまとめることができます。"));
    left->addWidget(notes, 8, 0, 1, 3);
    auto* manual = new QPushButton(QStringLiteral("一括図書登録について"), page);
    connect(manual, &QPushButton::clicked, this, [this] { emit manualRequested(QStringLiteral("BulkRegistration")); });
    left->addWidget(manual, 9, 0, 1, 3);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("読込み図書(仮登録前)"), page));
    m_stagingGrid = new QTableView(page);
    m_stagingModel = new DataSetModel(m_staging.get(), this);
    m_stagingGrid->setModel(m_stagingModel);
    m_stagingGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    right->addWidget(m_stagingGrid, 1);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, void (BulkPage::*)()> actions[] = {
        {"１行削除", &BulkPage::DeleteRowClick}, {"全削除", &BulkPage::DeleteAllClick},
        {"CSV入力", &BulkPage::CsvInClick}, {"CSV出力", &BulkPage::CsvOutClick}};
    for (const auto& [caption, handler] : actions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), page);
        connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    row->addLayout(right, 2);
    return page;
}

QWidget* BulkPage::buildLookupPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("①ネット環境で、”一括引当て”のボタンを押してください。"), page));
    left->addWidget(new QLabel(QStringLiteral("②データの確認・編集が終わったら”本登録”ボタンを押してください。"), page));
    m_sources = new QButtonGroup(this);
    left->addWidget(IsbnSources::box(page, m_sources));
    auto* buttons = new QHBoxLayout;
    // "⇒" only points from the look-up to the final registration.
    const std::pair<const char*, void (BulkPage::*)()> actions[] = {
        {"一括引当て", &BulkPage::BatchLookupClick}, {"⇒", nullptr}, {"本登録", &BulkPage::FinalClick}};
    for (const auto& [caption, handler] : actions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), page);
        b->setAutoDefault(false);
        if (handler) connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
    }
    left->addLayout(buttons);
    m_lookupCount = new QLineEdit(page);
    m_lookupCount->setReadOnly(true);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("件数"), page));
    countRow->addWidget(m_lookupCount);
    left->addLayout(countRow);
    m_lookupGrid = new QTableView(page);
    m_lookupModel = new DataSetModel(m_lookup.get(), this);
    m_lookupModel->setColumnOrder({QStringLiteral("BOOK2_ID"), QStringLiteral("tourokubi2"), QStringLiteral("ISBN2")});
    m_lookupGrid->setModel(m_lookupModel);
    // Rows are not edited in the grid; changes go through the panel on the right.
    m_lookupGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lookupGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The panel follows the grid's current row, chosen by mouse or by the
    // arrow keys, so that both always show the same book.
    connect(m_lookupGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // A change to the row the dataset already stands on is passed over. Otherwise the
                // panel's edit is posted before moving, and a post that fails puts the grid back
                // on the dataset's row.
                if (!now.isValid() || now.row() == m_lookup->RecNo()) return;
                if (postLookup()) m_lookup->MoveTo(now.row());
                else m_lookupGrid->setCurrentIndex(m_lookupModel->index(m_lookup->RecNo(), 0));
            });
    left->addWidget(m_lookupGrid, 1);
    auto* nav = new QHBoxLayout;
    const std::pair<const char*, Nav> navButtons[] = {
        {"|◀", Nav::First}, {"◀", Nav::Prior}, {"▶", Nav::Next}, {"▶|", Nav::Last}};
    for (const auto& [text, which] : navButtons) {
        auto* b = new QPushButton(QString::fromUtf8(text), page);
        b->setToolTip(Controls::navigatorTip(b->text()));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, which] { NavigatorClick(which); });
        nav->addWidget(b);
    }
    auto* remove = new QPushButton(QStringLiteral("削除"), page);
    remove->setAutoDefault(false);
    connect(remove, &QPushButton::clicked, this, &BulkPage::DeleteProvisionalClick);
    nav->addWidget(remove);
    left->addLayout(nav);
    left->addWidget(new QLabel(QStringLiteral("ISBNコードが無い場合"), page));
    auto* titleSearch = new QPushButton(QStringLiteral("書名検索(国会図書館)"), page);
    titleSearch->setAutoDefault(false);
    connect(titleSearch, &QPushButton::clicked, this, &BulkPage::TitleSearchClick);
    left->addWidget(titleSearch);
    row->addLayout(left, 1);

    // The edit panel of the current provisional row.
    auto* panel = new QGridLayout;
    // The binder ties each box to a column of m_lookup. m_enterOrder keeps the boxes in the order
    // Enter moves through them.
    m_binder = new DataBinder(*m_lookup, this);
    const std::tuple<const char*, const char*, DataBinder::Kind> boxes[] = {
        {"ISBN", "ISBN2", DataBinder::Kind::Text},         {"図書番号", "BOOK2_ID", DataBinder::Kind::Integer},
        {"受入日", "tourokubi2", DataBinder::Kind::Date},   {"シリーズ名", "syomei1", DataBinder::Kind::Text},
        {"書　名", "syomei2", DataBinder::Kind::Text},      {"副書名", "syomei3", DataBinder::Kind::Text},
        {"検索カナ", "key1", DataBinder::Kind::Text},       {"著作者１", "cyosya1", DataBinder::Kind::Text},
        {"著作者２", "cyosya2", DataBinder::Kind::Text},    {"著作者３", "cyosya3", DataBinder::Kind::Text},
        {"著作者４", "cyosya4", DataBinder::Kind::Text},    {"検索カナ", "key2", DataBinder::Kind::Text},
        {"NDCの中分類", "NDC_ID", DataBinder::Kind::Number}, {"保管場所", "HKN_ID2", DataBinder::Kind::Integer},
        {"購入財源", "ZAIGEN_ID2", DataBinder::Kind::Integer}, {"受入先", "UKEIRE_ID2", DataBinder::Kind::Integer},
        {"出版社", "syuppansya", DataBinder::Kind::Text},   {"出版年", "syuppannen", DataBinder::Kind::Text},
        {"大きさ", "ookisa", DataBinder::Kind::Text},       {"ページ数", "pageSuu", DataBinder::Kind::Text},
        {"価格", "kakaku", DataBinder::Kind::Number},       {"請求記号", "seikyu", DataBinder::Kind::Text},
        {"色コード", "yobi1", DataBinder::Kind::Integer}};
    // These coded columns get a list of their master beside the box. The list is bound to the same
    // column and filled in fillCodeLists.
    static const QStringList kCoded{QStringLiteral("NDC_ID"), QStringLiteral("HKN_ID2"), QStringLiteral("ZAIGEN_ID2"),
                                    QStringLiteral("UKEIRE_ID2")};
    int line = 0;
    for (const auto& [caption, column, kind] : boxes) {
        const QString name = QString::fromLatin1(column);
        panel->addWidget(new QLabel(QString::fromUtf8(caption), page), line, 0);
        auto* box = new QLineEdit(page);
        m_binder->bind(box, name, kind);
        m_binder->setCaption(box, QString::fromUtf8(caption));
        m_editBoxes << qMakePair(name, box);
        m_enterOrder << box;
        box->installEventFilter(this);
        panel->addWidget(box, line, 1);
        if (kCoded.contains(name)) {
            auto* list = new QComboBox(page);
            m_binder->bind(list, name);
            m_codeLists.insert(name, list);
            panel->addWidget(list, line, 2);
        } else if (name == QLatin1String("ookisa") || name == QLatin1String("kakaku")) {
            panel->addWidget(new QLabel(name == QLatin1String("ookisa") ? QStringLiteral("cm") : QStringLiteral("円"), page),
                             line, 2);
        }
        ++line;
        // The contents follow the author reading, as on the registration page.
        if (name == QLatin1String("key2")) {
            panel->addWidget(new QLabel(QStringLiteral("内容紹介"), page), line, 0);
            auto* memo = new QPlainTextEdit(page);
            // The contents memo is bound, but it is kept out of m_enterOrder, so Enter moves past
            // it.
            m_binder->bind(memo, QStringLiteral("kenmei1"));
            panel->addWidget(memo, line, 1);
            ++line;
        }
    }
    // Choosing a location puts the focus back on its box, so leaving that box afterwards runs the
    // editingFinished handler below.
    connect(m_codeLists.value(QStringLiteral("HKN_ID2")), &QComboBox::activated, this,
            [this] { editBox(QStringLiteral("HKN_ID2"))->setFocus(); });
    connect(editBox(QStringLiteral("HKN_ID2")), &QLineEdit::editingFinished, this, [this] {
        // The colour code is set to the location, so location 3 gives colour code 3, but only with
        // colours by location and only while an edit or insert is open.
        if (m_dm.ColorByLocation && m_lookup->state() != TDataSet::State::Browse)
            m_lookup->setValue(QStringLiteral("yobi1"), m_lookup->value(QStringLiteral("HKN_ID2")));
    });
    row->addLayout(panel, 2);
    return page;
}

QComboBox* BulkPage::picker(int which) const { return m_pickers[which]; }
QCheckBox* BulkPage::noneBox(int which) const { return m_none[which]; }

QLineEdit* BulkPage::editBox(const QString& column) const
{
    // Returns null for a column that has no box.
    for (const auto& [name, box] : m_editBoxes)
        if (name == column) return box;
    return nullptr;
}

void BulkPage::setSource(int index)
{
    // An index with no button leaves the choice as it was.
    if (QAbstractButton* b = m_sources->button(index)) b->setChecked(true);
}
int BulkPage::sourceIndex() const { return m_sources->checkedId(); }

// ---- opening and the views ----------------------------------------------------

void BulkPage::open()
{
    // Each picker is emptied with -1, which does not emit activated, so the なし ticks keep their
    // state. Source 2, as IsbnSources numbers the sources, is chosen at every opening.
    fillPickers();
    fillCodeLists();
    for (int i = 0; i < 3; ++i) m_pickers[i]->setCurrentIndex(-1);
    setSource(2);
    reopenStaging();
    reopenLookup();
}

void BulkPage::close()
{
    // A failed post is reported by postLookup, and both tables are closed all the same.
    postLookup();
    m_staging->Close();
    m_lookup->Close();
}

bool BulkPage::lookupPending() const
{
    return m_lookup->state() == TDataSet::State::Edit || m_lookup->state() == TDataSet::State::Insert;
}

bool BulkPage::writeLookupBeforeClosing() { return writeLookup(false); }

// A refused column value is always reported and sends the focus to its box. An SQL error is passed
// over when tellFailures is false, so writeLookupBeforeClosing still returns true.
bool BulkPage::writeLookup(bool tellFailures)
{
    if (!lookupPending()) return true;
    try {
        m_lookup->Post();
    } catch (const ColumnCheck::Refused& e) {
        showLookupAsItStands();
        Dialogs::error(e.message());
        if (QWidget* box = m_binder->control(e.field())) box->setFocus();
        return false;
    } catch (const Sql::Error& e) {
        if (!tellFailures) return true;
        showLookupAsItStands();
        Dialogs::error(e.message());
        return false;
    }
    return true;
}

void BulkPage::showLookupAsItStands()
{
    // Entering the sub-page would read the rows again.
    const QSignalBlocker quiet(m_sub);
    m_sub->setCurrentIndex(1);
}

void BulkPage::fillPickers()
{
    TDataSet* masters[] = {m_dm.HKN.get(), m_dm.ZAIGEN.get(), m_dm.UKEIRE.get()};
    const char* const names[] = {"HKN", "ZAIGEN", "UKEIRE"};
    for (int i = 0; i < 3; ++i) {
        m_pickers[i]->clear();
        TDataSet& master = *masters[i];
        if (!master.Active()) master.Open();
        // Each item shows the column named after the master and carries the master's first column
        // as its data.
        for (master.First(); !master.Eof(); master.Next())
            m_pickers[i]->addItem(master.text(QLatin1String(names[i])), master.value(0));
    }
}

void BulkPage::fillCodeLists()
{
    const std::tuple<const char*, TDataSet*, const char*> lists[] = {{"NDC_ID", m_dm.NDC.get(), "NDC"},
                                                                     {"HKN_ID2", m_dm.HKN.get(), "HKN"},
                                                                     {"ZAIGEN_ID2", m_dm.ZAIGEN.get(), "ZAIGEN"},
                                                                     {"UKEIRE_ID2", m_dm.UKEIRE.get(), "UKEIRE"}};
    for (const auto& [column, master, name] : lists) {
        QComboBox* list = m_codeLists.value(QLatin1String(column));
        list->clear();
        if (!master->Active()) master->Open();
        // Each item reads code, two spaces, then name, and carries the code as its data. The
        // master is left on its first row afterwards.
        const QString code = QLatin1String(name) + QStringLiteral("_ID");
        for (master->First(); !master->Eof(); master->Next())
            list->addItem(master->text(code) + QStringLiteral("  ") + master->text(QLatin1String(name)), master->value(code));
        master->First();
    }
    // The binder is refreshed after the bound lists have been cleared and refilled.
    m_binder->refresh();
}

// With colours by location the colour code follows the location box, so the colour code's own box
// is disabled.
void BulkPage::setColourByLocation(bool on) { editBox(QStringLiteral("yobi1"))->setEnabled(!on); }

void BulkPage::reopenStaging()
{
    m_staging->Close();
    m_staging->setSQL(BulkStaging::readRowsSql());
    m_staging->Open();
    showCount();
}

void BulkPage::reopenLookup(const QString& filter)
{
    m_lookup->Close();
    m_lookup->setFilter(filter);
    m_lookup->Open();
    m_binder->refresh();
}

bool BulkPage::postLookup()
{
    // Nothing pending counts as written. Only an SQL error is caught and shown, and the false
    // result keeps the caller from moving on.
    if (m_lookup->state() != TDataSet::State::Edit && m_lookup->state() != TDataSet::State::Insert) return true;
    try {
        m_lookup->Post();
        return true;
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
}

void BulkPage::showCount() { m_count->setText(QString::number(m_staging->RecordCount())); }
void BulkPage::showLookupCount() { m_lookupCount->setText(QString::number(m_lookup->RecordCount())); }

void BulkPage::enter()
{
    // When sub-page 0 is already current, no currentChanged signal comes, so SubPageChange is
    // called directly to read the staged rows again.
    if (m_sub->currentIndex() != 0) m_sub->setCurrentIndex(0);
    else SubPageChange(0);
    // An edit of the look-up panel that cannot be written keeps its sub-page.
    if (m_sub->currentIndex() != 0) return;
    // The date box gets today's date on every entry, in the yyyy/MM/dd form.
    m_date->setText(Clock::today().toString(QStringLiteral("yyyy/MM/dd")));
    m_number->setFocus();
}

void BulkPage::SubPageChange(int index)
{
    // The panel's edit is written on leaving it and before its rows are read
    // again; one that cannot be written keeps the panel, on its box.
    if (!writeLookup(true)) return;
    if (index == 0) {
        reopenStaging();
    } else {
        reopenLookup();
        showLookupCount();
    }
}

// ---- serial entry ---------------------------------------------------------------

void BulkPage::PickerChosen(int which) { m_none[which]->setChecked(m_pickers[which]->currentIndex() < 0); }

void BulkPage::NoneToggled(int which)
{
    // Unticking leaves the picker empty; it takes a code only when one is chosen.
    if (m_none[which]->isChecked()) m_pickers[which]->setCurrentIndex(-1);
}

// Coming back to the number box means its number has to be staged again before an ISBN is taken.
void BulkPage::NumberFocusIn() { m_numberStaged = false; }

void BulkPage::NumberEnter()
{
    const QString text = m_number->text();
    if (text.isEmpty()) {
        Dialogs::showMessage(QStringLiteral("図書番号を入力してください"));
        m_number->setFocus();
        return;
    }
    // A number of letters could not be stored under the number key either.
    if (text.size() > 9 || !BulkStaging::isNumber(text)) {
        Dialogs::showMessage(QStringLiteral("登録番号として使用できません。"));
        return;
    }
    // The registration date goes with every staged row: it must be a date.
    QVariant date = m_date->text();
    try {
        ColumnCheck::check(date, ColumnCheck::Kind::Date, QStringLiteral("tourokubi2"),
                           QStringLiteral("受入日（登録日）"));
    } catch (const ColumnCheck::Refused& e) {
        Dialogs::error(e.message());
        m_date->setFocus();
        return;
    }
    // The number counts as staged from here even when stageNumber refuses it, so IsbnFocusIn does
    // not try it a second time. m_stagedId stays -1 until the row is really stored, so an ISBN
    // scanned after a refusal is not written.
    m_numberStaged = true;
    const qint64 number = text.toLongLong();
    m_stagedId = -1;
    QVariantList masters;
    // A ticked なし or an empty picker gives a null master code.
    for (int i = 0; i < 3; ++i)
        masters << (m_none[i]->isChecked() || m_pickers[i]->currentIndex() < 0 ? QVariant() : m_pickers[i]->currentData());
    // stageNumber returning false is reported as a number that is already registered.
    if (!BulkStaging::stageNumber(m_dm.mainDb(), number, date, masters)) {
        Dialogs::showMessage(QStringLiteral("この図書番号はすでに登録されています。"));
        m_number->setFocus();
        return;
    }
    // From here on, an ISBN goes into this number's row.
    m_stagedId = number;
    reopenStaging();
    m_isbn->setFocus();
}

void BulkPage::IsbnFocusIn()
{
    // Reaching the ISBN box by Tab or mouse without pressing Enter stages the typed number first.
    if (!m_number->text().isEmpty() && !m_numberStaged) NumberEnter();
}

void BulkPage::IsbnEnter()
{
    // Moving the focus from here must not take the ISBN a second time.
    const bool handling = m_handlingIsbn;
    m_handlingIsbn = true;
    takeIsbn();
    // The earlier value is put back rather than false, so a nested call leaves an outer call still
    // marked as handling.
    m_handlingIsbn = handling;
}

void BulkPage::takeIsbn()
{
    // m_isbnError decides, in IsbnExit and in the focus-out handler, whether the focus stays on
    // the ISBN box.
    m_isbnError = false;
    const QString t = m_isbn->text();
    if (t.isEmpty()) {
        m_isbnError = true;
        // Answering no keeps the error set and returns without clearing anything, so the ISBN can
        // be scanned again.
        if (Dialogs::ask(QStringLiteral("ISBNコードは空白で登録しますか"), Dialogs::Icon::Warning)) {
            // The row stays without ISBN; the boxes are ready for the next book.
            m_isbnError = false;
            showCount();
            IsbnExit();
        }
        return;
    }
    const QString key = BulkStaging::scannedIsbnKey(t);
    // An empty key means the text is no ISBN; nothing is written and the box is not cleared.
    if (key.isEmpty()) {
        m_isbnError = true;
        Dialogs::showMessage(kNotIsbn);
        return;
    }
    // Only the row just staged takes the ISBN; without one nothing is
    // written, and the librarian is told so the book is scanned again.
    if (m_stagedId < 0) {
        Dialogs::showMessage(kNoStagedNumber);
        IsbnExit();
        return;
    }
    // The ISBN is written into the row just staged, and the grid is read again.
    BulkStaging::storeIsbn(m_dm, m_stagedId, key);
    reopenStaging();
    IsbnExit();
}

void BulkPage::IsbnExit()
{
    // After an error the focus stays on the ISBN box. Otherwise both boxes are cleared and
    // m_stagedId is reset, so the next ISBN needs a new number first.
    if (m_isbnError) {
        m_isbn->setFocus();
        return;
    }
    m_number->clear();
    m_isbn->clear();
    m_stagedId = -1;
    m_number->setFocus();
}

void BulkPage::DeleteRowClick()
{
    const QModelIndex current = m_stagingGrid->currentIndex();
    // The dataset is moved onto the grid's current row, so the id read belongs to that row. With
    // no current row nothing happens.
    if (!current.isValid() || !m_staging->MoveTo(current.row())) return;
    const QString id = m_staging->text(QStringLiteral("BOOK2_ID"));
    if (!Dialogs::ask(id + QStringLiteral("を削除します。"), Dialogs::Icon::Warning)) return;
    BulkStaging::removeRow(m_dm.mainDb(), id.toLongLong());
    reopenStaging();
}

void BulkPage::DeleteAllClick()
{
    if (!Dialogs::ask(QStringLiteral("全てのデータを削除しますか。"), Dialogs::Icon::Warning)) return;
    BulkStaging::removeReadRows(m_dm.mainDb());
    reopenStaging();
}

void BulkPage::CsvOutClick()
{
    QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("Book_karimae.CSV"),
                                         QStringLiteral("CSVファイル (*.CSV)"));
    if (file.isEmpty()) return;
    // A name without a suffix gets .CSV, so books becomes books.CSV; books.txt is kept as it is.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".CSV");
    // Its own query: the file's heading is the field names, not the grid's captions.
    auto rows = TDataSet::query(m_dm.mainConnection(), BulkStaging::readRowsSql());
    try {
        MySQLite::ExportTableCSV(*rows, file);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The grid is read again whether or not the export succeeded.
    reopenStaging();
}

void BulkPage::CsvInClick()
{
    const QString file = Dialogs::openFileName(QStringLiteral("CSV入力"), QString(), QStringLiteral("CSVファイル (*.csv)"));
    if (!file.isEmpty()) ReadCsv(file);
}

// ---- reading a CSV file -----------------------------------------------------------

void BulkPage::ReadCsv(const QString& fileName)
{
    // The staging query is closed while BulkCsv::read rewrites Book2, and it is reopened on every
    // outcome.
    m_staging->Close();
    const BulkCsv::Result read = BulkCsv::read(m_dm, fileName);
    if (read.outcome == BulkCsv::Outcome::Unreadable) {
        // An empty error means there is no such file, which is passed over without a message.
        if (!read.error.isEmpty()) Dialogs::error(read.error);
        reopenStaging();
        return;
    }
    if (read.outcome == BulkCsv::Outcome::Invalid) {
        Dialogs::showMessage(BulkCsv::invalidMessage());
        reopenStaging();
        return;
    }
    reopenStaging();
    // The lists are shown in listMessages' order, one message box each.
    for (const QString& message : BulkCsv::listMessages(read)) Dialogs::showMessage(message);
}

// ---- provisional registration ------------------------------------------------------

void BulkPage::ProvisionalClick()
{
    // The count is read before the rows are made provisional. With a count of 0 the page stays on
    // the entry sub-page.
    const bool hadRows = m_count->text() != QStringLiteral("0");
    const QStringList registered = BulkStaging::makeProvisional(m_dm.mainDb());
    reopenStaging();
    if (!registered.isEmpty()) Dialogs::showMessage(BulkStaging::provisionalMessage(registered));
    // Changing to sub-page 1 emits currentChanged, so SubPageChange reads the look-up rows and
    // their count.
    if (hadRows) m_sub->setCurrentIndex(1);
    showCount();
}

// ---- batch look-up and final registration -------------------------------------------

void BulkPage::BatchLookupClick()
{
    // A pending panel edit is written first; one that cannot be written stops the run.
    if (!postLookup()) return;
    // The grid is not painted while the look-ups write its rows.
    m_lookupGrid->setUpdatesEnabled(false);
    {
        // The guard turns painting back on even if the look-up throws.
        const ScopeGuard repaint([this] { m_lookupGrid->setUpdatesEnabled(true); });
        // The look-ups write through the data module's Book2, not through m_lookup, which is why
        // m_lookup is read again afterwards.
        BulkLookup::lookUpProvisional(m_dm, sourceIndex(), [] {
            Dialogs::showMessage(QStringLiteral("予期しない事が起こりましたので、処理を停止します。"));
        });
    }
    reopenLookup();
    showLookupCount();
}

void BulkPage::DeleteProvisionalClick()
{
    // A RecNo below 0 means there is no row to delete.
    if (!postLookup() || m_lookup->RecNo() < 0) return;
    const QString id = m_lookup->text(QStringLiteral("BOOK2_ID"));
    if (!Dialogs::ask(id + QStringLiteral("を削除します。"), Dialogs::Icon::Warning)) return;
    BulkStaging::removeRow(m_dm.mainDb(), id.toLongLong());
    reopenLookup();
    showLookupCount();
}

void BulkPage::FinalClick()
{
    if (!postLookup()) return;
    // A refusal names a staged column by its box's caption.
    const auto caption = [this](const QString& column) {
        const TDataSet::Field* f = m_lookup->field(column);
        return f && !f->caption.isEmpty() ? f->caption : column;
    };
    BulkRegistration::Result done;
    try {
        // registerTitled gets the caption function to name refused columns. An Sql::Error is shown
        // and the rows are read again.
        done = BulkRegistration::registerTitled(m_dm.mainDb(), caption);
    } catch (const Sql::Error& e) {
        Dialogs::error(QStringLiteral("本登録が出来ませんでした。データは変更していません。\r\n") + e.message());
        reopenLookup();
        return;
    }
    for (const QString& message : BulkRegistration::listMessages(done)) Dialogs::showMessage(message);
    // The rows left untitled are counted through the untitled filter: with 2 left, the message
    // below is shown. The last reopen shows every row again, while the count box keeps the
    // untitled number.
    reopenLookup(BulkRegistration::untitledFilter());
    showLookupCount();
    if (m_lookupCount->text() != QStringLiteral("0"))
        Dialogs::showMessage(QStringLiteral("書名に記入が無い物は本登録できません。\n書名を登録してください。"));
    reopenLookup();
}

void BulkPage::TitleSearchClick()
{
    if (!postLookup() || !m_lookup->Active() || m_lookup->RecNo() < 0) return;
    const QVariant id = m_lookup->value(QStringLiteral("BOOK2_ID"));
    TDataSet& target = *m_dm.Book2;
    try {
        // dm.Book2 is opened without a filter for the search window, which gets the table name and
        // the row's number through its two boxes.
        target.Close();
        target.setFilter(QString());
        target.Open();
        {
            // The window lives only in this block, so it is gone before Book2 is closed.
            TBook_Marc_Search_NDL window(m_dm, this);
            window.Edit1->setText(QStringLiteral("Book2"));
            window.Edit2->setText(id.toString());
            Dialogs::exec(&window);
        }
        target.Close();
        target.setFilter(QString());
        reopenLookup();
        // After the rows are read again, the panel is put back on the book that was searched for.
        m_lookup->Locate(QStringLiteral("BOOK2_ID"), id);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void BulkPage::NavigatorClick(Nav which)
{
    if (!m_lookup->Active() || !postLookup()) return;
    switch (which) {
    case Nav::First: m_lookup->First(); break;
    case Nav::Prior: m_lookup->Prior(); break;
    case Nav::Next: m_lookup->Next(); break;
    case Nav::Last: m_lookup->Last(); break;
    }
    // The grid follows the dataset's new row; the grid's row handler then sees the same row and
    // does nothing.
    if (m_lookup->RecNo() >= 0) m_lookupGrid->setCurrentIndex(m_lookupModel->index(m_lookup->RecNo(), 0));
}

void BulkPage::NumberBoxEnter()
{
    // A number over 9 characters, such as 1234567890, cancels the row's pending edit.
    if (editBox(QStringLiteral("BOOK2_ID"))->text().size() > 9) {
        Dialogs::showMessage(QStringLiteral("登録番号として使用できません。"));
        m_lookup->Cancel();
    }
}

bool BulkPage::NumberBoxExit()
{
    QLineEdit* number = editBox(QStringLiteral("BOOK2_ID"));
    // An empty number is only reported; the event filter does not use the result.
    if (number->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("登録番号がありません。"));
        return false;
    }
    // With no edit or insert open there is nothing to post.
    if (m_lookup->state() != TDataSet::State::Edit && m_lookup->state() != TDataSet::State::Insert) return true;
    try {
        m_lookup->Post();
        return true;
    } catch (const ColumnCheck::Refused& e) {
        // A value of another box is wrong: name it, the number is not to blame.
        Dialogs::error(e.message());
        if (QWidget* box = m_binder->control(e.field())) box->setFocus();
        return false;
    } catch (const Sql::Error&) {
        Dialogs::showMessage(QStringLiteral("登録番号の重複が無いかどうかを確認してください。"));
        number->setFocus();
        return false;
    }
}

QWidget* BulkPage::nextBox(QWidget* from) const { return Controls::nextEnabled(m_enterOrder, from, false); }

bool BulkPage::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* number = editBox(QStringLiteral("BOOK2_ID"));
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter is consumed in every watched box, so it goes no further than this filter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_number) {
                NumberEnter();
            } else if (watched == m_isbn) {
                IsbnEnter();
            } else if (auto* box = qobject_cast<QWidget*>(watched); m_enterOrder.contains(box)) {
                // The edit panel: Enter moves on; a number too long stays.
                const bool tooLong = box == number && number->text().size() > 9;
                if (box == number) NumberBoxEnter();
                // tooLong is measured before NumberBoxEnter runs, and it keeps the focus on a
                // number over 9 characters.
                if (QWidget* next = nextBox(box); next && !tooLong) next->setFocus();
            }
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        if (watched == m_number) NumberFocusIn();
        else if (watched == m_isbn) IsbnFocusIn();
    } else if (event->type() == QEvent::FocusOut && watched == number) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A message box taking the focus is not the user leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) NumberBoxExit();
    } else if (event->type() == QEvent::FocusOut && watched == m_isbn && !m_handlingIsbn) {
        // Leaving the box by mouse or Tab takes the ISBN as Enter does, so a
        // staged number is never left behind in the number box.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byUser =
            reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        // An empty box with no staged number is left alone. An empty box after a staged number
        // leads to the question about a blank ISBN.
        if (byUser && (!m_isbn->text().isEmpty() || m_stagedId >= 0)) {
            IsbnEnter();
            // An ISBN that was not taken pulls the focus back to the box.
            if (m_isbnError) m_isbn->setFocus();
        }
    }
    // The event goes on to the base class unless Enter was consumed above.
    return QWidget::eventFilter(watched, event);
}
