/*
 * Shows a caller-owned dataset of duplicated user numbers in a read-only grid. setDataSet titles
 * the user-number and cnt columns and opens the dataset if needed. It then hides every other
 * column, puts the user number first and replaces any earlier model.
 */
#include "circulation/U_Fname_WK5.h"

#include "platform/DataSet.h"
#include "platform/DataSetModel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TFname_wk5::TFname_wk5(QWidget* parent) : QDialog(parent), m_grid(new QTableView(this))
{
    setWindowTitle(QStringLiteral("利用者番号の重複チェック"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("次の利用者番号が重複していますので、修正してください。"), this));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

void TFname_wk5::setDataSet(TDataSet& ds, const QString& userNoColumn)
{
    ds.defineField(userNoColumn, QStringLiteral("利用者番号"));
    ds.defineField(QStringLiteral("cnt"), QStringLiteral("重複数"));
    // Fields are titled before Open, and the dataset is opened only when it is not already active.
    if (!ds.Active()) ds.Open();
    // Only the two columns, the user number first whatever the query's order.
    for (const TDataSet::Field& f : ds.fields()) {
        const bool shown = f.name.compare(userNoColumn, Qt::CaseInsensitive) == 0
            || f.name.compare(QStringLiteral("cnt"), Qt::CaseInsensitive) == 0;
        ds.field(f.name)->visible = shown;
    }
    // A second call deletes the earlier model, so the grid shows only the latest dataset.
    delete m_model;
    m_model = new DataSetModel(&ds, this);
    m_grid->setModel(m_model);
    // Each model column is mapped back to its field to find the user-number column. For example,
    // with fields cnt and seito_No, the section at visual index 1 moves to 0.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (ds.fields()[m_model->fieldOf(c)].name.compare(userNoColumn, Qt::CaseInsensitive) == 0)
            m_grid->horizontalHeader()->moveSection(m_grid->horizontalHeader()->visualIndex(c), 0);
}
