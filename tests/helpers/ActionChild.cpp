// A child process for the kill test: runs one action of the program through
// its real window on the program folder it is given, and stops dead inside
// the action at a chosen row change of the main database (or at its commit),
// so that the parent can kill it there with SIGKILL.
//
//   quira_action_child <action> <program folder> <stop>
//     action: lend | csv | year1 | rebuild | restore, or one of
//             WriteActions::names() (its input prepared by the parent)
//     stop:   none | change:N | commit-after:N | committed:0
// For "restore" (the backup window restoring backup/QuiraData.db3 of the
// program folder) a change is a page write into the live main file, the
// commit is the deletion of its journal: commit-after stops just before it,
// committed just after it.
// It prints "STOPPED" and waits when it reaches the stop point, and
// "DONE changes=N" when the action ran to its end without one.
//
// It also stands for the desk of another workstation:
//   quira_action_child desk <program folder> <user number>:<book number>
// lends the book to the user and returns it, round after round, with a busy
// timeout of half a second, until a file "stop-desk" appears in the program
// folder; it prints "READY" after the first round and then
// "DONE rounds=N refused=M", M counting the lendings and returns the file
// did not take.
#include "app/U_dataBackUpB.h"
#include "catalogue/BookExchange.h"
#include "catalogue/U_FBOOK.h"
#include "catalogue/U_SetRenge0.h"
#include "circulation/U_Cyosei.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_kakunin.h"
#include "circulation/U_koushin.h"
#include "data/U_DM.h"
#include "platform/Sql.h"
#include "support/ScriptedDialogs.h"
#include "support/WriteActions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDriver>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

namespace {

enum class Stop { None, Change, CommitAfter, Committed };
Stop g_stop = Stop::None;
long g_stopAt = 0;
long g_changes = 0;

[[noreturn]] void stopHere()
{
    std::fputs("STOPPED\n", stdout);
    std::fflush(stdout);
    for (;;) pause();
}

void onChange(void*, int, const char*, const char*, sqlite3_int64)
{
    ++g_changes;
    if (g_stop == Stop::Change && g_changes == g_stopAt) stopHere();
}

int onCommit(void*)
{
    if (g_stop == Stop::CommitAfter && g_changes >= g_stopAt) stopHere();
    return 0;
}

// A VFS over the default one that counts the writes into the live main
// file and stops at the chosen one, or around the deletion of its journal.
sqlite3_vfs* g_realVfs = nullptr;
sqlite3_vfs g_countingVfs;
sqlite3_io_methods g_countingIo;
QByteArray g_liveFile;

struct CountedFile {
    sqlite3_file base;
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
CountedFile* counted(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f); }

int countedWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at)
{
    ++g_changes;
    if (g_stop == Stop::Change && g_changes == g_stopAt) stopHere();
    return counted(f)->real()->pMethods->xWrite(counted(f)->real(), data, n, at);
}

int countedClose(sqlite3_file* f)
{
    return counted(f)->real()->pMethods->xClose(counted(f)->real());
}

int countingOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    const bool live = name && (flags & SQLITE_OPEN_MAIN_DB) && (flags & SQLITE_OPEN_READWRITE) &&
                      QByteArray(name).endsWith(g_liveFile);
    if (!live) return g_realVfs->xOpen(g_realVfs, name, f, flags, outFlags);
    CountedFile* c = counted(f);
    const int rc = g_realVfs->xOpen(g_realVfs, name, c->real(), flags, outFlags);
    if (rc != SQLITE_OK) {
        c->base.pMethods = nullptr;
        return rc;
    }
    // Every other method is the real file's own, called on the real file.
    const sqlite3_io_methods* real = c->real()->pMethods;
    g_countingIo = *real;
    g_countingIo.xWrite = countedWrite;
    g_countingIo.xClose = countedClose;
    g_countingIo.xRead = [](sqlite3_file* file, void* d, int n, sqlite3_int64 at) {
        return counted(file)->real()->pMethods->xRead(counted(file)->real(), d, n, at);
    };
    g_countingIo.xTruncate = [](sqlite3_file* file, sqlite3_int64 size) {
        return counted(file)->real()->pMethods->xTruncate(counted(file)->real(), size);
    };
    g_countingIo.xSync = [](sqlite3_file* file, int flags) {
        return counted(file)->real()->pMethods->xSync(counted(file)->real(), flags);
    };
    g_countingIo.xFileSize = [](sqlite3_file* file, sqlite3_int64* size) {
        return counted(file)->real()->pMethods->xFileSize(counted(file)->real(), size);
    };
    g_countingIo.xLock = [](sqlite3_file* file, int level) {
        return counted(file)->real()->pMethods->xLock(counted(file)->real(), level);
    };
    g_countingIo.xUnlock = [](sqlite3_file* file, int level) {
        return counted(file)->real()->pMethods->xUnlock(counted(file)->real(), level);
    };
    g_countingIo.xCheckReservedLock = [](sqlite3_file* file, int* out) {
        return counted(file)->real()->pMethods->xCheckReservedLock(counted(file)->real(), out);
    };
    g_countingIo.xFileControl = [](sqlite3_file* file, int op, void* arg) {
        return counted(file)->real()->pMethods->xFileControl(counted(file)->real(), op, arg);
    };
    g_countingIo.xSectorSize = [](sqlite3_file* file) {
        return counted(file)->real()->pMethods->xSectorSize(counted(file)->real());
    };
    g_countingIo.xDeviceCharacteristics = [](sqlite3_file* file) {
        return counted(file)->real()->pMethods->xDeviceCharacteristics(counted(file)->real());
    };
    // The live file is in rollback-journal mode; no shared memory, no mapping.
    g_countingIo.iVersion = 1;
    c->base.pMethods = &g_countingIo;
    return SQLITE_OK;
}

int countingDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    const bool journal = QByteArray(name).endsWith(g_liveFile + "-journal");
    if (journal && g_stop == Stop::CommitAfter && g_changes >= g_stopAt) stopHere();
    const int rc = g_realVfs->xDelete(g_realVfs, name, syncDir);
    if (journal && g_stop == Stop::Committed) stopHere();
    return rc;
}

// The backup is opened read-only and never written: only the live file of
// that name is.
void countWrites()
{
    g_liveFile = "/QuiraData.db3";
    g_realVfs = sqlite3_vfs_find(nullptr);
    g_countingVfs = *g_realVfs;
    g_countingVfs.zName = "counting";
    g_countingVfs.szOsFile = int(sizeof(CountedFile)) + g_realVfs->szOsFile;
    g_countingVfs.xOpen = countingOpen;
    g_countingVfs.xDelete = countingDelete;
    sqlite3_vfs_register(&g_countingVfs, 1);
}

int restore(TDM& dm, ScriptedDialogs& dialogs)
{
    countWrites();
    TdataBackUpB window(dm);
    dialogs.fileName(QDir::current().filePath(QStringLiteral("backup/QuiraData.db3")));
    window.RestoreClick();
    return 0;
}

sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant v = db.driver()->handle();
    return *static_cast<sqlite3* const*>(v.constData());
}

// Watches every row change and commit of the main connection from here on.
// A small page cache makes the changes reach the file before the commit, as
// they do on a large school's data, so the kill leaves a hot journal.
void watch(TDM& dm)
{
    Sql::exec(dm.mainDb(), QStringLiteral("PRAGMA cache_size = 10"));
    Sql::LargeWriteCache::setSizeKiB(0);
    sqlite3* h = handleOf(dm.mainDb());
    sqlite3_update_hook(h, onChange, nullptr);
    sqlite3_commit_hook(h, onCommit, nullptr);
}

void scan(QLineEdit* field, const QString& reading)
{
    QTest::keyClicks(field, reading);
    QTest::keyClick(field, Qt::Key_Return);
}

int lend(TDM& dm)
{
    TFgyoumu1 desk(dm, nullptr);
    desk.show();
    desk.lendConfirmOff()->setChecked(true);
    scan(desk.edit3(), QStringLiteral("10101"));
    for (const char* book : {"1001", "1002", "1003", "1004", "1005"}) scan(desk.edit4(), QString::fromLatin1(book));
    watch(dm);
    desk.Button1Click();
    return 0;
}

