#include "platform/localserver/ReadAheadVfs.h"
#include "platform/localserver/SqliteHandles.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

// SQLite reads a database one page (4 KiB) per read call. Where a call into the kernel costs
// several microseconds (a virtual machine's), a table read through costs more in those calls
// than in the copying itself. This layer over the platform's own file system answers a run
// of reads that follow one another from a block of the file read at once; any other read
// goes straight through.
//
// The block holds only what one transaction may read: it is dropped whenever the file's locks
// or its shared-memory locks change (a transaction beginning or ending, in either journal
// mode) and whenever the file is written or cut. Within a read transaction the parts of a
// file a reader takes from it do not change: a checkpoint only copies pages the reader finds
// in the write-ahead log, or pages newer than the reader's snapshot once it has ended.

namespace localserver {

namespace {

constexpr int kBlockBytes = 128 * 1024;
constexpr int kRunBeforeBlock = 3;   // reads one after another before a block is read

struct ReadAheadFile {
    sqlite3_file base;
    sqlite3_file *real;
    bool mainDb;
    char *block;
    sqlite3_int64 blockAt;
    int blockBytes;
    sqlite3_int64 lastEnd;
    int run;
};

sqlite3_vfs *g_real = nullptr;
std::atomic<unsigned long long> g_blocksRead{0};
std::atomic<unsigned long long> g_readsServed{0};

ReadAheadFile *self(sqlite3_file *f)
{
    return reinterpret_cast<ReadAheadFile *>(f);
}

sqlite3_file *real(sqlite3_file *f)
{
    return self(f)->real;
}

void drop(sqlite3_file *f)
{
    self(f)->blockBytes = 0;
    self(f)->run = 0;
}

int raClose(sqlite3_file *f)
{
    ReadAheadFile *p = self(f);
    const int rc = p->real->pMethods ? p->real->pMethods->xClose(p->real) : SQLITE_OK;
    std::free(p->block);
    p->block = nullptr;
    return rc;
}

int raRead(sqlite3_file *f, void *out, int amount, sqlite3_int64 offset)
{
    ReadAheadFile *p = self(f);
    if (!p->mainDb)
        return p->real->pMethods->xRead(p->real, out, amount, offset);
    if (p->blockBytes > 0 && offset >= p->blockAt && offset + amount <= p->blockAt + p->blockBytes) {
        std::memcpy(out, p->block + (offset - p->blockAt), size_t(amount));
        p->lastEnd = offset + amount;
        g_readsServed.fetch_add(1, std::memory_order_relaxed);
        return SQLITE_OK;
    }
    p->run = offset == p->lastEnd ? p->run + 1 : 0;
    p->lastEnd = offset + amount;
    if (p->run >= kRunBeforeBlock && amount <= kBlockBytes / 4) {
        sqlite3_int64 size = 0;
        if (p->real->pMethods->xFileSize(p->real, &size) == SQLITE_OK && size - offset >= amount) {
            if (!p->block)
                p->block = static_cast<char *>(std::malloc(kBlockBytes));
            const int want = int(size - offset < kBlockBytes ? size - offset : kBlockBytes);
            if (p->block && p->real->pMethods->xRead(p->real, p->block, want, offset) == SQLITE_OK) {
                p->blockAt = offset;
                p->blockBytes = want;
                g_blocksRead.fetch_add(1, std::memory_order_relaxed);
                std::memcpy(out, p->block, size_t(amount));
                return SQLITE_OK;
            }
            p->blockBytes = 0;
        }
    }
    return p->real->pMethods->xRead(p->real, out, amount, offset);
}

int raWrite(sqlite3_file *f, const void *data, int amount, sqlite3_int64 offset)
{
    drop(f);
    return real(f)->pMethods->xWrite(real(f), data, amount, offset);
}

int raTruncate(sqlite3_file *f, sqlite3_int64 size)
{
    drop(f);
    return real(f)->pMethods->xTruncate(real(f), size);
}

int raSync(sqlite3_file *f, int flags)
{
    return real(f)->pMethods->xSync(real(f), flags);
}

int raFileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    return real(f)->pMethods->xFileSize(real(f), size);
}

int raLock(sqlite3_file *f, int lock)
{
    drop(f);
    return real(f)->pMethods->xLock(real(f), lock);
}

int raUnlock(sqlite3_file *f, int lock)
{
    drop(f);
    return real(f)->pMethods->xUnlock(real(f), lock);
}

int raCheckReservedLock(sqlite3_file *f, int *out)
{
    return real(f)->pMethods->xCheckReservedLock(real(f), out);
}

int raFileControl(sqlite3_file *f, int op, void *arg)
{
    drop(f);
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}

int raSectorSize(sqlite3_file *f)
{
    return real(f)->pMethods->xSectorSize(real(f));
}

int raDeviceCharacteristics(sqlite3_file *f)
{
    return real(f)->pMethods->xDeviceCharacteristics(real(f));
}

int raShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    drop(f);
    return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
}

