#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace glyphmill::sips {

// The one place that sizes a resize's threads. A generation runs the resize tool once per icon
// size, ten at once where there are the processors. Each run decodes the whole source on one
// thread, and all take about as long for that; what follows grows with the output's area, so the
// 512s and 256s have nearly all of it. Each run takes the share of the processors that its area
// is of all the generation's resized pixels (at least one thread, at most eight): once the small
// sizes are done, the large ones keep about one runnable thread per processor between them.
inline constexpr std::uint64_t kGenerationPixels =
    16 * 16 + 2 * 32 * 32 + 64 * 64 + 128 * 128 + 2 * 256 * 256 + 2 * 512 * 512;
inline constexpr std::size_t kThreadsAtMost = 8;

constexpr std::size_t resizeThreads(std::uint32_t width, std::uint32_t height, std::size_t processors)
{
    const std::uint64_t pixels = std::uint64_t{width} * height;
    const std::uint64_t share = (processors * pixels + kGenerationPixels - 1) / kGenerationPixels;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(share, 1, kThreadsAtMost));
}

}  // namespace glyphmill::sips
