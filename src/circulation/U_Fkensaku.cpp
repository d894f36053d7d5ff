/*
 * Searches the book table five ways, chosen by a radio group whose button id is also the index of
 * the entry page and the Kind value. Pressing Enter in an entry box reaches eventFilter, which
 * calls the matching handler. Each handler builds a Where clause with named values and passes them
 * to runSearch, which keeps them so that openResult can rerun the same search later, as after a
 * reservation. Every search appends its clause to StatementHead over one shared data set, whose
 * row changes drive showCurrent for the details page and the grid cursor. The output buttons stay
 * disabled until a search succeeds.
 */
#include "circulation/U_Fkensaku.h"

#include "circulation/U_Fyoyaku.h"
#include "data/InstallSettings.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/ScopeGuard.h"
#include "platform/Shell.h"
#include "platform/Sql.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/Report.h"
#include "circulation/FormParts.h"
#include "platform/DataSetOpen.h"
#include "platform/Forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Every search selects the same columns: the book, its open loan, the
// storage-location and class names, and the joined title and author texts;
// last the number of hits, counted by the same run of the statement (the
// footer's count), so the search is not run a second time to count it.
const QString HitCount = QStringLiteral("hit_count");
// The kashibo join adds loan columns only for loans with kashiFlg=1; a book with no such loan
// still appears, with empty loan columns. COUNT(*) OVER () puts the total row count on every row.
// The trailing blank lets a condition be appended directly.
const QString StatementHead = QStringLiteral(
    "Select Book.* ,kashibo.*, HKN.HKN , NDC.NDC,"
    " COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'') As syomei,"
    "COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'') As cyosya,"
    " COUNT(*) OVER () As hit_count"
    " From Book "
    " Left Join kashibo On Book.Book_ID=kashibo.Book_ID and kashibo.kashiFlg=1"
    " Left Join HKN On Book.HKN_ID=HKN.HKN_ID "
    " Left Join NDC On Book.NDC_ID=NDC.NDC_ID ");

// Titles, authors, description and both readings: what the free-word search looks in.
const QString FreeWordText = QStringLiteral(
    " COALESCE (syomei1,'')||COALESCE (syomei2,'')||COALESCE (syomei3,'')||"
    "COALESCE (cyosya1,'')||COALESCE (cyosya2,'')||COALESCE (cyosya3,'')||COALESCE (cyosya4,'')||"
    "COALESCE (kenmei1,'')||COALESCE (key1,'')||COALESCE (key2,'')");

// Typed text is a Like pattern inside "%…%": a typed % or _ is a wildcard too.
QString containing(const QString& text) { return u'%' + text + u'%'; }

// Keeps only the ASCII digits 0 to 9. For example, "978-4 12" becomes "978412"; full-width digits
// are dropped.
QString digitsOf(const QString& text)
{
    QString out;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9') out += c;
    return out;
}

const QString NoHit = QStringLiteral("検索の結果、該当する図書はありません。\r\n\n検索方法などを変えてみてください。");
const QString BadIsbn = QStringLiteral("ISBNコードが不正です。");

// Returns the label when the flag field is true and an empty string otherwise, so a cleared flag
// shows as a blank cell.
QString flagText(const TDataSet& ds, const char* flag, const QString& shown)
{
    return ds.asBool(QString::fromLatin1(flag)) ? shown : QString();
}

} // namespace

// m_query is created in the initializer list because defineResult, and then the list page's model,
// use it before the constructor body ends.
TFkensaku::TFkensaku(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_query(TDataSet::query(dm.mainConnection()))
{
    setWindowTitle(QStringLiteral("図書検索"));
    setWindowState(windowState() | Qt::WindowMaximized);
    defineResult();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildTop());
    m_pages = new QTabWidget(this);
    m_pages->addTab(buildListPage(), QStringLiteral("一覧表"));
    m_pages->addTab(buildDetailPage(), QStringLiteral("詳細情報"));
    layout->addWidget(m_pages, 1);
    // Both signals call showCurrent, so the details follow row moves and also a reopened or closed
    // result.
    connect(m_query.get(), &TDataSet::currentChanged, this, &TFkensaku::showCurrent);
    connect(m_query.get(), &TDataSet::reset, this, &TFkensaku::showCurrent);
    // This runs only after every page is built, because it focuses m_words and showCurrent reads
    // the grid, the model, the detail boxes and m_rakuten.
    RadioGroup1Click(Normal);
    showCurrent();
}

