/*
 * Lists, class by class, how many loans each borrower of a user-number range had in a period,
 * split into those who borrowed and those who did not. fill writes one WTBL row per borrower into
 * the work database, marked as not lent. It then updates the rows of borrowers who have loans from
 * a per-borrower count query. Button1Click prints WTBL in two columns, ordered by class, lent
 * state and number, one class per page. The inputs are read through Regist on first showing and
 * after each run, and are written back once on closing.
 */
#include "reports/U_Syukei08.h"

#include "data/Regist.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/EnterFilter.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/SqlStatement.h"
#include "platform/report/Report.h"
#include "reports/StatsCommon.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Row handed to Regist, under which the user range and period are kept.
constexpr int kRegistRow = 28;

// The loan count is kashiSU, not Count: the report engine reads [COUNT] as
// its own row counter, which would hide a field of that name.
const QString kCreate = QStringLiteral(
    "Create Table WTBL( NAME_ID VarChar(6) Primary key not null, \r"
    "Seito_No VarChar(6),\r"
    "Name VarChar(20),\r"
    "Class VarChar(3),\r"
    "kashiSU Integer,\r"
    "Lent VarChar(10)\r"
    ")");


// Values of Lent: every borrower starts as kNone and becomes kSome when the count query finds
// loans; the report groups on this text.
const QString kNone = QStringLiteral("借りていない人");
const QString kSome = QStringLiteral("借りている人");

void buildReport(report::Report& r)
{
    // Two columns of 84 mm with 6 mm between them; each row shows number and name, then the loan
    // count.
    constexpr double colW = 84, rowH = 5;
    r.page(report::A4).margins(15, 10, 15, 8).columns(2, colW + 6);
    auto& head = r.band(report::Band::PageHeader, 18);
    head.text(0, 0, 180, 8, QStringLiteral("図 書 貸 出 数 一 覧")).size(14).bold().center();
    head.text(0, 10, 60, 5, QString()).name(QStringLiteral("memo_hani")).size(9);
    head.text(60, 10, 60, 5, QStringLiteral("[meisyou]")).size(9).center();
    head.text(120, 10, 60, 5, QString()).name(QStringLiteral("memo_Hani2")).size(9).right();

    // Each new class starts a new page; the zero-height Lent header below only marks where the
    // Lent footer falls.
    auto& cls = r.groupHeader(QStringLiteral("Class"), 7).startNewPage();
    cls.text(0, 1, 60, 6, QStringLiteral("運用番号　 氏　　　名")).size(9).frame(report::Frame::Bottom);
    cls.text(60, 1, 24, 6, QStringLiteral("貸出数")).size(9).frame(report::Frame::Bottom).right();
    r.groupHeader(QStringLiteral("Lent"), 0);

    auto& row = r.band(report::Band::MasterData, rowH);
    row.text(0, 0, 60, rowH, [](const report::Record& rec) {
        return rec.text(QStringLiteral("Seito_No")) + QStringLiteral("   ") + rec.text(QStringLiteral("Name"));
    }).size(9).wrap(false);
    row.text(60, 0, 24, rowH, QStringLiteral("[kashiSU]")).size(9).right();

    auto& lent = r.groupFooter(QStringLiteral("Lent"), 6);
    lent.text(0, 0, 60, 5, QStringLiteral("[Lent]  計")).size(9).frame(report::Frame::Top);
    // [COUNT] is the engine's row counter here, so it counts the borrowers in the group, not their
    // loans.
    lent.text(60, 0, 24, 5, QStringLiteral("[COUNT]人")).size(9).frame(report::Frame::Top).right();
    auto& clsEnd = r.groupFooter(QStringLiteral("Class"), 7);
    clsEnd.text(0, 1, 60, 5, QStringLiteral("合計人数")).size(9);
    clsEnd.text(60, 1, 24, 5, QStringLiteral("[COUNT]人")).size(9).right();
    r.band(report::Band::PageFooter, 6).text(0, 1, 180, 5, QStringLiteral("[PAGE#]")).size(9).right();
}

} // namespace

TSyukei08::TSyukei08(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("生徒貸出数集計"));
    auto* outer = new QVBoxLayout(this);
    m_numberFrom = Stats::userNumberEdit(this);
    m_numberTo = Stats::userNumberEdit(this);
    outer->addWidget(Stats::userRangePanel(this, m_numberFrom, m_numberTo,
                                           QStringLiteral("（利用者番号の例:1年1組8番から30番の場合)"),
                                           QStringLiteral("10108    ～    10130")));
    m_dateFrom = Stats::datePicker(this);
    m_dateTo = Stats::datePicker(this);
    outer->addWidget(Stats::periodBox(this, m_dateFrom, m_dateTo));
    outer->addWidget(new QLabel(QStringLiteral("クラスごとに改ページします。"), this));
    const Stats::RunClose buttons = Stats::runCloseButtons(this, QStringLiteral("実　　行"));
    m_run = buttons.run;
    m_close = buttons.close;
    outer->addLayout(buttons.row);
    connect(m_run, &QPushButton::clicked, this, &TSyukei08::Button1Click);
    m_regist = std::make_unique<Regist>(dm, kRegistRow, Regist::periodDefaults(dm));
}

