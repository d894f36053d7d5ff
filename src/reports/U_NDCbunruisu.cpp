/*
 * Shows how the books that are not discarded spread over the NDC main classes, using the wNDC work
 * table in the hm database. On opening and on each later activation it does the following: it
 * seeds wNDC if empty, zeroes the counts, recounts from Book in the main database, derives shares
 * and differences, and reopens the grid with a sums footer. 再計算 reposts and recounts, and closing
 * posts any pending edit.
 */
#include "reports/U_NDCbunruisu.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Progress.h"
#include "platform/Sql.h"
#include "reports/StatsCommon.h"
#include "reports/StatsGrid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The work table has one row per main class. The count, share and difference are recomputed on
// each count, while the standard is the column the grid lets the user edit.
const QString kCreate = QStringLiteral(
    "CREATE TABLE wNDC(\nNDC大分類 Integer PRIMARY KEY,\n分類名 varchar(10),\n冊数 INTEGER,\n割合比 Float,\n"
    "基準 INTEGER,\n差異 Float\n)");

// Standards of the main classes in percent, first master row first.
constexpr int kStandards[] = {10, 10, 20, 10, 15, 5, 7, 8, 5, 10};

const QStringList kFields = {QStringLiteral("NDC大分類"), QStringLiteral("分類名"), QStringLiteral("冊数"),
                             QStringLiteral("割合比"),    QStringLiteral("基準"),   QStringLiteral("差異")};

} // namespace

TNDCbunruisu::TNDCbunruisu(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("NDC大分類図書"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("NDC大分類別図書"), this));
    // Both lines of the note show whole, without a scroll box.
    auto* note = new QLabel(QStringLiteral("基準(%)を入れて、再計算をしてください。\n変更した基準は保存されます。"), this);
    note->setStyleSheet(QStringLiteral("background: yellow; padding: 4px"));
    top->addWidget(note);
    m_recount = new QPushButton(QStringLiteral("再計算"), this);
    m_excel = new QPushButton(QStringLiteral("エクセル出力"), this);
    m_close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {m_recount, m_excel, m_close}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    outer->addLayout(top);
    m_grid = new StatsGrid(this);
    outer->addWidget(m_grid);
    // Connections fire in the order they are made, so waitUntilIdle runs before Button1Click
    // starts the recount.
    connect(m_recount, &QPushButton::clicked, this, [] { waitUntilIdle(); });
    connect(m_recount, &QPushButton::clicked, this, &TNDCbunruisu::Button1Click);
    connect(m_excel, &QPushButton::clicked, this, &TNDCbunruisu::Button2Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_table = TDataSet::table(dm.hmConnection(), QStringLiteral("wNDC"), QStringLiteral("NDC大分類"));
    // Class codes are padded to at least three digits: 0 shows as 000, and the unclassified row
    // 1000 stays 1000.
    m_grid->setFormat(kFields[0], [](const QVariant& v) {
        return v.isNull() ? QString() : QStringLiteral("%1").arg(v.toInt(), 3, 10, QLatin1Char('0'));
    });
    m_grid->setFormat(kFields[2], &Stats::groupedNumber);
    m_grid->setFormat(kFields[3], &Stats::oneDecimal);
    m_grid->setFormat(kFields[5], &Stats::oneDecimal);
    for (int i : {2, 3, 4, 5}) m_grid->setAlignment(kFields[i], Qt::AlignRight | Qt::AlignVCenter);
    m_grid->setEditable(kFields[4]);
}

TNDCbunruisu::~TNDCbunruisu() = default;

void TNDCbunruisu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a real opening counts here. m_justShown then lets changeEvent skip the activation that
    // follows the showing.
    if (!Forms::opens(event)) return;
    m_justShown = true;
    FormActivate();
}

void TNDCbunruisu::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Coming back from another window of the program counts again.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !isVisible()) return;
    // The first activation follows the showing, which has counted already.
    if (m_justShown) m_justShown = false;
    else FormActivate();
}

