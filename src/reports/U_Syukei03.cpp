/*
 * Tallies loans per class and month over a period and an optional user-number range. On first
 * showing it prepares the work table, restores the remembered range, sets the school year and
 * loads WTBL into the grid and its sums footer. 実行 refills WTBL through ClassLoans::fill and
 * reloads it, and 印刷 prints WTBL by class. Closing stores the dates and range through Regist.
 */
#include "reports/U_Syukei03.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Progress.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"
#include "reports/ClassLoans.h"
#include "reports/StatsCommon.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kColumns = 14;   // class, twelve months, total
}

Tsyukei03::Tsyukei03(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("クラス別貸出冊数集計"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    top->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));
    Stats::UserRange range = Stats::userRangeControls(this, QStringLiteral("例）　10108    ～    10130"), QString());
    m_rangeChoice = range.group;
    m_rangePanel = range.panel;
    m_userFrom = range.from;
    m_userTo = range.to;
    top->addWidget(range.choice);
    top->addWidget(range.panel);
    connect(m_rangeChoice, &QButtonGroup::idClicked, this, &Tsyukei03::RadioGroup1Click);
    m_run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* print = new QPushButton(QStringLiteral("印　　刷"), this);
    auto* excel = new QPushButton(QStringLiteral("エクセル出力"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {m_run, print, excel, close}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    outer->addLayout(top);
    // This is connected first, so waitUntilIdle runs before Button1Click on each click.
    connect(m_run, &QPushButton::clicked, this, [] { waitUntilIdle(); });
    connect(m_run, &QPushButton::clicked, this, &Tsyukei03::Button1Click);
    connect(print, &QPushButton::clicked, this, &Tsyukei03::Button2Click);
    connect(excel, &QPushButton::clicked, this, &Tsyukei03::Button3Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    m_model = new QStandardItemModel(0, kColumns, this);
    // The footer model is a single row over the same fourteen columns: the class count, then each
    // column's sum.
    m_sums = new QStandardItemModel(1, kColumns, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_footer = new QTableView(this);
    m_footer->setModel(m_sums);
    m_footer->horizontalHeader()->hide();
    m_footer->verticalHeader()->hide();
    // The height fits the single sums row plus a small margin, so no scroll bar appears.
    m_footer->setFixedHeight(m_footer->verticalHeader()->defaultSectionSize() + 4);
    outer->addWidget(m_grid, 1);
    outer->addWidget(m_footer);

    // Remembered values sit under id 27 with the period defaults. FormShow reads the user range
    // from them and FormClose writes everything back.
    m_regist = std::make_unique<Regist>(dm, 27, Regist::periodDefaults(dm));
}

Tsyukei03::~Tsyukei03() = default;

void Tsyukei03::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_loaded makes FormShow run only on the first opening, not when the dialog is shown again.
    if (Forms::opens(event) && !m_loaded) FormShow();
}

void Tsyukei03::FormShow()
{
    m_loaded = true;
    try {
        // A failure here is reported, but the rest of the setup still runs.
        ClassLoans::createWorkTable(m_dm);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    const Regist& row = *m_regist;
    m_userFrom->setText(row.S(1));
    m_userTo->setText(row.S(2));
    m_rangeChoice->button(0)->setChecked(true);
    // Checking a button from code does not emit idClicked, so the handler is called directly to
    // set the panel to match.
    RadioGroup1Click(0);
    QStringList titles{QStringLiteral("学年組")};
    for (int m = 0; m < 12; ++m) titles << ClassLoans::monthHeading(m);
    titles << QStringLiteral("合計");
    m_model->setHorizontalHeaderLabels(titles);
    // Always the current school year, whatever was remembered.
    m_dateFrom->setDate(m_dm.YearStart);
    m_dateTo->setDate(m_dm.YearEnd);
    EnterFilter::install(this);
    loadGrid();
}

// Choice 0 hides the user-number panel and choice 1 shows it.
void Tsyukei03::RadioGroup1Click(int item) { m_rangePanel->setVisible(item == 1); }

void Tsyukei03::Button1Click()
{
    // The run button stays disabled until the guard leaves scope, including when an error is
    // caught.
    const ScopeGuard on = disabledDuring(m_run);
    const auto [userFrom, userTo] = Stats::chosenUserRange(m_rangeChoice, m_userFrom, m_userTo);
    const ClassLoans::Filter f{m_dateFrom->date(), m_dateTo->date(), userFrom, userTo};
    try {
        // fill returns the number of loans it left out. The grid is reloaded before that count is
        // reported.
        const qint64 skipped = ClassLoans::fill(m_dm, f);
        loadGrid();
        if (skipped > 0)
            Dialogs::warning(QStringLiteral("利用者番号の先頭3桁が数字でない貸出 %1 冊は集計していません。").arg(skipped));
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void Tsyukei03::loadGrid()
{
    // Rows are rebuilt from scratch on each load, and a failed select leaves the grid empty.
    m_model->removeRows(0, m_model->rowCount());
    QVector<qint64> sums(kColumns, 0);
    QSqlQuery q(m_dm.hmDb());
    if (q.exec(QStringLiteral("Select * From WTBL"))) {
        while (q.next()) {
            QList<QStandardItem*> items;
            auto* cls = new QStandardItem(q.value(0).toString());
            cls->setTextAlignment(Qt::AlignCenter);
            items << cls;
            // Columns 1 to 13 hold the twelve months and the total, and each is added into the
            // footer's sums.
            for (int c = 1; c < kColumns; ++c) {
                const qint64 n = q.value(c).toLongLong();
                sums[c] += n;
                auto* item = new QStandardItem(Stats::groupedOrBlank(n));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                items << item;
            }
            m_model->appendRow(items);
        }
    }
    // The footer's first cell shows the number of class rows, so twelve classes show 12.
    m_sums->setItem(0, 0, new QStandardItem(QString::number(m_model->rowCount())));
    for (int c = 1; c < kColumns; ++c) {
        auto* item = new QStandardItem(Stats::groupedOrBlank(sums[c]));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_sums->setItem(0, c, item);
    }
    if (m_model->rowCount() > 0) m_grid->setCurrentIndex(m_model->index(0, 0));
}

void Tsyukei03::Button2Click()
{
    report::Report r;
    ClassLoans::buildReport(r);
    r.find(QStringLiteral("memo_hani"))->setText(Stats::periodText(m_dateFrom->date(), m_dateTo->date()));
    QSqlQuery q(m_dm.hmDb());
    // grade, the first character of Class, is added as an extra column beside WTBL's own columns
    // for the report.
    if (!q.exec(QStringLiteral("Select *, substr(Class,1,1) grade From WTBL Order By Class"))) {
        Dialogs::error(q.lastError().text());
        return;
    }
    // The query is moved into the row source, which from then on owns its results.
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));
    m_dm.frxHead(r);
    r.showReport(this);
}

void Tsyukei03::Button3Click() { GridToExcel(m_grid); }

void Tsyukei03::FormClose()
{
    // m_closed keeps a repeated done call from saving the values a second time.
    if (m_closed) return;
    m_closed = true;
    Regist& row = *m_regist;
    row.setD(1, m_dateFrom->date());
    row.setD(2, m_dateTo->date());
    row.setS(1, m_userFrom->text());
    row.setS(2, m_userTo->text());
    Stats::saveRemembered(row);
}

void Tsyukei03::done(int result)
{
    FormClose();
    QDialog::done(result);
}