TSyukei08::~TSyukei08() = default;

QString TSyukei08::countSql()
{
    // Borrower by borrower in user-number order, each one's loans of the period
    // from the borrower index alone (Cross Join fixes the order); grouped by the
    // row of the borrower, which follows that order, so the loans are never sorted.
    return QStringLiteral(
        "Select Name.NAME_ID,Name.Seito_No,count(*) as cnt From Name Cross Join kashibo On kashibo.name_ID = Name.name_ID "
        "Where (Seito_No >= :PM1 and Seito_No <= :PM2) and (kashidashibi >= :PM3 and kashidashibi < :PM4) "
        "Group By Name.Seito_No,Name.rowid");
}

void TSyukei08::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The Enter filter and the first reading of the inputs happen on the first opening only; later
    // readings come from Button1Click.
    if (Forms::opens(event) && !m_shown) {
        m_shown = true;
        EnterFilter::install(this);
        FormActivate();
    }
}

void TSyukei08::FormActivate()
{
    m_numberFrom->setText(m_regist->S(1));
    m_numberTo->setText(m_regist->S(2));
    Stats::loadPeriodOrToday(*m_regist, m_dateFrom, m_dateTo);
}

bool TSyukei08::fill()
{
    const QString from = m_numberFrom->text(), to = m_numberTo->text();
    try {
        // The transaction is opened before WTBL is dropped, and everything written after that is
        // committed together at the end.
        Sql::Transaction tx(m_dm.hmDb());
        QSqlQuery borrowers = Stats::run(
            m_dm.mainDb(),
            QStringLiteral("Select NAME_ID, Seito_No, Name From Name Where Seito_No >= :PM1 and Seito_No <= :PM2 "
                           "Order By name_ID"),
            {{QStringLiteral(":PM1"), from}, {QStringLiteral(":PM2"), to}});
        m_dm.DropTable(QStringLiteral("WTBL"));
        Sql::exec(m_dm.hmDb(), kCreate);
        QSqlQuery counts = Stats::run(m_dm.mainDb(), AdaptSQLToDB(countSql(), m_dm.DBKind),
                                      {{QStringLiteral(":PM1"), from},
                                       {QStringLiteral(":PM2"), to},
                                       {QStringLiteral(":PM3"), Sql::dateValue(m_dateFrom->date())},
                                       {QStringLiteral(":PM4"), Sql::dayAfter(m_dateTo->date())}});
        // Twenty thousand borrowers make as many inserts and updates: bound on
        // the work database's own handle, which costs a fraction of QtSql.
        Sql::Statement ins(m_dm.hmDb(),
                           QStringLiteral("INSERT INTO WTBL (NAME_ID, Seito_No, Name, Class, Lent) VALUES (?,?,?,?,?)"));
        while (borrowers.next()) {
            const QString number = borrowers.value(1).toString();
            // Class is the first three characters of the number, so 10108 gives 101; kashiSU stays
            // NULL until a count arrives.
            const QVariant values[] = {borrowers.value(0), number, borrowers.value(2), number.left(3), kNone};
            for (int i = 0; i < 5; ++i) ins.bind(i, values[i]);
            ins.step();   // throws when the row is refused
            // reset lets the same prepared statement take the next borrower's values.
            ins.reset();
        }
        Sql::Statement upd(m_dm.hmDb(),
                           QStringLiteral("UPDATE WTBL SET kashiSU=?, Lent=CASE WHEN ?>0 THEN ? ELSE Lent END WHERE NAME_ID=?"));
        while (counts.next()) {
            const qint64 n = counts.value(2).toLongLong();
            const QVariant values[] = {n, n, kSome, counts.value(0)};
            for (int i = 0; i < 4; ++i) upd.bind(i, values[i]);
            upd.step();
            upd.reset();
        }
        tx.commit();
        return true;
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
        return false;
    }
}

void TSyukei08::Button1Click()
{
    {
        const ScopeGuard on = disabledDuring(m_run);
        if (fill()) {
            report::Report r;
            buildReport(r);
            // Both memos use the inputs as they stand now, before FormActivate below restores the
            // stored ones.
            r.find(QStringLiteral("memo_hani"))->setText(Stats::periodText(m_dateFrom->date(), m_dateTo->date()));
            r.find(QStringLiteral("memo_Hani2"))->setText(Stats::userRangeText(m_numberFrom->text(), m_numberTo->text()));
            // Class, then Lent, then number: the order the two group bands need.
            Stats::previewWorkTable(m_dm, r, QStringLiteral("Select * From WTBL Order By Class,Lent,Seito_NO"), this);
        }
    }
    // The preview was a modal window: coming back reads the stored inputs again.
    FormActivate();
}

void TSyukei08::FormClose()
{
    // m_closed keeps a second call from done from saving twice.
    if (m_closed) return;
    m_closed = true;
    m_regist->setD(1, m_dateFrom->date());
    m_regist->setD(2, m_dateTo->date());
    m_regist->setS(1, m_numberFrom->text());
    m_regist->setS(2, m_numberTo->text());
    Stats::saveRemembered(*m_regist);
}

void TSyukei08::done(int result)
{
    // The inputs are saved before the base class ends the dialog.
    FormClose();
    QDialog::done(result);
}
