/*
 * Drives a borrower lookup dialog. Typing part of a name and pressing Enter lists the matching
 * borrowers ordered by fixed number. Moving through the grid moves the dataset's current row, so
 * nameId reports the chosen borrower. Each opening closes the previous list. One instance can be
 * registered as shared, and its destructor removes that registration.
 */
#include "circulation/U_Name_Search.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/DataSetModel.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"
#include "circulation/FormParts.h"
#include "platform/DataSetOpen.h"
#include "platform/Forms.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Holds the registered instance. It is set through setShared and cleared when that instance is
// destroyed, so shared does not return a deleted window.
TName_Search* g_shared = nullptr;
}

TName_Search* TName_Search::shared() { return g_shared; }
void TName_Search::setShared(TName_Search* window) { g_shared = window; }

TName_Search::TName_Search(TDM& dm, QWidget* parent)
    : QDialog(parent),
      m_dm(dm),
      m_list(TDataSet::query(dm.mainConnection(),
                             QStringLiteral("Select Name_ID, seito_No, Name, Tel from Name"
                                            " where Name Like :PM1"
                                            " Order By Name_ID"))),
      m_name(new QLineEdit(this)),
      m_grid(new QTableView(this))
{
    setWindowTitle(QStringLiteral("Name_Search"));
    // The user number is the number pupils know; the telephone stays hidden.
    m_list->defineField(QStringLiteral("Name_ID"), QString(), 0, false);
    m_list->defineField(QStringLiteral("seito_No"), QStringLiteral("利用者番号"), 10);
    m_list->defineField(QStringLiteral("Name"), QStringLiteral("利用者名"), 20);
    m_list->defineField(QStringLiteral("Tel"), QStringLiteral("電話"), 15, false);
    m_model = new DataSetModel(m_list.get(), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("氏名検索"), this));
    layout->addWidget(new QLabel(QStringLiteral("氏名の一部を入れて、Enter Keyを押す。"), this));
    // Input methods are on here, unlike the number boxes, so names can be typed through one.
    m_name->setAttribute(Qt::WA_InputMethodEnabled, true);
    m_name->installEventFilter(this);
    layout->addWidget(m_name);
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Keeping the dataset cursor on the grid's current row lets nameId give the chosen borrower
    // after OK.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) m_list->MoveTo(current.row());
            });
}

TName_Search::~TName_Search()
{
    if (g_shared == this) g_shared = nullptr;
}

void TName_Search::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every opening runs FormActivate, so the window starts with an empty grid and focus in the
    // name box.
    if (Forms::opens(event)) FormActivate();
}

bool TName_Search::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && FormParts::isEnterPress(event)) {
        Edit1Enter();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TName_Search::FormActivate()
{
    // Closing the dataset empties the grid, so nameId cannot return a borrower from an earlier
    // search.
    m_list->Close();
    m_name->setFocus();
}

void TName_Search::Edit1Enter()
{
    m_list->Close();
    // The text is wrapped in % to match it anywhere in the name, so "田" becomes "%田%". An empty
    // box becomes "%%", which lists every borrower whose name is not null.
    m_list->setParam(QStringLiteral(":PM1"), QStringLiteral("%") + m_name->text() + QStringLiteral("%"));
    openInGrid(*m_list, m_grid);
}

QString TName_Search::nameId() const
{
    // An inactive list gives an empty string instead of reading a closed dataset.
    return m_list->Active() ? m_list->text(QStringLiteral("Name_ID")) : QString();
}
