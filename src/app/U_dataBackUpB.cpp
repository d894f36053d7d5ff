#include "app/U_dataBackUpB.h"

#include "data/InstallSettings.h"
#include "data/MainBackup.h"
#include "data/MainRestore.h"
#include "data/U_DM.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Mylib.h"
#include "platform/ScopeGuard.h"
#include "platform/Sql.h"
#include "platform/WorkCopies.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

namespace {

const QString kMainFile = QStringLiteral("QuiraData.db3");

bool endsWithSeparator(const QString& path) { return path.endsWith(u'\\') || path.endsWith(u'/'); }

QString withoutOneSeparator(QString path)
{
    if (endsWithSeparator(path)) path.chop(1);
    return path;
}

std::filesystem::path fsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }

// A journal beside a database belongs to it: a crashed writer's hot journal
// is what rolls that file back to a sound state, so such a file is never
// replaced and its journal never removed.
bool hasJournal(const QString& database)
{
    for (const char* suffix : {"-journal", "-wal"})
        if (QFileInfo::exists(database + QLatin1String(suffix))) return true;
    return false;
}

} // namespace

TdataBackUpB::TdataBackUpB(TDM& dm, QWidget* parent) : QDialog(parent), m_dm(dm)
{
    setWindowTitle(QStringLiteral("データのバックアップ"));
    auto* layout = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("バックアップ＆復元"), this));
    bar->addStretch(1);
    auto* manual = new QPushButton(QStringLiteral("操説明"), this);
    manual->setObjectName(QStringLiteral("ManualBtn"));
    manual->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setAutoDefault(false);
    bar->addWidget(manual);
    bar->addWidget(close);
    layout->addLayout(bar);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("保存元パス名"), this), 0, 0);
    m_sourceLabel = new QLabel(this);
    m_sourceLabel->setObjectName(QStringLiteral("SourceLabel"));
    grid->addWidget(m_sourceLabel, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("保存先"), this), 1, 0);
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("FolderEdit"));
    grid->addWidget(m_folder, 1, 1);
    auto* browse = new QPushButton(QStringLiteral("参照"), this);
    browse->setObjectName(QStringLiteral("BrowseBtn"));
    browse->setAutoDefault(false);
    grid->addWidget(browse, 1, 2);
    m_destinationBox = new QLineEdit(this);
    m_destinationBox->setObjectName(QStringLiteral("DestinationEdit"));
    m_destinationBox->setReadOnly(true);
    m_destinationBox->setFrame(false);
    m_destinationBox->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; }"));
    grid->addWidget(m_destinationBox, 2, 1, 1, 2);
    layout->addLayout(grid);

    auto* group = new QGroupBox(QStringLiteral("保存方式"), this);
    auto* groupLayout = new QHBoxLayout(group);
    m_methods = new QButtonGroup(this);
    const QString methods[] = {QStringLiteral("時系列保存"), QStringLiteral("上書保存")};
    for (int i = 0; i < 2; ++i) {
        auto* radio = new QRadioButton(methods[i], group);
        m_methods->addButton(radio, i);
        groupLayout->addWidget(radio);
    }
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    auto* backup = new QPushButton(QStringLiteral("バックアップ"), this);
    backup->setObjectName(QStringLiteral("BackupBtn"));
    auto* restore = new QPushButton(QStringLiteral("復　元"), this);
    restore->setObjectName(QStringLiteral("RestoreBtn"));
    restore->setAutoDefault(false);
    buttons->addWidget(backup);
    buttons->addWidget(restore);
    layout->addLayout(buttons);
    auto* note = new QLabel(QStringLiteral("このボタンを押して保存先のデータファイル(QuiraData.db3)を選択します。\r\n"
                                           "バックアップしたデータから復元できますが、\r\n"
                                           "復元する前に現在のデータをバックアップすることを推奨します。"),
                            this);
    layout->addWidget(note);

    m_destinationBox->installEventFilter(this);
    // The destination shows whole, however long the path.
    connect(m_destinationBox, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_destinationBox->setMinimumWidth(m_destinationBox->fontMetrics().horizontalAdvance(text + QStringLiteral("00")));
    });
    connect(m_folder, &QLineEdit::textChanged, this, &TdataBackUpB::ComputeDestination);
    connect(m_methods, &QButtonGroup::idClicked, this, &TdataBackUpB::ComputeDestination);
    connect(browse, &QPushButton::clicked, this, &TdataBackUpB::BrowseClick);
    connect(backup, &QPushButton::clicked, this, &TdataBackUpB::BackupClick);
    connect(restore, &QPushButton::clicked, this, &TdataBackUpB::RestoreClick);
    connect(manual, &QPushButton::clicked, this, &TdataBackUpB::ManualClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    FormActivate();
    backup->setFocus();
}