TFkensaku::~TFkensaku() = default;

void TFkensaku::defineResult()
{
    TDataSet& q = *m_query;
    q.setOrderBy(QStringLiteral("Book_ID ASC"));
    q.defineField(QStringLiteral("BOOK_ID"), QStringLiteral("図書番号"), 8);
    q.defineField(QStringLiteral("HKN"), QStringLiteral("保管場所"), 10);
    q.defineField(QStringLiteral("seikyu"), QStringLiteral("ラベル"), 10);
    q.defineField(QStringLiteral("syomei1"), QStringLiteral("シリーズ名"), 20);
    q.defineField(QStringLiteral("syomei2"), QStringLiteral("書　　名"), 30);
    q.defineField(QStringLiteral("cyosya1"), QStringLiteral("著作者1"), 16);
    q.defineField(QStringLiteral("kashidashibi"), QStringLiteral("貸出日"), 10);
    q.defineField(QStringLiteral("henkyakuyotei"), QStringLiteral("返却予定日"), 10);
    q.defineField(QStringLiteral("syuppansya"), QStringLiteral("出版社"), 14);
    q.defineField(QStringLiteral("syuppannen"), QStringLiteral("出版年"), 8);
    q.defineField(QStringLiteral("ISBN"), QStringLiteral("ISBN"), 13);
    // hit_count is defined so that openResult can read value(HitCount). It is absent from the
    // model's column order, so the grid never shows it.
    q.defineField(HitCount, HitCount, 0, false);
    q.defineCalculated(QStringLiteral("kashiF"),
                       [](const TDataSet& ds) { return flagText(ds, "kashidashiF", QStringLiteral("貸出中")); },
                       QStringLiteral("貸出"), 6);
    q.defineCalculated(QStringLiteral("yoyaku"),
                       [](const TDataSet& ds) { return flagText(ds, "yoyakuF", QStringLiteral("予約あり")); },
                       QStringLiteral("予約"), 8);
    q.defineCalculated(QStringLiteral("haiki"),
                       [](const TDataSet& ds) { return flagText(ds, "haikiF", QStringLiteral("〇")); },
                       QStringLiteral("廃棄"), 4);
    q.defineCalculated(QStringLiteral("kintai"),
                       [](const TDataSet& ds) { return flagText(ds, "kintaiF", QStringLiteral("〇")); },
                       QStringLiteral("禁帯"), 4);
    // A calculated field that zero-pads BOOK_ID to seven digits, so 123 shows as "0000123". It is
    // read by the detail page and by the report's [登録番号] field.
    q.defineCalculated(QStringLiteral("登録番号"), [](const TDataSet& ds) {
        return QStringLiteral("%1").arg(ds.value(QStringLiteral("BOOK_ID")).toLongLong(), 7, 10, QChar(u'0'));
    });
}

// ---- layout ------------------------------------------------------------------

