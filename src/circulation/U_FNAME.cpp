/*
 * Edits the borrower table through a grid and four entry boxes, and also hosts barcode printing,
 * CSV exchange and bulk deletions. m_list is the one dataset behind both the grid model and the
 * boxes. showRow copies its current row into the boxes. Only savePending writes the boxes back,
 * and moves, reordering and the bulk actions run it first, stopping when it fails. m_editing marks
 * a row opened by AddClick or EditClick, and m_enterMoves makes Enter step from box to box.
 * Closing runs FormClose once, which fills empty counts and lists duplicated borrower numbers.
 */
#include "circulation/U_FNAME.h"

#include "circulation/U_FNAME_WK4.h"
#include "circulation/U_FName_wk2.h"
#include "circulation/U_FName_wk3.h"
#include "circulation/U_Fname_WK5.h"
#include "data/InstallSettings.h"
#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Controls.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/Text.h"
#include "circulation/FormParts.h"
#include "platform/DataSetOpen.h"
#include "platform/Forms.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The printing windows live from their button to their closing.
template <typename Window>
void openPrintWindow(TDM& dm, QWidget* parent)
{
    // The window is a local object, so it is destroyed as soon as Dialogs::exec returns.
    Window window(dm, parent);
    Dialogs::exec(&window);
}

} // namespace

namespace {

const QString kCsvFilter = QStringLiteral("CSVファイル (*.CSV)");

QLabel* label(const QString& text, QWidget* parent, const QString& style = {})
{
    auto* l = new QLabel(text, parent);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

// Boxes start disabled; setBoxesEnabled opens them only while a row is being added or edited.
// `japanese` turns on the input method, and only the name box passes true.
QLineEdit* box(QWidget* parent, bool japanese)
{
    auto* b = new QLineEdit(parent);
    b->setAttribute(Qt::WA_InputMethodEnabled, japanese);
    b->setEnabled(false);
    return b;
}

// An empty box is stored as NULL, not as an empty string; DeleteBlankClick removes both forms of a
// blank borrower number.
QVariant orNull(const QString& text) { return text.isEmpty() ? QVariant() : QVariant(text); }

// Recognises a unique-constraint failure on NAME_ID only by words in the error message, compared
// case-insensitively. Any other error, including a unique failure on another column, gives false.
bool isDuplicateKey(const Sql::Error& e)
{
    return e.message().contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive)
        && e.message().contains(QLatin1String("NAME_ID"), Qt::CaseInsensitive);
}

} // namespace

TFNAME::TFNAME(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_list(TDataSet::table(dm.mainConnection(), QStringLiteral("name"), QStringLiteral("seito_No")))
{
    setWindowTitle(QStringLiteral("利用者名の登録"));
    setWindowState(windowState() | Qt::WindowMaximized);
    for (const QString& hidden : {QStringLiteral("mihenkyakuSU"), QStringLiteral("Seito_NO2"), QStringLiteral("PostNo"),
                                  QStringLiteral("Adress"), QStringLiteral("Tel"), QStringLiteral("syozoku_ID")})
        m_list->defineField(hidden, hidden, 0, false);
    m_list->defineField(QStringLiteral("NAME_ID"), QStringLiteral("固定番号"), 8);
    m_list->defineField(QStringLiteral("seito_No"), QStringLiteral("利用者番号"), 8);
    m_list->defineField(QStringLiteral("sex"), QStringLiteral("性別"), 4);
    m_list->defineField(QStringLiteral("NAME"), QStringLiteral("氏名"), 24);
    buildLayout();
}

TFNAME::~TFNAME() = default;

// ---- layout ----------------------------------------------------------------

void TFNAME::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* rules = new QVBoxLayout;
    for (const QString& t : {QStringLiteral("・固定番号　６桁(数値)"), QStringLiteral("・運用番号　５桁(数値)"),
                             QStringLiteral("・性別　　　男＝１，女＝２"), QStringLiteral("・氏名　　　20文字以内")})
        rules->addWidget(label(t, this));
    top->addLayout(rules);
    top->addWidget(buildNavigator());
    auto* manual = new QPushButton(QStringLiteral("利用者登録について"), this);
    manual->setAutoDefault(false);
    connect(manual, &QPushButton::clicked, this, [this] { openManual(QStringLiteral("BorrowerRegistration")); });
    top->addWidget(manual);
    top->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    top->addWidget(close);
    layout->addLayout(top);

    m_pages = new QTabWidget(this);
    m_pages->addTab(buildRegisterPage(), QStringLiteral("利用名の登録"));
    m_pages->addTab(buildBarcodePage(), QStringLiteral("バーコード印刷"));
    m_pages->addTab(buildToolsPage(), QStringLiteral("補助作業"));
    // The navigator acts only on the register grid, so it is enabled only while the first tab is
    // shown.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) { m_navigator->setEnabled(page == 0); });
    layout->addWidget(m_pages);
}

