#include "app/U_testFM.h"

#include "data/U_DM.h"
#include "platform/DataSet.h"
#include "platform/Dialogs.h"
#include "platform/Sql.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSqlError>

TtestFM::TtestFM(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("testFM"));
    auto* layout = new QHBoxLayout(this);
    auto* start = new QPushButton(QStringLiteral("StartTrransaction"), this);
    auto* commit = new QPushButton(QStringLiteral("Commt"), this);
    auto* rollback = new QPushButton(QStringLiteral("Roll_Back"), this);
    for (QPushButton* b : {start, commit, rollback}) {
        b->setObjectName(b->text());
        layout->addWidget(b);
    }
    connect(start, &QPushButton::clicked, this, &TtestFM::StartTrransactionClick);
    connect(commit, &QPushButton::clicked, this, &TtestFM::CommtClick);
    connect(rollback, &QPushButton::clicked, this, &TtestFM::Roll_BackClick);
}

void TtestFM::done(int result)
{
    // Leaving the window must not leave the main database locked.
    if (m_held) finish(false);
    QDialog::done(result);
}

void TtestFM::StartTrransactionClick()
{
    QSqlDatabase db = m_dm.mainDb();
    if (!db.transaction()) {
        Dialogs::error(db.lastError().text());
        return;
    }
    m_held.emplace();
    try {
        m_dm.BOOK->Open();
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
}

void TtestFM::CommtClick() { finish(true); }
void TtestFM::Roll_BackClick() { finish(false); }

void TtestFM::finish(bool commit)
{
    // The table's reading statement must end before the transaction can.
    m_dm.BOOK->Close();
    QSqlDatabase db = m_dm.mainDb();
    const bool ok = commit ? db.commit() : db.rollback();
    // A commit refused (the file busy elsewhere) leaves the transaction
    // open: the window still holds it, and closing it rolls it back.
    if (!Sql::inTransaction(db)) m_held.reset();
    if (!ok) Dialogs::error(db.lastError().text());
}
