// The program's operator new is replaced here so that one allocation of a chosen size fails, as
// where the system has no room for a picture's pixels: in a binary of its own, since it holds for
// every allocation of the process.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/image/png_reader.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/sanitizers.hpp"

namespace {

std::atomic<std::size_t> failingSize{0};

}  // namespace

void* operator new(std::size_t size)
{
    std::size_t failing = size;
    if (size != 0 && failingSize.compare_exchange_strong(failing, 0))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// GCC, once it inlines gtest's `new TestClass` into a delete here, takes the std::free below for
// a free of memory from a new it cannot see is ours; the new above is malloc, so the pair matches.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

#pragma GCC diagnostic pop

namespace glyphmill::image {
namespace {

// A layout only libpng reads (16-bit samples, interlaced): when there is no room for its pixels,
// the decode fails with bad_alloc and leaves none of libpng's structs behind. A leak is a few
// kilobytes a time, so a few hundred failures show it in the C library's count of memory in use
// (and to the leak checker, in the sanitizer build, where that count is not kept).
TEST(DecodePng, NoRoomForThePixelsLeavesNothingOfLibpngBehind)
{
    constexpr std::uint32_t kSide = 37;
    const std::vector<std::uint8_t> png =
        testing::makePng({.colorType = 6, .bitDepth = 16, .interlaced = true}, kSide, kSide);
    ASSERT_EQ(decodePng(png, "x.png").rgba.size(), std::size_t{kSide} * kSide * 4);

    const auto inUse = [] { return static_cast<long long>(mallinfo2().uordblks); };
    const long long before = inUse();
    for (int attempt = 0; attempt < 300; ++attempt) {
        failingSize = std::size_t{kSide} * kSide * 4;
        EXPECT_THROW(decodePng(png, "x.png"), std::bad_alloc);
        ASSERT_EQ(failingSize, 0u) << "the pixels' room was never asked for";
    }
    if (!testing::kAddressSanitizer) {
        EXPECT_LT(inUse() - before, 64 * 1024) << "libpng's structs were left behind";
    }
}

}  // namespace
}  // namespace glyphmill::image
