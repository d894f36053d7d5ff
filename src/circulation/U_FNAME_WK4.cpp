/*
 * Asks for a range of user numbers, prints the borrowers in that range as a four-column list on A4
 * paper with one page per class, and remembers the range. The constructor fills both boxes from
 * the values stored under P1 and P2. Leaving a box pads its text to five digits. RunClick queries
 * the range in user-number order and previews the report. done writes the range back whichever
 * button closed the window.
 */
#include "circulation/U_FNAME_WK4.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Forms.h"
#include "platform/Sql.h"
#include "platform/report/Report.h"
#include "platform/report/SqlRowSource.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// The box's value as a five-digit number with leading zeros; not a number gives 00000.
QString fiveDigits(const QString& text)
{
    return QString::asprintf("%.5d", text.trimmed().toInt());
}

// The class is the first three characters of the user number, so "10101" and "10199" both fall in
// class "101"; the same function feeds the page header and the grouping.
QString classOf(const report::Record& r) { return r.text(QStringLiteral("seito_No")).left(3); }

} // namespace

TFNAME_WK4::TFNAME_WK4(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("範囲の指定"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("運用番号を入力してください"), this), 0, 0, 1, 3);
    m_from = new QLineEdit(this);
    m_to = new QLineEdit(this);
    for (QLineEdit* e : {m_from, m_to}) {
        e->setMaxLength(5);
        e->setAttribute(Qt::WA_InputMethodEnabled, false);
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
        e->installEventFilter(this);
    }
    Forms::addRange(grid, 1, this, QStringLiteral("開始番号"), QStringLiteral("終了番号"), m_from, m_to);
    grid->addWidget(new QLabel(QStringLiteral("（生徒番号の例: 1年1組を全員印刷する場合)"), this), 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("10101 ～ 10199"), this), 4, 0, 1, 3);
    auto* run = new QPushButton(QStringLiteral("実　　行"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    connect(run, &QPushButton::clicked, this, &TFNAME_WK4::RunClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    grid->addWidget(run, 5, 0);
    grid->addWidget(close, 5, 2);

    // A stored 123 comes back as "123" and gets its leading zeros only when the box loses focus.
    m_regist = std::make_unique<Regist>(dm, 11);
    m_from->setText(m_regist->value(QStringLiteral("P1")).toString());
    m_to->setText(m_regist->value(QStringLiteral("P2")).toString());
}

TFNAME_WK4::~TFNAME_WK4() = default;

bool TFNAME_WK4::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is also checked against the two boxes, so the cast below only ever sees a
    // QLineEdit.
    if (event->type() == QEvent::FocusOut && (watched == m_from || watched == m_to)) {
        auto* box = static_cast<QLineEdit*>(watched);
        box->setText(fiveDigits(box->text()));
    }
    return QDialog::eventFilter(watched, event);
}

void TFNAME_WK4::RunClick()
{
    // The bounds are bound as the boxes' text as it stands, so the query sees the five-digit
    // padding written by the focus filter.
    QSqlQuery q = Sql::execNamed(m_dm.mainDb(),
                                 QStringLiteral("Select * From NAME   where Seito_No>=:PM1 and Seito_No<=:PM2   Order By Seito_No"),
                                 {{QStringLiteral(":PM1"), m_from->text()}, {QStringLiteral(":PM2"), m_to->text()}});
    report::Report r;
    r.page(report::A4).margins(20, 5, 20, 20).columns(4, 42.5);
    m_dm.frxHead(r);
    r.setData(std::make_shared<report::SqlRowSource>(std::move(q)));
    auto& head = r.band(report::Band::PageHeader, 12);
    head.text(0, 2, 170, 8, QStringLiteral("ク　ラ　ス　別　一　覧")).size(14).bold().center();
    head.text(140, 2, 30, 8, &classOf).size(12).right();
    // Each new group starts a new page, so every class gets its own pages, and the header's class
    // text comes from that page's rows.
    r.groupHeader(&classOf, 0).startNewPage();
    auto& cell = r.band(report::Band::MasterData, 24);
    cell.text(0, 1, 42, 5, QStringLiteral("[Seito_No] [Name]")).size(9);
    cell.barcode(2, 7, 15, [](const report::Record& rec) { return rec.text(QStringLiteral("Name_ID")); })
        .visibleWhen([](const report::Record& rec) { return rec.text(QStringLiteral("Name_ID")).toLongLong() >= 1; });
    r.showReport(this);
    accept();
}

void TFNAME_WK4::done(int result)
{
    // toInt drops the padding, so "00123" is stored as 123; done runs on accept and reject alike,
    // so the range is kept even when the window is only closed.
    m_regist->setP(1, m_from->text().toInt());
    m_regist->setP(2, m_to->text().toInt());
    m_regist->save();
    QDialog::done(result);
}
