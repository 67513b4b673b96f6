#include "scratch_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "platform/system/system_calls.hpp"

namespace glyphmill::image {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// A last piece is laid on a 2 MiB page of its own only where it fills most of one: every byte of
// such a page is resident, so a piece of a quarter of it would cost a tool 1.5 MB of memory at
// its peak to save half a millisecond of faults.
constexpr std::size_t kLeastOfALastHugePage = kHugePage * 3 / 4;

std::size_t pageSize()
{
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundUp(std::size_t value, std::size_t step)
{
    return (value + step - 1) / step * step;
}

// A fresh private mapping of `length` bytes beginning on a 2 MiB boundary, its first `huge`
// bytes asked to be made of 2 MiB pages; null where the system has no room.
std::uint8_t* mapOnHugePageBoundary(std::size_t length, std::size_t huge)
{
    const std::size_t slack = kHugePage - pageSize();
    void* mapped = ::mmap(nullptr, length + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* base = static_cast<std::uint8_t*>(mapped);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    auto* start = reinterpret_cast<std::uint8_t*>((address + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1});
    if (start > base)
        ::munmap(base, static_cast<std::size_t>(start - base));
    if (base + length + slack > start + length)
        ::munmap(start + length, static_cast<std::size_t>(base + length + slack - (start + length)));
    if (huge)
        system::adviseHugePages(start, huge);
    return start;
}

}  // namespace

ScratchPages::ScratchPages(std::size_t size)
{
    length_ = roundUp(size == 0 ? 1 : size, pageSize());
    std::size_t huge = length_ / kHugePage * kHugePage;
    if (length_ - huge >= kLeastOfALastHugePage) {
        huge += kHugePage;
        length_ = huge;
    }
    if (huge) {
        start_ = mapOnHugePageBoundary(length_, huge);
    } else {
        void* mapped = ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        start_ = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
    }
    if (!start_)
        throw std::bad_alloc();
    system::populateForWriting(start_, length_);
}

void ScratchPages::release(const std::uint8_t* from, std::size_t length)
{
    const auto begin = roundUp(reinterpret_cast<std::uintptr_t>(from), pageSize());
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(from) + length) & ~std::uintptr_t{pageSize() - 1};
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

ScratchPages::ScratchPages(ScratchPages&& other) noexcept
    : start_(std::exchange(other.start_, nullptr)), length_(std::exchange(other.length_, 0))
{
}

ScratchPages& ScratchPages::operator=(ScratchPages&& other) noexcept
{
    if (this != &other) {
        if (start_)
            ::munmap(start_, length_);
        start_ = std::exchange(other.start_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

ScratchPages::~ScratchPages()
{
    if (start_)
        ::munmap(start_, length_);
}

}  // namespace glyphmill::image