QWidget* TFNAME::buildNavigator()
{
    m_navigator = new QWidget(this);
    auto* row = new QHBoxLayout(m_navigator);
    const std::pair<Nav, QString> buttons[] = {
        {Nav::First, QStringLiteral("|◀")}, {Nav::Prior, QStringLiteral("◀")}, {Nav::Next, QStringLiteral("▶")},
        {Nav::Last, QStringLiteral("▶|")},  {Nav::Insert, QStringLiteral("＋")}, {Nav::Edit, QStringLiteral("▲")},
        {Nav::Post, QStringLiteral("✓")},
    };
    for (const auto& [nav, text] : buttons) {
        auto* b = new QToolButton(m_navigator);
        b->setText(text);
        b->setToolTip(Controls::navigatorTip(text));
        // `nav = nav` copies the structured binding into the lambda, because a structured binding
        // cannot be captured directly before C++20.
        connect(b, &QToolButton::clicked, this, [this, nav = nav] { NavigatorClick(nav); });
        row->addWidget(b);
    }
    return m_navigator;
}

QWidget* TFNAME::buildRegisterPage()
{
    auto* page = new QWidget(this);
    auto* row = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    left->addWidget(label(QStringLiteral("・利用者番号　５桁(数値)"), page));
    left->addWidget(label(QStringLiteral("学年(1桁)+クラス(2桁)+番号(2桁)"), page));
    left->addWidget(label(QStringLiteral("・固定番号　　６桁(数値)"), page));
    left->addWidget(label(QStringLiteral("固定番号は一意キーとなりますので、\r\n運用途中での変更はしないでください。"), page,
                          QStringLiteral("color: red;")));
    auto* about = label(QStringLiteral("利用者番号とは毎年変わる学生番号・生徒番号・児童番号・園児番号等のことです。"), page);
    about->setWordWrap(true);
    left->addWidget(about);
    left->addWidget(label(QStringLiteral("例）240001  240002  .  .  .  .  . \r\n      暦年(2桁) + 連番(4桁)"), page));
    auto* order = new QGroupBox(QStringLiteral("整列"), page);
    auto* orderLayout = new QVBoxLayout(order);
    m_byNameId = new QRadioButton(QStringLiteral("固定番号"), order);
    m_bySeitoNo = new QRadioButton(QStringLiteral("利用者番号"), order);
    orderLayout->addWidget(m_byNameId);
    orderLayout->addWidget(m_bySeitoNo);
    connect(m_byNameId, &QRadioButton::clicked, this, [this] { OrderClick(Order::NameId); });
    connect(m_bySeitoNo, &QRadioButton::clicked, this, [this] { OrderClick(Order::SeitoNo); });
    left->addWidget(order);
    m_jump = new QLineEdit(page);
    m_jump->setAttribute(Qt::WA_InputMethodEnabled, false);
    // Enter in the jump box is taken by eventFilter and runs JumpEnter; it does not reach the
    // dialog's default button.
    m_jump->installEventFilter(this);
    m_jumpHint = label(QString(), page);
    left->addWidget(m_jump);
    left->addWidget(m_jumpHint);
    left->addStretch();
    row->addLayout(left);

    m_model = new DataSetModel(m_list.get(), this);
    m_grid = new QTableView(page);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->installEventFilter(this);
    // Every change of the grid row goes through gridRowChanged, which saves a pending row before
    // the dataset moves.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { gridRowChanged(current.row()); });
    // Keeps the grid's current row on the dataset's row when the dataset moves by itself (First,
    // Next, Locate, Cancel, Refresh). It keeps the current column, and skips the call when the
    // grid is already on that row.
    connect(m_list.get(), &TDataSet::currentChanged, this, [this](int r) {
        const QModelIndex cur = m_grid->currentIndex();
        if (r >= 0 && r < m_model->rowCount() && cur.row() != r)
            m_grid->setCurrentIndex(m_model->index(r, cur.isValid() ? cur.column() : 0));
    });
    row->addWidget(m_grid, 1);

    auto* side = new QVBoxLayout;
    m_nameId = box(page, false);
    m_seitoNo = box(page, false);
    m_sex = box(page, false);
    // The validator accepts an empty box, "1" or "2", so other characters cannot be typed into the
    // sex box.
    m_sex->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[12]?")), m_sex));
    m_sex->setAlignment(Qt::AlignCenter);
    m_nameBox = box(page, true);
    const std::pair<QString, QLineEdit*> boxes[] = {{QStringLiteral("固定番号(数値６桁)"), m_nameId},
                                                    {QStringLiteral("利用者番号(例 10101)"), m_seitoNo},
                                                    {QStringLiteral("性別(省略可)"), m_sex},
                                                    {QStringLiteral("氏名"), m_nameBox}};
    for (const auto& [caption, edit] : boxes) {
        side->addWidget(label(caption, page));
        side->addWidget(edit);
        edit->installEventFilter(this);
    }
    auto button = [&](const QString& text, void (TFNAME::*handler)()) {
        auto* b = new QPushButton(text, page);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        side->addWidget(b);
        return b;
    };
    m_add = button(QStringLiteral("利用者の追加"), &TFNAME::AddClick);
    // Bound through a lambda because PostClick returns bool and does not fit the void handler type
    // that `button` takes.
    auto* post = new QPushButton(QStringLiteral("書込"), page);
    post->setAutoDefault(false);
    connect(post, &QPushButton::clicked, this, [this] { PostClick(); });
    side->addWidget(post);
    button(QStringLiteral("取消"), &TFNAME::CancelClick);
    button(QStringLiteral("利用者削除"), &TFNAME::DeleteClick);
    button(QStringLiteral("編集"), &TFNAME::EditClick);
    auto* warning = label(QStringLiteral("この処理を実行すると、貸出簿など関連するデータも削除されます。"), page);
    warning->setWordWrap(true);
    side->addWidget(warning);
    side->addStretch();
    row->addLayout(side);
    return page;
}

