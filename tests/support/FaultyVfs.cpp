/*
 * Wraps the default SQLite file layer: each opened file gets a File record whose methods forward
 * to the system layer's file stored just after it. Only fileWrite differs: it counts writes to the
 * watched file and its journal, and returns the chosen error code in place of the n-th one.
 * failWrite and clear set the target under g_mutex, which fileWrite also takes. failed() reads an
 * atomic flag without the lock.
 */
#include "support/FaultyVfs.h"

#include <QByteArray>
#include <atomic>
#include <cstring>
#include <mutex>
#include <sqlite3.h>

namespace FaultyVfs {
namespace {

// Laid out with SQLite's own file record first, so a sqlite3_file* handed back by SQLite can be
// cast to File.
struct File {
    sqlite3_file base;
    sqlite3_file* real;   // the system layer's file, right after this struct
    const char* name;     // SQLite keeps it until the file is closed
};

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
std::mutex g_mutex;
QByteArray g_name;
int g_failAt = 0;   // 0: writes are only counted
int g_writes = 0;
int g_code = SQLITE_OK;
// Atomic so failed() can read it without taking g_mutex.
std::atomic<bool> g_failed{false};

// Whether the file is the chosen one or its journal (the lock is held).
bool watched(const char* name)
{
    // An empty name means no file is watched, as after clear(). Matching is by suffix, so a full
    // path ending in the given name counts.
    if (!name || g_name.isEmpty()) return false;
    const QByteArrayView n(name, qsizetype(std::strlen(name)));
    return n.endsWith(g_name) || n.endsWith(g_name + "-journal");
}

sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

int fileClose(sqlite3_file* f)
{
    const int rc = real(f)->pMethods ? real(f)->pMethods->xClose(real(f)) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}
int fileRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return real(f)->pMethods->xRead(real(f), buf, n, at); }
int fileWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at)
{
    {
        std::lock_guard lock(g_mutex);
        // The counter moves only for watched files and passes g_failAt once, so only one write
        // fails. E.g. failWrite(name, 3, IoError): writes 1 and 2 go through, the 3rd returns
        // SQLITE_IOERR_WRITE without reaching the disk, and the 4th on succeed. With n 0 the
        // count, starting at 1, never matches.
        if (watched(reinterpret_cast<File*>(f)->name) && ++g_writes == g_failAt) {
            g_failed = true;
            return g_code;
        }
    }
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
int fileSync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int fileLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int fileUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int fileCheckReserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
int fileSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int fileDeviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int fileShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}
int fileShmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
void fileShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int fileShmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
int fileFetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) { return real(f)->pMethods->xFetch(real(f), at, n, out); }
int fileUnfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return real(f)->pMethods->xUnfetch(real(f), at, p); }

// Version 3 methods, the system layer's own version on unix; no memory
// mapping is asked of a file through this layer (mmap_size stays 0).
const sqlite3_io_methods kMethods = {
    3,           fileClose,        fileRead,       fileWrite,    fileTruncate,     fileSync,
    fileSize,    fileLock,         fileUnlock,     fileCheckReserved, fileControl, fileSectorSize,
    fileDeviceCharacteristics, fileShmMap, fileShmLock, fileShmBarrier, fileShmUnmap, fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* file = reinterpret_cast<File*>(f);
    // Left null until the system layer's open has set its own methods, so a failed open leaves
    // SQLite nothing of this layer to close.
    file->base.pMethods = nullptr;
    // install() sized each file record as File plus the system layer's record, so the real file
    // lives in the bytes just after this struct.
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    file->name = name;
    const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
    if (file->real->pMethods) file->base.pMethods = &kMethods;
    return rc;
}

} // namespace

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_real = sqlite3_vfs_find(nullptr);
        // A copy of the default layer, so every call but xOpen still goes to the system's own
        // functions.
        g_vfs = *g_real;
        g_vfs.zName = "quira-faulty";
        g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
        g_vfs.xOpen = vfsOpen;
        g_vfs.pNext = nullptr;
        // The 1 makes it the default, so connections opened afterwards use it; call_once keeps a
        // second install from registering it twice.
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

void failWrite(const QString& fileName, int n, Fault fault)
{
    std::lock_guard lock(g_mutex);
    g_name = fileName.toUtf8();
    g_failAt = n;
    g_writes = 0;
    g_code = fault == Fault::Full ? SQLITE_FULL : fault == Fault::ReadOnly ? SQLITE_READONLY : SQLITE_IOERR_WRITE;
    g_failed = false;
}

void clear()
{
    std::lock_guard lock(g_mutex);
    g_name.clear();
    g_failAt = 0;
    g_writes = 0;
    g_failed = false;
}

int writes()
{
    std::lock_guard lock(g_mutex);
    return g_writes;
}

bool failed() { return g_failed; }

} // namespace FaultyVfs