int raShmLock(sqlite3_file *f, int offset, int n, int flags)
{
    drop(f);
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}

void raShmBarrier(sqlite3_file *f)
{
    real(f)->pMethods->xShmBarrier(real(f));
}

int raShmUnmap(sqlite3_file *f, int deleteFlag)
{
    drop(f);
    return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}

int raFetch(sqlite3_file *f, sqlite3_int64 offset, int amount, void **out)
{
    return real(f)->pMethods->xFetch(real(f), offset, amount, out);
}

int raUnfetch(sqlite3_file *f, sqlite3_int64 offset, void *page)
{
    return real(f)->pMethods->xUnfetch(real(f), offset, page);
}

const sqlite3_io_methods kMethods = {
    3,          raClose,      raRead,   raWrite,      raTruncate, raSync,      raFileSize,  raLock,
    raUnlock,   raCheckReservedLock, raFileControl, raSectorSize, raDeviceCharacteristics,
    raShmMap,   raShmLock,    raShmBarrier, raShmUnmap, raFetch,    raUnfetch,
};

int raOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    ReadAheadFile *p = self(f);
    std::memset(p, 0, sizeof *p);
    p->real = reinterpret_cast<sqlite3_file *>(p + 1);
    p->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = g_real->xOpen(g_real, name, p->real, flags, outFlags);
    // The methods are set even when the file could not be opened, so that it is closed as
    // SQLite closes it (the platform's own methods being null then).
    if (p->real->pMethods && p->real->pMethods->iVersion < 3) {
        p->real->pMethods->xClose(p->real);
        p->real->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    p->base.pMethods = p->real->pMethods ? &kMethods : nullptr;
    return rc;
}

int raDelete(sqlite3_vfs *, const char *name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}

int raAccess(sqlite3_vfs *, const char *name, int flags, int *out)
{
    return g_real->xAccess(g_real, name, flags, out);
}

int raFullPathname(sqlite3_vfs *, const char *name, int n, char *out)
{
    return g_real->xFullPathname(g_real, name, n, out);
}

void *raDlOpen(sqlite3_vfs *, const char *name)
{
    return g_real->xDlOpen(g_real, name);
}

void raDlError(sqlite3_vfs *, int n, char *out)
{
    g_real->xDlError(g_real, n, out);
}

void (*raDlSym(sqlite3_vfs *, void *handle, const char *symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}

void raDlClose(sqlite3_vfs *, void *handle)
{
    g_real->xDlClose(g_real, handle);
}

int raRandomness(sqlite3_vfs *, int n, char *out)
{
    return g_real->xRandomness(g_real, n, out);
}

int raSleep(sqlite3_vfs *, int micro)
{
    return g_real->xSleep(g_real, micro);
}

int raCurrentTime(sqlite3_vfs *, double *out)
{
    return g_real->xCurrentTime(g_real, out);
}

int raGetLastError(sqlite3_vfs *, int n, char *out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, n, out) : 0;
}

int raCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

} // namespace

ReadAheadCounts readAheadCounts()
{
    ReadAheadCounts c;
    c.blocksRead = g_blocksRead.load(std::memory_order_relaxed);
    c.readsServed = g_readsServed.load(std::memory_order_relaxed);
    return c;
}

const char *readAheadVfs()
{
    static sqlite3_vfs vfs;
    static const char *name = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        configureSqlite();
        g_real = sqlite3_vfs_find(nullptr);
        if (!g_real || g_real->iVersion < 2 || !g_real->xCurrentTimeInt64)
            return;
        vfs.iVersion = 2;
        vfs.szOsFile = int(sizeof(ReadAheadFile)) + g_real->szOsFile;
        vfs.mxPathname = g_real->mxPathname;
        vfs.zName = "qvn-readahead";
        vfs.xOpen = raOpen;
        vfs.xDelete = raDelete;
        vfs.xAccess = raAccess;
        vfs.xFullPathname = raFullPathname;
        vfs.xDlOpen = raDlOpen;
        vfs.xDlError = raDlError;
        vfs.xDlSym = raDlSym;
        vfs.xDlClose = raDlClose;
        vfs.xRandomness = raRandomness;
        vfs.xSleep = raSleep;
        vfs.xCurrentTime = raCurrentTime;
        vfs.xGetLastError = raGetLastError;
        vfs.xCurrentTimeInt64 = raCurrentTimeInt64;
        if (sqlite3_vfs_register(&vfs, 0) == SQLITE_OK)
            name = vfs.zName;
    });
    return name;
}

} // namespace localserver