QWidget* TFNAME::buildBarcodePage()
{
    // The card and class-list windows connect to these buttons.
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    col->addWidget(label(QStringLiteral("ラベルシールに印刷します。"), page));
    m_cardButton = new QPushButton(QStringLiteral("名前ﾊﾞｰｺｰﾄラベル印刷[1]"), page);
    m_cardButton->setToolTip(QStringLiteral("規格ラベル用印刷"));
    connect(m_cardButton, &QPushButton::clicked, this, [this] { openPrintWindow<TFName_wk3>(m_dm, this); });
    col->addWidget(m_cardButton);
    auto* note = label(QStringLiteral("白紙Ａ４用紙に印刷します。\r\n個人カードを作成しないで、貸出カウンターなどにクラス別のバーコード一覧表をおいて運用されている学校もあります。"), page);
    note->setWordWrap(true);
    col->addWidget(note);
    m_classListButton = new QPushButton(QStringLiteral("クラス別ﾊﾞｰｺｰﾄﾞ一覧表[2]"), page);
    m_classListButton->setToolTip(QStringLiteral("クラス別一覧表"));
    connect(m_classListButton, &QPushButton::clicked, this, [this] { openPrintWindow<TFNAME_WK4>(m_dm, this); });
    col->addWidget(m_classListButton);
    auto* sheets = new QPushButton(QStringLiteral("ラベルシールの参考品番"), page);
    sheets->setAutoDefault(false);
    connect(sheets, &QPushButton::clicked, this, [this] { openManual(QStringLiteral("LabelSheets")); });
    col->addWidget(sheets);
    col->addStretch();
    return page;
}

