/*
 * A maximized lending and returning desk with four tabs: lending, returning, and two reservation
 * pages built by ReservationTabs. On the lending tab, a borrower scan goes through Edit3KeyPress,
 * which looks up the borrower, shows their open loans and clears the work list. Each book scan
 * goes through Edit4KeyPress and admitBook, which check the limit and the book and add it to the
 * work list. Button1Click then lends the listed books. The loan rules and shared settings are read
 * once when the window first opens; any part that fails is read again through readLateSettings
 * before the next action that needs it. FormClose writes the fixed due date and the confirmation
 * choices back when the window closes.
 */
#include "circulation/U_Fgyoumu1.h"

#include "catalogue/U_SetRenge1.h"
#include "circulation/Desk.h"
#include "circulation/DeskReports.h"
#include "circulation/DeskSettings.h"
#include "circulation/ReservationTabs.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_kakunin.h"
#include "data/InstallSettings.h"
#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "circulation/FormParts.h"

#include <QDateEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>
#include <optional>

namespace {

using FormParts::choice;
using FormParts::field;
using FormParts::readOnlyGrid;
using FormParts::setBackground;
using FormParts::takeBookNumber;

} // namespace

TFgyoumu1::TFgyoumu1(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("貸出・返却"));
    setWindowState(Qt::WindowMaximized);
    m_workList = Desk::workListSet(dm);
    m_openLoans = Desk::openLoansSet(dm);

    m_tabs = new QTabWidget(this);
    // The lending tab has to be built before the returning tab: it creates m_openLoansModel, and
    // the returning tab's grid reuses that same model.
    m_tabs->addTab(buildLendingTab(), QStringLiteral("貸出"));
    m_tabs->addTab(buildReturnTab(), QStringLiteral("返却"));
    m_reservations = new ReservationTabs(*this, dm, this);
    m_tabs->addTab(m_reservations->buildReservePage(m_tabs), QStringLiteral("予約"));
    m_tabs->addTab(m_reservations->buildListPage(m_tabs), QStringLiteral("予約状況"));
    connect(m_tabs, &QTabWidget::currentChanged, this, &TFgyoumu1::PageControl1Change);

    auto* closeButton = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    m_lentList = new QPushButton(QStringLiteral("貸出日報印刷"), this);
    m_returnedList = new QPushButton(QStringLiteral("返却日報印刷"), this);
    for (QPushButton* b : {m_lentList, m_returnedList}) b->setAutoDefault(false);
    // The window opens on the lending tab, so only the lending list button shows;
    // PageControl1Change swaps the two buttons when the tab changes.
    m_returnedList->hide();
    connect(m_lentList, &QPushButton::clicked, this, &TFgyoumu1::LentListClick);
    connect(m_returnedList, &QPushButton::clicked, this, &TFgyoumu1::ReturnedListClick);
    auto* top = new QHBoxLayout;
    top->addWidget(closeButton);
    top->addWidget(m_lentList);
    top->addWidget(m_returnedList);
    top->addStretch(1);
    auto* manual = new QPushButton(QStringLiteral("貸出・返却と予約について"), this);
    manual->setAutoDefault(false);
    manual->setFocusPolicy(Qt::NoFocus);
    connect(manual, &QPushButton::clicked, this, &TFgyoumu1::ManualClick);
    top->addWidget(manual);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tabs, 1);

    // The shared companion dialogs are used when they exist; a null from shared() makes
    // setCompanions create private instances instead.
    setCompanions(TFgyoumu1_W2::shared(), Tkakunin::shared());
}

TFgyoumu1::~TFgyoumu1() = default;

void TFgyoumu1::ManualClick() { InstallSettings(m_dm.BaseFolder).openManual(QStringLiteral("LendingDesk")); }

// A null argument falls back to a private instance, created on the first call and kept for later
// ones. So calling this again with nulls reuses the same private dialogs instead of making new
// ones.
void TFgyoumu1::setCompanions(TFgyoumu1_W2* holders, Tkakunin* confirmation)
{
    if (!holders) {
        if (!m_ownW2) m_ownW2 = std::make_unique<TFgyoumu1_W2>(m_dm, this);
        holders = m_ownW2.get();
    }
    if (!confirmation) {
        if (!m_ownKakunin) m_ownKakunin = std::make_unique<Tkakunin>(this);
        confirmation = m_ownKakunin.get();
    }
    m_w2 = holders;
    m_kakunin = confirmation;
}