QWidget* TFkensaku::buildTop()
{
    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);

    auto* kinds = new QGroupBox(top);
    auto* kindLayout = new QVBoxLayout(kinds);
    auto* group = new QButtonGroup(this);
    const QString names[] = {QStringLiteral("通常検索"), QStringLiteral("フリガナ検索"), QStringLiteral("図書番号検索"),
                             QStringLiteral("ISBN検索"), QStringLiteral("出版社・書名・著者検索")};
    // Button ids 0 to 4 follow the order in which the entry pages are added below.
    // RadioGroup1Click relies on this when it uses one Kind value to index m_kinds, m_entries and
    // its focus table.
    for (int i = 0; i < 5; ++i) {
        m_kinds[i] = new QRadioButton(names[i], kinds);
        group->addButton(m_kinds[i], i);
        kindLayout->addWidget(m_kinds[i]);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { RadioGroup1Click(Kind(id)); });
    row->addWidget(kinds);

    // The filter is installed on this dialog, so Enter in these boxes reaches eventFilter. The
    // title, author and publisher boxes on the last page are not made here, so they search only
    // through the run button.
    auto box = [this](QWidget* parent, bool imeOn) {
        auto* e = new QLineEdit(parent);
        e->setAttribute(Qt::WA_InputMethodEnabled, imeOn);
        e->installEventFilter(this);
        return e;
    };
    m_entries = new QStackedWidget(top);
    {
        auto* page = new QWidget(m_entries);
        auto* l = new QVBoxLayout(page);
        l->addWidget(new QLabel(QStringLiteral("検索対象（書名+著者+内容紹介+ﾌﾘｶﾞﾅ）"), page));
        m_words = box(page, true);
        l->addWidget(m_words);
        l->addWidget(new QLabel(QStringLiteral("検索文字を入れた後、Enterを押す"), page));
        m_entries->addWidget(page);
    }
    {
        auto* page = new QWidget(m_entries);
        auto* l = new QFormLayout(page);
        l->addRow(new QLabel(QStringLiteral("フリガナによる高速検索"), page));
        m_titleReading = box(page, true);
        m_authorReading = box(page, true);
        l->addRow(QStringLiteral("書名"), m_titleReading);
        l->addRow(QStringLiteral("著者"), m_authorReading);
        m_entries->addWidget(page);
    }
    // A page of one code box under its hint, which is also its tip.
    const auto codePage = [this, &box](const QString& hint) {
        auto* page = new QWidget(m_entries);
        auto* l = new QVBoxLayout(page);
        QLineEdit* code = box(page, false);
        code->setToolTip(hint);
        l->addWidget(new QLabel(hint, page));
        l->addWidget(code);
        m_entries->addWidget(page);
        return code;
    };
    m_bookNumber = codePage(QStringLiteral("図書登録コードを入れる。"));
    m_isbn = codePage(QStringLiteral("ISBNコードを入れる。"));
    {
        auto* page = new QWidget(m_entries);
        auto* l = new QFormLayout(page);
        m_title = new QLineEdit(page);
        m_author = new QLineEdit(page);
        m_publisher = new QLineEdit(page);
        l->addRow(QStringLiteral("書　名"), m_title);
        l->addRow(QStringLiteral("著者名"), m_author);
        l->addRow(QStringLiteral("出版社"), m_publisher);
        auto* run = new QPushButton(QStringLiteral("検索実行"), page);
        run->setAutoDefault(false);
        connect(run, &QPushButton::clicked, this, &TFkensaku::SearchRunClick);
        l->addRow(run);
        m_entries->addWidget(page);
    }
    row->addWidget(m_entries, 1);

    auto button = [this, top](const QString& caption, void (TFkensaku::*handler)()) {
        auto* b = new QPushButton(caption, top);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    auto* actions = new QVBoxLayout;
    m_reserve = button(QStringLiteral("予　約"), &TFkensaku::ReserveClick);
    m_print = button(QStringLiteral("一覧印刷"), &TFkensaku::PrintClick);
    m_excel = button(QStringLiteral("エクセル出力"), &TFkensaku::ExcelClick);
    m_rakuten = button(QStringLiteral("楽天URL"), &TFkensaku::RakutenClick);
    // Reserve, print and Excel start disabled until enableOutputs runs. The bookshop button stays
    // enabled, and showCurrent shows it only for a row with a URL.
    for (QPushButton* b : {m_reserve, m_print, m_excel}) {
        b->setEnabled(false);
        actions->addWidget(b);
    }
    actions->addWidget(m_rakuten);
    row->addLayout(actions);

    auto* side = new QVBoxLayout;
    auto* manual = new QPushButton(QStringLiteral("検索と貸出予約について"), top);
    manual->setAutoDefault(false);
    connect(manual, &QPushButton::clicked, this,
            [this] { InstallSettings(m_dm.BaseFolder).openManual(QStringLiteral("SearchAndReservation")); });
    side->addWidget(manual);
    side->addWidget(new QLabel(QStringLiteral("整列：項目名称をクリック(昇順->降順->復元)"), top));
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), top);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    side->addWidget(close);
    row->addLayout(side);
    return top;
}

