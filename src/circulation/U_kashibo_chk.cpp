/*
 * Lists books that have more than one loan flagged as on loan, grouping those loans by book number
 * and keeping groups with a count above one. The list is read-only. Each time the window opens the
 * query is read; when it finds nothing, a message says there is no problem and the window closes
 * itself. The query is closed again whenever the window closes.
 */
#include "circulation/U_kashibo_chk.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

Tkashibo_chk::Tkashibo_chk(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("要チェックリスト"));
    m_query = TDataSet::query(dm.mainDb().connectionName(),
                              QStringLiteral("Select count(*) cnt, kashibo.autoID,Book.Book_ID,Book.syomei2 From kashibo "
                                             "left join Book On kashibo.Book_ID=Book.Book_ID "
                                             "where kashiFlg = 1 "
                                             "Group By kashibo.Book_ID "
                                             "Having cnt > 1"));
    m_query->defineField(QStringLiteral("cnt"), QStringLiteral("件数"), 6);
    // Read with the rows but shown as no column.
    m_query->defineField(QStringLiteral("autoID"), {}, 0, false);
    m_query->defineField(QStringLiteral("Book_ID"), QStringLiteral("図書番号"), 12);
    m_query->defineField(QStringLiteral("syomei2"), QStringLiteral("書名"), 40);

    auto* layout = new QVBoxLayout(this);
    auto* panel = new QGroupBox(QStringLiteral("確認が必要な図書"), this);
    auto* inner = new QVBoxLayout(panel);
    m_grid = new QTableView(panel);
    m_model = new DataSetModel(m_query.get(), this);
    m_grid->setModel(m_model);
    // The list cannot be edited.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    inner->addWidget(m_grid);
    layout->addWidget(panel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    resize(560, 400);
}

Tkashibo_chk::~Tkashibo_chk() = default;

int Tkashibo_chk::OpenQuery()
{
    m_query->Close();
    m_query->Open();
    // The number of books found, which FormActivate uses to decide whether to stay open.
    return m_query->RecordCount();
}

void Tkashibo_chk::FormActivate()
{
    // When books are found the window stays open to show them.
    if (OpenQuery() > 0) return;
    Dialogs::information(QStringLiteral("点検の結果問題ありません。"));
    m_query->Close();
    // Closing from inside the show would be undone by the modal loop starting.
    QTimer::singleShot(0, this, &QDialog::reject);
}

void Tkashibo_chk::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (Forms::opens(event)) FormActivate();
}

void Tkashibo_chk::done(int result)
{
    // The query is closed on every way the window closes.
    m_query->Close();
    QDialog::done(result);
}