QWidget* TFgyoumu1::buildLendingTab()
{
    auto* page = new QWidget(this);
    m_edit3 = field(page, false, 13);
    m_edit1 = field(page, true);
    m_edit6 = field(page, true);
    m_edit4 = field(page, false, 15);
    m_edit4->setToolTip(QStringLiteral("図書登録を手入力する場合は、先頭に0を付けて７桁にしてください。"));
    m_edit7 = field(page, true);
    m_label59 = new QLabel(page);
    auto* count = choice(page, QStringLiteral("貸出数"), m_normal, QStringLiteral("通常貸出"), m_group,
                         QStringLiteral("団体貸出"));
    auto* confirm = choice(page, QStringLiteral("貸出確認の表示"), m_lendConfirmOn, QStringLiteral("あり"),
                           m_lendConfirmOff, QStringLiteral("なし"));
    m_dateEdit1 = new QDateEdit(page);
    m_dateEdit2 = new QDateEdit(page);
    for (QDateEdit* d : {m_dateEdit1, m_dateEdit2}) {
        d->setDisplayFormat(Desk::dateFormat());
        d->setCalendarPopup(true);
    }
    // Any change to the due date not made through showDueDate counts as the librarian's own
    // choice. That flag keeps later rereads of the settings from overwriting it.
    connect(m_dateEdit2, &QDateEdit::dateChanged, this, [this] {
        if (!m_showingDue) m_dueByHand = true;
    });
    m_dueLabel = new QLabel(QStringLiteral("返却日"), page);
    m_dueLabel->installEventFilter(this);
    m_fixedLabel = new QLabel(QStringLiteral("（固定）"), page);
    m_grid1 = readOnlyGrid(page, new DataSetModel(m_workList.get(), this));
    m_openLoansModel = new DataSetModel(m_openLoans.get(), this);
    // The row-colour callback runs once per row each time it is asked. A row whose henkyakuyotei
    // value Desk::isOverdue judges past today is painted red; all other rows get the default
    // colour.
    m_openLoansModel->setRowColour([this](int row) -> QVariant {
        const int f = m_openLoans->fieldIndex(QStringLiteral("henkyakuyotei"));
        return Desk::isOverdue(m_openLoans->valueAt(row, f), Clock::today()) ? QColor(255, 128, 128) : QVariant();
    });
    m_grid3 = readOnlyGrid(page, m_openLoansModel);
    m_button1 = new QPushButton(QStringLiteral("&F1 貸出実行"), page);
    m_button2 = new QPushButton(QStringLiteral("&F2 取　消"), page);
    m_button7 = new QPushButton(QStringLiteral("名前検索"), page);
    m_button7->setToolTip(QStringLiteral("利用者カードを忘れた場合の名前検索"));
    m_button6 = new QPushButton(QStringLiteral("制御バーコード印刷"), page);
    for (QPushButton* b : {m_button1, m_button2, m_button6, m_button7}) b->setAutoDefault(false);
    connect(m_button7, &QPushButton::clicked, this, &TFgyoumu1::Button7Click);
    connect(m_button6, &QPushButton::clicked, this, &TFgyoumu1::Button6Click);

    // Enter in the borrower barcode, number, name or outstanding-count field always runs the same
    // borrower lookup on m_edit3's text.
    connect(m_edit3, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit3KeyPress);
    for (QLineEdit* e : {m_edit1, m_edit6, m_edit7})
        connect(e, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit3KeyPress);
    connect(m_edit4, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit4KeyPress);
    // The filter turns a focus-in on the borrower field into a new borrower, and F1/F2 in the book
    // field into the two buttons.
    m_edit3->installEventFilter(this);
    m_edit4->installEventFilter(this);
    connect(m_button1, &QPushButton::clicked, this, &TFgyoumu1::Button1Click);
    connect(m_button2, &QPushButton::clicked, this, &TFgyoumu1::Button2Click);
    connect(m_normal, &QRadioButton::toggled, this, [this] { setLimitLabel(); });
    // Turning the lending confirmation on or off sends the focus back to the field the next scan
    // belongs in: the borrower field when there is no borrower yet, otherwise the book field.
    connect(m_lendConfirmOn, &QRadioButton::toggled, this, [this] {
        if (m_edit3->text().isEmpty()) focusBorrowerField();
        else m_edit4->setFocus();
    });

    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("利用者のバーコード"), page), 0, 0);
    form->addWidget(m_edit3, 1, 0);
    form->addWidget(new QLabel(QStringLiteral("利用者番号"), page), 0, 1);
    form->addWidget(m_edit1, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("名　前"), page), 0, 2);
    form->addWidget(m_edit6, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("未返図書"), page), 0, 3);
    form->addWidget(m_edit7, 1, 3);
    form->addWidget(m_button7, 1, 4);
    form->addWidget(m_button6, 3, 4);
    form->addWidget(new QLabel(QStringLiteral("図書番号のバーコード"), page), 2, 0);
    form->addWidget(m_edit4, 3, 0);
    form->addWidget(m_label59, 3, 1);
    form->addWidget(count, 2, 2, 2, 1);
    form->addWidget(confirm, 2, 3, 2, 1);
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("貸出日"), page));
    dates->addWidget(m_dateEdit1);
    dates->addWidget(m_dueLabel);
    dates->addWidget(m_dateEdit2);
    dates->addWidget(m_fixedLabel);
    dates->addStretch(1);
    dates->addWidget(m_button1);
    dates->addWidget(m_button2);
    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("図書リスト(これから貸出をする図書)"), page), 0, 0);
    lists->addWidget(m_grid1, 1, 0);
    lists->addWidget(new QLabel(QStringLiteral("未返図書"), page), 0, 1);
    lists->addWidget(m_grid3, 1, 1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(form);
    v->addLayout(dates);
    v->addLayout(lists, 1);
    return page;
}