void TNDCbunruisu::FormActivate()
{
    // m_busy keeps an activation change delivered during a run from starting a second, nested run.
    if (m_busy) return;
    m_busy = true;
    try {
        postPending();
        prepareTable();
        // The counts are zeroed first because recount only updates classes that have books. A
        // class left with none then shows 0.
        Sql::exec(m_dm.hmDb(), QStringLiteral("UPDATE wndc SET 冊数=0"));
        recount();
        openGrid();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    m_busy = false;
}

void TNDCbunruisu::prepareTable()
{
    if (!Sql::tableExists(m_dm.hmDb(), QStringLiteral("wNDC"))) Sql::exec(m_dm.hmDb(), kCreate);
    // An existing row set is kept untouched, which is how standards edited in the grid survive to
    // the next opening.
    if (Sql::scalar(m_dm.hmDb(), QStringLiteral("SELECT Count(*) As cnt FROM wndc")).toInt() > 0) return;
    Sql::Transaction tx(m_dm.hmDb());
    // Main classes are the master rows whose code is a multiple of 100, so 100 qualifies and 110
    // does not.
    QSqlQuery master = Sql::exec(m_dm.mainDb(), QStringLiteral("SELECT NDC_ID, NDC FROM NDC WHERE CAST(NDC_ID As INT) % 100 = 0"));
    const QString insert = QStringLiteral("INSERT INTO wndc(NDC大分類,分類名,基準) VALUES(:PM1,:PM2,:PM3)");
    int position = 0;
    while (master.next()) {
        QString name = master.value(1).toString();
        name.remove(QStringLiteral("＜")).remove(QStringLiteral("＞"));
        // Main classes beyond the ten known ones get no standard.
        const QVariant standard = position < 10 ? QVariant(kStandards[position]) : QVariant(0);
        ++position;
        Sql::execNamed(m_dm.hmDb(), insert,
                       {{QStringLiteral(":PM1"), int(master.value(0).toDouble())}, {QStringLiteral(":PM2"), name},
                        {QStringLiteral(":PM3"), standard}});
    }
    // The extra row 1000 receives the books whose class is empty or missing. Its standard is 0.
    Sql::execNamed(m_dm.hmDb(), insert,
                   {{QStringLiteral(":PM1"), 1000}, {QStringLiteral(":PM2"), QStringLiteral("未分類")},
                    {QStringLiteral(":PM3"), 0}});
    tx.commit();
}

void TNDCbunruisu::recount()
{
    // The data set is closed while its rows are rewritten, and openGrid reopens it to read the new
    // values.
    m_table->Close();
    QSqlDatabase work = m_dm.hmDb();
    Sql::Transaction tx(work);
    // Books without a class form the group whose main class is empty. The
    // main class is grouped as a whole number: the sort of the groups
    // compares those much faster than floating-point ones.
    QSqlQuery groups = Sql::exec(m_dm.mainDb(),
                                 QStringLiteral("SELECT CAST(FLOOR(ndc_id/100)*100 AS INTEGER) as ndc, Count(*) as cnt "
                                                "FROM Book WHERE NOT haikiF = 1 Group By CAST(FLOOR(ndc_id/100)*100 AS INTEGER)"));
    // The groups split the same books the shares are taken of: their sum is the
    // total, without reading the books a second time.
    qint64 total = 0;
    while (groups.next()) {
        const QVariant cls = groups.value(0);
        // A NULL or empty class maps to row 1000. Any other group maps to its whole main class, so
        // a group reported as 300.0 updates row 300.
        const int key = cls.isNull() || cls.toString().isEmpty() ? 1000 : int(cls.toDouble());
        total += groups.value(1).toLongLong();
        Sql::execNamed(work, QStringLiteral("UPDATE wndc SET 冊数=:PM1 where NDC大分類=:PM2"),
                       {{QStringLiteral(":PM1"), groups.value(1)}, {QStringLiteral(":PM2"), key}});
    }
    // Without any book the share has no value, and neither has the difference.
    Sql::execNamed(work, QStringLiteral("UPDATE wndc SET 割合比= Round(CAST(冊数 as FLOAT)/:PM1*100*10)/10"),
                   {{QStringLiteral(":PM1"), total == 0 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(total)}});
    // With 37 of 250 books, a class's share is 37/250*100 = 14.8 (times 10, rounded, over 10).
    // With a standard of 15 its difference is 0.2, and a NULL share leaves the difference NULL.
    Sql::exec(work, QStringLiteral("UPDATE wndc SET 差異 = 基準-割合比"));
    tx.commit();
}

void TNDCbunruisu::openGrid()
{
    m_table->Open();
    m_grid->setDataSet(m_table.get(), kFields,
                       {QStringLiteral("NDC大分類"), QStringLiteral("分類名"), QStringLiteral("冊数"), QStringLiteral("割合比"),
                        QStringLiteral("基準(%)"), QStringLiteral("差異")});
    // The footer sums the whole table. Because each share was rounded to one decimal, the shares
    // may total 99.9 or 100.1.
    QSqlQuery sums = Sql::exec(m_dm.hmDb(), QStringLiteral("SELECT SUM(冊数), SUM(割合比), SUM(基準), SUM(差異) FROM wndc"));
    sums.next();
    m_grid->setFooter({QString(), QString(), Stats::groupedNumber(sums.value(0)), Stats::oneDecimal(sums.value(1)),
                       Stats::groupedNumber(sums.value(2)), Stats::oneDecimal(sums.value(3))});
}

void TNDCbunruisu::postPending()
{
    // Posting writes a standard typed in the grid back to wNDC. A closed table, or one in browse
    // state, has nothing to post.
    if (m_table->Active() && m_table->state() != TDataSet::State::Browse) m_table->Post();
}

void TNDCbunruisu::Button1Click()
{
    try {
        postPending();
        recount();
        openGrid();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void TNDCbunruisu::Button2Click() { GridToExcel(m_grid->view()); }

void TNDCbunruisu::FormClose()
{
    try {
        postPending();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    m_table->Close();
}

void TNDCbunruisu::done(int result)
{
    // Accept and reject both pass through done, so an edited standard is posted and the table
    // closed either way.
    FormClose();
    QDialog::done(result);
}