QWidget* TFkensaku::buildListPage()
{
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    m_model = new DataSetModel(m_query.get(), this);
    m_model->setColumnOrder({QStringLiteral("BOOK_ID"), QStringLiteral("HKN"), QStringLiteral("seikyu"),
                         QStringLiteral("syomei1"), QStringLiteral("syomei2"), QStringLiteral("cyosya1"),
                         QStringLiteral("kashiF"), QStringLiteral("yoyaku"), QStringLiteral("kashidashibi"),
                         QStringLiteral("henkyakuyotei"), QStringLiteral("haiki"), QStringLiteral("kintai"),
                         QStringLiteral("syuppansya"), QStringLiteral("syuppannen"), QStringLiteral("ISBN")});
    // The flag columns sort by the flags they show.
    m_model->setSortKey(QStringLiteral("kashiF"), QStringLiteral("kashidashiF"));
    m_model->setSortKey(QStringLiteral("yoyaku"), QStringLiteral("yoyakuF"));
    m_model->setSortKey(QStringLiteral("haiki"), QStringLiteral("haikiF"));
    m_model->setSortKey(QStringLiteral("kintai"), QStringLiteral("kintaiF"));
    m_grid = new QTableView(page);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFkensaku::DBGrid1TitleClick);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The query moves only when the row differs, which keeps this and showCurrent's
                // grid update from calling each other in turn.
                if (current.isValid() && current.row() != m_query->RecNo()) m_query->MoveTo(current.row());
            });
    // A double-click opens the details tab for the row just selected.
    connect(m_grid, &QTableView::doubleClicked, this, [this] { m_pages->setCurrentIndex(1); });
    l->addWidget(m_grid, 1);
    m_count = new QLabel(page);
    l->addWidget(m_count);
    return page;
}

QWidget* TFkensaku::buildDetailPage()
{
    auto* page = new QWidget(this);
    auto* l = new QVBoxLayout(page);
    // Two columns of fields: in one the page asked for more height than a
    // laptop's screen has, under the search panel.
    auto* columns = new QHBoxLayout;
    QFormLayout* forms[] = {new QFormLayout, new QFormLayout};
    const QPair<const char*, const char*> rows[] = {
        {"図書登録番号", "登録番号"}, {"登録日", "tourokubi"}, {"ISBN", "ISBN"}, {"シリーズ名", "syomei1"},
        {"書　　名", "syomei2"}, {"サブタイトル", "syomei3"}, {"著作者", "cyosya1"}, {"", "cyosya2"},
        {"", "cyosya3"}, {"", "cyosya4"}, {"出版社", "syuppansya"}, {"出版年", "syuppannen"},
        {"大きさ", "ookisa"}, {"ページ数", "pageSuu"}, {"価　　格", "kakaku"}, {"保管場所", "HKN"},
        {"図書分類", "NDC"}, {"請求記号", "seikyu"}, {"内容紹介", "kenmei1"},
    };
    // The window never saves a book, so nothing on this page is editable.
    // The book's own fields on the left (number to authors), where it was
    // published and is kept on the right.
    constexpr int kLeftRows = 10;
    // Rows 0 to 9 (the number to cyosya4) go left and the rest go right. The empty labels for
    // cyosya2 to cyosya4 stack those boxes under 著作者.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        auto* box = new QLineEdit(page);
        box->setReadOnly(true);
        forms[i < kLeftRows ? 0 : 1]->addRow(QString::fromUtf8(rows[i].first), box);
        // Each pair links a field name to its box for showCurrent. The first pair, 登録番号, is the
        // calculated zero-padded number.
        m_details.append({QString::fromUtf8(rows[i].second), box});
    }
    m_kintai = new QCheckBox(QStringLiteral("禁帯図書"), page);
    m_haiki = new QCheckBox(QStringLiteral("廃棄図書"), page);
    m_kintai->setEnabled(false);
    m_haiki->setEnabled(false);
    forms[1]->addRow(QString(), m_kintai);
    forms[1]->addRow(QString(), m_haiki);
    columns->addLayout(forms[0], 1);
    columns->addLayout(forms[1], 1);
    l->addLayout(columns);
    auto* nav = new QHBoxLayout;
    const QPair<const char*, void (TDataSet::*)()> moves[] = {
        {"|<", &TDataSet::First}, {"<", &TDataSet::Prior}, {">", &TDataSet::Next}, {">|", &TDataSet::Last}};
    for (const auto& m : moves) {
        auto* b = new QPushButton(QString::fromLatin1(m.first), page);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, move = m.second] {
            // The buttons do nothing before a search has opened the query.
            if (m_query->Active()) (m_query.get()->*move)();
        });
        nav->addWidget(b);
    }
    nav->addStretch();
    l->addLayout(nav);
    l->addStretch();
    return page;
}

