#include "circulation/U_Cyosei.h"

#include "circulation/RegisterRebuild.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "circulation/FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TCyosei::TCyosei(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_run(new QPushButton(QStringLiteral("実　　行"), this)),
      m_close(new QPushButton(QStringLiteral("閉じる(&C)"), this))
{
    setWindowTitle(QStringLiteral("貸出簿調整"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FormParts::heading(QStringLiteral("貸 出 簿 調 整"), this), 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(QStringLiteral("貸出簿マスターに基づいて、貸出簿、と図書、利用者のテーブル間の連携を調整します。\n\n"
                                                "実行中は中断しないで下さい。"),
                                 this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_run);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_run, &QPushButton::clicked, this, &TCyosei::Button1Click);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TCyosei::Button1Click()
{
    try {
        WaitCursor wait;
        // The cache is declared before the transaction, so it outlives it: on leaving the block
        // the transaction ends first, then the cache, then the wait cursor.
        Sql::LargeWriteCache cache(m_dm.mainDb());
        Sql::Transaction tx(m_dm.mainDb());
        RegisterRebuild::apply(m_dm.mainDb());
        // Committed before the message, so the shared write lock is not held
        // for as long as the message stays on screen.
        tx.commit();
    } catch (const Sql::Error&) {
        // The transaction has rolled back: the tables are as they were.
        Dialogs::showMessage(QStringLiteral("エラーが発生しました。"));
        close();
        return;
    }
    Dialogs::showMessage(QStringLiteral("貸出簿調整が終わりました。 "));
    close();
}