QWidget* TFNAME::buildToolsPage()
{
    auto* page = new QWidget(this);
    auto* col = new QVBoxLayout(page);
    const QString yellow = QStringLiteral("background-color: yellow;");
    col->addWidget(label(QStringLiteral("【重要な注意】"), page, yellow));
    col->addWidget(label(QStringLiteral("　入力や削除などはデータテーブルに変更を加えますので、"), page, yellow));
    col->addWidget(label(QStringLiteral("　必ずバックアップコピーをおこなって実行してください。"), page, yellow));
    auto* csvNote = label(QStringLiteral(
        "CSV出力は全ての利用者を出力します。\r\n"
        "CSV入力は固定番号が同じ利用者を更新し、ない利用者を追加します。\r\n"
        "新入生の固定番号は、現在の固定番号と重ならない番号にしてください（例：暦年２桁＋連番４桁）。"), page);
    csvNote->setWordWrap(true);
    col->addWidget(csvNote);
    auto button = [&](const QString& text, void (TFNAME::*handler)()) {
        auto* b = new QPushButton(text, page);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        col->addWidget(b);
    };
    button(QStringLiteral("CSV入力"), &TFNAME::CsvInClick);
    button(QStringLiteral("CSV出力"), &TFNAME::CsvOutClick);
    col->addWidget(label(QStringLiteral("利用者番号が空白のレコードを削除します。　"), page));
    button(QStringLiteral("空白レコードの削除"), &TFNAME::DeleteBlankClick);
    col->addWidget(label(QStringLiteral("指定した範囲の利用者と、その貸出簿・予約簿など関連するレコードがすべて削除されます。"), page));
    button(QStringLiteral("範囲指定をして削除"), &TFNAME::DeleteRangeClick);
    col->addWidget(label(QStringLiteral("すべての氏名が”ああああああ”に変わり、元に戻すことは出来ません。"), page));
    button(QStringLiteral("個人情報の削除"), &TFNAME::WipeNamesClick);
    col->addStretch();
    return page;
}

// Maps an order to its radio button; any value other than NameId gives the borrower-number button.
QRadioButton* TFNAME::orderButton(Order order) const { return order == Order::NameId ? m_byNameId : m_bySeitoNo; }

void TFNAME::openManual(const QString& key)
{
    InstallSettings(m_dm.BaseFolder).openManual(key);
}

// ---- list and order --------------------------------------------------------

void TFNAME::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow runs only for the show events that Forms::opens accepts, not for every showEvent.
    if (Forms::opens(event)) FormShow();
}

void TFNAME::FormShow()
{
    // Each opening clears m_closed, so the next close runs FormClose's checks again. It then
    // returns to the first tab and orders the list by borrower number.
    m_closed = false;
    m_pages->setCurrentIndex(0);
    m_bySeitoNo->setChecked(true);
    OrderClick(Order::SeitoNo);
}

void TFNAME::OrderClick(Order order)
{
    if (!savePending(SaveFrom::Grid)) return;
    m_order = order;
    // Checked here as well because FormShow calls this directly, without a click on the button.
    orderButton(order)->setChecked(true);
    m_jumpHint->setText(order == Order::NameId ? QStringLiteral("固定番号を入れてEntKeyを押すとジャンプ")
                                               : QStringLiteral("利用者番号を入れてEntKeyを押すとジャンプ"));
    openList();
}

void TFNAME::openList()
{
    m_list->Close();
    // The sort column follows m_order. JumpEnter searches the same column, so a jump lands within
    // the order the grid shows.
    m_list->setOrderBy(m_order == Order::NameId ? QStringLiteral("name_ID") : QStringLiteral("seito_No"));
    // If the list cannot be opened, the boxes keep whatever text they had.
    if (!openInGrid(*m_list, m_grid)) return;
    showRow();
}

void TFNAME::showRow()
{
    // Called after every move, so the boxes show m_list's current row even if the grid's selection
    // has not caught up yet.
    m_nameId->setText(m_list->text(QStringLiteral("NAME_ID")));
    m_seitoNo->setText(m_list->text(QStringLiteral("seito_No")));
    m_sex->setText(m_list->text(QStringLiteral("sex")));
    m_nameBox->setText(m_list->text(QStringLiteral("NAME")));
}

