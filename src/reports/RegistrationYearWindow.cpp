/*
 * Recreates the WTBL work table once, on the first opening show, so that fill has an empty table
 * to insert into. A run fills it for the chosen measure while the gauge follows the books, then
 * prints the rows in NDC_ID order. The window closes after the run, after an error as well.
 */
#include "reports/RegistrationYearWindow.h"

#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Progress.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlError>
#include <QVBoxLayout>

RegistrationYearWindow::RegistrationYearWindow(TDM& dm, RegistrationYears::Measure measure, const QString& caption,
                                               QWidget* parent)
    : QDialog(parent), m_dm(dm), m_measure(measure)
{
    setWindowTitle(caption);
    auto* outer = new QVBoxLayout(this);
    m_gauge = new QProgressBar(this);
    outer->addWidget(m_gauge);
    auto* buttons = new QHBoxLayout;
    m_run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    buttons->addWidget(m_run);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    // Slots run in the order they were connected, so waitUntilIdle runs before Button1Click.
    connect(m_run, &QPushButton::clicked, this, [] { waitUntilIdle(); });
    connect(m_run, &QPushButton::clicked, this, &RegistrationYearWindow::Button1Click);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void RegistrationYearWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event) && !m_loaded) FormShow();
}

void RegistrationYearWindow::FormShow()
{
    m_loaded = true;
    try {
        RegistrationYears::createWorkTable(m_dm);
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void RegistrationYearWindow::Button1Click()
{
    {
        // The inner block ends the guard before reject() closes the window.
        const ScopeGuard on = disabledDuring(m_run);
        try {
            // The year columns are placed by this stored year, while the headings use SchoolYear.
            const int year = Sql::toInt(m_dm.headValue(QStringLiteral("nendo")));
            RegistrationYears::fill(m_dm, m_measure, year, [this](int done, int total) {
                m_gauge->setMaximum(total);
                m_gauge->setValue(done);
            });
            report::Report r;
            // The headings name the school year the program holds since its start.
            RegistrationYears::buildReport(m_dm, r, m_measure, m_dm.SchoolYear);
            QSqlQuery q(m_dm.hmDb());
            // Ordered by code, so the rows of one kubun are adjacent for the report's group
            // footer.
            if (!q.exec(QStringLiteral("Select * From WTBL Order By NDC_ID"))) throw Sql::Error(q.lastError().text());
            r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));
            m_dm.frxHead(r);
            r.showReport(this);
        } catch (const Sql::Error& e) {
            Dialogs::error(e.message());
        }
    }
    // Reached on success and after an error alike.
    reject();
}
