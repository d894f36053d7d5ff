/*
 * Counts, for a chosen period, the loans and the borrower visits, where a visit is one borrower on
 * one lend date, and shows both as grouped numbers. The period is kept by a Regist object. On the
 * first show it is loaded into the pickers, and when the dialog finishes it is written back. The
 * run button counts the loans first, and that count picks which of the two visit statements runs.
 */
#include "reports/U_nobesu.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "reports/StatsCommon.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kRegistRow = 1568;
// From about this many loans on, reading the whole borrower index costs less
// than sorting the period's loans.
constexpr qint64 kLoansReadByBorrower = 500000;
}

Tnobesu::Tnobesu(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("図書貸出延べ数"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("図書貸出延べ数"), this);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    outer->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));
    auto* results = new QGridLayout;
    m_visits = new QLabel(this);
    m_books = new QLabel(this);
    for (QLabel* l : {m_visits, m_books}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    results->addWidget(new QLabel(QStringLiteral("延べ貸出人数 ："), this), 0, 0);
    results->addWidget(m_visits, 0, 1);
    results->addWidget(new QLabel(QStringLiteral("延べ貸出冊数 ："), this), 1, 0);
    results->addWidget(m_books, 1, 1);
    outer->addLayout(results);
    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　行"));
    m_run = buttons.run;
    m_close = buttons.close;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, &Tnobesu::Button1Click);
    m_regist = std::make_unique<Regist>(dm, kRegistRow, Stats::periodOnlyDefaults(dm));
}

Tnobesu::~Tnobesu() = default;

void Tnobesu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The remembered period is loaded only on the first show, so later shows keep whatever the
    // user has picked.
    if (Forms::opens(event) && !m_shown) FormShow();
}

void Tnobesu::FormShow()
{
    m_shown = true;
    Stats::loadPeriodOrToday(*m_regist, m_dateFrom, m_dateTo);
    EnterFilter::install(this);
}

QString Tnobesu::visitsSql(qint64 loans)
{
    // One row per lend date and borrower; the database counts the rows.
    // A short period is grouped along the date index; the loans of a long
    // one would all be sorted that way, so they are read along the borrower
    // index instead, which holds them in borrower and date order already.
    if (loans < kLoansReadByBorrower)
        return QStringLiteral("SELECT COUNT(*) FROM (SELECT kashidashibi, name_ID FROM kashibo "
                              "WHERE kashidashibi >= :PM1 AND kashidashibi < :PM2 "
                              "GROUP BY kashidashibi, name_ID)");
    return QStringLiteral("SELECT COUNT(*) FROM (SELECT name_ID, kashidashibi FROM kashibo "
                          "INDEXED BY kashibo_NAME_ID_kashidashibi "
                          "WHERE kashidashibi >= :PM1 AND kashidashibi < :PM2 "
                          "GROUP BY name_ID, kashidashibi)");
}

void Tnobesu::Button1Click()
{
    // The same period binding serves both queries: the from date is inclusive, and the :PM2 bound
    // is exclusive.
    const QVariantMap period{{QStringLiteral(":PM1"), Sql::dateValue(m_dateFrom->date())},
                             {QStringLiteral(":PM2"), Sql::dayAfter(m_dateTo->date())}};
    try {
        QSqlQuery books = Stats::run(
            m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) AS sosu FROM kashibo WHERE kashidashibi >= :PM1 AND kashidashibi < :PM2"), period);
        // If the count returns no row, the value is 0. finish releases this query before the
        // second one runs on the same database.
        const qint64 lent = books.next() ? books.value(0).toLongLong() : 0;
        books.finish();
        QSqlQuery visits = Stats::run(m_dm.mainDb(), visitsSql(lent), period);
        const qint64 people = visits.next() ? visits.value(0).toLongLong() : 0;
        m_visits->setText(Stats::grouped(people) + QStringLiteral("　人"));
        m_books->setText(Stats::grouped(lent) + QStringLiteral("　冊"));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void Tnobesu::FormClose()
{
    // done always calls this method, and the flag keeps the period from being written more than
    // once.
    if (m_closed) return;
    m_closed = true;
    // Slots 1 and 2 of the Regist hold the from and to dates. They are stored before
    // saveRemembered writes them out.
    m_regist->setD(1, m_dateFrom->date());
    m_regist->setD(2, m_dateTo->date());
    Stats::saveRemembered(*m_regist);
}

void Tnobesu::done(int result)
{
    FormClose();
    QDialog::done(result);
}