QWidget* TFgyoumu1::buildReturnTab()
{
    auto* page = new QWidget(this);
    m_edit5 = field(page, false, 15);
    auto* kind = choice(page, QString(), m_return, QStringLiteral("返却"), m_cancel, QStringLiteral("貸出取消"));
    auto* confirm = choice(page, QStringLiteral("返却確認の表示"), m_returnConfirmOn, QStringLiteral("あり"),
                           m_returnConfirmOff, QStringLiteral("なし"));
    m_label31 = new QLabel(QStringLiteral("返却図書の確認"), page);
    m_label52 = new QLabel(page);
    m_label52->hide();
    m_edit2 = field(page, true);
    m_edit19 = field(page, true);
    m_edit9 = field(page, true);
    m_edit16 = field(page, true);
    m_edit21 = field(page, true);
    m_edit17 = field(page, true);
    m_edit22 = field(page, true);
    m_edit18 = field(page, true);
    // The grey background is the resting state of the due-date field; emptyReturnFields restores
    // the same colour.
    setBackground(m_edit22, QColor(192, 192, 192));
    m_grid4 = readOnlyGrid(page, m_openLoansModel);
    m_edit23 = field(page, true);
    m_edit20 = field(page, false, 15);

    connect(m_edit5, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit5KeyPress);
    // Enter in the count field runs the lending tab's borrower lookup, which reads m_edit3.
    connect(m_edit23, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit3KeyPress);
    connect(m_edit20, &QLineEdit::returnPressed, this, &TFgyoumu1::Edit20KeyPress);
    // After choosing between returning and cancelling a loan, the focus goes back to the barcode
    // field so the next scan lands there.
    for (QRadioButton* r : {m_return, m_cancel})
        connect(r, &QRadioButton::clicked, this, [this] { m_edit5->setFocus(); });

    auto* entry = new QVBoxLayout;
    entry->addWidget(new QLabel(QStringLiteral("図書番号のバーコード"), page));
    entry->addWidget(m_edit5);
    entry->addWidget(new QLabel(QStringLiteral("バーコードリーダまたはキーボードより"), page));
    entry->addWidget(new QLabel(QStringLiteral("返却する図書登録番号を入力してください。"), page));
    entry->addWidget(kind);
    entry->addWidget(confirm);
    entry->addWidget(new QLabel(QStringLiteral("貸出中かどうかの確認"), page));
    entry->addWidget(new QLabel(QStringLiteral("図書登録番号"), page));
    entry->addWidget(m_edit20);
    entry->addStretch(1);

    auto* shown = new QFormLayout;
    auto* caption = new QHBoxLayout;
    caption->addWidget(m_label31);
    caption->addWidget(m_label52);
    caption->addStretch(1);
    shown->addRow(caption);
    auto* who = new QHBoxLayout;
    who->addWidget(m_edit2, 2);
    who->addWidget(m_edit19, 1);
    shown->addRow(QStringLiteral("貸出者名"), who);
    shown->addRow(QStringLiteral("書　　名"), m_edit9);
    shown->addRow(QStringLiteral("図書番号"), m_edit16);
    shown->addRow(QStringLiteral("貸出日"), m_edit21);
    shown->addRow(QStringLiteral("請求コード"), m_edit17);
    shown->addRow(QStringLiteral("返却予定日"), m_edit22);
    shown->addRow(QStringLiteral("保管場所"), m_edit18);
    shown->addRow(new QLabel(QStringLiteral("未返図書の確認"), page));
    shown->addRow(m_grid4);
    shown->addRow(QStringLiteral("冊数"), m_edit23);

    auto* h = new QHBoxLayout(page);
    h->addLayout(entry);
    h->addLayout(shown, 1);
    return page;
}

