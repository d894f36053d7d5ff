/*
 * Runs the import of the previous revision's data in a dialog. On 実行 it copies the old folder into
 * the work folder, checks that the reader can open the copy, asks once, then imports the tables
 * into the main database and runs setMissingFlags, with the progress bar driven by callbacks. The
 * reader comes from a factory, so another can be set before the run; the constructor fixes the
 * default one. Each failure shows its message and leaves the dialog open, and only a complete run
 * removes the copy and closes the dialog with accept.
 */
#include "app/U_ConvDBISAM.h"

#include "data/OldDataConversion.h"
#include "data/OldDataReader.h"
#include "data/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Mylib.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

} // namespace

TConvDBISAM::TConvDBISAM(TDM& dm, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_reader([] { return std::make_unique<UnreadableOldDatabase>(); })
{
    setWindowTitle(QStringLiteral("データ変換"));
    auto* layout = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("改訂6版　⇒　改訂7版へデータ変換"), this);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold;"));
    titleRow->addWidget(title, 1);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    cancel->setAutoDefault(false);
    titleRow->addWidget(cancel);
    layout->addLayout(titleRow);
    auto* heading = new QLabel(QStringLiteral("重要な確認"), this);
    heading->setStyleSheet(QStringLiteral("font-weight: bold; color: red;"));
    layout->addWidget(heading);
    m_folders = new QLabel(this);
    m_folders->setObjectName(QStringLiteral("FolderNote"));
    layout->addWidget(m_folders);
    m_change = new QLabel(this);
    m_change->setObjectName(QStringLiteral("ChangeNote"));
    layout->addWidget(m_change);
    layout->addWidget(new QLabel(QStringLiteral("実行途中で応答なしの状態になってもそのまま待ってください。"), this));
    m_progress = new QProgressBar(this);
    m_progress->setValue(0);
    layout->addWidget(m_progress);
    m_run = new QPushButton(QStringLiteral("実行"), this);
    m_run->setObjectName(QStringLiteral("RunBtn"));
    layout->addWidget(m_run);
    connect(cancel, &QPushButton::clicked, this, &TConvDBISAM::CancelClick);
    connect(m_run, &QPushButton::clicked, this, &TConvDBISAM::RunClick);
}

TConvDBISAM::~TConvDBISAM() = default;

void TConvDBISAM::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The notes are rebuilt on each opening, so they show the data folder the data module holds at
    // that moment.
    if (Forms::opens(event)) FormShow();
}

void TConvDBISAM::FormShow()
{
    m_folders->setText(QStringLiteral("改訂6版のデータフォルダの場所　") +
                       QDir::toNativeSeparators(OldDataConversion::oldFolder() + u'/') +
                       QStringLiteral("\r\n改訂7版のデータフォルダの場所　") + m_dm.DataFolder);
    m_change->setText(QStringLiteral("この処理を実行すると、\r\n改訂6版のデータは変わりませんが、\r改訂6版のデータがインポートされます。"));
}

void TConvDBISAM::CancelClick() { reject(); }

void TConvDBISAM::RunClick()
{
    const QString old = OldDataConversion::oldFolder();
    // Nothing is copied or removed when the old folder is absent.
    if (!QDir(old).exists()) {
        Dialogs::showMessage(OldDataConversion::missingFolderMessage());
        return;
    }
    const QString temp = OldDataConversion::tempFolder(m_dm.BaseFolder);
    const QString copy = temp + QStringLiteral("/Book");
    // A copy left by an interrupted run is ours to replace; converting from
    // a copy that did not complete would bring in part of the old data.
    OldDataConversion::removeTree(copy);
    // The check and the import both read from the Book folder inside the work folder; the old
    // folder itself is read only by this copy.
    if (!CopyFolder(this, old, temp)) {
        Dialogs::error(QStringLiteral("改訂6版のデータを作業フォルダ（%1）にコピー出来ませんでしたので、この作業は出来ません。")
                           .arg(QDir::toNativeSeparators(temp)));
        return;
    }
    // Old data this program cannot read is found out before the question; the
    // copy is of no use then.
    std::unique_ptr<OldDatabase> reader = m_reader();
    // Opening and closing at once is only a probe. Any Sql::Error here removes the copy, and the
    // main database has not been touched yet.
    try {
        reader->open(copy);
        reader->close();
    } catch (const Sql::Error& e) {
        OldDataConversion::removeTree(copy);
        Dialogs::error(e.message());
        return;
    }
    if (!Dialogs::ask(QStringLiteral("改訂6版のデータを改訂7に読み込んで変換をします。"), Dialogs::Icon::Information))
        return;

    OldDataConversion::Progress progress;
    progress.startTable = [this](int maximum) {
        // qMax keeps the range valid when a table reports a negative size.
        m_progress->setRange(0, qMax(0, maximum));
        m_progress->setValue(0);
    };
    progress.step = [this] {
        // The value never passes the maximum. With a maximum of 250 the divisor is 2, so every
        // second step repaints; below 100 every step repaints, and the divisor can never be zero.
        const int before = m_progress->value();
        m_progress->setValue(qMin(before + 1, m_progress->maximum()));
        // The run takes no input; only the bar is painted as it moves.
        if (m_progress->maximum() < 100 || m_progress->value() % (m_progress->maximum() / 100) == 0)
            m_progress->repaint();
    };
    try {
        WaitCursor wait;   // the normal cursor comes back however the run ends
        OldDataConversion::importTables(m_dm.mainDb(), *reader, copy, progress);
        OldDataConversion::setMissingFlags(m_dm.mainDb());
    } catch (const Sql::Error& e) {
        // A failure part way leaves the copy in place and the dialog open, so the run can be
        // started again; the next run replaces the copy first.
        Dialogs::error(e.message());
        return;
    }
    OldDataConversion::removeTree(copy);
    Dialogs::showMessage(QStringLiteral("データ変換が終わりました。"));
    accept();
}
