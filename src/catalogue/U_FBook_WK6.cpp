/*
 * Offers two scan-driven updates to Book in one window: setMode shows either the discard panel,
 * with its date, or the not-for-loan panel. The Enter handlers pass their field to the base
 * class's scan. changeBook is the override that updates one book for the current mode and reports
 * whether a row matched.
 */
#include "catalogue/U_FBook_WK6.h"

#include "platform/Clock.h"
#include "platform/Forms.h"
#include "platform/Sql.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
const QString kHint = QStringLiteral("エンターキーを押してください。");
}

TFBook_WK6::TFBook_WK6(TDM& dm, QWidget* parent)
    : SerialBookWindow(dm, QStringLiteral("FBook_WK6"), parent)
{
    auto* col = new QVBoxLayout(this);

    m_haikiPanel = new QWidget(this);
    auto* h = new QVBoxLayout(m_haikiPanel);
    h->addWidget(new QLabel(QStringLiteral("廃棄年月日"), m_haikiPanel));
    m_date = new QDateEdit(m_haikiPanel);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    h->addWidget(m_date);
    h->addWidget(new QLabel(QStringLiteral("廃棄する図書の登録番号"), m_haikiPanel));
    m_haikiField = new QLineEdit(m_haikiPanel);
    h->addWidget(m_haikiField);
    m_haikiHint = new QLabel(kHint, m_haikiPanel);
    h->addWidget(m_haikiHint);
    col->addWidget(m_haikiPanel);

    m_kintaiPanel = new QWidget(this);
    auto* k = new QVBoxLayout(m_kintaiPanel);
    k->addWidget(new QLabel(QStringLiteral("貸出を禁止する図書の登録番号"), m_kintaiPanel));
    m_kintaiField = new QLineEdit(m_kintaiPanel);
    k->addWidget(m_kintaiField);
    k->addWidget(new QLabel(kHint, m_kintaiPanel));
    col->addWidget(m_kintaiPanel);

    connect(m_haikiField, &QLineEdit::returnPressed, this, &TFBook_WK6::HaikiKeyPress);
    connect(m_kintaiField, &QLineEdit::returnPressed, this, &TFBook_WK6::KintaiKeyPress);
    addCommonControls(col);
    // Applies the default haiki mode so exactly one panel is visible from the start.
    setMode(m_mode);
}

void TFBook_WK6::setMode(const QString& mode)
{
    m_mode = mode;
    // Any mode other than haiki shows the not-for-loan panel.
    const bool haiki = mode == QLatin1String("haiki");
    m_haikiPanel->setVisible(haiki);
    m_kintaiPanel->setVisible(!haiki);
}

void TFBook_WK6::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormShow();
}

void TFBook_WK6::FormShow()
{
    // Sets the discard date to today each time the form opens; the user may change it before
    // scanning.
    m_date->setDate(Clock::today());
    openWorkTable();
}

bool TFBook_WK6::changeBook(QSqlDatabase db, qint64 bookId)
{
    // The result is false when no book has that number, since no row is updated.
    if (m_mode == QLatin1String("haiki"))
        return Sql::exec(db, QStringLiteral("UPDATE Book SET haikiF=1, haiki_date=? WHERE BOOK_ID=?"),
                         {Sql::dateValue(m_date->date()), bookId})
                   .numRowsAffected() > 0;
    return Sql::exec(db, QStringLiteral("UPDATE Book SET kintaiF=1 WHERE BOOK_ID=?"), {bookId}).numRowsAffected() > 0;
}

void TFBook_WK6::HaikiKeyPress()
{
    if (!scan(m_haikiField)) return;
    // A short pause keeps the scanner's next label from arriving too soon.
    pause(1000);
    m_haikiField->clear();
    // The hint goes after the first successful discard scan, and nothing here shows it again.
    m_haikiHint->hide();
}

void TFBook_WK6::KintaiKeyPress()
{
    if (scan(m_kintaiField)) m_kintaiField->clear();
}
