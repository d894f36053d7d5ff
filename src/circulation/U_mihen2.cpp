/*
 * Shows every open loan in a read-only grid whose statement is kept as a list of lines. Choosing
 * an order replaces one of those lines and reruns the query. Each time the data set opens, the
 * visible columns and the count label are refreshed. Printing feeds the open data set to a report,
 * while Excel output works from the grid. Only the first qualifying show opens the list; later
 * opens come from the order buttons.
 */
#include "circulation/U_mihen2.h"

#include "circulation/Overdue.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Mylib.h"
#include "platform/Sql.h"
#include "platform/report/DataSetRowSource.h"
#include "platform/report/Report.h"
#include "platform/DataSetOpen.h"
#include "platform/Forms.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

Tmihen2::Tmihen2(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_lines(Overdue::onLoanLines()), m_list(TDataSet::query(dm.mainConnection())),
      m_grid(new QTableView(this)), m_model(new DataSetModel(m_list.get(), this)), m_order(new QButtonGroup(this)),
      m_count(new QLabel(this))
{
    setWindowTitle(QStringLiteral("貸出中図書一覧"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* print = new QPushButton(QStringLiteral("印　刷"), this);
    auto* excel = new QPushButton(QStringLiteral("エクセル出力"), this);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    for (QPushButton* b : {print, excel, close}) b->setAutoDefault(false);
    auto* orderBox = new QGroupBox(QStringLiteral("整列"), this);
    auto* orders = new QGridLayout(orderBox);
    const QStringList captions = Overdue::onLoanOrders();
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], orderBox);
        // The button id is the caption index, which OrderClick hands to Overdue::onLoanOrderLine.
        m_order->addButton(b, i);
        // Two buttons per column: index i goes to row i % 2 and column i / 2, so captions 0 and 1
        // fill the first column and 2 and 3 the second.
        orders->addWidget(b, i % 2, i / 2);
    }
    top->addWidget(print);
    top->addWidget(excel);
    top->addWidget(orderBox);
    top->addStretch();
    top->addWidget(close);
    layout->addLayout(top);
    connect(print, &QPushButton::clicked, this, &Tmihen2::PrintClick);
    connect(excel, &QPushButton::clicked, this, &Tmihen2::ExcelClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_order, &QButtonGroup::idClicked, this, &Tmihen2::OrderClick);

    const std::pair<const char*, const char*> columns[] = {
        {"Seito_No", "利用者番号"}, {"Name", "氏名"},       {"BOOK_ID", "図書番号"},       {"seikyu", "請求記号"},
        {"syomei2", "書名"},        {"kashidashibi", "貸出日"}, {"henkyakuyotei", "返却予定日"}};
    QStringList order;
    for (const auto& [name, label] : columns) {
        // Labels are defined up front. Fields the statement brings that are not in this list are
        // hidden once the set opens.
        m_list->defineField(QString::fromLatin1(name), QString::fromUtf8(label));
        order << QString::fromLatin1(name);
    }
    // Kept for the opened handler, which runs long after this local list is gone.
    m_columns = order;
    m_model->setColumnOrder(order);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_count);
    // Runs after every open, so the statement of a new order gets the same visible columns, column
    // order and count.
    connect(m_list.get(), &TDataSet::opened, this, [this] {
        // Only the named columns are shown, whatever else the statement brings.
        for (const TDataSet::Field& f : m_list->fields()) {
            bool shown = false;
            // Compared case-insensitively, so a field the statement names in another case still
            // counts as one of the listed columns.
            for (const QString& c : m_columns) shown = shown || f.name.compare(c, Qt::CaseInsensitive) == 0;
            m_list->field(f.name)->visible = shown;
        }
        m_model->setColumnOrder(m_columns);
        m_count->setText(QStringLiteral("%1 件").arg(m_list->RecordCount()));
    });
}

Tmihen2::~Tmihen2()
{
    m_grid->setModel(nullptr);
}

void Tmihen2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // m_shown lets only the first qualifying show open the list. Later shows keep what is loaded
    // and the chosen order.
    if (Forms::opens(event) && !m_shown) FormShow();
}

void Tmihen2::FormShow()
{
    m_shown = true;
    openList();
}

void Tmihen2::openList()
{
    // Closed first so the statement can be replaced. The joined lines pass through AdaptSQLToDB
    // with the connection's DBKind before being set.
    m_list->Close();
    m_list->setSQL(AdaptSQLToDB(m_lines.join(u'\n'), m_dm.DBKind));
    openOrShowError(*m_list);
}

void Tmihen2::OrderClick(int choice)
{
    m_lines[4] = Overdue::onLoanOrderLine(choice);
    openList();
}

void Tmihen2::PrintClick()
{
    // Nothing is printed while the list is closed.
    if (!m_list->Active()) return;
    report::Report r;
    Overdue::buildOnLoanList(r);
    m_dm.frxHead(r);
    r.setData(std::make_shared<report::DataSetRowSource>(*m_list));
    r.showReport(this);
    // Moves the data set back to its first row once the report has been shown.
    m_list->First();
}

void Tmihen2::ExcelClick()
{
    // Works from the grid rather than from the data set.
    GridToExcel(m_grid);
}