QWidget* TFkensaku::entryPanel() const { return m_entries->currentWidget(); }

void TFkensaku::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The tab and focus are reset only when Forms::opens accepts the show event.
    if (!Forms::opens(event)) return;
    m_pages->setCurrentIndex(0);
    m_words->setFocus();
}

bool TFkensaku::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true consumes Enter, so the line edit does not also handle it. Enter in any other
    // watched object, and every other event, goes on to QDialog.
    if (FormParts::isEnterPress(event)) {
        if (watched == m_words) Edit1Enter();
        else if (watched == m_titleReading) ReadingEnter(true);
        else if (watched == m_authorReading) ReadingEnter(false);
        else if (watched == m_bookNumber) Edit4Enter();
        else if (watched == m_isbn) Edit5Enter();
        else return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the current row on the details page, keeps the grid's cursor on it
// and offers the bookshop's page when the book has one.
void TFkensaku::showCurrent()
{
    // With no open result or no current row, all boxes are cleared, both checks are off and the
    // bookshop button is hidden.
    const bool any = m_query->Active() && m_query->RecNo() >= 0;
    for (const auto& d : m_details) d.second->setText(any ? m_query->text(d.first) : QString());
    m_kintai->setChecked(any && m_query->asBool(QStringLiteral("kintaiF")));
    m_haiki->setChecked(any && m_query->asBool(QStringLiteral("haikiF")));
    m_rakuten->setVisible(any && !m_query->text(QStringLiteral("URL")).trimmed().isEmpty());
    // The grid cursor is moved only when it is on another row and the query's row exists in the
    // model. The current column is kept, or column 0 is used when there is none.
    if (any && m_grid->currentIndex().row() != m_query->RecNo() && m_query->RecNo() < m_model->rowCount())
        m_grid->setCurrentIndex(m_model->index(m_query->RecNo(), qMax(0, m_grid->currentIndex().column())));
}

// ---- searching ----------------------------------------------------------------

void TFkensaku::RadioGroup1Click(Kind kind)
{
    m_kind = kind;
    m_kinds[kind]->setChecked(true);
    m_entries->setCurrentIndex(kind);
    // The last kind has no box to focus, because its page searches by button.
    QLineEdit* first[] = {m_words, m_titleReading, m_bookNumber, m_isbn, nullptr};
    if (first[kind]) first[kind]->setFocus();
}

bool TFkensaku::runSearch(const QString& condition, const QVariantMap& values)
{
    m_condition = condition;
    m_values = values;
    return openResult();
}

// Opens the current statement again with the same values; the first row
// carries the number of rows, so a list of every book is not read at once.
bool TFkensaku::openResult()
{
    // Each condition begins with a blank or "Where"/"where", and StatementHead ends with a blank,
    // so plain concatenation is enough.
    const QString sql = StatementHead + m_condition;
    m_query->Close();
    m_query->setSQL(sql);
    // The keys include their colon, as in ":W1", matching the names written in the condition.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) m_query->setParam(it.key(), it.value());
    try {
        m_query->Open();
        // An empty result has no row to read hit_count from, so "0" is shown. Otherwise the
        // current row's hit_count is shown, which every row carries with the same value.
        m_count->setText(m_query->IsEmpty() ? QStringLiteral("0") : m_query->value(HitCount).toString());
    } catch (const Sql::Error& e) {
        // On an SQL error the count is cleared, the message is shown and false is returned, so
        // SearchRunClick leaves the outputs as they were.
        m_count->clear();
        Dialogs::error(e.message());
        return false;
    }
    // The first hit is selected, which moves the query to it through the grid's row signal.
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, 0));
    return true;
}

