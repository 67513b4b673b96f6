#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "picture.hpp"

namespace glyphmill::image {

// Scales `source` to width × height by an exact area average: every output pixel is the mean of
// the source area it covers, with partly covered source pixels weighted by their covered
// fraction. Colour is averaged in linear light and weighted by alpha (premultiplied), in float,
// and rounded once to 8 bits at the end. Up to `threads` threads share the work; the result is
// the same for any number of them.
Picture resizeByArea(const Picture& source, std::uint32_t width, std::uint32_t height, std::size_t threads = 1);

// The same resize a few output rows at a time, for work that uses the rows as they are made.
// Any rows made by it are exactly those resizeByArea makes.
class AreaResize {
public:
    // Throws std::invalid_argument for an empty picture or size.
    AreaResize(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width, std::uint32_t height);
    AreaResize(const AreaResize&) = delete;
    AreaResize& operator=(const AreaResize&) = delete;
    ~AreaResize();

    // How many source rows, from the top, the output rows above `end` read.
    std::uint32_t sourceRowsFor(std::uint32_t end) const;
    // The first source row that output row `y` reads; it only grows with `y`.
    std::uint32_t firstSourceRow(std::uint32_t y) const;
    // Output rows [first, end) into `out`, one after another, from the source's RGBA rows. Where
    // `awaitSourceRows` is given, it is called with sourceRowsFor(y + 1) before row y is made.
    void resizeRows(const std::uint8_t* source, std::uint32_t first, std::uint32_t end, std::uint8_t* out,
                    const std::function<void(std::uint32_t)>& awaitSourceRows = {}) const;

private:
    struct Plan;
    std::unique_ptr<const Plan> plan_;
};

}  // namespace glyphmill::image
