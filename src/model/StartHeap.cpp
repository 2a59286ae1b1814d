#include "model/StartHeap.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>

// The sanitizers' allocator has no heap to grow.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define VARNO_OWN_MALLOC 1
#else
#define VARNO_OWN_MALLOC 0
#endif

namespace varno::heap {

namespace {

// The heap grows in steps of a few megabytes rather than of what one allocation needs: a large
// state is tens of megabytes in small pieces, made by several threads at once, and each step
// is a call that holds up the other threads.
constexpr int kTopPad = 4 << 20;

std::atomic<bool> g_reserved = false;

#if VARNO_OWN_MALLOC
constexpr std::size_t kMainStretch = 24 << 20; // the main thread's part of a large start
constexpr std::uintptr_t kHugePage = 2u << 20;
// The allocator's own defaults, as they were before the start changed them.
constexpr int kDefaultTrim = 128 << 10;
constexpr int kDefaultMmap = 128 << 10;

bool hugePagesOnRequest()
{
    std::FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!f)
        return false;
    char text[128] = {};
    (void)std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    return std::strstr(text, "[madvise]") || std::strstr(text, "[always]");
}

// One block from this thread's heap, marked for huge pages and freed again: the allocations
// that follow reuse its place. Only the block's edges are written, so no page of it is made yet.
void stretch(std::size_t bytes)
{
    auto *const p = static_cast<char *>(std::malloc(bytes));
    if (!p)
        return;
    const std::uintptr_t from = (std::uintptr_t(p) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = (std::uintptr_t(p) + bytes) & ~(kHugePage - 1);
    if (to > from)
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    std::free(p);
}
#endif

} // namespace

void reserveStart()
{
    mallopt(M_TOP_PAD, kTopPad);
#if VARNO_OWN_MALLOC
    if (!hugePagesOnRequest())
        return;
    // Freed blocks stay at the heap's top, and blocks up to tens of megabytes (the state file's
    // bytes among them) come from the heap, all while the start runs.
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    g_reserved = true;
    stretch(kMainStretch);
#endif
}

void stretchThisThread(std::size_t bytes)
{
#if VARNO_OWN_MALLOC
    if (g_reserved)
        stretch(bytes);
#else
    (void)bytes;
#endif
}

void releaseStart()
{
    if (!g_reserved.exchange(false))
        return;
#if VARNO_OWN_MALLOC
    mallopt(M_MMAP_THRESHOLD, kDefaultMmap);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrim);
#endif
}

} // namespace varno::heap
