/*
 * Drives the two reservation tabs of the lending desk. On the reserve page, a scanned book number
 * lists that book's reservations, and a borrower number entered after it adds a reservation. The
 * list page shows reservations by borrower, by book or all together, with buttons to delete,
 * print, export and adjust. Each page has its own ReservationList in a grid whose header clicks
 * sort it. The handlers read and clear their fields, query through TDM and DeskReservations, and
 * reopen the list after a change; each handler that catches an Sql::Error shows the desk's busy
 * message.
 */
#include "circulation/ReservationTabs.h"

#include "circulation/Desk.h"
#include "circulation/DeskContext.h"
#include "circulation/DeskReports.h"
#include "circulation/DeskReservations.h"
#include "circulation/ReservationList.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "circulation/FormParts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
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

using FormParts::field;

QTableView* listGrid(QWidget* parent, ReservationList* list)
{
    auto* g = new QTableView(parent);
    g->setModel(list);
    // Single-row selection makes currentIndex name one reservation for DeleteClick. The edit
    // triggers cover every cell, but the model's flags allow editing only in the memo column.
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the memo is editable; Enter stores it.
    g->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    g->horizontalHeader()->setStretchLastSection(true);
    // Clickable sections are needed for the sectionClicked signal that the pages connect to
    // sortByColumn.
    g->horizontalHeader()->setSectionsClickable(true);
    return g;
}

// Zero-pads to seven digits: 42 gives "0000042". A longer number is not cut.
QString sevenDigits(qint64 n) { return QStringLiteral("%1").arg(n, 7, 10, QLatin1Char('0')); }

} // namespace

ReservationTabs::ReservationTabs(DeskContext& desk, TDM& dm, QWidget* window)
    : QObject(window), m_desk(desk), m_dm(dm), m_window(window)
{
    using C = ReservationList::Column;
    // The book list has no book columns because it only ever shows one book. The full list adds
    // the book number, the title, the loan flag and the due date.
    m_bookList = new ReservationList(dm,
                                     {C{QStringLiteral("yoyakuDtime"), QStringLiteral("予約日時")},
                                      C{QStringLiteral("利用者番号"), QStringLiteral("利用者番号")},
                                      C{QStringLiteral("name"), QStringLiteral("予約者")},
                                      C{QStringLiteral("memo"), QStringLiteral("メモ")}},
                                     this);
    m_allList = new ReservationList(dm,
                                    {C{QStringLiteral("図書番号"), QStringLiteral("図書番号")},
                                     C{QStringLiteral("syomei2"), QStringLiteral("書名")},
                                     C{QStringLiteral("kashiFlg"), QStringLiteral("貸出中")},
                                     C{QStringLiteral("henkyakuyotei"), QStringLiteral("返却予定日")},
                                     C{QStringLiteral("利用者番号"), QStringLiteral("利用者番号")},
                                     C{QStringLiteral("name"), QStringLiteral("予約者")},
                                     C{QStringLiteral("yoyakuDtime"), QStringLiteral("予約日時")},
                                     C{QStringLiteral("memo"), QStringLiteral("メモ")}},
                                    this);
    // For either list, a failed memo shows the busy message. A vanished reservation reruns that
    // list before the message, so the row is already gone when the user reads it.
    for (ReservationList* list : {m_bookList, m_allList}) {
        connect(list, &ReservationList::memoFailed, this, &ReservationTabs::busy);
        connect(list, &ReservationList::reservationGone, this, [this, list] {
            reopen(list);
            Dialogs::showMessage(DeskReservations::goneMessage());
        });
    }
}

ReservationTabs::~ReservationTabs() = default;