QString TdataBackUpB::defaultFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\RalvoBackup");
#else
    return QDir::home().absoluteFilePath(QStringLiteral("RalvoBackup"));
#endif
}

QString TdataBackUpB::destinationFor(const QString& folder, int method, const QDateTime& at)
{
    QString dest = withoutOneSeparator(folder);
    if (method != ByDateTime) return dest;
    const QDate d = at.date();
    const QTime t = at.time();
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return dest + QDir::separator() + QString::number(d.year()).rightJustified(4, u'0') + QStringLiteral("年") +
           two(d.month()) + QStringLiteral("月") + two(d.day()) + QStringLiteral("日") + two(t.hour()) +
           QStringLiteral("時") + two(t.minute()) + QStringLiteral("分");
}

void TdataBackUpB::FormActivate()
{
    m_sourceLabel->setText(m_dm.DataFolder);
    m_source = withoutOneSeparator(m_dm.DataFolder);
    const QString stored = m_dm.headValue(QStringLiteral("PathName2")).toString();
    m_folder->setText(stored.isEmpty() ? defaultFolder() : stored);
    setMethod(m_dm.headValue(QStringLiteral("PM10")).toInt());
}

void TdataBackUpB::ComputeDestination()
{
    const QDateTime now = Clock::now();
    if (m_folder->text().isEmpty()) {
        m_folder->setText(defaultFolder());   // computes again through textChanged
        return;
    }
    m_destination = destinationFor(m_folder->text(), method(), now);
    m_destinationBox->setText(m_destination);
}

void TdataBackUpB::BrowseClick()
{
    const QString chosen = Dialogs::folder(QStringLiteral("保存先のフォルダ選択"), QDir::rootPath());
    m_folder->setText(QDir::toNativeSeparators(chosen));
}

bool TdataBackUpB::destinationIsWrong() const
{
    // A drive without its root ("C:") is what the overwrite method makes of "C:\".
    const bool driveWithoutRoot = m_destination.size() >= 2 && m_destination.at(1) == u':' &&
                                  !m_destination.contains(QLatin1String(":\\")) &&
                                  !m_destination.contains(QLatin1String(":/"));
    return driveWithoutRoot || m_destination.size() < 2 || m_folder->text().size() < 2;
}

void TdataBackUpB::BackupClick()
{
    if (destinationIsWrong()) {
        Dialogs::showMessage(QStringLiteral("保存先のデータパス名が正しくないので、確かめてください。"));
        FormActivate();
        return;
    }
    if (backUp())
        Dialogs::showMessage(QStringLiteral("データのバックアップは終わりました。\r\n保存先は　") + m_destination +
                             QStringLiteral("　のフォルダの中です。"));
    else
        Dialogs::showMessage(QStringLiteral("データのバックアップ保存が正常にできませんでした。"));
    accept();
}