// --- Opening and closing -------------------------------------------------------------

void TFgyoumu1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt calls this on every show, but FormShow does its work only the first time.
    FormShow();
}

void TFgyoumu1::FormShow()
{
    if (m_opened) return;
    m_opened = true;
    // m_revertingTab makes PageControl1Change return at once, so that forcing the first tab does
    // not trigger that handler's tab-switch checks.
    m_revertingTab = true;
    m_tabs->setCurrentIndex(0);
    m_revertingTab = false;
    // Each part is read by itself: another workstation holding the shared
    // file must not keep this workstation's own loan period and limit from
    // the desk. Whatever stays unread is read at the next action.
    bool busy = false;
    // Each read is caught on its own, so one busy read does not stop the others. busy gathers
    // every failure, and a single message covers all of them.
    const auto attempt = [&busy](const std::function<void()>& read) {
        try {
            read();
        } catch (const Sql::Error&) {
            busy = true;
        }
    };
    // The work list first: restoring the choices must find it there.
    attempt([this] {
        Desk::createWorkList(m_dm);
        reopenWorkList();
    });
    attempt([this] { readChoices(); });
    attempt([this] { readLoanRules(); });
    attempt([this] { readSharedSettings(); });
    if (busy) Dialogs::showMessage(Desk::busyMessage());
    const QDate today = Clock::today();
    m_dateEdit1->setDate(today);
    // With the fixed switch off and m_loanDays at 14, a lend date of today gives a due date of
    // today plus 14. With the switch on, the stored fixed date is shown instead.
    showDueDate(m_fixedDue ? m_fixedDate : today.addDays(m_loanDays));
    m_fixedLabel->setVisible(m_fixedDue);
    // Moving the focus into the borrower field clears the work list, so the desk opens with an
    // empty list.
    focusBorrowerField();
    setLimitLabel();
}

void TFgyoumu1::readChoices()
{
    // The Regist object is created before the read that may throw. So once readChoices has run,
    // FormClose finds m_regist and tries to save the choices.
    m_regist = std::make_unique<Regist>(m_dm, 50);
    // Restoring a remembered choice is no choice of the user's: their
    // handlers must not run while the window is still being set up.
    const QSignalBlocker b1(m_lendConfirmOn), b2(m_lendConfirmOff), b3(m_returnConfirmOn), b4(m_returnConfirmOff);
    const DeskSettings::Choices choices = DeskSettings::readChoices(*m_regist);
    (choices.lendConfirm ? m_lendConfirmOn : m_lendConfirmOff)->setChecked(true);
    (choices.returnConfirm ? m_returnConfirmOn : m_returnConfirmOff)->setChecked(true);
}

void TFgyoumu1::readLoanRules()
{
    m_loanDays = DeskSettings::loanDays(m_dm);
    m_limit = DeskSettings::lendingLimit(m_dm);
    // The flag is set only after both values have been read. If lendingLimit throws,
    // readLateSettings repeats both reads later.
    m_loanRulesRead = true;
}

void TFgyoumu1::readSharedSettings()
{
    const DeskSettings::Shared shared = DeskSettings::readShared(m_dm, Clock::today());
    m_embargoDays = shared.embargoDays;
    m_fixedDue = shared.fixedDue;
    // The stored state of the switch is kept apart from m_fixedDue, which the double-click
    // changes. FormClose compares the two.
    m_fixedDueRead = shared.fixedDue;
    m_fixedDate = shared.fixedDate;
    m_sharedRead = true;
}

// The settings opening could not read, read now and shown as opening would
// have shown them; a due date the librarian has set meanwhile stays. Throws
// Sql::Error while they still cannot be read.
void TFgyoumu1::readLateSettings()
{
    if (!m_loanRulesRead) {
        readLoanRules();
        // A due date the librarian has set, or a fixed one, is left alone. Otherwise the due date
        // is recomputed as the shown lend date plus the loan days just read.
        if (!m_fixedDue && !m_dueByHand) showDueDate(m_dateEdit1->date().addDays(m_loanDays));
        setLimitLabel();
    }
    if (!m_sharedRead) {
        readSharedSettings();
        m_fixedLabel->setVisible(m_fixedDue);
        if (m_fixedDue && !m_dueByHand) showDueDate(m_fixedDate);
    }
}