QWidget* ReservationTabs::buildReservePage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    m_edit11 = field(page, false, 15);
    m_edit15 = field(page, true);
    m_edit8 = field(page, false, 13);
    m_edit10 = field(page, true);
    m_grid5 = listGrid(page, m_bookList);
    m_count5 = new QLabel(page);
    // Follows every model reset, so open, close and sort all refresh the count; after close it
    // shows 0.
    connect(m_bookList, &QAbstractItemModel::modelReset, this,
            [this] { m_count5->setText(QStringLiteral("%1 件").arg(m_bookList->rowCount())); });
    connect(m_grid5->horizontalHeader(), &QHeaderView::sectionClicked, m_bookList, &ReservationList::sortByColumn);
    // Enter in the book field or in either display field runs the book lookup; Enter in the
    // borrower field makes the reservation.
    for (QLineEdit* e : {m_edit11, m_edit15, m_edit10})
        connect(e, &QLineEdit::returnPressed, this, &ReservationTabs::Edit11KeyPress);
    connect(m_edit8, &QLineEdit::returnPressed, this, &ReservationTabs::Edit8KeyPress);

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("図書番号"), page), 0, 0);
    form->addWidget(m_edit11, 1, 0);
    form->addWidget(m_edit15, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("利用者番号"), page), 2, 0);
    form->addWidget(m_edit8, 3, 0);
    form->addWidget(m_edit10, 3, 1);
    form->addWidget(new QLabel(QStringLiteral("EnterKeyで確定"), page), 3, 2);
    auto* v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addWidget(m_grid5, 1);
    v->addWidget(m_count5);
    return page;
}

QWidget* ReservationTabs::buildListPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* choice = new QGroupBox(QStringLiteral("選択"), page);
    m_byBorrower = new QRadioButton(QStringLiteral("利用者で検索"), choice);
    m_byBook = new QRadioButton(QStringLiteral("図書で検索"), choice);
    m_all = new QRadioButton(QStringLiteral("すべて表示する"), choice);
    auto* group = new QButtonGroup(choice);
    auto* choices = new QHBoxLayout(choice);
    // All three buttons share one click handler, which reads which one is checked.
    for (QRadioButton* r : {m_byBorrower, m_byBook, m_all}) {
        group->addButton(r);
        choices->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &ReservationTabs::RadioGroup3Click);
    }
    m_edit12 = field(page, false, 13);   // a 13-digit card code gives its last six digits
    m_edit14 = field(page, false);
    m_edit12->setPlaceholderText(QStringLiteral("利用者番号"));
    m_edit14->setPlaceholderText(QStringLiteral("図書番号"));
    // The borrower and book fields stay hidden until their choice is clicked.
    m_edit12->hide();
    m_edit14->hide();
    connect(m_edit12, &QLineEdit::returnPressed, this, &ReservationTabs::Edit12KeyPress);
    connect(m_edit14, &QLineEdit::returnPressed, this, &ReservationTabs::Edit14KeyPress);
    // A small unlabelled field in the corner uncovers the clean-up.
    m_corner = new QLabel(page);
    m_corner->setFixedSize(16, 16);
    m_corner->setStyleSheet(QStringLiteral("background-color: aqua;"));
    m_corner->installEventFilter(this);

    m_grid = listGrid(page, m_allList);
    m_count = new QLabel(page);
    connect(m_allList, &QAbstractItemModel::modelReset, this,
            [this] { m_count->setText(QStringLiteral("%1 件").arg(m_allList->rowCount())); });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, m_allList, &ReservationList::sortByColumn);

    m_delete = new QPushButton(QStringLiteral("予約削除"), page);
    auto* print = new QPushButton(QStringLiteral("印刷"), page);
    auto* excel = new QPushButton(QStringLiteral("エクセル出力"), page);
    auto* adjust = new QPushButton(QStringLiteral("予約簿調整"), page);
    adjust->setToolTip(QStringLiteral("このボタンを押すと、\n前年度に予約したデータは新年度の生徒番号や生徒名に変わります。"));
    m_cleanUp = new QPushButton(QStringLiteral("不要なレコード削除"), page);
    // Hidden until the corner label is double-clicked.
    m_cleanUp->hide();
    for (QPushButton* b : {m_delete, print, excel, adjust, m_cleanUp}) b->setAutoDefault(false);
    connect(m_delete, &QPushButton::clicked, this, &ReservationTabs::DeleteClick);
    connect(print, &QPushButton::clicked, this, &ReservationTabs::PrintClick);
    connect(excel, &QPushButton::clicked, this, &ReservationTabs::ExcelClick);
    connect(adjust, &QPushButton::clicked, this, &ReservationTabs::AdjustClick);
    connect(m_cleanUp, &QPushButton::clicked, this, &ReservationTabs::CleanUpClick);

    auto* top = new QHBoxLayout;
    top->addWidget(choice);
    top->addWidget(m_edit12);
    top->addWidget(m_edit14);
    top->addStretch(1);
    top->addWidget(m_corner, 0, Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_count);
    buttons->addWidget(new QLabel(QStringLiteral("並べ替え：項目名をクリック"), page));
    buttons->addStretch(1);
    for (QPushButton* b : {m_delete, print, excel, adjust, m_cleanUp}) buttons->addWidget(b);
    auto* v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addWidget(m_grid, 1);
    v->addLayout(buttons);
    return page;
}