void TFNAME::JumpEnter()
{
    m_grid->setFocus();
    if (!savePending(SaveFrom::Grid)) return;
    const QString column = m_order == Order::NameId ? QStringLiteral("name_ID") : QStringLiteral("Seito_No");
    // The text is passed to Locate as typed, with no padding, so "12345" finds a row only if the
    // stored value is the same text.
    if (!m_list->Locate(column, m_jump->text())) {
        Dialogs::showMessage(QStringLiteral("検索できませんでした。"));
        m_jump->setFocus();
        return;
    }
    showRow();
}

void TFNAME::gridRowChanged(int row)
{
    // A negative row means no selection. A row equal to RecNo is the echo of the dataset's own
    // move through the currentChanged connection.
    if (row < 0 || row == m_list->RecNo()) return;
    // Moving away from a pending row saves it first, as leaving a row of
    // the list always does.
    if (!savePending(SaveFrom::Grid)) {
        // A failed save puts the grid back on the dataset's row, so the grid and the boxes keep
        // showing the row being edited.
        m_grid->setCurrentIndex(m_model->index(m_list->RecNo(), 0));
        return;
    }
    m_list->MoveTo(row);
    showRow();
}

void TFNAME::gridEnter()
{
    const QModelIndex cur = m_grid->currentIndex();
    if (!cur.isValid()) return;
    // Enter moves one cell right and wraps to column 0 of the next row. On the last cell of the
    // last row it does nothing; for example, with 4 columns and 10 rows, (9,3) stays where it is.
    if (cur.column() + 1 < m_model->columnCount()) m_grid->setCurrentIndex(cur.siblingAtColumn(cur.column() + 1));
    else if (cur.row() + 1 < m_model->rowCount()) m_grid->setCurrentIndex(m_model->index(cur.row() + 1, 0));
}

void TFNAME::NavigatorClick(Nav button)
{
    switch (button) {
    // These three buttons need no save first: AddClick saves for itself, and EditClick and
    // PostClick act on the pending row.
    case Nav::Insert: AddClick(); return;
    case Nav::Edit: EditClick(); return;
    case Nav::Post: PostClick(); return;
    default: break;
    }
    // If the pending row cannot be saved, the cursor stays where it is.
    if (!savePending(SaveFrom::Grid)) return;
    switch (button) {
    case Nav::First: m_list->First(); break;
    case Nav::Prior: m_list->Prior(); break;
    case Nav::Next: m_list->Next(); break;
    case Nav::Last: m_list->Last(); break;
    default: break;
    }
    showRow();
}

bool TFNAME::eventFilter(QObject* watched, QEvent* event)
{
    // Only Enter presses are handled here; every other event goes on to QDialog. Returning true
    // consumes the Enter, so it does not press a default button.
    if (!FormParts::isEnterPress(event)) return QDialog::eventFilter(watched, event);
    if (watched == m_jump) {
        JumpEnter();
    } else if (watched == m_nameId) {
        NameIdEnter();
    } else if (watched == m_grid) {
        gridEnter();
    } else if (m_enterMoves) {
        focusNextChild();
    } else {
        return QDialog::eventFilter(watched, event);
    }
    return true;
}

// ---- adding, editing, saving -----------------------------------------------

void TFNAME::setBoxesEnabled(bool enabled)
{
    for (QLineEdit* b : {m_nameId, m_seitoNo, m_sex, m_nameBox}) b->setEnabled(enabled);
}

void TFNAME::AddClick()
{
    if (!m_list->Active() || !savePending(SaveFrom::Grid)) return;
    m_enterMoves = true;
    setBoxesEnabled(true);
    m_list->Append();
    m_editing = true;
    showRow();
    m_nameId->setFocus();
}

void TFNAME::EditClick()
{
    if (!m_list->Active()) return;
    m_enterMoves = true;
    setBoxesEnabled(true);
    if (!m_editing) {
        m_list->Edit();
        m_editing = true;
        showRow();
    }
    m_seitoNo->setFocus();
}