// A due date the desk itself puts into "返却日".
void TFgyoumu1::showDueDate(const QDate& due)
{
    m_showingDue = true;
    m_dateEdit2->setDate(due);
    m_showingDue = false;
    // Clearing m_dueByHand after the set means the date shown is the desk's own, even if the
    // lambda has just run.
    m_dueByHand = false;
}

void TFgyoumu1::done(int result)
{
    // FormClose runs before the base class closes the dialog, so the settings are saved whether
    // the dialog is accepted or rejected.
    FormClose();
    QDialog::done(result);
}

void TFgyoumu1::FormClose()
{
    // Only a window that has opened is closed, and only once, even if done is reached again.
    if (!m_opened || m_closed) return;
    m_closed = true;
    m_workList->Close();
    closeOpenLoans();
    // The window closes even when the shared file is busy; only the
    // remembered due date and choices are lost then. A desk that never read
    // its settings ran on stand-ins, which must never reach the shared row
    // that every workstation's fixed due date comes from. The switch is
    // stored only when this desk turned it: another desk may have turned it
    // since this one read it.
    if (m_loanRulesRead && m_sharedRead) {
        try {
            // The last argument is true only when this desk changed the switch. For example, if it
            // was read as on and the librarian turned it off, m_fixedDue and m_fixedDueRead differ
            // and the call passes true.
            DeskSettings::saveFixedDue(m_dm, m_fixedDue, m_dateEdit2->date(), m_fixedDue != m_fixedDueRead);
        } catch (const Sql::Error&) {
            Dialogs::showMessage(Desk::busyMessage());
        }
    }
    // Without a Regist object the choices were never read, so there is nothing to write back.
    if (!m_regist) return;
    try {
        DeskSettings::saveChoices(*m_regist, {!m_lendConfirmOff->isChecked(), !m_returnConfirmOff->isChecked()});
    } catch (const Sql::Error& e) {
        // This workstation's own file: the choices are not remembered.
        Dialogs::error(e.message());
    }
}

// --- Small helpers ------------------------------------------------------------------

void TFgyoumu1::setLimitLabel()
{
    m_label59->setText(m_normal->isChecked() ? QStringLiteral("貸 出 数　%1 冊").arg(m_limit)
                                             : QStringLiteral("貸 出 数　制限なし"));
}

// Moving the focus into the borrower field starts a new borrower. The focus
// event runs the handler when the window is active; otherwise it runs here.
void TFgyoumu1::focusBorrowerField()
{
    if (m_edit3->hasFocus()) return;
    // The counter shows whether the focus event reached Edit3Enter. If it stayed the same, for
    // example while the window is inactive, the handler is called here so the new borrower still
    // starts exactly once.
    const int before = m_borrowerEntries;
    m_edit3->setFocus(Qt::OtherFocusReason);
    if (m_borrowerEntries == before) Edit3Enter();
}

void TFgyoumu1::Edit3Enter()
{
    // The counter is raised first so that focusBorrowerField sees the entry even when clearing the
    // list fails.
    ++m_borrowerEntries;
    try {
        // Clearing the list removes the books scanned for the previous borrower. If the file is
        // busy, only a message is shown and the field is still emptied.
        Desk::clearWorkList(m_dm);
        reopenWorkList();
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
    }
    m_edit3->clear();
}

// A number the desk could not act on stays in its field, selected, so that
// the next scan replaces it instead of being added to it. (Moving the focus
// into the borrower field would start a new borrower: it is only selected.)
void TFgyoumu1::keepForNextScan(QLineEdit* field)
{
    if (field != m_edit3) FormParts::keepForNextScan(field);
    else field->selectAll();
}

void TFgyoumu1::reopenWorkList()
{
    // Closing and reopening the dataset rereads the work list rows, so the grid shows what Desk
    // last wrote.
    m_workList->Close();
    m_workList->Open();
}

void TFgyoumu1::openLoansOf(const QString& nameId) { Desk::openLoansOf(*m_openLoans, nameId); }

void TFgyoumu1::closeOpenLoans() { m_openLoans->Close(); }

