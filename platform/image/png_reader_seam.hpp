#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture.hpp"

namespace glyphmill::image {

// A test seam, kept out of png_reader.hpp: the program never needs it.
//
// decodePng reads the common layouts with a fast reader of its own and leaves every other file,
// and anything unusual, to libpng. These show each reader's verdict on the same bytes, so tests
// and fuzz targets can hold the fast one to libpng's: it may leave a file to libpng, but what it
// reads, libpng reads to the same pixels.
struct ReaderVerdicts {
    bool admitted = false;          // passed the size checks made before either reader runs
    std::optional<Picture> fast;    // nothing where the fast reader leaves the file to libpng
    std::optional<Picture> libpng;  // nothing where libpng refuses the file
    std::string libpngError;        // why libpng, or the size checks, refused it
};
ReaderVerdicts decodeWithEachReader(std::span<const std::uint8_t> bytes);

// Empty when the verdicts agree; otherwise what differs, in one line.
std::string readersDisagree(const ReaderVerdicts& verdicts);

}  // namespace glyphmill::image