bool ReservationTabs::eventFilter(QObject* watched, QEvent* event)
{
    // Swallows the corner label's double click after revealing the clean-up button; every other
    // event passes on unchanged.
    if (watched == m_corner && event->type() == QEvent::MouseButtonDblClick) {
        CornerDblClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ReservationTabs::busy()
{
    Dialogs::showMessage(Desk::busyMessage());
}

// --- Tab changes ------------------------------------------------------------------------

void ReservationTabs::reservePageShown()
{
    // Each visit to the reserve page starts with empty book and borrower fields; the list keeps
    // its rows.
    for (QLineEdit* e : {m_edit11, m_edit15, m_edit8, m_edit10}) e->clear();
}

void ReservationTabs::emptyBorrowerField() { m_edit8->clear(); }

void ReservationTabs::listPageShown()
{
    // Clearing the choice needs the group to let go of its checked button.
    auto* group = m_all->group();
    group->setExclusive(false);
    for (QRadioButton* r : {m_byBorrower, m_byBook, m_all}) r->setChecked(false);
    group->setExclusive(true);
    m_edit12->hide();
    // With no tail, each visit shows every reservation in the base statement's order. A failure
    // leaves the list empty and shows the busy message.
    try {
        m_allList->open(QString());
    } catch (const Sql::Error&) {
        busy();
    }
}

// --- "予約" ---------------------------------------------------------------------------

void ReservationTabs::listBook(ReservationList* list, qint64 number)
{
    // The desk's current book is set before the list opens, so it is already current if the query
    // then throws. :PM1 binds the book number and :PM2 its ISBN key.
    const QString key = DeskReservations::currentIsbnKey(m_dm, number);
    m_desk.setCurrentBook(number, key);
    list->open(DeskReservations::bookTail(), {{QStringLiteral(":PM1"), number}, {QStringLiteral(":PM2"), key}});
}

void ReservationTabs::Edit11KeyPress()
{
    // The field is cleared before the lookup and filled again with the padded number only for a
    // found book, so a refusal or a failure leaves it empty.
    const QString digits = Desk::keepDigits(m_edit11->text());
    m_edit11->clear();
    const qint64 number = Desk::bookNumber(digits).toLongLong();
    try {
        const int embargoDays = m_desk.schoolEmbargoDays();
        // The list opens before lookUpBook judges the book, and it is closed again for any outcome
        // other than Found.
        listBook(m_bookList, number);
        const DeskReservations::BookLookup book =
            DeskReservations::lookUpBook(m_dm, number, embargoDays, Clock::today());
        if (book.outcome != DeskReservations::BookOutcome::Found) {
            // Only an unknown book clears the title; other refusals leave the previous title in
            // view.
            if (book.outcome == DeskReservations::BookOutcome::NotFound) m_edit15->clear();
            Dialogs::showMessage(DeskReservations::bookMessage(book.outcome));
            m_bookList->close();
            return;
        }
        // Edit8KeyPress reads this padded text back as the book number, so it is set only for a
        // found book.
        m_edit11->setText(sevenDigits(number));
        m_edit15->setText(book.title);
        // A card left there by a refusal is replaced by the next one.
        FormParts::keepForNextScan(m_edit8);
    } catch (const Sql::Error&) {
        busy();
    }
}

void ReservationTabs::Edit8KeyPress()
{
    // Nothing happens until a book number is in m_edit11. The list is closed first, so every path
    // below ends by listing the book again or leaving the list empty.
    if (m_edit11->text().isEmpty()) return;
    m_bookList->close();
    const qint64 number = m_edit11->text().toLongLong();
    QString digits;
    bool stored = false;
    try {
        const bool found = m_dm.BookFind(QString::number(number));
        // The key of the book in the field, even when it was typed without Enter.
        const QString key = found ? Desk::isbnKey(m_dm.bookFQry.value(QStringLiteral("ISBN")).toString(), m_dm.IsbnLength)
                                  : QString();
        if (!found) {
            Dialogs::showMessage(QStringLiteral("図書番号を確認してください。"));
            FormParts::keepForNextScan(m_edit11);
            return;
        }
        m_desk.setCurrentBook(number, key);
        digits = Desk::borrowerNumber(Desk::keepDigits(m_edit8->text()));
        m_edit8->clear();
        // A cleaned number of 5 or 6 digits, such as "12345" or "123456", goes on. Any other
        // length only lists the book again.
        if (digits.size() != 5 && digits.size() != 6) {
            listBook(m_bookList, number);
            return;
        }
        const bool known = m_dm.nameFind(digits);
        DeskReservations::Borrower who;
        if (known) {
            who = {m_dm.nameFQry.value(QStringLiteral("Name_ID")).toString(),
                   m_dm.nameFQry.value(QStringLiteral("Seito_No")).toString(),
                   m_dm.nameFQry.value(QStringLiteral("Name")).toString()};
        }
        if (!known) {
            Dialogs::showMessage(QStringLiteral("該当する生徒はいません。"));
            listBook(m_bookList, number);
            return;
        }
        m_edit10->setText(who.name);
        // The field shows the borrower's Name_ID. It is cleared after a successful store and kept
        // for the next scan after a failed one.
        m_edit8->setText(who.nameId);
        try {
            DeskReservations::add(m_dm, number, who, key, Clock::now());
            // stored records that the reservation went in, so a later failure while listing does
            // not put the card back.
            stored = true;
            Dialogs::showMessage(QStringLiteral("予約が完了しました。"));
            m_edit8->clear();
            // The book's number stays in view; the next scan replaces it.
            FormParts::keepForNextScan(m_edit11);
        } catch (const Sql::Error&) {
            Dialogs::showMessage(QStringLiteral("正常に予約が出来ませんでした。"));
            FormParts::keepForNextScan(m_edit8);
        }
        // The book is listed again after both a successful and a failed store, so the grid shows
        // the queue as it now stands.
        listBook(m_bookList, number);
    } catch (const Sql::Error&) {
        busy();
        if (stored) return;   // only the list was not shown again
        // The card stays as far as it was read, for Enter to try again or
        // the next card to replace it.
        if (m_edit8->text().isEmpty()) m_edit8->setText(digits);
        FormParts::keepForNextScan(m_edit8);
    }
}

// --- "予約状況" -------------------------------------------------------------------------

void ReservationTabs::RadioGroup3Click()
{
    // Both search fields are hidden first so only the chosen one shows. The borrower and book
    // choices wait for Enter in their field; "all" opens every reservation at once, ordered by
    // user number and then by reservation time.
    m_edit12->hide();
    m_edit14->hide();
    if (m_byBorrower->isChecked()) {
        m_edit12->show();
        m_edit12->setFocus();
    } else if (m_byBook->isChecked()) {
        m_edit14->show();
        m_edit14->setFocus();
    } else if (m_all->isChecked()) {
        try {
            m_allList->open(QStringLiteral(" Order By name.Seito_No , yoyakuDTime"));
        } catch (const Sql::Error&) {
            busy();
        }
    }
}

void ReservationTabs::Edit12KeyPress()
{
    const QString digits = Desk::borrowerNumber(Desk::keepDigits(m_edit12->text()));
    m_edit12->clear();
    // An entry that cleans to nothing leaves the list as it was.
    if (digits.isEmpty()) return;
    // The list is closed before the lookup, so an unknown borrower leaves it empty.
    m_allList->close();
    try {
        const bool known = m_dm.nameFind(digits);
        if (!known) {
            Dialogs::showMessage(QStringLiteral("該当者はいません"));
            return;
        }
        // Five digits are matched as the user number, and any other length as the Name_ID. For
        // example, "30512" searches Seito_No.
        const QString where = digits.size() == 5 ? QStringLiteral(" where name.Seito_No = :PM1")
                                                 : QStringLiteral(" where name.Name_ID = :PM1");
        m_allList->open(where + QStringLiteral(" Order By yoyakuDTime"), {{QStringLiteral(":PM1"), digits}});
    } catch (const Sql::Error&) {
        busy();
    }
}

void ReservationTabs::Edit14KeyPress()
{
    const QString digits = Desk::keepDigits(m_edit14->text());
    m_edit14->clear();
    const qint64 number = DeskReservations::listBookNumber(digits).toLongLong();
    try {
        listBook(m_allList, number);
        // An empty list after opening is read as "no one has reserved this book". Through
        // listBook, the book still becomes the desk's current book.
        if (m_allList->rowCount() == 0) Dialogs::showMessage(QStringLiteral("この図書は予約者がいません"));
    } catch (const Sql::Error&) {
        busy();
    }
}

void ReservationTabs::DeleteClick()
{
    const int row = m_grid->currentIndex().row();
    bool gone = false;
    // The question is asked before the row is checked. With no valid row, nothing is removed, but
    // the list is still reopened.
    if (Dialogs::ask(QStringLiteral("ポインタ行の貸出予約を解消してもいいですか。"), Dialogs::Icon::Warning) &&
        row >= 0 && row < m_allList->rowCount()) {
        try {
            // remove returning false means the reservation was already gone. The message waits
            // until after the reopen below.
            gone = !DeskReservations::remove(m_dm, m_allList->reservation(row),
                                             m_allList->value(row, QStringLiteral("ISBN")).toString());
        } catch (const Sql::Error&) {
            busy();
        }
    }
    reopen(m_allList);
    if (gone) Dialogs::showMessage(DeskReservations::goneMessage());
}

void ReservationTabs::reopen(ReservationList* list)
{
    // Turns an Sql::Error from the rerun into the busy message, so callers do not need to catch
    // it.
    try {
        list->reopen();
    } catch (const Sql::Error&) {
        busy();
    }
}

void ReservationTabs::PrintClick()
{
    // The report is built from m_allList and shown over the window.
    DeskReports::reservationList(m_dm, *m_allList)->showReport(m_window);
}

void ReservationTabs::ExcelClick() { GridToExcel(m_grid); }

void ReservationTabs::AdjustClick()
{
    if (!Dialogs::ask(QStringLiteral("予約簿の調整をします。\n他の場所で図書ソフトが動いていないことを確認して実行してください。"),
                      Dialogs::Icon::Warning))
        return;
    // The list is closed before the adjustment and reopened afterwards, whether it succeeds or
    // fails. The completion message appears only on success.
    m_allList->close();
    try {
        DeskReservations::adjust(m_dm);
    } catch (const Sql::Error&) {
        busy();
        reopen(m_allList);
        return;
    }
    reopen(m_allList);
    Dialogs::showMessage(QStringLiteral("予約簿の調整が終わりました。"));
}

void ReservationTabs::CleanUpClick()
{
    if (!Dialogs::ask(QStringLiteral("実行すると、予約簿と貸出簿の不要レコードが削除されます。"), Dialogs::Icon::Warning))
        return;
    // Runs only after confirmation; neither list is reopened afterwards.
    DeskReservations::removeOrphans(m_dm);
}

// The only place the clean-up button is shown; nothing here hides it again.
void ReservationTabs::CornerDblClick() { m_cleanUp->show(); }
