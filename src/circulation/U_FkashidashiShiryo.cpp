/*
 * Lists every kashibo row joined with its borrower's Name record and its Book record, in one
 * read-only grid with the row count under it. Each search box builds a statement from the fixed
 * head, one Where clause with a single bound value, and an Order By, then reopens the data set. An
 * empty box falls back to the full list. The count line is refreshed from the data set's opened
 * signal, so every reload updates it without the search handlers touching it.
 */
#include "circulation/U_FkashidashiShiryo.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace {

// Left joins keep every kashibo row, even one whose Name_ID or Book_ID has no match; that row's
// name or book columns are then empty. The trailing blank lets a Where clause be appended without
// a separator.
const QString kHead = QStringLiteral(
    " Select * From kashibo  Left Join Name On kashibo.Name_ID=Name.Name_ID  Left Join Book On kashibo.Book_ID=Book.Book_ID ");
// The default order, used by the full list and by the ISBN and user searches.
const QString kByLoanBook = QStringLiteral(" Order By kashibo.Book_ID ");

// Field and heading of each grid column, in order.
const std::pair<const char*, const char*> kColumns[] = {
    {"BOOK_ID", "登録番号"}, {"seikyu", "請求ラベル"}, {"ISBN", "ISBN"}, {"syomei1", "シリーズ名"}, {"syomei2", "書名"},
    {"syomei3", "サブタイトル"}, {"cyosya1", "著者１"}, {"cyosya2", "著者２"}, {"cyosya3", "著者３"}, {"cyosya4", "著者４"},
    {"syuppansya", "出版社"}, {"syuppannen", "出版年"}, {"ookisa", "大きさ"}, {"pageSuu", "ページ数"}, {"kakaku", "価格"},
    {"biko", "備考"}, {"NDC_ID", "NDC_ID"}, {"HKN_ID", "保管場所_ID"}, {"ZAIGEN_ID", "財源_ID"}, {"UKEIRE_ID", "受入先_ID"},
    {"yoyakuF", "予約フラグ"}, {"kintaiF", "禁貸フラグ"}, {"heikaF", "閉架フラグ"}, {"haikiF", "廃棄フラグ"},
    {"haiki_date", "廃棄日"}, {"seito_No", "利用者番号"}, {"NAME", "氏名"}, {"sex", "性別"}, {"kashiFlg", "貸出中"},
    {"kashidashibi", "貸出日"}, {"henkyakuyotei", "返却予定日"}, {"henkyakubi", "返却日"}};

// A typed book number compares as the bare number it stands for.
QVariant bareNumber(const QString& text)
{
    // Trimming applies only to the number test. " 42 " binds as the integer 42 so it compares with
    // an integer key, while "4-2" is bound unchanged as text.
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? QVariant(n) : QVariant(text);
}

} // namespace

TFkashidashiShiryo::TFkashidashiShiryo(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("貸出図書資料"));
    setWindowState(Qt::WindowMaximized);
    m_list = TDataSet::query(dm.mainDb().connectionName());
    QStringList order;
    // Defining the fields and collecting their names in the same pass keeps the grid's column
    // order identical to kColumns.
    for (const auto& [name, label] : kColumns) {
        m_list->defineField(QString::fromUtf8(name), QString::fromUtf8(label));
        order << QString::fromUtf8(name);
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("貸出簿に基づく図書テーブルと利用者テーブルの連結データ"), this), 0, 0, 1, 8);
    m_book = new QLineEdit(this);
    m_isbn = new QLineEdit(this);
    m_user = new QLineEdit(this);
    const QStringList captions{QStringLiteral("図書番号検索"), QStringLiteral("ＩＳＢＮ番号検索"), QStringLiteral("利用者番号検索")};
    const QList<QLineEdit*> boxes{m_book, m_isbn, m_user};
    for (int i = 0; i < 3; ++i) {
        // The input method is off in all three boxes, since they take numbers and codes, so typed
        // digits go straight into the box.
        boxes[i]->setAttribute(Qt::WA_InputMethodEnabled, false);
        grid->addWidget(new QLabel(captions[i], this), 1, 2 * i);
        grid->addWidget(boxes[i], 1, 2 * i + 1);
    }
    connect(m_book, &QLineEdit::returnPressed, this, &TFkashidashiShiryo::BookEnter);
    connect(m_isbn, &QLineEdit::returnPressed, this, &TFkashidashiShiryo::IsbnEnter);
    connect(m_user, &QLineEdit::returnPressed, this, &TFkashidashiShiryo::UserEnter);
    auto* clear = new QPushButton(QStringLiteral("検索解除"), this);
    auto* excel = new QPushButton(QStringLiteral("エクセル出力"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    // With auto-default off, pressing Enter in a search box is handled only by the box's
    // returnPressed and does not also press one of these buttons as the dialog's default.
    for (QPushButton* b : {clear, excel, close}) b->setAutoDefault(false);
    connect(clear, &QPushButton::clicked, this, &TFkashidashiShiryo::ClearClick);
    connect(excel, &QPushButton::clicked, this, &TFkashidashiShiryo::ExcelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(clear, 1, 6);
    grid->addWidget(excel, 1, 7);
    grid->addWidget(close, 1, 8);

    m_grid = new QTableView(this);
    m_model = new DataSetModel(m_list.get(), this);
    m_model->setColumnOrder(order);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->addWidget(m_grid, 2, 0, 1, 9);
    grid->setRowStretch(2, 1);
    // The grid has no totals footer: its count stands in a line under it.
    m_count = new QLabel(this);
    grid->addWidget(m_count, 3, 0, 1, 9);
    // Each open of m_list rewrites the count, whatever search caused it; 25 rows show as "25 件".
    connect(m_list.get(), &TDataSet::opened, this,
            [this] { m_count->setText(QStringLiteral("%1 件").arg(m_list->RecordCount())); });
}

TFkashidashiShiryo::~TFkashidashiShiryo() = default;

void TFkashidashiShiryo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The full list is loaded when Forms::opens accepts the show event, not in the constructor.
    if (Forms::opens(event)) reload({}, kByLoanBook);
}

void TFkashidashiShiryo::reload(const QString& where, const QString& order, const QVariantList& values)
{
    // Closing first lets the new statement and values take effect on the next Open. The values
    // bind in order to the ? marks, and each search has exactly one.
    m_list->Close();
    m_list->setSQL(kHead + where + order);
    m_list->setParams(values);
    m_list->Open();
}

void TFkashidashiShiryo::ClearClick() { reload({}, kByLoanBook); }

void TFkashidashiShiryo::BookEnter()
{
    if (m_book->text().isEmpty()) return ClearClick();
    // The book search orders by Book.Book_ID and binds the bare number, so "00123" and "123" both
    // bind as 123.
    reload(QStringLiteral("Where Book.BOOK_ID=?"), QStringLiteral(" Order By Book.Book_ID "), {bareNumber(m_book->text())});
}

void TFkashidashiShiryo::IsbnEnter()
{
    if (m_isbn->text().isEmpty()) return ClearClick();
    // The ISBN and the user number are bound as the typed text, without trimming.
    reload(QStringLiteral("Where ISBN = ?"), kByLoanBook, {m_isbn->text()});
}

void TFkashidashiShiryo::UserEnter()
{
    if (m_user->text().isEmpty()) return ClearClick();
    reload(QStringLiteral(" Where seito_No = ?"), kByLoanBook, {m_user->text()});
}

// The grid is passed to GridToExcel, so what is exported follows the grid's current search result.
void TFkashidashiShiryo::ExcelClick() { GridToExcel(m_grid); }
