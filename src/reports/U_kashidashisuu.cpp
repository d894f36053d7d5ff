/*
 * Shows the loans of the current school year as a day-by-month table with a total column and a
 * footer of column sums. The constructor lays out the heading, buttons and grid, binds a dataset
 * to the work table WKkashisuu keyed by days, and calls FormCreate. FormCreate drops and recreates
 * that table, and build fills it from the main database's grouped loan counts before reopening the
 * dataset. Showing the dialog writes the heading, and the Excel button exports the grid's view.
 */
#include "reports/U_kashidashisuu.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "reports/StatsCommon.h"
#include "reports/StatsGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QVBoxLayout>

namespace {

// The months of a school year in their order.
constexpr int kMonths[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3};

// Builds the work table's DDL: a days key, one integer column per school-year month named by its
// number ("4" … "3"), then the total column.
QString createStatement()
{
    QStringList lines{QStringLiteral("CREATE TABLE  WKkashisuu("), QStringLiteral("days INTEGER Primary key Not null,")};
    for (int m : kMonths) lines << QStringLiteral("\"%1\" INTEGER,").arg(m);
    lines << QStringLiteral("\"合計\" INTEGER") << QStringLiteral(")");
    return lines.join(u'\n');
}

// Counts the loans per calendar day; :PM2 is an exclusive upper bound because of the "<".
const QString kLoans = QStringLiteral(
    "SELECT strftime('%Y', kashidashibi) yy , strftime('%m', kashidashibi) mm ,strftime('%d', kashidashibi) dd ,"
    "count(Book_ID) cnt from kashibo\n"
    "where kashidashibi>=:PM1 and kashidashibi<:PM2\n"
    "GROUP BY yy,mm,dd");

} // namespace

Tkashidashisuu::Tkashidashisuu(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("貸出数統計"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_heading = new QLabel(this);
    top->addWidget(m_heading);
    top->addStretch();
    m_excel = new QPushButton(QStringLiteral("エクセル出力"), this);
    m_close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {m_excel, m_close}) {
        b->setAutoDefault(false);
        top->addWidget(b);
    }
    outer->addLayout(top);
    m_grid = new StatsGrid(this);
    outer->addWidget(m_grid);
    connect(m_excel, &QPushButton::clicked, this, &Tkashidashisuu::Button1Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    m_table = TDataSet::table(dm.hmConnection(), QStringLiteral("WKkashisuu"), QStringLiteral("days"));
    m_grid->setAlignment(QStringLiteral("days"), Qt::AlignCenter);
    FormCreate();
}

Tkashidashisuu::~Tkashidashisuu() = default;

void Tkashidashisuu::FormCreate()
{
    // The dataset is closed before the table it reads is dropped and made again; build reopens it
    // at its end.
    m_table->Close();
    QSqlQuery drop(m_dm.hmDb());
    drop.exec(QStringLiteral("DROP TABLE WKkashisuu"));   // absent the first time
    try {
        Sql::exec(m_dm.hmDb(), createStatement());
        build();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void Tkashidashisuu::build()
{
    const int year = m_dm.SchoolYear;
    QSqlDatabase work = m_dm.hmDb();
    Sql::Transaction tx(work);
    // For SchoolYear 2024 the range starts at 2024-04-01 and ends before the :PM2 value built from
    // 2025-03-31. Within such a range each month number occurs in only one year, so each month and
    // day pair arrives once.
    QSqlQuery loans = Stats::run(m_dm.mainDb(), AdaptSQLToDB(kLoans, m_dm.DBKind),
                                 {{QStringLiteral(":PM1"), Sql::dateValue(QDate(year, 4, 1))},
                                  {QStringLiteral(":PM2"), Sql::dayAfter(QDate(year + 1, 3, 31))}});
    while (loans.next()) {
        // The columns are read by position: 1 is the month and 2 is the day, as text such as "06".
        // toInt turns "06" into 6, which matches the column named "6".
        const int month = loans.value(1).toInt(), day = loans.value(2).toInt();
        const qint64 count = loans.value(3).toLongLong();
        // One row per day of the month; the month's column takes the count.
        Sql::exec(work, QStringLiteral("INSERT OR IGNORE INTO WKkashisuu (days) VALUES (?)"), {day});
        // Because each month and day pair arrives once, the month column is simply set, while the
        // total adds to itself. For example, 5 loans on June 3 and 2 on July 3 give row 3 the
        // values "6"=5, "7"=2 and 合計=7.
        Sql::exec(work,
                  QStringLiteral("UPDATE WKkashisuu SET \"%1\" = ?, \"合計\" = IFNULL(\"合計\", 0) + ? WHERE days = ?").arg(month),
                  {count, count, day});
    }
    // All inserts and updates of the loop are committed together here.
    tx.commit();

    QStringList fields{QStringLiteral("days")}, titles{QStringLiteral("日付")}, sums{QStringLiteral("合計")};
    QStringList sumTerms;
    for (int m : kMonths) {
        fields << QString::number(m);
        titles << QStringLiteral("%1月").arg(m);
    }
    fields << QStringLiteral("合計");
    titles << QStringLiteral("合計");
    // Every field but days gets a sum, making 12 months plus 合計, which is 13 terms. The terms keep
    // the order of fields, so value i-1 belongs to field i.
    for (qsizetype i = 1; i < fields.size(); ++i) sumTerms << QStringLiteral("SUM(\"%1\")").arg(fields[i]);
    QSqlQuery total = Sql::exec(work, QStringLiteral("SELECT %1 FROM WKkashisuu").arg(sumTerms.join(u',')));
    total.next();
    for (qsizetype i = 1; i < fields.size(); ++i) sums << Stats::groupedNumber(total.value(int(i - 1)));
    m_table->Open();
    m_grid->setDataSet(m_table.get(), fields, titles);
    m_grid->setFooter(sums);
    m_table->First();
}

void Tkashidashisuu::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormActivate();
}

void Tkashidashisuu::FormActivate()
{
    m_heading->setText(QString::number(m_dm.SchoolYear) + QStringLiteral("年度の図書貸出数統計"));
}

void Tkashidashisuu::Button1Click() { GridToExcel(m_grid->view()); }