void TFkensaku::enableOutputs()
{
    m_excel->setEnabled(true);
    m_print->setEnabled(true);
    m_reserve->setEnabled(true);
}

void TFkensaku::commonEnd()
{
    // When Open failed the query is not active, so neither the no-hit message nor the outputs
    // follow; focus still moves to the grid.
    if (m_query->Active()) {
        if (m_query->IsEmpty()) Dialogs::showMessage(NoHit);
        else enableOutputs();
    }
    m_grid->setFocus();
}

void TFkensaku::Edit1Enter()
{
    QString text = m_words->text();
    if (text.isEmpty()) return;
    // The wait cursor is a scoped object, so it is restored when the handler returns.
    WaitCursor wait;   // also when the search fails
    text.replace(QChar(0x3000), u' ');
    // Only the first two words count; two blanks in a row leave the second empty.
    const QStringList parts = text.split(u' ');
    const QString first = parts.value(0);
    const QString second = parts.value(1);
    if (first.isEmpty() && second.isEmpty()) return;
    QString condition = QStringLiteral(" Where ");
    QVariantMap values;
    if (!first.isEmpty()) {
        // Each word is matched against the whole concatenation, and two words must both appear in
        // it, in either order.
        condition += FreeWordText + QStringLiteral(" Like :W1");
        values.insert(QStringLiteral(":W1"), containing(first));
    }
    if (!second.isEmpty()) {
        if (!first.isEmpty()) condition += QStringLiteral(" AND ");
        condition += FreeWordText + QStringLiteral(" Like :W2");
        values.insert(QStringLiteral(":W2"), containing(second));
    }
    runSearch(condition, values);
    commonEnd();
}

void TFkensaku::ReadingEnter(bool inTitleBox)
{
    const QString title = m_titleReading->text();
    const QString author = m_authorReading->text();
    QString condition;
    QVariantMap values;
    // Enter in the title box with only the title filled searches key1 alone, and likewise for the
    // author box and key2. Every other case, including Enter in the title box while both are
    // filled, searches both readings.
    if (inTitleBox && !title.isEmpty() && author.isEmpty()) {
        condition = QStringLiteral(" where key1 Like :PM0");
        values.insert(QStringLiteral(":PM0"), containing(title));
    } else if (!inTitleBox && !author.isEmpty() && title.isEmpty()) {
        condition = QStringLiteral(" where key2 Like :PM1");
        values.insert(QStringLiteral(":PM1"), containing(author));
    } else {
        // An empty box matches every book that has that reading.
        condition = QStringLiteral(" where key1 Like :PM0 and key2 Like :PM1");
        values.insert(QStringLiteral(":PM0"), containing(title));
        values.insert(QStringLiteral(":PM1"), containing(author));
    }
    runSearch(condition, values);
    commonEnd();
}

void TFkensaku::Edit4Enter()
{
    QString digits = digitsOf(m_bookNumber->text());
    // A 13-digit label barcode carries the book number in its last nine digits.
    if (digits.size() > 9) digits = digits.right(9);
    // Text with no digits runs no search and only moves focus to the grid.
    if (digits.isEmpty()) {
        m_grid->setFocus();
        return;
    }
    WaitCursor wait;   // also when the search fails
    runSearch(QStringLiteral(" where Book.Book_ID = :ID"), {{QStringLiteral(":ID"), digits.toLongLong()}});
    commonEnd();
}