void TFNAME::NameIdEnter()
{
    const QString text = m_nameId->text();
    bool ok = false;
    const qlonglong number = text.trimmed().toLongLong(&ok);
    bool stay = false;
    // Text that is not a number counts as 0, and only the lower bound is checked here. For
    // example, "012345" reads as 12345, which is below 100000, so it is refused. "1234567" passes
    // this check and is refused later by boxesValid.
    if ((ok ? number : 0) < 100000) {
        Dialogs::showMessage(QStringLiteral("固定番号は数値６桁にしてください。"));
        stay = true;
    }
    // The row being edited counts as well: an unchanged number is reported.
    const int count = Sql::toInt(Sql::scalar(m_dm.mainDb(), QStringLiteral("Select count(*) From name where name_ID=?"), {text}));
    if (count > 0) {
        Dialogs::showMessage(QStringLiteral("固定番号が重複しています。"));
        stay = true;
    }
    if (stay) m_nameId->setFocus();
    else if (m_enterMoves) focusNextChild();
}

// A fixed number the desk can find (six half-width digits) and a sex of 1,
// 2 or none. Only what was typed is checked: a stored borrower that breaks
// the rule can still be edited in its other boxes.
bool TFNAME::boxesValid()
{
    static const QRegularExpression sixDigits(QStringLiteral("^[0-9]{6}$"));
    const QString id = m_nameId->text();
    if (!id.isEmpty() && id != m_list->text(QStringLiteral("NAME_ID")) && !sixDigits.match(id).hasMatch()) {
        Dialogs::showMessage(QStringLiteral("固定番号は数値６桁にしてください。"));
        m_nameId->setFocus();
        return false;
    }
    const QString sex = m_sex->text();
    if (!sex.isEmpty() && sex != m_list->text(QStringLiteral("sex")) && sex != u"1" && sex != u"2") {
        Dialogs::showMessage(QStringLiteral("性別は、男＝１，女＝２で入力してください。"));
        m_sex->setFocus();
        return false;
    }
    return true;
}

bool TFNAME::savePending(SaveFrom from)
{
    const TDataSet::State state = m_list->state();
    // There is nothing to save unless a row was opened here and the dataset is still in Edit or
    // Insert. A row the dataset has already left counts as saved.
    if (!m_editing || (state != TDataSet::State::Edit && state != TDataSet::State::Insert)) return true;
    if (!boxesValid()) return false;
    m_list->setValue(QStringLiteral("NAME_ID"), orNull(m_nameId->text()));
    m_list->setValue(QStringLiteral("seito_No"), orNull(m_seitoNo->text()));
    m_list->setValue(QStringLiteral("sex"), orNull(m_sex->text()));
    m_list->setValue(QStringLiteral("NAME"), orNull(m_nameBox->text()));
    try {
        m_list->Post();
    } catch (const ColumnCheck::Refused& e) {
        Dialogs::error(e.message());
        if (from == SaveFrom::Panel) (e.field() == QLatin1String("sex") ? m_sex : m_nameId)->setFocus();
        return false;
    } catch (const Sql::Error& e) {
        // From the grid, a duplicate gets its own message and any other error the raw message.
        // From the panel, a duplicate gets that message plus the combined "blank or duplicate"
        // one, and other errors only the combined one.
        if (isDuplicateKey(e)) Dialogs::showMessage(QStringLiteral("固定番号が重複しています。"));
        else if (from == SaveFrom::Grid) Dialogs::error(e.message());
        if (from == SaveFrom::Panel) {
            Dialogs::showMessage(QStringLiteral("固定番号が空白であるか、重複しています。"));
            m_nameId->setFocus();
        }
        return false;
    }
    // The flags are reset only on success. After a failure the row stays in Edit or Insert, so the
    // next move or close tries to save it again.
    m_editing = false;
    m_enterMoves = false;
    setBoxesEnabled(false);
    return true;
}

bool TFNAME::PostClick()
{
    // Enter stops stepping between boxes even when the save below fails.
    m_enterMoves = false;
    if (!savePending(SaveFrom::Panel)) return false;
    setBoxesEnabled(false);
    m_add->setFocus();
    return true;
}