void TFgyoumu1::emptyBorrowerFields()
{
    // The outstanding-count field is not cleared here; Button1Click and Button2Click clear it
    // themselves.
    for (QLineEdit* e : {m_edit3, m_edit1, m_edit6, m_edit4}) e->clear();
}

void TFgyoumu1::emptyReturnFields()
{
    for (QLineEdit* e : {m_edit5, m_edit2, m_edit19, m_edit9, m_edit16, m_edit17, m_edit18, m_edit21, m_edit22})
        e->clear();
    setBackground(m_edit22, QColor(192, 192, 192));
    m_label52->hide();
}

// --- Tabs ------------------------------------------------------------------------------

void TFgyoumu1::PageControl1Change(int index)
{
    if (m_revertingTab) return;
    // While a borrower is being served, every tab change is undone: the first tab is forced back
    // with the handler muted, and the focus returns to the book field.
    if (!m_edit3->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("現在貸出処理を行っていますので、他の処理を行うことは出来ません。"));
        m_revertingTab = true;
        m_tabs->setCurrentIndex(0);
        m_revertingTab = false;
        m_edit4->setFocus();
        return;
    }
    if (index == 0) {
        m_lentList->show();
        m_returnedList->hide();
        focusBorrowerField();
    } else if (index == 1) {
        m_lentList->hide();
        m_returnedList->show();
        m_return->setChecked(true);
        m_label31->setText(QStringLiteral("返却図書の確認"));
        m_edit5->setFocus();
    } else if (index == 2) {
        m_lentList->hide();
        m_returnedList->hide();
        m_reservations->reservePageShown();
    } else if (index == 3) {
        m_reservations->listPageShown();
    }
    // Every tab change that is allowed empties the entry fields of all tabs and closes the
    // open-loans list.
    emptyBorrowerFields();
    emptyReturnFields();
    m_reservations->emptyBorrowerField();
    closeOpenLoans();
}

