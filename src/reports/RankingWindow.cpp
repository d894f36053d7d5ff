/*
 * Collects a period, a minimum count, a user-number range choice and, for the title ranking only,
 * whether borrower names are listed, then builds and shows one of two reports. The inputs come
 * from a Regist row created in the constructor: FormShow loads them on the first opening show, and
 * FormClose writes them back once when done() ends the dialog. run() picks one of two templates.
 * The title template gets Lending::titleRanking as its data; the borrower template reads
 * borrowerRankingSql through an SqlRowSource. Both templates carry the period and range memos that
 * run() fills.
 */
#include "reports/RankingWindow.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/MemoryTable.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"
#include "reports/LendingRanking.h"
#include "reports/StatsCommon.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <climits>

RankingWindow::RankingWindow(TDM& dm, const Settings& settings, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_settings(settings)
{
    setWindowTitle(settings.caption);
    auto* outer = new QVBoxLayout(this);
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    outer->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));

    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("貸出数"), this));
    m_minimum = new QSpinBox(this);
    // The box itself limits nothing; only remembered values are raised to 1 in FormShow, and the
    // borrower statement still drops borrowers with no loans.
    m_minimum->setRange(INT_MIN, INT_MAX);
    m_minimum->setValue(1);
    countRow->addWidget(m_minimum);
    countRow->addWidget(new QLabel(QStringLiteral("冊以上"), this));
    countRow->addStretch();
    outer->addLayout(countRow);

    // m_names exists only for the title ranking; FormShow and FormClose test it, and run() reads
    // it only in the titles branch.
    if (settings.titles) {
        auto* box = new QGroupBox(QStringLiteral("利用者名の表示"), this);
        auto* col = new QVBoxLayout(box);
        m_names = new QButtonGroup(box);
        const QString items[] = {QStringLiteral("利用者名は出さない"), QStringLiteral("利用者名も出す")};
        for (int i = 0; i < 2; ++i) {
            auto* b = new QRadioButton(items[i], box);
            m_names->addButton(b, i);
            col->addWidget(b);
        }
        outer->addWidget(box);
    }

    Stats::UserRange range = Stats::userRangeControls(this, settings.hint, settings.example);
    m_rangeChoice = range.group;
    m_rangePanel = range.panel;
    m_userFrom = range.from;
    m_userTo = range.to;
    outer->addWidget(range.choice);
    outer->addWidget(range.panel);
    connect(m_rangeChoice, &QButtonGroup::idClicked, this, &RankingWindow::RadioGroup2Click);

    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　　行"));
    m_run = buttons.run;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, &RankingWindow::Button1Click);

    m_regist = std::make_unique<Regist>(dm, settings.registId, Regist::periodDefaults(dm));
}

RankingWindow::~RankingWindow() = default;

void RankingWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_loaded keeps a later show from reloading the remembered inputs over the user's edits.
    if (Forms::opens(event) && !m_loaded) FormShow();
}

void RankingWindow::FormShow()
{
    m_loaded = true;
    const Regist& row = *m_regist;
    m_dateFrom->setDate(row.D(1));
    m_dateTo->setDate(row.D(2));
    m_userFrom->setText(row.S(1));
    m_userTo->setText(row.S(2));
    // A stored 0 or negative count comes back as 1.
    m_minimum->setValue(qMax(1, row.P(1)));
    // Clamped so that button() gets an id that exists: a stored 5 selects button 1.
    if (m_names) m_names->button(qBound(0, row.P(3), 1))->setChecked(true);
    const int range = qBound(0, row.P(4), 1);
    m_rangeChoice->button(range)->setChecked(true);
    // Called by hand because setChecked does not emit idClicked, so the panel would otherwise keep
    // its initial visibility.
    RadioGroup2Click(range);
    EnterFilter::install(this);
}

void RankingWindow::RadioGroup2Click(int item) { m_rangePanel->setVisible(item == 1); }

void RankingWindow::Button1Click()
{
    // The guard lives until this method returns, covering the run, the preview and any error
    // dialog.
    const ScopeGuard on = disabledDuring(m_run);
    try {
        run();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void RankingWindow::run()
{
    const auto [userFrom, userTo] = Stats::chosenUserRange(m_rangeChoice, m_userFrom, m_userTo);
    Lending::Filter f{m_dateFrom->date(), m_dateTo->date(), userFrom, userTo};
    report::Report r;
    if (m_settings.titles) {
        // One flag picks both the template's borrower line and whether titleRanking builds the
        // borrowers field that line prints.
        const bool withNames = m_names->checkedId() == 1;
        Lending::buildTitleReport(r, withNames);
        r.setData(Lending::titleRanking(m_dm, f, m_minimum->value(), withNames));
        // The title band was built with an empty title, so the text is set here.
        r.find(QStringLiteral("memo_title"))->setText(QStringLiteral("貸出図書ランキング（書名別）"));
    } else {
        Lending::buildBorrowerReport(r);
        r.setData(std::make_shared<report::SqlRowSource>(
            Stats::open(m_dm, Lending::borrowerRankingSql(), Lending::rankingParams(f, m_minimum->value()))));
    }
    r.find(QStringLiteral("memo_Hani"))->setText(Stats::periodText(f.from, f.to));
    r.find(QStringLiteral("memo_Hani2"))->setText(Stats::userRangeText(f.userFrom, f.userTo));
    m_dm.frxHead(r);
    r.showReport(this);
}

void RankingWindow::FormClose()
{
    if (m_closed) return;
    m_closed = true;
    Regist& row = *m_regist;
    row.setD(1, m_dateFrom->date());
    row.setD(2, m_dateTo->date());
    row.setS(1, m_userFrom->text());
    row.setS(2, m_userTo->text());
    row.setP(1, m_minimum->value());
    // checkedId() is -1 when no button is checked; it is stored as 0.
    if (m_names) row.setP(3, qMax(0, m_names->checkedId()));
    row.setP(4, qMax(0, m_rangeChoice->checkedId()));
    Stats::saveRemembered(row);
}

void RankingWindow::done(int result)
{
    // Runs for accept, reject and closing alike; m_closed keeps a second call from writing again.
    FormClose();
    QDialog::done(result);
}