void TFNAME::CancelClick()
{
    m_enterMoves = false;
    // Cancelling an added row removes it from the grid, which moves the
    // grid's current row: that move must not try to save the row.
    const bool editing = m_editing;
    m_editing = false;
    // Only a row opened here is cancelled. showRow then reloads the stored values, or the row the
    // cursor moved to after an add was dropped.
    if (editing) m_list->Cancel();
    setBoxesEnabled(false);
    showRow();
}

// ---- deletions and bulk changes --------------------------------------------

void TFNAME::DeleteClick()
{
    if (!Dialogs::ask(QStringLiteral("カーソル位置のレコードを削除しますか。"), Dialogs::Icon::Warning)) return;
    // A row being added is not stored yet: deleting it only cancels the add.
    // Cancelling moves the cursor to a stored borrower, who must not be
    // deleted in its place.
    const bool adding = m_list->state() == TDataSet::State::Insert;
    CancelClick();
    if (adding) return;
    // Read after CancelClick, so the fixed number comes from the stored row that is now current.
    const QVariantMap id{{QStringLiteral(":PM1"), m_list->value(QStringLiteral("NAME_ID"))}};
    QSqlDatabase db = m_dm.mainDb();
    try {
        // Each statement runs on its own, outside a transaction. An error stops the statements
        // after it and is reported; the rows already deleted stay deleted.
        Sql::execNamed(db, QStringLiteral("Delete From Name where Name_ID=:PM1;"), id);
        Sql::execNamed(db, QStringLiteral("Delete From kashibo where Name_ID=:PM1;"), id);
        Sql::execNamed(db, QStringLiteral("Delete From yoyaku where Name_ID=:PM1;"), id);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // Refresh shows the table without the deleted borrower; showRow then loads whichever row
    // becomes current.
    m_list->Refresh();
    showRow();
}

void TFNAME::DeleteBlankClick()
{
    if (!Dialogs::ask(QStringLiteral("利用者番号が空白のデータを削除します。"), Dialogs::Icon::Warning)) return;
    if (!savePending(SaveFrom::Panel)) return;
    // The list is closed before the delete and reopened afterwards in the current order, so it
    // shows the table as it now is.
    m_list->Close();
    try {
        Sql::exec(m_dm.mainDb(), QStringLiteral("Delete From Name where Seito_No is null or Seito_No = ''"));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    openList();
}

void TFNAME::WipeNamesClick()
{
    if (!Dialogs::ask(QStringLiteral("氏名などはすべて”ああああああ”に変わります。これを実行すると元に戻すことが出来ません。"),
                      Dialogs::Icon::Information))
        return;
    if (!savePending(SaveFrom::Panel)) return;
    QSqlDatabase db = m_dm.mainDb();
    try {
        // Both or neither: the children's names must not stay in the reservations.
        Sql::Transaction tx(db);
        // Every borrower's name is overwritten, including those of borrowers with lending records
        // or reservations.
        Sql::exec(db, QStringLiteral("Update Name Set name = 'ああああああ'"));
        Sql::exec(db, QStringLiteral("Update yoyaku Set name = 'ああああああ'"));
        tx.commit();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    m_list->Refresh();
    showRow();
}

void TFNAME::DeleteRangeClick()
{
    if (!savePending(SaveFrom::Panel)) return;
    m_list->Close();
    {
        // The range window is scoped so that it is destroyed before openList reopens the list over
        // whatever it deleted.
        TFName_wk2 range(m_dm, this);
        Dialogs::exec(&range);
    }
    openList();
}

// ---- CSV -------------------------------------------------------------------

QString TFNAME::sixDigits(const QString& nameId)
{
    // The cap of 18 digits keeps toLongLong within range, because any 18-digit number fits in a
    // 64-bit integer.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    // Full-width digits typed in a spreadsheet are the same number.
    const QString id = Text::toHalfWidth(nameId).trimmed();
    if (!digits.match(id).hasMatch()) return id;
    // The precision ".6" pads with zeros to at least six digits. For example, "１２３４５" becomes
    // "12345" and then "012345". "1234567" stays as it is, and non-numeric text comes back only
    // converted and trimmed.
    return QString::asprintf("%.6lld", id.toLongLong());
}

void TFNAME::CsvOutClick()
{
    if (!savePending(SaveFrom::Panel)) return;
    const QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("Name.CSV"), kCsvFilter);
    if (!file.isEmpty()) {
        // All borrowers are exported, ordered by borrower number. Only these four columns are
        // written, under the Japanese headings defined below.
        auto out = TDataSet::query(m_dm.mainConnection(),
                                   QStringLiteral("SELECT NAME_ID, seito_No, sex, NAME FROM Name ORDER BY Seito_No"));
        out->defineField(QStringLiteral("NAME_ID"), QStringLiteral("固定番号"));
        out->defineField(QStringLiteral("seito_No"), QStringLiteral("生徒番号"));
        out->defineField(QStringLiteral("sex"), QStringLiteral("性別"));
        out->defineField(QStringLiteral("NAME"), QStringLiteral("氏名"));
        try {
            MySQLite::ExportTableCSVUTF8(*out, file);
        } catch (const Sql::Error& e) {
            Dialogs::error(e.message());
            return;
        }
    }
    Dialogs::showMessage(QStringLiteral("完了しました。"));
}

void TFNAME::CsvInClick()
{
    const QString file = Dialogs::openFileName(QStringLiteral("CSV入力"), QStringLiteral("Name.CSV"), kCsvFilter);
    // The file is chosen before the save, so cancelling the file dialog leaves a pending row
    // untouched.
    if (file.isEmpty() || !savePending(SaveFrom::Panel)) return;
    m_list->Close();
    // Keyed by the fixed number; a number a spreadsheet shortened ("12345")
    // finds its borrower again as "012345".
    auto table = TDataSet::table(m_dm.mainConnection(), QStringLiteral("Name"), QStringLiteral("Name_ID"));
    MySQLite::ImportOptions options;
    // The first column is normalised with sixDigits before the line is checked or stored.
    options.prepareLine = [](QStringList& values) {
        if (!values.isEmpty()) values[0] = sixDigits(values[0]);
    };
    // Without a fixed number a line would be stored under an empty key,
    // which the next such line overwrites.
    // A number of more digits than six, or below zero, is no fixed number.
    options.refuseLine = [](const QStringList& values) {
        // Matches a negative number or seven or more digits. For example, "-5" and "1234567" are
        // refused, while "012345" passes.
        static const QRegularExpression outOfRange(QStringLiteral("^(-[0-9]+|[0-9]{7,})$"));
        const QString& id = values.value(0);
        if (id.isEmpty()) return QStringLiteral("固定番号がありません");
        if (outOfRange.match(id).hasMatch()) return QStringLiteral("固定番号が６桁の数値ではありません");
        return QString();
    };
    try {
        MySQLite::ImportCSV(file, *table, 1, options);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The list reopens even after a failed import and shows whatever lines were stored.
    openList();
}

// ---- closing ---------------------------------------------------------------

bool TFNAME::FormClose()
{
    // m_closed makes a second call after a successful close return at once, without saving or
    // checking again.
    if (m_closed) return true;
    // The pending row is saved first, so the repair and the duplicate check
    // see it.
    if (!savePending(SaveFrom::Panel)) return false;
    QSqlDatabase db = m_dm.mainDb();
    try {
        // Borrowers whose outstanding count was never set get 0.
        Sql::exec(db, QStringLiteral("UpDate Name Set mihenkyakuSU=0 where mihenkyakuSU is Null"));
        // Lists every non-empty borrower number used by more than one row, with its count. The
        // window shows only when there is at least one.
        auto dup = TDataSet::query(m_dm.mainConnection(),
                                   QStringLiteral("SELECT COUNT(*) AS cnt , seito_No FROM name WHERE seito_No<>'' "
                                                  "GROUP BY seito_No HAVING  COUNT(*) > 1"));
        dup->Open();
        if (!dup->IsEmpty()) {
            TFname_wk5 list(this);
            list.setDataSet(*dup);
            Dialogs::exec(&list);
        }
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    // The close goes ahead even after an SQL error above; only a failed save keeps the window
    // open.
    m_list->Close();
    m_closed = true;
    return true;
}

// QDialog's accept and reject both end in done, so every way of closing runs FormClose. When
// FormClose fails, the dialog stays open with the row still pending.
void TFNAME::done(int result)
{
    if (!FormClose()) return;
    QDialog::done(result);
}