bool TFgyoumu1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit3 && event->type() == QEvent::FocusIn) {
        // Coming back from a message box is no new borrower.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // A focus-in caused by the window becoming active again or by a popup closing does not
        // reset the borrower. Tab, click or a programmatic focus does.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) Edit3Enter();
    } else if (watched == m_edit4 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true consumes F1 and F2, so the line edit never sees them.
        if (key == Qt::Key_F1) {
            Button1Click();
            return true;
        }
        if (key == Qt::Key_F2) {
            Button2Click();
            return true;
        }
    } else if (watched == m_dueLabel && event->type() == QEvent::MouseButtonDblClick) {
        DueLabelDblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFgyoumu1::DueLabelDblClick()
{
    // The switch starts from the school's stored fixed date, never a stand-in,
    // and turns over what the screen showed: reading the stored state late
    // must not turn the librarian's click the other way.
    const bool shownFixed = !m_fixedLabel->isHidden();
    try {
        readLateSettings();
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
        return;
    }
    // The due date changes according to what the label showed. If the fixed date was shown, the
    // desk switches to the lend date plus the loan days; otherwise it shows the stored fixed date.
    if (shownFixed) {
        m_fixedLabel->hide();
        showDueDate(m_dateEdit1->date().addDays(m_loanDays));
        m_fixedDue = false;
    } else {
        m_fixedLabel->show();
        showDueDate(m_fixedDate);
        m_fixedDue = true;
    }
}

// --- Lending -------------------------------------------------------------------------

void TFgyoumu1::Edit3KeyPress()
{
    const QString text = m_edit3->text();
    // The control word is matched in any case. The field is emptied before the tab change, because
    // PageControl1Change refuses to leave while the borrower field holds text.
    if (text.toUpper() == QStringLiteral("RETURN")) {
        m_edit3->clear();
        m_tabs->setCurrentIndex(1);
        return;
    }
    // Only digits are kept, then Desk::borrowerNumber shapes them. The field shows the result, so
    // a rejected scan stays visible.
    const QString digits = Desk::borrowerNumber(Desk::keepDigits(text));
    m_edit3->setText(digits);
    if (digits.isEmpty()) return;
    try {
        readLateSettings();
        // The work list is cleared before the length check, so even a rejected number leaves the
        // list empty.
        Desk::clearWorkList(m_dm);
        reopenWorkList();
        // Only 5- or 6-digit numbers are looked up. A 4-digit result like "1234" stays in the
        // field, selected, and nothing is looked up.
        if (digits.size() != 5 && digits.size() != 6) {
            keepForNextScan(m_edit3);
            return;
        }
        const std::optional<Desk::Borrower> who = Desk::lookUpBorrower(m_dm, digits);
        if (!who) {
            Dialogs::showMessage(QStringLiteral("該当する人はいません。"));
            m_edit3->clear();
            return;
        }
        m_edit1->setText(who->seitoNo);
        // The borrower field now holds the borrower's id; lend and admitBook read the borrower
        // from this field.
        m_edit3->setText(who->nameId);
        m_edit6->setText(who->name);
        // The count starts from the borrower's open loans and goes up with each admitted book; the
        // limit check compares it with m_limit.
        m_loanCount = who->openLoans;
        m_edit7->setText(QString::number(who->openLoans));
        m_edit4->setFocus();
        openLoansOf(who->nameId);
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
        keepForNextScan(m_edit3);
    }
}

void TFgyoumu1::Edit4KeyPress()
{
    const QString text = m_edit4->text();
    if (m_edit3->text().isEmpty()) {
        Dialogs::showMessage(QStringLiteral("利用者がいないので、この処理は出来ません。"));
        m_edit4->clear();
        focusBorrowerField();
        return;
    }
    const QString word = text.toUpper();
    // The limit and the embargo must be the school's, not stand-ins.
    if (word != QStringLiteral("CANCEL")) {
        try {
            readLateSettings();
        } catch (const Sql::Error&) {
            Dialogs::showMessage(Desk::busyMessage());
            keepForNextScan(m_edit4);
            return;
        }
    }
    // The control words pass the limit only as printed, in capitals.
    if (m_normal->isChecked() && m_loanCount >= m_limit && text != QStringLiteral("ACTION") &&
        text != QStringLiteral("CANCEL")) {
        Dialogs::showMessage(QStringLiteral("貸出数がオーバーしています。"));
        m_edit4->clear();
        m_edit4->setFocus();
        return;
    }
    if (word == QStringLiteral("ACTION") || word == QStringLiteral("CANCEL")) {
        if (word == QStringLiteral("ACTION")) Button1Click();
        else Button2Click();
        m_edit4->clear();
        return;
    }
    // If takeBookNumber returns an empty number, nothing is checked or added.
    const QString number = takeBookNumber(m_edit4);
    if (number.isEmpty()) return;
    try {
        admitBook(number);
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
        keepForNextScan(m_edit4);
    }
}

void TFgyoumu1::admitBook(const QString& number)
{
    const Desk::BookCheck check = Desk::checkBook(m_dm, number, m_edit3->text(), m_embargoDays, Clock::today());
    // Every registered book becomes the current book, even one refused below; an unregistered
    // number leaves the previous one in place.
    if (check.outcome != Desk::BookOutcome::NotRegistered) {
        m_currentBook = check.bookId;
        m_currentIsbnKey = check.isbnKey;
    }
    // A book reserved by someone else opens the companion dialog in lending mode, with that book's
    // id and isbn key.
    if (check.outcome == Desk::BookOutcome::ReservedByOther) {
        m_w2->setParams(check.bookId, check.isbnKey);
        m_w2->setLendForm(true);
        // Only "貸出する" lends anyway; the number stays for another Enter,
        // selected so that the next scan replaces it rather than joining it.
        if (m_w2->showModal() != QDialog::Accepted) {
            keepForNextScan(m_edit4);
            return;
        }
    } else if (check.outcome != Desk::BookOutcome::Admitted) {
        Dialogs::showMessage(Desk::refusalMessage(check.outcome));
        m_edit4->clear();
        return;
    }
    // The book is written to the work list and counted, and the grid is reread to show it.
    Desk::addToWorkList(m_dm, check.bookId, check.title);
    ++m_loanCount;
    reopenWorkList();
    m_edit4->clear();
    m_edit4->setFocus();
}

void TFgyoumu1::Button1Click()
{
    const QDate lendDate = m_dateEdit1->date();
    const QDate dueDate = m_dateEdit2->date();
    // Desk::lend takes the borrower from m_edit3 and the lend and due dates exactly as the date
    // editors show them.
    const Desk::LendOutcome outcome = Desk::lend(m_dm, m_edit3->text(), lendDate, dueDate);
    // When copies are already on loan, they are dropped and named instead of showing the generic
    // message. If none could be dropped, lendMessage explains the refusal.
    if (outcome == Desk::LendOutcome::AlreadyOnLoan && dropLentCopies()) return;
    if (outcome != Desk::LendOutcome::Lent) {
        Dialogs::showMessage(Desk::lendMessage(outcome));
        return;
    }
    // The confirmation shows the due date on a green background and waits until it is closed.
    if (m_lendConfirmOn->isChecked()) {
        m_kakunin->setText(Desk::lendConfirmation(dueDate));
        m_kakunin->setColour(QColor(128, 255, 128));
        m_kakunin->showModal();
    }
    // After a successful loan the borrower is cleared and a fresh borrower entry starts.
    emptyBorrowerFields();
    m_edit7->clear();
    closeOpenLoans();
    focusBorrowerField();
}

// Another workstation lent a listed copy meanwhile: that copy leaves the
// list, named, so that the rest can be lent with the next 貸出実行.
bool TFgyoumu1::dropLentCopies()
{
    QStringList dropped;
    try {
        dropped = Desk::dropLentCopies(m_dm);
    } catch (const Sql::Error&) {
        // A busy file counts as nothing dropped, so Button1Click falls back to its usual lend
        // message.
        return false;
    }
    if (dropped.isEmpty()) return false;
    // The count goes down by the number of copies dropped: 5 counted with 2 dropped leaves 3, so
    // the limit check stays correct.
    m_loanCount -= int(dropped.size());
    reopenWorkList();
    Dialogs::showMessage(Desk::droppedMessage(dropped));
    return true;
}

void TFgyoumu1::Button2Click()
{
    emptyBorrowerFields();
    m_edit7->clear();
    closeOpenLoans();
    // KASHIBO is closed together with the borrower's lists before a new borrower starts.
    m_dm.KASHIBO->Close();
    focusBorrowerField();
}

// --- Companions and printouts ------------------------------------------------------------

int TFgyoumu1::schoolEmbargoDays()
{
    // Sql::Error from the late read reaches the caller; the value returned is always one read from
    // the school's settings.
    readLateSettings();
    return m_embargoDays;
}

void TFgyoumu1::setCurrentBook(qint64 bookId, const QString& isbnKey)
{
    m_currentBook = bookId;
    m_currentIsbnKey = isbnKey;
}

TSetRenge1* TFgyoumu1::rangeDialog()
{
    // A shared range dialog is preferred; the private one is created only once and kept.
    if (TSetRenge1* shared = TSetRenge1::shared()) return shared;
    if (!m_ownRange) m_ownRange = std::make_unique<TSetRenge1>(m_dm, this);
    return m_ownRange.get();
}

TName_Search* TFgyoumu1::nameSearch()
{
    if (TName_Search* shared = TName_Search::shared()) return shared;
    if (!m_ownNameSearch) m_ownNameSearch = std::make_unique<TName_Search>(m_dm, this);
    return m_ownNameSearch.get();
}

void TFgyoumu1::Button7Click()
{
    TName_Search* search = nameSearch();
    // An accepted search puts the found id into the borrower field and runs the same lookup as a
    // scan. Cancelling clears the borrower fields.
    if (Dialogs::exec(search) == QDialog::Accepted) {
        m_edit3->setText(search->nameId());
        Edit3KeyPress();
    } else {
        for (QLineEdit* e : {m_edit3, m_edit6, m_edit1}) e->clear();
    }
}

void TFgyoumu1::Button6Click() { DeskReports::controlSheet()->showReport(this); }

void TFgyoumu1::LentListClick() { printDailyList(false); }
void TFgyoumu1::ReturnedListClick() { printDailyList(true); }

void TFgyoumu1::printDailyList(bool returned)
{
    TSetRenge1* range = rangeDialog();
    // FormShow runs before each exec so the range dialog starts from a fresh state every time.
    range->FormShow();
    if (Dialogs::exec(range) != QDialog::Accepted) return;
    // The range dialog leaves its from and to texts in m_dm, and they are read from there.
    const QString fromText = m_dm.RangeFromText;
    const QString toText = m_dm.RangeToText;
    // Both texts are checked with the range dialog's date format before any query runs; the first
    // bad one is named in the error.
    for (const QString& text : {fromText, toText}) {
        if (!QDate::fromString(text, TSetRenge1::dateFormat()).isValid()) {
            Dialogs::error(QStringLiteral("'%1' は正しい日付ではありません。").arg(text));
            return;
        }
    }
    try {
        // The report gets both the parsed dates and the texts as typed; a busy file shows the busy
        // message instead of a report.
        DeskReports::dailyList(m_dm, returned, QDate::fromString(fromText, TSetRenge1::dateFormat()),
                               QDate::fromString(toText, TSetRenge1::dateFormat()), fromText, toText)
            ->showReport(this);
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
    }
}
