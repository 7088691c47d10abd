#pragma once

#include <cstddef>

// The process's heap on large memory pages.

/// What PrepareProcessHeap did.
struct ProcessHeapSetup {
    bool onLargePages = false;   ///< the heap's reserve is marked for large pages
    std::size_t reservedBytes = 0; ///< the reserve the heap was given beyond what it held
};

/// Gives the heap of the main thread a reserve of `reserveBytes` of address space, marked
/// so that the system backs it with transparent huge pages, where the system hands them
/// out on request only (its "madvise" mode). On such a system every page of fresh memory
/// the program touches costs one fault of its own, and a catalog read touches tens of
/// thousands: a huge page takes one fault for 2 MB. Nothing is done where the system gives
/// huge pages to everything or to nothing, where it refuses to promise memory it has not
/// got (strict overcommit: the reserve would count against it), where the C library was
/// told to do it itself (GLIBC_TUNABLES), or outside Linux with the GNU C library. Memory
/// freed at the top of the heap is handed back once twice the reserve lies free there.
/// Meant to be called once, first thing in main(), before other threads start.
ProcessHeapSetup PrepareProcessHeap(std::size_t reserveBytes = std::size_t(256) << 20);

/// Gives the calling thread's own heap (the C library's arena of a thread other than the
/// main one) `bytes` of memory at once, marked for huge pages as above, so that a thread
/// that reads much does not grow its heap page by page. Nothing unless PrepareProcessHeap
/// put the main heap on large pages, or on the main thread.
void PrepareThreadHeap(std::size_t bytes = std::size_t(16) << 20);
