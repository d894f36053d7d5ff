// The "返却" tab of the lending desk: returns, cancellations after lending
// and the on-loan check. Part of TFgyoumu1, kept apart for its length.
#include "circulation/U_Fgyoumu1.h"

#include "circulation/Desk.h"
#include "circulation/FormParts.h"
#include "circulation/ReservationTabs.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_kakunin.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <optional>

using FormParts::setBackground;
using FormParts::takeBookNumber;

// --- Returns -------------------------------------------------------------------------

void TFgyoumu1::Edit5KeyPress()
{
    m_label31->setText(QStringLiteral("返却図書の確認"));
    const bool cancel = m_cancel->isChecked();
    const QString text = m_edit5->text();
    if (text.toUpper() == QStringLiteral("LENDING")) {
        m_tabs->setCurrentIndex(0);
        return;
    }
    const QString number = takeBookNumber(m_edit5);
    if (number.isEmpty()) return;
    returnOrCancel(number, cancel);
}

void TFgyoumu1::returnOrCancel(const QString& number, bool cancel)
{
    std::optional<Desk::OpenLoan> loan;
    try {
        // A loan closed meanwhile by another workstation counts as none.
        loan = Desk::closeLoan(m_dm, number, cancel, Clock::today());
    } catch (const Sql::Error&) {
        Dialogs::showMessage(QStringLiteral("返却処理が正常に出来ませんでした。もう一度実行してください。"));
        for (QLineEdit* e : {m_edit2, m_edit9, m_edit21, m_edit22, m_reservations->edit8(), m_reservations->edit10()})
            e->clear();
        setBackground(m_edit22, QColor(192, 192, 192));
        keepForNextScan(m_edit5);
        return;
    }
    if (!loan) {
        Dialogs::showMessage(QStringLiteral("貸出中の図書ではありません。確認してみてください。"));
        m_edit5->clear();
        return;
    }
    m_edit21->setText(Desk::dateText(loan->lendDate));
    m_edit22->setText(Desk::dateText(loan->dueDate));
    setBackground(m_edit22, Desk::isOverdue(loan->dueDate, Clock::today()) ? QColor(Qt::red) : QColor(192, 192, 192));
    afterReturn(number, loan->nameId, cancel);
}

// The loan is closed and committed. A read after it that meets another
// workstation's lock says so (once) and the rest goes on: the return is done.
void TFgyoumu1::afterReturn(const QString& number, const QString& nameId, bool cancel)
{
    Desk::ReadsAfterCommit reads([cancel] { Dialogs::showMessage(Desk::partlyShownMessage(cancel)); });
    if (cancel) m_label31->setText(QStringLiteral("貸出後取消図書の確認"));
    // What cannot be read is left empty, not shown as the last return's.
    const bool bookRead = reads.run([&] { showReturnedBook(number); });
    if (!bookRead) {
        for (QLineEdit* e : {m_edit9, m_edit16, m_edit17, m_edit18}) e->clear();
        m_label52->hide();
    }
    if (!reads.run([&] { showReturnedBorrower(nameId); }))
        for (QLineEdit* e : {m_edit2, m_edit19}) e->clear();
    if (m_returnConfirmOn->isChecked()) {
        m_kakunin->setText(Desk::returnConfirmation(cancel));
        m_kakunin->setColour(QColor(255, 255, 0));
        m_kakunin->showModal();
    }
    if (!cancel) {
        reads.run([&] {
            openLoansOf(nameId);
            m_loanCount = m_openLoans->RecordCount();
            m_edit23->setText(QString::number(m_loanCount));
        });
        offerReservations(number, bookRead);
    }
    finishReturn();
}

// The queue of the copy and of its title. Without the book's own row its
// title is unknown: the book is read again first (the file may be free by
// now), and when it still cannot be read the librarian is told to look.
void TFgyoumu1::offerReservations(const QString& number, bool bookRead)
{
    bool ok = false;
    const qint64 bookId = number.toLongLong(&ok);
    try {
        if (!bookRead) showReturnedBook(number);
        if (!Desk::isAwaited(m_dm, ok ? bookId : -1, m_currentIsbnKey)) return;
        m_w2->setParams(bookId, m_currentIsbnKey);
        m_w2->setLendForm(false);
        m_w2->showModal();
    } catch (const Sql::Error&) {
        // A reservation must not be missed unnoticed.
        Dialogs::showMessage(
            QStringLiteral("返却は出来ましたが、他の場所でデータを使用中のため、予約の確認が出来ませんでした。\r\n"
                           "予約の画面で、この本の予約を確かめてください。"));
    }
}

void TFgyoumu1::showReturnedBook(const QString& number)
{
    // Never the key of the book shown before: a copy gone from the catalogue
    // offers its own queue only.
    m_currentIsbnKey.clear();
    const std::optional<Desk::ReturnedBook> book = Desk::returnedBook(m_dm, number);
    const std::optional<QString> place = book ? Desk::locationName(m_dm, book->locationId) : std::nullopt;
    // Whatever this copy lacks (its record, a known place) is shown empty,
    // never as the book returned before it.
    m_edit16->setText(number);
    m_edit9->setText(book ? book->title : QString());
    m_edit17->setText(book ? book->callCode : QString());
    m_edit18->setText(place.value_or(QString()));
    m_label52->setText(book ? book->marker : QString());
    m_label52->setVisible(book.has_value());
    if (book) m_currentIsbnKey = book->isbnKey;
}

void TFgyoumu1::showReturnedBorrower(const QString& nameId)
{
    const bool known = m_dm.nameFind(nameId);
    // A borrower since removed from the register shows no one, not the last.
    m_edit2->setText(known ? m_dm.nameFQry.value(QStringLiteral("NAME")).toString() : QString());
    m_edit19->setText(known ? m_dm.nameFQry.value(QStringLiteral("seito_No")).toString() : QString());
}

void TFgyoumu1::finishReturn()
{
    m_edit5->clear();
    m_return->setChecked(true);
}

void TFgyoumu1::Edit20KeyPress()
{
    const QString digits = Desk::keepDigits(m_edit20->text());
    m_edit20->setText(digits);
    try {
        Dialogs::showMessage(Desk::onLoanReport(m_dm, digits));
    } catch (const Sql::Error&) {
        Dialogs::showMessage(Desk::busyMessage());
    }
    m_edit20->clear();
}
