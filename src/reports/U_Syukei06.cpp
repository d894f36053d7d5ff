/*
 * Shows the personal lending record of a user-number range over a period. The inputs are read
 * through Regist on every opening and after every run, and are written back only on closing.
 * Button1Click passes them in a Lending::Filter to the shared report layout and record source,
 * fills the two range memos and shows the report, leaving the window open.
 */
#include "reports/U_Syukei06.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "reports/LendingRanking.h"
#include "reports/StatsCommon.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSyukei06::TSyukei06(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("個人貸出記録"));
    auto* outer = new QVBoxLayout(this);
    m_userFrom = Stats::userNumberEdit(this);
    m_userTo = Stats::userNumberEdit(this);
    outer->addWidget(Stats::userRangePanel(this, m_userFrom, m_userTo,
                                           QStringLiteral("（利用者番号の例:1年1組8番から30番の場合)"),
                                           QStringLiteral("10108    ～    10130")));
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    outer->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));
    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　　行"));
    m_run = buttons.run;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, &TSyukei06::Button1Click);
    // Installed once in the constructor rather than on first showing.
    EnterFilter::install(this);
    m_regist = std::make_unique<Regist>(dm, 26, Regist::periodDefaults(dm));
}

TSyukei06::~TSyukei06() = default;

void TSyukei06::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // There is no first-time guard, so the stored inputs are reloaded on every opening.
    if (Forms::opens(event)) FormActivate();
}

void TSyukei06::FormActivate()
{
    const Regist& row = *m_regist;
    m_userFrom->setText(row.S(1));
    m_userTo->setText(row.S(2));
    m_dateFrom->setDate(row.D(1));
    m_dateTo->setDate(row.D(2));
}

void TSyukei06::Button1Click()
{
    {
        const ScopeGuard on = disabledDuring(m_run);
        const Lending::Filter f{m_dateFrom->date(), m_dateTo->date(), m_userFrom->text(), m_userTo->text()};
        try {
            report::Report r;
            Lending::buildPersonalReport(r);
            // Memos named by buildPersonalReport take the period and the user range as text.
            r.find(QStringLiteral("memo_hani"))->setText(Stats::periodText(f.from, f.to));
            r.find(QStringLiteral("memo_Hani2"))->setText(Stats::userRangeText(f.userFrom, f.userTo));
            r.setData(Lending::personalRecord(m_dm, f));
            m_dm.frxHead(r);
            r.showReport(this);
        } catch (const Sql::Error& e) {
            Dialogs::error(e.message());
        }
    }
    // Edits made before the run give way to the stored values, which change only in FormClose.
    FormActivate();
}

void TSyukei06::FormClose()
{
    // m_closed makes a second call from done do nothing.
    if (m_closed) return;
    m_closed = true;
    Regist& row = *m_regist;
    row.setS(1, m_userFrom->text());
    row.setS(2, m_userTo->text());
    row.setD(1, m_dateFrom->date());
    row.setD(2, m_dateTo->date());
    Stats::saveRemembered(row);
}

void TSyukei06::done(int result)
{
    FormClose();
    QDialog::done(result);
}