// The main database goes through SQLite's online backup: a byte copy of the
// live file taken while another workstation writes may hold half a
// transaction. Its snapshot is taken first, so that a lock held elsewhere
// past the busy time-out fails the backup before anything is replaced; then
// the rest of the folder is copied as it lies and the snapshot takes the main
// database's place. "Done" only for a copy that passes quick_check: a copy
// SQLite's backup made of the live file can only be torn or cut short, which
// the structural check finds in seconds where integrity_check takes half a
// minute on a large library.
bool TdataBackUpB::backUp()
{
    const QString live = QDir(m_source).filePath(kMainFile);
    const bool withMain = QFileInfo::exists(live);
    // The snapshot is a whole copy of the library: it is made where nothing
    // outlives the program (see WorkCopies).
    QTemporaryDir staging(WorkCopies::folderTemplate());
    const QString snapshot = staging.filePath(kMainFile);
    if (withMain) {
        const WaitCursor wait;
        if (!staging.isValid() || !MainBackup::snapshot(live, snapshot, TDM::busyTimeout()).isEmpty()) return false;
    }
    // The live file and its journal (which comes and goes with every write
    // elsewhere) are not copied byte by byte.
    QStringList liveFiles;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        liveFiles << QDir::cleanPath(QDir::fromNativeSeparators(live + QLatin1String(suffix)));
    // Nor are the files by which other workstations try whether the folder
    // takes new ones (see TDM::probePrefix): they vanish at once.
    const QString probes = QDir::cleanPath(QDir::fromNativeSeparators(m_source)) + u'/' + TDM::probePrefix();
    const auto isLive = [&liveFiles, &probes](const QString& path) {
        const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
        return liveFiles.contains(clean) || clean.startsWith(probes);
    };
    if (!Files::copyFolder(this, m_source, m_destination, isLive)) return false;
    if (!withMain) return true;
    const QString copied = QDir(QDir(m_destination).filePath(QFileInfo(m_source).fileName())).filePath(kMainFile);
    // The snapshot was made with SQLite's own mode for a new file; the copy
    // takes the live file's, as every other file of the folder keeps its own
    // (group-writable in a folder its group shares). What this account may
    // do with the live file is no part of its mode.
    const QFileDevice::Permissions mode =
        QFile::permissions(live) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    return placeSnapshot(snapshot, copied) && QFile::setPermissions(copied, mode) &&
           MainBackup::structureOf(copied) == QStringLiteral("ok");
}

// The snapshot takes the place of an earlier copy (and of a journal an
// earlier copy left beside it), arriving under a temporary name first.
bool TdataBackUpB::placeSnapshot(const QString& snapshot, const QString& copied)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString journal = copied + QLatin1String(suffix);
        if (QFileInfo::exists(journal) && !QFile::remove(journal)) return false;
    }
    std::error_code ec;
    std::filesystem::rename(fsPath(snapshot), fsPath(copied), ec);
    if (!ec) return true;
    // The temporary folder lies on another drive.
    const QString part = copied + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(snapshot, part)) return false;
    std::filesystem::rename(fsPath(part), fsPath(copied), ec);
    if (ec) QFile::remove(part);
    return !ec;
}

void TdataBackUpB::RestoreClick()
{
    const QString proposed = QDir(m_folder->text()).filePath(kMainFile);
    const QString chosen = Dialogs::openFileName(QString(), proposed, QStringLiteral("図書データ (*.db3)"));
    if (chosen.isEmpty()) return;
    QString why;
    const QString name = QFileInfo(chosen).fileName();
    if (!restoreFile(chosen, why))
        Dialogs::showMessage(QStringLiteral("データの復元が出来ませんでした。\r\n") + why);
    else if (name.compare(kMainFile, Qt::CaseInsensitive) == 0)
        Dialogs::showMessage(QStringLiteral("データの復元が出来ました。\r\n復元元： ") + chosen);
    else
        // Only a file named as the library replaces it: this one now lies
        // beside it, and the library is as it was.
        Dialogs::showMessage(QStringLiteral("選んだファイルをデータフォルダにコピーしました。\r\n") +
                             QDir::toNativeSeparators(QDir(m_dm.DataFolder).filePath(name)) +
                             QStringLiteral("\r\n\r\n図書データ（") + kMainFile +
                             QStringLiteral("）は置き換えていません。元のままです。\r\n復元元： ") + chosen);
    accept();
}

namespace {
const QString kInUse = QStringLiteral("他のユーザーが使用している可能性などが考えられます。");
const QString kDeclined = QStringLiteral("置き換えを取りやめました。");
} // namespace

// A file named as the main database is restored into the live database
// (see MainRestore), after it has shown itself sound; any other file is
// copied beside it.
bool TdataBackUpB::restoreFile(const QString& chosen, QString& why)
{
    const QFileInfo source(chosen);
    if (!source.isFile()) {
        why = QStringLiteral("選んだファイルがありません。");
        return false;
    }
    const QString target = QDir(m_dm.DataFolder).filePath(source.fileName());
    if (Files::sameFile(chosen, target)) {   // a file is no backup of itself
        why = QStringLiteral("選んだファイルは、いま使っているデータそのものです。");
        return false;
    }
    if (source.fileName().compare(kMainFile, Qt::CaseInsensitive) == 0) return restoreMain(chosen, why);
    return copyBeside(chosen, target, why);
}

