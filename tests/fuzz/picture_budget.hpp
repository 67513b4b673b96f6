#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace glyphmill::fuzz {

// A few bytes can claim a picture of gigabytes; decoding those tests the allocator, not the
// reader, and slows the search to a crawl. The decoding targets pass such inputs by. The header
// is looked for among all chunks, since libpng reads on past some chunks before it.
inline bool claimsHugePicture(std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 22;
    const auto read32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    for (std::size_t offset = 8; bytes.size() >= offset + 8 + 8;) {
        const std::uint32_t length = read32(offset);
        if (std::memcmp(bytes.data() + offset + 4, "IHDR", 4) == 0)
            return std::uint64_t{read32(offset + 8)} * read32(offset + 12) > kMaxPixels;
        if (length > bytes.size() - offset - 12)
            return false;
        offset += std::size_t{length} + 12;
    }
    return false;
}

}  // namespace glyphmill::fuzz