void TFkensaku::Edit5Enter()
{
    WaitCursor wait;   // also when the search fails
    QString digits = digitsOf(m_isbn->text());
    // A 9- or 10-digit code is converted by TDM::CalcISBN13. When the database keeps 12-digit
    // ISBNs, the result is cut to 12 digits.
    if (digits.size() == 9 || digits.size() == 10) {
        digits = TDM::CalcISBN13(digits);
        if (m_dm.IsbnLength == 12) digits = digits.left(12);
    }
    if (digits.size() == 12 || digits.size() == 13) {
        // Only a code starting with 978 is searched. It is cut to IsbnLength digits, so
        // "9784001234567" is stored as "978400123456" when IsbnLength is 12.
        if (!digits.startsWith(QStringLiteral("978"))) {
            Dialogs::showMessage(BadIsbn);
        } else {
            digits = digits.left(m_dm.IsbnLength);
            runSearch(QStringLiteral(" where Book.ISBN = :ISBN"), {{QStringLiteral(":ISBN"), digits}});
            commonEnd();
        }
    } else {
        Dialogs::showMessage(BadIsbn);
    }
    // The grid takes focus after every outcome, including a rejected code.
    m_grid->setFocus();
}

void TFkensaku::SearchRunClick()
{
    // The old result is closed even when all three boxes are empty and no search follows.
    m_query->Close();
    const QString title = m_title->text();
    const QString author = m_author->text();
    const QString publisher = m_publisher->text();
    QStringList conditions;
    QVariantMap values;
    // A missing title or author part counts as empty, so a book without a
    // series name or second author is found all the same.
    if (!title.isEmpty()) {
        // Upper on both sides makes the match ignore case for letters that Upper converts.
        conditions << QStringLiteral(" Upper(COALESCE(syomei1,'')||COALESCE(syomei2,'')||COALESCE(syomei3,''))"
                                     " Like Upper(:T)");
        values.insert(QStringLiteral(":T"), containing(title));
    }
    if (!author.isEmpty()) {
        conditions << QStringLiteral(" Upper(COALESCE(cyosya1,'')||COALESCE(cyosya2,'')||COALESCE(cyosya3,'')||"
                                     "COALESCE(cyosya4,'')) Like Upper(:A)");
        values.insert(QStringLiteral(":A"), containing(author));
    }
    if (!publisher.isEmpty()) {
        conditions << QStringLiteral(" Upper(syuppansya) Like Upper(:P)");
        values.insert(QStringLiteral(":P"), containing(publisher));
    }
    if (conditions.isEmpty()) return;
    WaitCursor wait;   // also when the search fails
    // The conditions are joined with "and", so every filled box must match. This path skips
    // commonEnd, so it shows no no-hit message and enables the outputs whenever the open succeeds,
    // even with no hits.
    if (runSearch(QStringLiteral("Where ") + conditions.join(QStringLiteral(" and ")), values)) enableOutputs();
}

// Header clicks cycle through the sort orders given by the model's sortByTitle, and the flag
// columns sort by the keys set in buildListPage.
void TFkensaku::DBGrid1TitleClick(int column) { m_model->sortByTitle(column); }

// ---- actions on the result --------------------------------------------------------

