#include "catalogue/BulkPage.h"

#include "catalogue/BookKeys.h"
#include "catalogue/DataBinder.h"
#include "catalogue/IsbnSources.h"
#include "catalogue/U_Book_Marc_Search_NDL.h"
#include "data/Isbn.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "platform/Net.h"
#include "platform/Progress.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/Text.h"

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
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString kStagingSql = QStringLiteral(
    "SELECT BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2, yobi2 FROM Book2");
const char* const kPickerCaptions[] = {"保管場所", "購入財源", "受入先"};
const QString kNotIsbn = QStringLiteral("ISBNの番号ではありません。バーコードの読み取りをやり直してください。");
const QString kNoStagedNumber =
    QStringLiteral("図書番号が読み込まれていないため、このISBNは登録していません。図書番号から読み取りをやり直してください。");
const QString kLineBreak = QStringLiteral("\n\r");

// The columns "本登録" copies, as named in Book and in the staging table.
const QStringList kBookColumns{
    "BOOK_ID", "tourokubi", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
    "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko", "kenmei1", "NDC_ID", "HKN_ID",
    "ZAIGEN_ID", "UKEIRE_ID", "key1", "key2", "ISBN", "yobi1_ID", "URL"};
const QStringList kStagedColumns{
    "BOOK2_ID", "tourokubi2", "syomei1", "syomei2", "syomei3", "cyosya1", "cyosya2", "cyosya3", "cyosya4",
    "syuppansya", "syuppannen", "ookisa", "pageSuu", "kakaku", "seikyu", "biko", "kenmei1", "NDC_ID", "HKN_ID2",
    "ZAIGEN_ID2", "UKEIRE_ID2", "key1", "key2", "ISBN2", "yobi1", "URL"};

// The numbers of a message list, each followed by blanks.
QString numberList(const QStringList& numbers)
{
    QString out;
    for (const QString& n : numbers) out += n + QStringLiteral("  ");
    return out;
}

void addOnce(QStringList& list, const QString& number)
{
    if (!list.contains(number)) list << number;
}

// Digits only: the number conversions would also take group separators.
bool isNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

// The records of a staging CSV file: quotes toggle and are dropped, a comma
// outside quotes ends a value, a CR outside quotes ends a record, line feeds
// never count. Text after the last CR is no record.
QList<QStringList> stagingRecords(const QString& text)
{
    QList<QStringList> records;
    QStringList values;
    QString value;
    bool quoted = false;
    auto endValue = [&] {
        if (values.size() < 1001) values << value;
        value.clear();
    };
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            value += c;
        } else if (c == u',') {
            endValue();
        } else if (c == u'\r') {
            endValue();
            records << values;
            values.clear();
        } else if (c != u'\n') {
            value += c;
        }
    }
    return records;
}

// A staging value as its column takes it; invalid when it cannot.
QVariant stagingValue(int field, QString text, bool& refused)
{
    refused = false;
    if (text.isEmpty()) return QVariant();
    switch (field) {
    case 1: {
        text.replace(u'-', u'/');
        const QDate d = QDate::fromString(text, QStringLiteral("yyyy/M/d"));
        if (d.isValid()) return Sql::dateValue(d);
        refused = true;
        return QVariant();
    }
    case 2: return text;
    default:
        text = text.trimmed();
        refused = !isNumber(text);
        return refused ? QVariant() : QVariant(text.toLongLong());
    }
}

} // namespace

BulkPage::BulkPage(TDM& dm, QWidget* parent) : QWidget(parent), m_dm(dm)
{
    m_staging = TDataSet::query(m_dm.mainConnection());
    const std::pair<const char*, const char*> stagingLabels[] = {
        {"BOOK2_ID", "図書番号"}, {"tourokubi2", "登録日"}, {"ISBN2", "ISBN"},
        {"HKN_ID2", "保管場所"},  {"ZAIGEN_ID2", "購入財源"}, {"UKEIRE_ID2", "受入先"}};
    for (const auto& [name, label] : stagingLabels) m_staging->defineField(QLatin1String(name), QString::fromUtf8(label));
    m_staging->defineField(QStringLiteral("yobi2"), {}, 0, false);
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
    connect(m_sub, &QTabWidget::currentChanged, this, &BulkPage::SubPageChange);
}