// Lending and returning one book in a loop, as a busy desk does.
int desk(TDM& dm, ScriptedDialogs& dialogs, const QString& user, const QString& book)
{
    TFgyoumu1 window(dm, nullptr);
    window.show();
    window.lendConfirmOff()->setChecked(true);
    // The return's confirmation is answered; any other window is closed.
    dialogs.execByDefault([](QDialog* d) {
        if (auto* k = qobject_cast<Tkakunin*>(d)) {
            k->yesButton()->click();
            return k->result();
        }
        return int(QDialog::Rejected);
    });
    auto onLoan = [&] {
        return Sql::scalar(dm.mainDb(), QStringLiteral("SELECT COUNT(*) FROM kashibo WHERE BOOK_ID=? AND kashiFlg='1'"),
                           {book.toLongLong()})
            .toInt();
    };
    long rounds = 0, refused = 0;
    const QString stop = QDir::current().filePath(QStringLiteral("stop-desk"));
    do {
        window.tabs()->setCurrentIndex(0);
        scan(window.edit3(), user);
        scan(window.edit4(), book);
        window.Button1Click();
        if (onLoan() != 1) ++refused;
        window.tabs()->setCurrentIndex(1);
        scan(window.edit5(), book);
        if (onLoan() != 0) ++refused;
        QApplication::processEvents();
        if (++rounds == 1) {
            std::fputs("READY\n", stdout);
            std::fflush(stdout);
        }
    } while (!QFile::exists(stop));
    std::printf("DONE rounds=%ld refused=%ld\n", rounds, refused);
    std::fflush(stdout);
    return 0;
}

int importCsv(TDM& dm, const QString& file)
{
    TSetRenge0 range(dm);
    TSetRenge0::setShared(&range);
    TFBOOK window(dm);
    window.FormShow();
    watch(dm);
    window.exchange()->ReadBookCsv(file);
    TSetRenge0::setShared(nullptr);
    return 0;
}

int yearChange(TDM& dm)
{
    Tkoushin window(dm);
    window.fromEdit()->setText(QStringLiteral("30101"));
    window.toEdit()->setText(QStringLiteral("31099"));
    watch(dm);
    window.Button1Click();
    return 0;
}

int rebuild(TDM& dm)
{
    TCyosei window(dm);
    watch(dm);
    window.Button1Click();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fputs("usage: quira_action_child <action> <program folder> <stop>\n", stderr);
        return 2;
    }
    const QString action = QString::fromLocal8Bit(argv[1]);
    const QString stop = QString::fromLocal8Bit(argv[3]);
    if (stop.startsWith(QLatin1String("change:"))) g_stop = Stop::Change;
    else if (stop.startsWith(QLatin1String("commit-after:"))) g_stop = Stop::CommitAfter;
    else if (stop.startsWith(QLatin1String("committed:"))) g_stop = Stop::Committed;
    g_stopAt = stop.section(u':', 1).toLong();

    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    ScriptedDialogs dialogs;   // every question answered Yes, every message recorded
    for (int i = 0; i < 8; ++i) dialogs.answer(Dialogs::Answer::Yes);
    if (action == u"desk") TDM::setBusyTimeout(500);
    TDM dm;
    if (!dm.SetDatabase()) return 3;
    int rc = 4;
    if (action == u"desk") {
        rc = desk(dm, dialogs, stop.section(u':', 0, 0), stop.section(u':', 1));
        for (const QString& text : dialogs.texts()) std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
        return rc;
    }
    if (action == u"lend") rc = lend(dm);
    else if (action == u"csv") rc = importCsv(dm, QDir::current().filePath(QStringLiteral("Book.CSV")));
    else if (action == u"year1") rc = yearChange(dm);
    else if (action == u"rebuild") rc = rebuild(dm);
    else if (action == u"restore") rc = restore(dm, dialogs);
    else if (WriteActions::names().contains(action)) {
        dialogs.byDefault(Dialogs::Answer::Yes);
        watch(dm);
        WriteActions::run(action, dm, dialogs, QDir::currentPath());
        rc = 0;
    }
    for (const QString& text : dialogs.texts()) std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
    std::printf("DONE changes=%ld\n", g_changes);
    std::fflush(stdout);
    return rc;
}
