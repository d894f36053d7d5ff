#include "reports/U_nobesu.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Sql.h"
#include "reports/StatsCommon.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kRegistRow = 1568;
}

Tnobesu::Tnobesu(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("図書貸出延べ数"));
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("図書貸出延べ数"), this);
    title->setAlignment(Qt::AlignCenter);
    outer->addWidget(title);
    auto* period = new QGroupBox(QStringLiteral("集計期間"), this);
    auto* periodLayout = new QVBoxLayout(period);
    m_dateFrom = Stats::datePicker(period);
    m_dateTo = Stats::datePicker(period);
    periodLayout->addLayout(Stats::periodRow(period, QString(), m_dateFrom, m_dateTo));
    outer->addWidget(period);
    auto* results = new QGridLayout;
    m_visits = new QLabel(this);
    m_books = new QLabel(this);
    for (QLabel* l : {m_visits, m_books}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    results->addWidget(new QLabel(QStringLiteral("延べ貸出人数 ："), this), 0, 0);
    results->addWidget(m_visits, 0, 1);
    results->addWidget(new QLabel(QStringLiteral("延べ貸出冊数 ："), this), 1, 0);
    results->addWidget(m_books, 1, 1);
    outer->addLayout(results);
    auto* buttons = new QHBoxLayout;
    m_run = new QPushButton(QStringLiteral("実　行"), this);
    m_close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {m_run, m_close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, &Tnobesu::Button1Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_regist = std::make_unique<Regist>(dm, kRegistRow,
                                        QVariantMap{{QStringLiteral("D1"), dm.headValue(QStringLiteral("date1"))},
                                                    {QStringLiteral("D2"), dm.headValue(QStringLiteral("date2"))}});
}

Tnobesu::~Tnobesu() = default;

void Tnobesu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shown) FormShow();
}

void Tnobesu::FormShow()
{
    m_shown = true;
    const QDate today = Clock::today();
    m_dateFrom->setDate(m_regist->D(1).isValid() ? m_regist->D(1) : today);
    m_dateTo->setDate(m_regist->D(2).isValid() ? m_regist->D(2) : today);
    EnterFilter::install(this);
}

void Tnobesu::Button1Click()
{
    const QVariantMap period{{QStringLiteral(":PM1"), Sql::dateValue(m_dateFrom->date())},
                             {QStringLiteral(":PM2"), Sql::dateValue(m_dateTo->date())}};
    try {
        // One row per borrower and lend date; the database counts the rows.
        QSqlQuery visits = Stats::run(m_dm.mainDb(),
                                      QStringLiteral("SELECT COUNT(*) FROM (SELECT name_ID,kashidashibi, COUNT(*) FROM kashibo "
                                                     "WHERE kashidashibi BETWEEN :PM1 AND :PM2 GROUP BY name_ID, kashidashibi)"),
                                      period);
        const qint64 people = visits.next() ? visits.value(0).toLongLong() : 0;
        m_visits->setText(Stats::grouped(people) + QStringLiteral("　人"));
        QSqlQuery books = Stats::run(
            m_dm.mainDb(), QStringLiteral("SELECT COUNT(*) AS sosu FROM kashibo WHERE kashidashibi BETWEEN :PM1 AND :PM2"), period);
        const qint64 lent = books.next() ? books.value(0).toLongLong() : 0;
        m_books->setText(Stats::grouped(lent) + QStringLiteral("　冊"));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void Tnobesu::FormClose()
{
    if (m_closed) return;
    m_closed = true;
    m_regist->setD(1, m_dateFrom->date());
    m_regist->setD(2, m_dateTo->date());
    try {
        m_regist->save();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void Tnobesu::done(int result)
{
    FormClose();
    QDialog::done(result);
}