BulkPage::~BulkPage() = default;

QWidget* BulkPage::buildEntryPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);
    auto* left = new QGridLayout;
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
        box->setAttribute(Qt::WA_InputMethodEnabled, false);
        left->addWidget(box, line, 1);
        return box;
    };
    m_date = addBox(QStringLiteral("受入日（登録日）"), 3);
    m_number = addBox(QStringLiteral("図書番号"), 4);
    m_isbn = addBox(QStringLiteral("ISBNコード"), 5);
    m_count = addBox(QStringLiteral("件数"), 6);
    m_count->setReadOnly(true);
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
    m_lookupGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lookupGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The panel follows the grid's current row, chosen by mouse or by the
    // arrow keys, so that both always show the same book.
    connect(m_lookupGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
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
            m_binder->bind(memo, QStringLiteral("kenmei1"));
            panel->addWidget(memo, line, 1);
            ++line;
        }
    }
    connect(m_codeLists.value(QStringLiteral("HKN_ID2")), &QComboBox::activated, this,
            [this] { editBox(QStringLiteral("HKN_ID2"))->setFocus(); });
    connect(editBox(QStringLiteral("HKN_ID2")), &QLineEdit::editingFinished, this, [this] {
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
    for (const auto& [name, box] : m_editBoxes)
        if (name == column) return box;
    return nullptr;
}

void BulkPage::setSource(int index)
{
    if (QAbstractButton* b = m_sources->button(index)) b->setChecked(true);
}
int BulkPage::sourceIndex() const { return m_sources->checkedId(); }

// ---- opening and the views ----------------------------------------------------

void BulkPage::open()
{
    fillPickers();
    fillCodeLists();
    for (int i = 0; i < 3; ++i) m_pickers[i]->setCurrentIndex(-1);
    setSource(2);
    reopenStaging();
    reopenLookup();
}

void BulkPage::close()
{
    postLookup();
    m_staging->Close();
    m_lookup->Close();
}

void BulkPage::fillPickers()
{
    TDataSet* masters[] = {m_dm.HKN.get(), m_dm.ZAIGEN.get(), m_dm.UKEIRE.get()};
    const char* const names[] = {"HKN", "ZAIGEN", "UKEIRE"};
    for (int i = 0; i < 3; ++i) {
        m_pickers[i]->clear();
        TDataSet& master = *masters[i];
        if (!master.Active()) master.Open();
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
        const QString code = QLatin1String(name) + QStringLiteral("_ID");
        for (master->First(); !master->Eof(); master->Next())
            list->addItem(master->text(code) + QStringLiteral("  ") + master->text(QLatin1String(name)), master->value(code));
        master->First();
    }
    m_binder->refresh();
}

void BulkPage::setColourByLocation(bool on) { editBox(QStringLiteral("yobi1"))->setEnabled(!on); }

void BulkPage::reopenStaging()
{
    m_staging->Close();
    m_staging->setSQL(kStagingSql + QStringLiteral(" WHERE yobi2 is null ORDER BY BOOK2_ID"));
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
    m_sub->setCurrentIndex(0);
    SubPageChange(0);
    m_date->setText(Clock::today().toString(QStringLiteral("yyyy/MM/dd")));
    m_number->setFocus();
}

void BulkPage::SubPageChange(int index)
{
    if (index == 0) {
        reopenStaging();
    } else {
        postLookup();
        reopenLookup();
        showLookupCount();
    }
}

bool BulkPage::numberRegistered(qint64 number) const
{
    return Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book WHERE BOOK_ID=?"), {number}).toInt() > 0;
}

bool BulkPage::numberStaged(qint64 number) const
{
    return Sql::scalar(m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM Book2 WHERE BOOK2_ID=?"), {number}).toInt() > 0;
}

// ---- serial entry ---------------------------------------------------------------

void BulkPage::PickerChosen(int which) { m_none[which]->setChecked(m_pickers[which]->currentIndex() < 0); }

void BulkPage::NoneToggled(int which)
{
    if (m_none[which]->isChecked()) m_pickers[which]->setCurrentIndex(-1);
}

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
    if (text.size() > 9 || !isNumber(text)) {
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
    m_numberStaged = true;
    const qint64 number = text.toLongLong();
    m_stagedId = -1;
    bool stored = false;
    if (!numberRegistered(number) && !numberStaged(number)) {
        QVariantList values{number, date};
        for (int i = 0; i < 3; ++i)
            values << (m_none[i]->isChecked() || m_pickers[i]->currentIndex() < 0 ? QVariant()
                                                                                  : m_pickers[i]->currentData());
        try {
            Sql::exec(m_dm.mainDb(),
                      QStringLiteral("INSERT INTO Book2 (BOOK2_ID, tourokubi2, HKN_ID2, ZAIGEN_ID2, UKEIRE_ID2) "
                                     "VALUES (?, ?, ?, ?, ?)"),
                      values);
            stored = true;
        } catch (const Sql::Error&) {
        }
    }
    if (!stored) {
        Dialogs::showMessage(QStringLiteral("この図書番号はすでに登録されています。"));
        m_number->setFocus();
        return;
    }
    m_stagedId = number;
    reopenStaging();
    m_isbn->setFocus();
}

void BulkPage::IsbnFocusIn()
{
    if (!m_number->text().isEmpty() && !m_numberStaged) NumberEnter();
}

void BulkPage::IsbnEnter()
{
    // Moving the focus from here must not take the ISBN a second time.
    const bool handling = m_handlingIsbn;
    m_handlingIsbn = true;
    takeIsbn();
    m_handlingIsbn = handling;
}

void BulkPage::takeIsbn()
{
    m_isbnError = false;
    const QString t = m_isbn->text();
    const bool accepted = (t.startsWith(QStringLiteral("978")) && t.size() == 13) || t.size() == 10;
    if (t.isEmpty()) {
        m_isbnError = true;
        if (Dialogs::ask(QStringLiteral("ISBNコードは空白で登録しますか"), Dialogs::Icon::Warning)) {
            // The row stays without ISBN; the boxes are ready for the next book.
            m_isbnError = false;
            showCount();
            IsbnExit();
        }
        return;
    }
    const QString key = accepted ? BookKeys::isbnLookupKey(t) : QString();
    if (key.size() != 13) {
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
    Sql::exec(m_dm.mainDb(), QStringLiteral("UPDATE Book2 SET ISBN2=? WHERE BOOK2_ID=?"),
              {Isbn::stored(key, m_dm.IsbnLength), m_stagedId});
    reopenStaging();
    IsbnExit();
}

void BulkPage::IsbnExit()
{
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
    if (!current.isValid() || !m_staging->MoveTo(current.row())) return;
    const QString id = m_staging->text(QStringLiteral("BOOK2_ID"));
    if (!Dialogs::ask(id + QStringLiteral("を削除します。"), Dialogs::Icon::Warning)) return;
    Sql::execNamed(m_dm.mainDb(), QStringLiteral("Delete From Book2 where Book2_ID = :PM1;"),
                   {{QStringLiteral(":PM1"), id.toLongLong()}});
    reopenStaging();
}

void BulkPage::DeleteAllClick()
{
    if (!Dialogs::ask(QStringLiteral("全てのデータを削除しますか。"), Dialogs::Icon::Warning)) return;
    Sql::exec(m_dm.mainDb(), QStringLiteral("Delete From Book2\r\nwhere yobi2 is Null;"));
    reopenStaging();
}

void BulkPage::CsvOutClick()
{
    QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("Book_karimae.CSV"),
                                         QStringLiteral("CSVファイル (*.CSV)"));
    if (file.isEmpty()) return;
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".CSV");
    // Its own query: the file's heading is the field names, not the grid's captions.
    auto rows = TDataSet::query(m_dm.mainConnection(), kStagingSql + QStringLiteral(" WHERE yobi2 is null ORDER BY BOOK2_ID"));
    try {
        MySQLite::ExportTableCSV(*rows, file);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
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
    m_staging->Close();
    QByteArray bytes;
    QString unreadable;
    if (!QFileInfo(fileName).isFile() || !Files::readWhole(fileName, bytes, &unreadable)) {
        if (!unreadable.isEmpty()) Dialogs::error(unreadable);
        reopenStaging();
        return;
    }
    const QList<QStringList> records = stagingRecords(Text::decodeCp932(bytes));
    bytes = QByteArray();

    QSqlDatabase db = m_dm.mainDb();
    QStringList registered, repeated, invalid, badIsbn;
    try {
        // The whole file is one transaction: a record that cannot be stored
        // leaves the staging table as it was, rows read before included.
        Sql::Transaction tx(db);
        Sql::exec(db, QStringLiteral("Delete From Book2 where yobi2<>1"));
        for (int r = 1; r < records.size(); ++r) {
            const QStringList& values = records[r];
            const QString number = values.value(0);
            const bool ok = isNumber(number.trimmed());
            const qint64 id = number.trimmed().toLongLong();
            if (ok && numberRegistered(id)) {
                addOnce(registered, number);
                continue;
            }
            if (ok && numberStaged(id)) {
                addOnce(repeated, number);
                continue;
            }
            QVariantList row;
            bool wrong = false;
            for (int f = 0; f < 7; ++f) {
                bool refused = false;
                row << stagingValue(f, values.value(f), refused);
                wrong = wrong || refused;
            }
            if (wrong) addOnce(invalid, row.front().toString());
            // A row without number would be numbered by the table itself.
            if (row.front().isNull()) throw Sql::Error(QStringLiteral("BOOK2_ID"));
            Sql::exec(db, QStringLiteral("INSERT INTO Book2 (BOOK2_ID, tourokubi2, ISBN2, HKN_ID2, ZAIGEN_ID2, "
                                         "UKEIRE_ID2, yobi2) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      row);
        }
        // The ISBNs of every read row: 978 forms only, as digits cut to the
        // database's length; anything else is emptied and listed.
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT BOOK2_ID, ISBN2 FROM Book2 WHERE yobi2 is null ORDER BY BOOK2_ID"));
        QList<QPair<qint64, QVariant>> updates;
        while (q.next()) {
            const QString isbn = q.value(1).toString();
            const QString number = q.value(0).toString();
            const QString key = isbn.startsWith(QStringLiteral("978")) ? BookKeys::digits(isbn) : QString();
            if (!isbn.startsWith(QStringLiteral("978"))) addOnce(badIsbn, number);
            // Stored with the check digit of its own digits, whatever the file held.
            QVariant value = Isbn::stored(key, m_dm.IsbnLength);
            if (key.size() != 10 && key.size() != 12 && key.size() != 13) {
                addOnce(badIsbn, number);
                value = QVariant();
            }
            if (value.toString() != isbn || (value.isNull() && !q.value(1).isNull()))
                updates << qMakePair(q.value(0).toLongLong(), value);
        }
        for (const auto& [id, value] : updates)
            Sql::exec(db, QStringLiteral("UPDATE Book2 SET ISBN2=? WHERE BOOK2_ID=?"), {value, id});
        tx.commit();
    } catch (const Sql::Error&) {
        Dialogs::showMessage(QStringLiteral("データが不正です。データの確認をお願いします。\n"
                                            "データの並びは次のようにしてください\n\n"
                                            "図書番号（9桁以下の数字）\n受入日（例：2020/01/01）\nISBN（13桁以下の数字）\n"
                                            "保管場所（数字）\n購入財源（数字）\n受入先（数字）"));
        reopenStaging();
        return;
    }
    reopenStaging();
    const QString twoBreaks = kLineBreak + kLineBreak;
    if (!registered.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。") + twoBreaks +
                             numberList(registered));
    if (!repeated.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号はすでに読込みをしているか，読込データ内に重複があります。\n"
                                            "２件目以降のデータは登録できませんので，データの確認をしてください。") +
                             twoBreaks + numberList(repeated));
    if (!invalid.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号のデータが不正です。考えられる原因は\n"
                                            "保管場所、財源財源、受入先等が文字になっている。") +
                             twoBreaks + numberList(invalid));
    if (!badIsbn.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号のISBNコードは正しくありませんので、空白で登録します。") +
                             twoBreaks + numberList(badIsbn));
}

// ---- provisional registration ------------------------------------------------------

void BulkPage::ProvisionalClick()
{
    const bool hadRows = m_count->text() != QStringLiteral("0");
    QSqlDatabase db = m_dm.mainDb();
    QStringList numbers;
    {
        Sql::Transaction tx(db);
        Sql::exec(db, QStringLiteral("UPDATE book2 SET yobi2=1"));
        QSqlQuery q = Sql::exec(db, QStringLiteral("SELECT book2_ID From book2 WHERE book2_ID IN (SELECT book_ID FROM book)"));
        while (q.next()) numbers << q.value(0).toString();
        Sql::exec(db, QStringLiteral("DELETE FROM book2 WHERE book2_ID IN (SELECT book_ID FROM book)"));
        tx.commit();
    }
    reopenStaging();
    if (!numbers.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号のレコードは既に登録済みの図書です。") + kLineBreak +
                             numberList(numbers));
    if (hadRows) m_sub->setCurrentIndex(1);
    showCount();
}

// ---- batch look-up and final registration -------------------------------------------

void BulkPage::lookUp(const QString& isbn)
{
    IsbnSources::lookUp(m_dm, sourceIndex(), isbn, QStringLiteral("Book2"));
}

void BulkPage::BatchLookupClick()
{
    if (!postLookup()) return;
    TDataSet& target = *m_dm.Book2;
    target.Close();
    target.setFilter(QStringLiteral("yobi2=1"));
    {
        // The silent flag, the display and the filtered table come back on
        // every path, so later look-ups report their messages again.
        const ScopeGuard restore([this, &target] {
            m_dm.SilentLookup = 0;
            m_lookupGrid->setUpdatesEnabled(true);
            target.Cancel();
            target.Close();
            target.setFilter(QString());
        });
        try {
            target.Open();
            m_dm.SilentLookup = 1;
            m_lookupGrid->setUpdatesEnabled(false);
            // The user may stop the run: between rows, and within a look-up
            // that waits on a slow service. Rows done keep their data.
            RunProgress progress(QStringLiteral("一括引当てをしています…"), target.RecordCount());
            progress.allowCancel(QStringLiteral("中止"));
            const Net::StopCheck stop([&progress] {
                progress.update();
                return progress.cancelled();
            });
            // Each row is addressed by its number: the look-ups write into the
            // data module's row standing on it.
            for (target.First(); !target.Eof() && !progress.cancelled(); target.Next()) {
                const QString isbn = target.text(QStringLiteral("ISBN2"));
                if (!isbn.isEmpty()) lookUp(isbn);
                progress.stepEach();
            }
        } catch (const std::exception&) {
            Dialogs::showMessage(QStringLiteral("予期しない事が起こりましたので、処理を停止します。"));
        }
    }
    reopenLookup();
    showLookupCount();
}

void BulkPage::DeleteProvisionalClick()
{
    if (!postLookup() || m_lookup->RecNo() < 0) return;
    const QString id = m_lookup->text(QStringLiteral("BOOK2_ID"));
    if (!Dialogs::ask(id + QStringLiteral("を削除します。"), Dialogs::Icon::Warning)) return;
    Sql::execNamed(m_dm.mainDb(), QStringLiteral("Delete From Book2 where Book2_ID = :PM1;"),
                   {{QStringLiteral(":PM1"), id.toLongLong()}});
    reopenLookup();
    showLookupCount();
}

bool BulkPage::stagedBook(qint64 id, const QHash<QString, ColumnCheck::Kind>& kinds, QVariantList& values,
                          QString& refusal) const
{
    QSqlQuery q = Sql::exec(m_dm.mainDb(),
                            QStringLiteral("SELECT %1 FROM Book2 WHERE BOOK2_ID=?").arg(kStagedColumns.join(u',')), {id});
    if (!q.next()) return false;
    // Staged values were typed, read from a file or looked up: each must fit
    // its Book column before the book is made.
    values.clear();
    for (int i = 0; i < kBookColumns.size(); ++i) {
        QVariant v = q.value(i);
        const TDataSet::Field* f = m_lookup->field(kStagedColumns[i]);
        try {
            ColumnCheck::check(v, kinds.value(kBookColumns[i].toLower()), kStagedColumns[i],
                               f && !f->caption.isEmpty() ? f->caption : kStagedColumns[i]);
        } catch (const ColumnCheck::Refused& e) {
            refusal = e.message().section(QStringLiteral("\r\n"), 0, 0);
            return false;
        }
        values << v;
    }
    return true;
}

void BulkPage::FinalClick()
{
    if (!postLookup()) return;
    QSqlDatabase db = m_dm.mainDb();
    QStringList refused, invalid;
    try {
        // Each copy and the removal of its staged row stand or fall together.
        Sql::Transaction tx(db);
        QList<qint64> ids;
        QSqlQuery q = Sql::exec(db, QStringLiteral(
            "SELECT BOOK2_ID FROM Book2 WHERE (syomei1 is not null or syomei2 is not null or syomei3 is not null) "
            "and yobi2=1 ORDER BY BOOK2_ID"));
        while (q.next()) ids << q.value(0).toLongLong();
        q = QSqlQuery();
        const QHash<QString, ColumnCheck::Kind> kinds = ColumnCheck::kindsOf(db, QStringLiteral("Book"));
        QStringList marks;
        for (int i = 0; i < kBookColumns.size(); ++i) marks << QStringLiteral("?");
        const QString insert =
            QStringLiteral("INSERT INTO Book (%1, kashidashiF, yoyakuF, kintaiF, heikaF, tenkenF, haikiF) "
                           "VALUES (%2, 0, 0, 0, 0, 0, 0)")
                .arg(kBookColumns.join(u','), marks.join(u','));
        for (const qint64 id : ids) {
            QVariantList values;
            QString refusal;
            if (!stagedBook(id, kinds, values, refusal)) {
                if (!refusal.isEmpty()) invalid << QString::number(id) + QStringLiteral("：") + refusal;
                continue;
            }
            // A number already in the catalogue is listed; a failure of the
            // file itself ends the registration with nothing of it stored.
            if (!Sql::storeRow(db, [&] { Sql::exec(db, insert, values); })) {
                refused << QString::number(id);
                continue;
            }
            Sql::exec(db, QStringLiteral("DELETE FROM Book2 WHERE BOOK2_ID=?"), {id});
        }
        tx.commit();
    } catch (const Sql::Error& e) {
        Dialogs::error(QStringLiteral("本登録が出来ませんでした。データは変更していません。\r\n") + e.message());
        reopenLookup();
        return;
    }
    if (!refused.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号はすでに登録されていますので、登録できません。") + kLineBreak +
                             kLineBreak + numberList(refused));
    if (!invalid.isEmpty())
        Dialogs::showMessage(QStringLiteral("次の図書番号のデータが不正ですので、本登録できません。データを直してください。") +
                             kLineBreak + kLineBreak + invalid.join(u'\n'));
    reopenLookup(QStringLiteral("syomei1 is null and syomei2 is null and syomei3 is null and yobi2=1 "));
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
        target.Close();
        target.setFilter(QString());
        target.Open();
        {
            TBook_Marc_Search_NDL window(m_dm, this);
            window.Edit1->setText(QStringLiteral("Book2"));
            window.Edit2->setText(id.toString());
            Dialogs::exec(&window);
        }
        target.Close();
        target.setFilter(QString());
        reopenLookup();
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
    if (m_lookup->RecNo() >= 0) m_lookupGrid->setCurrentIndex(m_lookupModel->index(m_lookup->RecNo(), 0));
}

void BulkPage::NumberBoxEnter()
{
    if (editBox(QStringLiteral("BOOK2_ID"))->text().size() > 9) {
        Dialogs::showMessage(QStringLiteral("登録番号として使用できません。"));
        m_lookup->Cancel();
    }
}

bool BulkPage::NumberBoxExit()
{
    QLineEdit* number = editBox(QStringLiteral("BOOK2_ID"));
    if (number->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("登録番号がありません。"));
        return false;
    }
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

QWidget* BulkPage::nextBox(QWidget* from) const
{
    const int at = int(m_enterOrder.indexOf(from));
    for (int i = at + 1; at >= 0 && i < m_enterOrder.size(); ++i)
        if (m_enterOrder[i]->isEnabled()) return m_enterOrder[i];
    return nullptr;
}

bool BulkPage::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* number = editBox(QStringLiteral("BOOK2_ID"));
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_number) {
                NumberEnter();
            } else if (watched == m_isbn) {
                IsbnEnter();
            } else if (auto* box = qobject_cast<QWidget*>(watched); m_enterOrder.contains(box)) {
                // The edit panel: Enter moves on; a number too long stays.
                const bool tooLong = box == number && number->text().size() > 9;
                if (box == number) NumberBoxEnter();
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
        if (byUser && (!m_isbn->text().isEmpty() || m_stagedId >= 0)) {
            IsbnEnter();
            if (m_isbnError) m_isbn->setFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}