bool TdataBackUpB::restoreMain(const QString& chosen, QString& why)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);   // checking a large file takes a while
    MainRestore restore(chosen);   // checked, and closed again before the question
    QApplication::restoreOverrideCursor();
    if (!restore.usable()) {
        why = QStringLiteral("このファイルは使えません。\r\n") + restore.why();
        return false;
    }
    if (!Dialogs::ask(Files::replaceQuestion(), Dialogs::Icon::Question)) {
        why = kDeclined;
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool restored = true;
    try {
        // The program's datasets let go of the file first; the main window
        // connects again when this window has closed, as after every window.
        const int busyTimeout = Sql::scalar(m_dm.mainDb(), QStringLiteral("PRAGMA busy_timeout")).toInt();
        m_dm.closeMain();
        restore.into(QDir(m_dm.DataFolder).filePath(kMainFile), busyTimeout);
    } catch (const Sql::Error& e) {
        // The copy is one write transaction on the live file: whatever
        // stopped it (a lock held elsewhere, a full disk, a read-only
        // folder, a work copy that failed its check), nothing of it stayed.
        // The program's own words (the file changed since its check) stand as they are.
        const Failure::Kind kind = Failure::kindOf(e.message());
        why = (!restore.usable() ? QStringLiteral("このファイルは使えません。\r\n") + restore.why()
               : kind == Failure::Kind::None ? e.message()
                                             : Failure::sentence(kind)) +
              QStringLiteral("\r\nデータは元のままです。");
        restored = false;
    }
    QApplication::restoreOverrideCursor();
    m_restoredMain = restored;
    return restored;
}

// The file is copied under a temporary name beside its place and takes the
// place only once the whole copy is done, so a failed or cancelled copy
// leaves what was there.
bool TdataBackUpB::copyBeside(const QString& chosen, const QString& target, QString& why)
{
    const QFileInfo source(chosen);
    if (QFileInfo::exists(target)) {
        if (hasJournal(target)) {
            why = kInUse;
            return false;
        }
        if (!Dialogs::ask(Files::replaceQuestion(), Dialogs::Icon::Question)) {
            why = kDeclined;
            return false;
        }
    }
    why = QStringLiteral("ファイルをコピーできませんでした。");
    QTemporaryDir staging(QDir(m_dm.DataFolder).filePath(QStringLiteral(".restore-XXXXXX")));
    if (!staging.isValid() || !CopyFolder(this, chosen, staging.path())) return false;
    const QString staged = QDir(staging.path()).filePath(source.fileName());
    if (QFileInfo(staged).size() != source.size()) return false;
    // The copy takes the mode of the folder's other files (group-writable in
    // a folder its group shares), not the one of wherever it came from.
    Files::shareWithFolderGroup(m_dm.DataFolder, staged);
    std::error_code ec;
    std::filesystem::rename(fsPath(staged), fsPath(target), ec);
    if (ec) return false;
    why.clear();
    return true;
}

void TdataBackUpB::ManualClick()
{
    InstallSettings(m_dm.BaseFolder).openManual(QStringLiteral("Backup"));
}

void TdataBackUpB::done(int result)
{
    try {
        m_dm.setHeadValue(QStringLiteral("PM10"), method());
        m_dm.setHeadValue(QStringLiteral("PathName2"), m_folder->text());
    } catch (const Sql::Error& e) {
        Dialogs::error(e.message());
    }
    QDialog::done(result);
}

QString TdataBackUpB::destinationText() const { return m_destinationBox->text(); }
QString TdataBackUpB::sourceText() const { return m_sourceLabel->text(); }

int TdataBackUpB::method() const { return m_methods->checkedId() == Overwrite ? Overwrite : ByDateTime; }

void TdataBackUpB::setMethod(int method)
{
    m_methods->button(method == Overwrite ? Overwrite : ByDateTime)->setChecked(true);
    ComputeDestination();
}

bool TdataBackUpB::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_destinationBox && event->type() == QEvent::FocusIn) ComputeDestination();
    return QDialog::eventFilter(watched, event);
}