void TFkensaku::ReserveClick()
{
    if (!m_query->Active() || m_query->IsEmpty()) return;
    const bool discarded = m_query->asBool(QStringLiteral("haikiF"));
    const bool notForLoan = m_query->asBool(QStringLiteral("kintaiF"));
    // When both flags are set, both messages appear before the handler returns.
    if (discarded) Dialogs::showMessage(QStringLiteral("この図書は廃棄されているため、予約できません。"));
    if (notForLoan) Dialogs::showMessage(QStringLiteral("この図書は貸出禁止図書のため、予約できません。"));
    if (discarded || notForLoan) return;

    const qint64 bookId = m_query->value(QStringLiteral("BOOK_ID")).toLongLong();
    TFyoyaku window(m_dm, this);
    window.Edit1()->setText(QString::number(bookId));
    window.Edit2()->setText(m_query->text(QStringLiteral("syomei2")));
    window.Edit3()->setText(m_query->value(QStringLiteral("ISBN")).toString());
    TDataSet& yoyaku = *m_dm.YOYAKU;
    yoyaku.Close();
    // YOYAKU is filtered to this book before the window opens. If it cannot be opened, the window
    // is not shown.
    yoyaku.setFilter(QStringLiteral("Book_ID=?"), {bookId});
    if (!openOrShowError(yoyaku)) return;
    Dialogs::exec(&window);
    // After the window closes, YOYAKU is closed and the same search is rerun, so the list reflects
    // any changes made in the window.
    yoyaku.Close();
    openResult();
}

void TFkensaku::buildListReport(report::Report& r)
{
    r.page(report::A4).margins(20, 10, 20, 5);
    r.setTitle(QStringLiteral("検索図書の一覧表"));
    m_dm.frxHead(r);
    r.setData(std::make_shared<report::DataSetRowSource>(*m_query));
    // Bracketed names are fields of the current query row, or report values such as meisyou set up
    // by frxHead.
    auto& title = r.band(report::Band::ReportTitle, 16);
    title.text(0, 0, 170, 8, QStringLiteral("検索図書の一覧表")).size(14).bold().center();
    title.text(0, 9, 100, 6, QStringLiteral("[meisyou]"));
    auto& head = r.band(report::Band::PageHeader, 15);
    const struct {
        double x, w;
        const char* text;
    } heads[] = {
        {0, 22, "登録番号\n\n登録日"}, {22, 50, "書　　籍"},          {72, 36, "著　　者"},
        {108, 22, "NDC分類\n保管場所"}, {130, 22, "価　　格\n出版社\n出版年"}, {152, 18, "大きさ\nページ数\n請求記号"},
    };
    for (const auto& h : heads) head.text(h.x, 0, h.w, 15, QString::fromUtf8(h.text)).frame().middle();
    // The data band stretches with its text, and each cell stretches to the band, so all frames in
    // a row keep the same height.
    auto& row = r.band(report::Band::MasterData, 15).stretch();
    row.text(0, 0, 22, 15, QStringLiteral("[登録番号]\n[tourokubi]")).frame().stretchToBand();
    row.text(22, 0, 50, 15, QStringLiteral("[syomei1]\n[syomei2]\n[syomei3]")).frame().stretchToBand();
    row.text(72, 0, 36, 15, QStringLiteral("[cyosya1]\n[cyosya2]\n[cyosya3] [cyosya4]")).frame().stretchToBand();
    row.text(108, 0, 22, 15, QStringLiteral("[NDC]\n[HKN]")).frame().stretchToBand();
    row.text(130, 0, 22, 15, QStringLiteral("[kakaku]\n[syuppansya]\n[syuppannen]")).frame().stretchToBand();
    row.text(152, 0, 18, 15, QStringLiteral("[ookisa]\n[pageSuu]\n[seikyu]")).frame().stretchToBand();
    auto& foot = r.band(report::Band::PageFooter, 6);
    foot.text(0, 0, 170, 6, QStringLiteral("[PAGE#] of [TOTALPAGES#]")).center();
    foot.text(150, 0, 20, 6, QStringLiteral("[PAGE#]")).right();
}

void TFkensaku::PrintClick()
{
    // Printing needs an open result; an empty one still produces the report with no data rows.
    if (!m_query->Active()) return;
    report::Report r;
    buildListReport(r);
    r.showReport(this);
}

void TFkensaku::ExcelClick() { GridToExcel(m_grid); }

void TFkensaku::RakutenClick()
{
    // The link comes from the current row's URL field, trimmed. A blank URL or no open result
    // opens nothing.
    const QString url = m_query->Active() ? m_query->text(QStringLiteral("URL")).trimmed() : QString();
    if (!url.isEmpty()) Shell::openUrl(url);
}
