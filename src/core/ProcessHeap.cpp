#include "core/ProcessHeap.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(__linux__) && defined(__GLIBC__)

/// Whether PrepareProcessHeap put the heap on large pages (written before other threads start).
bool g_largePages = false;

constexpr std::size_t kHugePage = std::size_t(2) << 20;
/// Requests of this size and above get memory of their own from the system (as glibc's
/// threshold reaches at most when it adapts by itself); smaller ones come from the heap.
constexpr int kOwnMappingFrom = 32 << 20;

/// Reads the first line of `path`; false when it cannot be read.
bool readFirstLine(const char *path, char *line, int size)
{
    std::FILE *f = std::fopen(path, "re");
    if (!f)
        return false;
    const bool ok = std::fgets(line, size, f) != nullptr;
    std::fclose(f);
    return ok;
}

/// The heap's address range, from the process's memory map.
bool heapRange(unsigned long *from, unsigned long *to)
{
    std::FILE *f = std::fopen("/proc/self/maps", "re");
    if (!f)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f))
        found = std::strstr(line, "[heap]") && std::sscanf(line, "%lx-%lx", from, to) == 2;
    std::fclose(f);
    return found;
}

#endif

} // namespace

ProcessHeapSetup PrepareProcessHeap(std::size_t reserveBytes)
{
    ProcessHeapSetup setup;
#if defined(__linux__) && defined(__GLIBC__)
    if (reserveBytes < kHugePage || reserveBytes > std::size_t(512) << 20)
        return setup;
    char line[256];
    // Huge pages on request only; "always" gives them anyway, "never" not at all.
    if (!readFirstLine("/sys/kernel/mm/transparent_hugepage/enabled", line, sizeof line)
        || !std::strstr(line, "[madvise]"))
        return setup;
    // Strict accounting would count the whole reserve as memory in use.
    if (readFirstLine("/proc/sys/vm/overcommit_memory", line, sizeof line) && line[0] == '2')
        return setup;
    if (const char *tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "malloc.hugetlb"))
        return setup;
    // The heap grows by the reserve at once; its top is handed back only when twice the
    // reserve lies free there, and then down to the usual margin.
    const int reserve = int(reserveBytes);
    if (!mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom) || !mallopt(M_TRIM_THRESHOLD, 2 * reserve) || !mallopt(M_TOP_PAD, reserve))
        return setup;
    // A request larger than the free top of the heap makes it grow (kept in a volatile so
    // that the compiler keeps the request it would otherwise see as unused).
    void *volatile grow = std::malloc(mallinfo2().keepcost + 64 * 1024);
    std::free(grow);
    mallopt(M_TOP_PAD, 128 * 1024);
    unsigned long from = 0, to = 0;
    if (!heapRange(&from, &to))
        return setup;
    const unsigned long start = (from + kHugePage - 1) & ~(kHugePage - 1);
    if (to <= start + kHugePage || madvise(reinterpret_cast<void *>(start), to - start, MADV_HUGEPAGE) != 0)
        return setup;
    setup.onLargePages = true;
    setup.reservedBytes = to - start;
    g_largePages = true;
#else
    (void)reserveBytes;
#endif
    return setup;
}

void PrepareThreadHeap(std::size_t bytes)
{
#if defined(__linux__) && defined(__GLIBC__)
    if (!g_largePages || bytes < 2 * kHugePage || bytes >= std::size_t(kOwnMappingFrom) || getpid() == gettid())
        return;
    // Taken from the top of the thread's heap, which grows by as much; handed back to the
    // heap, where it stays (the heap is trimmed only past the threshold set above).
    char *block = static_cast<char *>(std::malloc(bytes));
    if (!block)
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~std::uintptr_t(kHugePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
#else
    (void)bytes;
#endif
}
