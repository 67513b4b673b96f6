#pragma once

#include <cstddef>
#include <cstdint>

namespace glyphmill::image {

// Room of a mapping of its own, apart from the heap, so that it goes back to the system the
// moment it is released, whatever the allocator. Where it is large it is laid on 2 MiB boundaries
// and asked to be made of 2 MiB pages, so a full-size picture's rows take two pages instead of a
// thousand: each 4 KiB page costs a fault, and a thousand of them cost as much as inflating. A
// last piece that fills most of a 2 MiB page is rounded up to a whole one. The pages are faulted
// in when it is made, where the system can do that in one call. Its bytes start as zeros.
class ScratchPages {
public:
    // Throws std::bad_alloc where the system has no room.
    explicit ScratchPages(std::size_t size);
    ScratchPages(ScratchPages&& other) noexcept;
    ScratchPages& operator=(ScratchPages&& other) noexcept;
    ScratchPages(const ScratchPages&) = delete;
    ScratchPages& operator=(const ScratchPages&) = delete;
    ~ScratchPages();

    std::uint8_t* data() const { return start_; }

    // Gives the whole pages within `length` bytes at `from`, room of some ScratchPages, back to
    // the system: they read as zeros after. For room no longer looked at that the rest of its
    // mapping outlives.
    static void release(const std::uint8_t* from, std::size_t length);

private:
    std::uint8_t* start_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace glyphmill::image
