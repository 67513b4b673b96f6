#include "platform/threads/tool_heap.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace glyphmill::threads {

void useLargePagesForTheHeap() noexcept
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE) && __GLIBC_PREREQ(2, 33)
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    // Enough for a 1024 picture's file, its pixels and every buffer made from them at once.
    constexpr std::size_t kRoom = std::size_t{64} << 20;
    // Up to 32 MiB (the most the C library takes) from the heap rather than a mapping of its own
    // each, in the one heap whatever the thread, never trimmed below what was once used.
    if (mallopt(M_MMAP_THRESHOLD, 32 << 20) == 0 || mallopt(M_ARENA_MAX, 1) == 0 ||
        mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * kRoom)) == 0)
        return;
    // The heap's next growth is the whole room at once. A block reaching up to the first 2 MiB
    // boundary past the heap's end sets it off, and puts the header the growth writes below that
    // boundary: a large page can only come to a stretch that no small one has been faulted into.
    // The block stays taken, so the small pages below the boundary serve only small requests.
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    const std::uintptr_t free = mallinfo2().keepcost;  // the heap's unused top
    std::uintptr_t boundary = (end + kLargePage - 1) & ~(kLargePage - 1);
    if (boundary - end < 64)
        boundary += kLargePage;
    if (mallopt(M_TOP_PAD, static_cast<int>(kRoom)) == 0)
        return;
    void* below = std::malloc(boundary - (end - free) - 64);
    mallopt(M_TOP_PAD, 128 << 10);  // the library's own, for any growth past the room
    if (below == nullptr)
        return;
    const std::uintptr_t grown = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kLargePage - 1);
    if (grown > boundary)
        ::madvise(reinterpret_cast<void*>(boundary), grown - boundary, MADV_HUGEPAGE);
#endif
}

}  // namespace glyphmill::threads
