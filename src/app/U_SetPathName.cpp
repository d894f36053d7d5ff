/*
 * Data-path dialog: it shows the stored PathName1 folder. "閉じる" creates the folder and writes it
 * back to head and TDM::DataFolder, while "キャンセル" sets TDM::StartupQuit and rejects.
 */
#include "app/U_SetPathName.h"

#include "data/U_DM.h"
#include "platform/Mylib.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSetPathName::TSetPathName(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("SetPathName"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("データパス名"), this));
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("PathName1"));
    m_path->setMaxLength(100);
    layout->addWidget(m_path);
#ifdef Q_OS_WIN
    layout->addWidget(new QLabel(QStringLiteral("設定例\n¥¥ネットワーク論理パス名¥Ralvo¥\nC:¥Ralvo¥"), this));
#else
    layout->addWidget(
        new QLabel(QStringLiteral("設定例\n/mnt/ネットワーク共有名/Ralvo/\n%1").arg(TDM::defaultDataFolder()), this));
#endif
    auto* buttons = new QHBoxLayout;
    auto* close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(close);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &TSetPathName::CloseBtnClick);
    connect(cancel, &QPushButton::clicked, this, &TSetPathName::CancelBtnClick);
    // The edit is filled once here from head, so the field shows the stored folder when the dialog
    // opens.
    FormActivate();
}

void TSetPathName::FormActivate()
{
    m_path->setText(m_dm.headValue(QStringLiteral("PathName1")).toString());
}

void TSetPathName::CloseBtnClick()
{
    // The text is trimmed and passed through TDM::withSeparator before the folders are made and
    // head is written.
    m_dm.DataFolder = TDM::withSeparator(m_path->text().trimmed());
    MakeFolders(m_dm.DataFolder);
    m_dm.setHeadValue(QStringLiteral("PathName1"), m_dm.DataFolder);
    accept();
}

void TSetPathName::CancelBtnClick()
{
    // StartupQuit tells the start-up code that the user chose to leave. The folder in head is left
    // unchanged.
    m_dm.StartupQuit = true;
    reject();
}
