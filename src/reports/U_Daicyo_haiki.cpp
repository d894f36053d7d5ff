/*
 * Builds the discarded-books window on the shared ledger window and adds a two-button output
 * choice below its body. Button1Click builds one statement from the two dates. It then either
 * previews the rows with the ledger report layout, its own title and the period text, or writes
 * the same rows to a CSV file the user picks.
 */
#include "reports/U_Daicyo_haiki.h"

#include "data/MySQLite.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TDaicyo_haiki::TDaicyo_haiki(TDM& dm, QWidget* parent) : LedgerWindow(dm, ledgerSettings(), parent)
{
    auto* box = new QGroupBox(this);
    auto* grid = new QGridLayout(box);
    m_output = new QButtonGroup(box);
    const QString items[] = {QStringLiteral("印刷プレビュー"), QStringLiteral("CSV出力")};
    // Each button's id equals its index in items, and those are the ids Button1Click switches on.
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(items[i], box);
        m_output->addButton(b, i);
        grid->addWidget(b, 0, i);
    }
    body()->addWidget(box);
}

LedgerWindow::Settings TDaicyo_haiki::ledgerSettings()
{
    Settings s;
    s.registId = 31;
    s.caption = QStringLiteral("廃棄図書の印刷");
    s.rangeChoice = false;
    s.defaults = {{QStringLiteral("D1"), Clock::today()}, {QStringLiteral("D2"), Clock::today()}};
    return s;
}

Ledger::Statement TDaicyo_haiki::haikiStatement() const
{
    // DATE drops the time of day, so a book discarded at any hour of the last day still falls
    // within the inclusive bounds.
    return {Ledger::baseSql() + QStringLiteral(" where HaikiF = 1 and DATE(Haiki_Date)>=:PM1 and DATE(Haiki_Date)<=:PM2"),
            {{QStringLiteral(":PM1"), Sql::dateValue(dateFrom()->date())},
             {QStringLiteral(":PM2"), Sql::dateValue(dateTo()->date())}}};
}

void TDaicyo_haiki::Button1Click()
{
    const Ledger::Statement st = haikiStatement();
    switch (m_output->checkedId()) {
    case 0: {
        report::Report r;
        Ledger::buildLedgerReport(r);
        r.find(QStringLiteral("memo_title"))->setText(QStringLiteral("廃 棄 図 書 一 覧"));
        r.find(QStringLiteral("memo_hani"))->setText(Ledger::periodText(dateFrom()->date(), dateTo()->date()));
        preview(r, st);
        break;
    }
    case 1:
        writeCsv(st);
        break;
    default:
        break;   // no output chosen: nothing to do
    }
}

void TDaicyo_haiki::writeCsv(const Ledger::Statement& st)
{
    QString file = Dialogs::saveFileName(QStringLiteral("CSV出力"), QStringLiteral("廃棄図書"), QStringLiteral("CSV (*.CSV)"));
    if (file.isEmpty()) return;
    // A name typed without a suffix gets .CSV added, so list becomes list.CSV, while list.txt
    // stays as typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".CSV");
    auto query = TDataSet::query(dm().mainConnection(), AdaptSQLToDB(st.sql, dm().DBKind));
    // The statement's named parameters are bound one by one after its SQL text has been adapted to
    // the database kind.
    for (auto it = st.params.begin(); it != st.params.end(); ++it) query->setParam(it.key(), it.value());
    try {
        MySQLite::QueryToCSV(*query, file);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}
