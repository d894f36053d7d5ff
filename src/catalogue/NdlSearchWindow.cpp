/*
 * Builds the search form and a grid over a TDataSet named wk, whose fields are defined from
 * `columns`. The table is opened only by openList after each search. Button1Click closes the list,
 * calls NDLN2 with the three edit texts under a LookupStop, then reopens the list. Selecting a
 * grid row moves the data set, which DetailsClick reads to open the hit's page. done closes the
 * list before the window goes.
 */
#include "catalogue/NdlSearchWindow.h"

#include "catalogue/LookupStop.h"
#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/ScopeGuard.h"
#include "platform/Shell.h"
#include "platform/Sql.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

NdlSearchWindow::NdlSearchWindow(TDM& dm, const QString& limitText, const QStringList& columns, QWidget* parent)
    : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("書名検索（国立国会図書館）"));
    m_table = TDataSet::table(dm.hmConnection(), QStringLiteral("wk"), QString());

    auto* col = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    const QString labels[3] = {QStringLiteral("書名"), QStringLiteral("著者"), QStringLiteral("出版社")};
    // Edits 0, 1 and 2 are title, author and publisher, as the accessors and the Enter cycle
    // expect.
    for (int i = 0; i < 3; ++i) {
        form->addWidget(new QLabel(labels[i], this), i, 0);
        m_edits[i] = new QLineEdit(this);
        m_edits[i]->installEventFilter(this);
        form->addWidget(m_edits[i], i, 1);
    }
    m_search = new QPushButton(QStringLiteral("検索実行"), this);
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, this, &NdlSearchWindow::Button1Click);
    form->addWidget(m_search, 0, 2);
    m_limit = new QLabel(limitText, this);
    form->addWidget(m_limit, 1, 2);
    col->addLayout(form);

    m_grid = new QTableView(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    col->addWidget(m_grid, 1);
    QStringList order;
    for (const QString& c : columns) {
        // A spec "field:label" splits at the first colon. Section 1 runs to the end, so "TITLE:書名"
        // gives TITLE and 書名, and a label may itself hold colons.
        const QString field = c.section(u':', 0, 0);
        m_table->defineField(field, c.section(u':', 1));
        order << field;
    }
    m_model = new DataSetModel(m_table.get(), this);
    m_model->setColumnOrder(order);
    m_grid->setModel(m_model);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                // The data set follows the grid row, so DetailsClick reads the selected hit.
                if (now.isValid() && m_table->RecNo() != now.row()) m_table->MoveTo(now.row());
            });

    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    col->addLayout(m_buttons);
    auto* details = addButton(QStringLiteral("書誌の詳細"));
    connect(details, &QPushButton::clicked, this, &NdlSearchWindow::DetailsClick);
    resize(900, 560);
}

NdlSearchWindow::~NdlSearchWindow() = default;

QPushButton* NdlSearchWindow::addButton(const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setAutoDefault(false);
    // Inserting before the last item keeps the stretch at the right end. Buttons therefore line up
    // from the left in the order they are added.
    m_buttons->insertWidget(m_buttons->count() - 1, b);
    return b;
}

void NdlSearchWindow::openList()
{
    // Close then Open rereads the list. The first hit is selected only when there is one.
    m_table->Close();
    m_table->Open();
    if (!m_table->IsEmpty()) m_grid->setCurrentIndex(m_model->index(0, 0));
}

void NdlSearchWindow::closeList() { m_table->Close(); }

void NdlSearchWindow::Button1Click()
{
    // The guard lives until the call ends, covering the search and the reopen.
    const ScopeGuard on = disabledDuring(m_search);
    closeList();
    {
        // The stop's scope ends before openList, so its window is gone before the grid refills.
        const LookupStop stop(QStringLiteral("国立国会図書館を検索しています…"));
        m_dm.NDLN2(titleEdit()->text(), authorEdit()->text(), publisherEdit()->text());
    }
    try {
        openList();
    } catch (const Sql::Error&) {
        // The search could not create the list: the grid stays empty.
    }
}

void NdlSearchWindow::DetailsClick()
{
    // A closed or empty list has no current row to read.
    if (!m_table->Active() || m_table->IsEmpty()) return;
    const QString id = m_table->text(QStringLiteral("URL"));
    // The page address is the base URL, "/books/" and the URL field. An empty field opens nothing.
    if (!id.isEmpty()) Shell::openUrl(m_dm.ndlBaseUrl() + QStringLiteral("/books/") + id);
}

void NdlSearchWindow::done(int result)
{
    closeList();
    QDialog::done(result);
}

// Enter moves from title to author to publisher and back to title.
bool NdlSearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Other keys, and keys in other widgets, go on to the dialog.
            for (int i = 0; i < 3; ++i)
                if (watched == m_edits[i]) {
                    m_edits[(i + 1) % 3]->setFocus();
                    return true;
                }
        }
    }
    return QDialog::eventFilter(watched, event);
}
