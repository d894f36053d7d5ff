/*
 * Shows the reservations of one copy and of its title as a modal list, earliest first, and prints
 * the whole queue or a pick-up notice for one holder. The caller sets the copy and ISBN key with
 * setParams and the form with setLendForm, then calls showModal. showModal reopens the query with
 * those parameters, reads it whole, runs the dialog and closes the query again. Selecting a grid
 * row moves the data set's cursor, and each cursor move refreshes the title field from that row.
 * One instance can be registered as the shared one, and its destructor unregisters it.
 */
#include "circulation/U_Fgyoumu1_W2.h"

#include "circulation/DeskReports.h"
#include "circulation/FormParts.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"

#include <QGroupBox>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Set by setShared. The destructor resets it only when it points at the instance being destroyed,
// so destroying some other instance leaves the registered one in place.
TFgyoumu1_W2* g_shared = nullptr;

// :PM1 is the copy's Book_ID and :PM2 its ISBN key. Because the title branch also needs
// ISBN_ID<>'', an empty key matches no row by title, and such a copy lists its own reservations
// only.
const char* const kQueueSql =
    "Select ISBN_ID,ISBN,name.Name_ID ,name.Seito_No,name.Name, yoyaku.yoyakuDTime, book.syomei2, yoyaku.Memo, "
    "Book.Book_ID, yoyaku.Yoyaku_No From yoyaku\n"
    "  Left Join Name On yoyaku.Name_ID=Name.Name_ID\n"
    "  Left Join Book On yoyaku.Book_ID=Book.Book_ID\n"
    " where yoyaku.Book_ID=:PM1 or ( (ISBN_ID<>'' and ISBN_ID=:PM2))\n"
    " Order By YoyakuDTime";
} // namespace

TFgyoumu1_W2::TFgyoumu1_W2(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("Fgyoumu1_W2"));
    m_list = TDataSet::query(dm.mainConnection(), QString::fromUtf8(kQueueSql));
    // Only the four columns of the queue are shown; the rest feed the title.
    for (const char* hidden : {"ISBN_ID", "ISBN", "Name_ID", "Seito_No", "syomei2", "Book_ID", "Yoyaku_No"})
        m_list->defineField(QString::fromUtf8(hidden), {}, 0, false);
    m_list->defineField(QStringLiteral("yoyakuDTime"), QStringLiteral("予約日時"), 19);
    m_list->defineField(QStringLiteral("Name"), QStringLiteral("氏名"), 20);
    m_list->defineField(QStringLiteral("Memo"), QStringLiteral("メモ"), 40);
    // Seito_No is shown again under a display name through a calculated field that reads it from
    // the current row, so the column order below can name that column while Seito_No itself stays
    // hidden.
    m_list->defineCalculated(
        QStringLiteral("利用者番号"), [](const TDataSet& ds) { return ds.value(QStringLiteral("Seito_No")); },
        QStringLiteral("利用者番号"), 6);
    buildLayout();
    // The title field follows the cursor however it moves: by the grid, by First after opening, or
    // by printing.
    connect(m_list.get(), &TDataSet::currentChanged, this, [this] { showTitle(); });
}

TFgyoumu1_W2::~TFgyoumu1_W2()
{
    if (g_shared == this) g_shared = nullptr;
}

TFgyoumu1_W2* TFgyoumu1_W2::shared() { return g_shared; }
void TFgyoumu1_W2::setShared(TFgyoumu1_W2* window) { g_shared = window; }

