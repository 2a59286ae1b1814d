#include "platform/StartHeap.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VARNO_OWN_MALLOC 0 // the sanitizer's allocator has no heap to grow
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VARNO_OWN_MALLOC 0
#endif
#endif
#ifndef VARNO_OWN_MALLOC
#define VARNO_OWN_MALLOC 1
#endif

namespace varno::platform {

namespace {

constexpr int kTopPad = 4 << 20; // the heap's usual step, see reserveStartHeap
bool g_reserved = false;

#if VARNO_OWN_MALLOC && defined(__GLIBC__)
constexpr int kStartHeap = 64 << 20;
constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr int kDefaultTrim = 128 << 10; // the allocator's own default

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
#endif

} // namespace

void reserveStartHeap()
{
    // The heap grows in steps of a few megabytes rather than of what one allocation needs: a
    // large state is tens of megabytes in small pieces, made by several threads at once, and
    // each step is a call that holds up the other threads.
    mallopt(M_TOP_PAD, kTopPad);
#if VARNO_OWN_MALLOC && defined(__GLIBC__)
    if (!hugePagesOnRequest())
        return;
    // The free top stays while the start runs; freeing the blocks below would give it back.
    mallopt(M_TRIM_THRESHOLD, 2 * kStartHeap);
    mallopt(M_TOP_PAD, kStartHeap);
    auto *const before = static_cast<char *>(sbrk(0));
    char *after = before;
    // Blocks under the size that gets a mapping of its own, until one of them grows the heap.
    std::array<void *, 64> blocks{};
    std::size_t n = 0;
    while (after == before && n < blocks.size()) {
        blocks[n++] = std::malloc(96 << 10);
        after = static_cast<char *>(sbrk(0));
    }
    mallopt(M_TOP_PAD, kTopPad);
    const std::uintptr_t from = (std::uintptr_t(before) + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t to = std::uintptr_t(after) & ~(kHugePage - 1);
    if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE) == 0)
        g_reserved = true;
    for (std::size_t i = 0; i < n; ++i)
        std::free(blocks[i]);
    if (!g_reserved)
        mallopt(M_TRIM_THRESHOLD, kDefaultTrim);
#endif
}

void releaseStartHeap()
{
    if (!g_reserved)
        return;
    g_reserved = false;
#if VARNO_OWN_MALLOC && defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, kDefaultTrim);
#endif
}

} // namespace varno::platform