void TFgyoumu1_W2::buildLayout()
{
    auto* heading = new QLabel(QStringLiteral("貸出予約一覧"), this);
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    heading->setFont(f);
    m_title = new QLineEdit(this);
    m_title->setReadOnly(true);
    m_title->setStyleSheet(QStringLiteral("background-color: yellow;"));
    m_grid = new QTableView(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_model = new DataSetModel(m_list.get(), this);
    m_model->setColumnOrder({QStringLiteral("yoyakuDTime"), QStringLiteral("利用者番号"), QStringLiteral("Name"),
                             QStringLiteral("Memo")});
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Moving through grid rows moves the data set's cursor, which through currentChanged updates
    // the title. An invalid index leaves the cursor where it is.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) m_list->MoveTo(current.row());
            });
    m_note = new QLabel(
        QStringLiteral("この予約の有無や順位に拘わらず、貸出をする場合は、”貸出”ボタンを押してください。"), this);
    m_note->setWordWrap(true);
    m_lend = new QPushButton(QStringLiteral("貸出する"), this);
    m_close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    connect(m_lend, &QPushButton::clicked, this, &TFgyoumu1_W2::Button2Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_listPrint = new QPushButton(QStringLiteral("リスト印刷"), this);
    m_noticePrint = new QPushButton(QStringLiteral("予約表の印刷"), this);
    // Push buttons in a dialog default to auto-default, so Enter would press whichever of them has
    // focus. Turning this off leaves Enter to the default button that FormActivate sets.
    for (QPushButton* b : {m_listPrint, m_noticePrint, m_lend}) b->setAutoDefault(false);
    connect(m_listPrint, &QPushButton::clicked, this, &TFgyoumu1_W2::Button1Click);
    connect(m_noticePrint, &QPushButton::clicked, this, &TFgyoumu1_W2::Button3Click);
    QGroupBox* titleChoice = FormParts::choice(this, QStringLiteral("書名の印刷"), m_titleOn, QStringLiteral("する"),
                                               m_titleOff, QStringLiteral("しない"));

    auto* prints = new QHBoxLayout;
    prints->addWidget(m_listPrint);
    prints->addWidget(m_noticePrint);
    prints->addWidget(titleChoice);
    prints->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_note, 1);
    buttons->addWidget(m_lend);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(m_title);
    layout->addWidget(m_grid, 1);
    layout->addLayout(prints);
    layout->addLayout(buttons);
    resize(640, 400);
}

void TFgyoumu1_W2::setParams(qint64 bookId, const QString& isbnKey)
{
    m_bookId = bookId;
    m_isbnKey = isbnKey;
}

void TFgyoumu1_W2::setLendForm(bool lend)
{
    m_lend->setVisible(lend);
    m_note->setVisible(lend);
}

// Uses isHidden, not isVisible, so the answer reflects setLendForm even while the dialog itself is
// not shown, when isVisible would be false for every child.
bool TFgyoumu1_W2::lendForm() const { return !m_lend->isHidden(); }

// Only "貸出する" yields Accepted; the close button rejects. The query is closed after the dialog
// ends, whatever the result.
int TFgyoumu1_W2::showModal()
{
    FormActivate();
    const int result = Dialogs::exec(this);
    FormClose();
    return result;
}

void TFgyoumu1_W2::FormActivate()
{
    m_list->Close();
    m_list->setSQL(QString::fromUtf8(kQueueSql));
    // Takes the values from the last setParams call. Calling setParams while the window is showing
    // changes nothing until the next showing.
    m_list->setParam(QStringLiteral(":PM1"), m_bookId);
    m_list->setParam(QStringLiteral(":PM2"), m_isbnKey);
    m_list->Open();
    // A queue is short: read it whole so that no statement stays open on the
    // shared database while the window waits for the librarian.
    m_list->RecordCount();
    m_list->First();
    showTitle();
    // Enter from a scanner must not lend by accident: it closes.
    m_close->setDefault(true);
    (m_titleOn->isChecked() ? m_titleOn : m_titleOff)->setFocus();
}

void TFgyoumu1_W2::FormClose() { m_list->Close(); }

void TFgyoumu1_W2::Button2Click() { done(QDialog::Accepted); }

void TFgyoumu1_W2::Button1Click()
{
    // Printing needs an open list, which exists only while the window is showing.
    if (!m_list->Active()) return;
    DeskReports::holdersQueue(m_dm, *m_list, m_title->text())->showReport(this);
    // Printing walked the queue; the grid's cursor goes back to the top.
    m_list->First();
}

void TFgyoumu1_W2::Button3Click()
{
    // A RecNo below zero means there is no current row, as with an empty queue, so no notice is
    // printed.
    if (!m_list->Active() || m_list->RecNo() < 0) return;
    // A reservation time that does not convert is printed as an empty date rather than an invalid
    // one.
    const QDateTime at = Sql::toDateTime(m_list->value(QStringLiteral("yoyakuDTime")));
    DeskReports::Notice notice{m_list->text(QStringLiteral("Seito_No")), m_list->text(QStringLiteral("Name")),
                               at.isValid() ? at.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString(),
                               m_list->text(QStringLiteral("syomei2"))};
    DeskReports::pickupNotice(notice, m_titleOn->isChecked())->showReport(this);
}

void TFgyoumu1_W2::showTitle()
{
    // The title is empty when the list is closed or has no current row, so a title from an earlier
    // queue never stays shown.
    m_title->setText(m_list->Active() && m_list->RecNo() >= 0 ? m_list->text(QStringLiteral("syomei2")) : QString());
}
