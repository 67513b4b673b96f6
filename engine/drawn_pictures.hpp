#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <vector>

#include "engine/output_formats.hpp"

namespace glyphmill::engine {

// Pictures drawn by hand for some sides of an icon, each to be used, pixel for pixel, for every
// entry of that many pixels instead of the source resized: the side and the PNG file.
using DrawnPictures = std::map<std::uint32_t, std::filesystem::path>;

// The sides of the .icns's entries, ascending, each once.
inline constexpr std::array<std::uint32_t, 7> kIcnsSides = {16, 32, 64, 128, 256, 512, 1024};

// Every side some format holds, ascending.
inline constexpr std::array<std::uint32_t, 13> kEverySide = {16, 20, 22, 24, 32, 40, 48, 64, 96, 128, 256, 512, 1024};

// Whether one of `formats` has an entry of `side` pixels.
bool formatsHoldSide(const OutputFormats& formats, std::uint32_t side);

// A drawn picture's bytes, read once: a PNG by its extension, of exactly `side` pixels on each
// side in its header, whose data decodes as strictly as a source's does, then cut down to its
// pixels and colour chunks as every entry of an icon is. Throws IconGeneratorError
// (drawingInvalid, drawingWrongSize) naming the file.
std::vector<std::uint8_t> readDrawnPicture(std::uint32_t side, const std::filesystem::path& at);

}  // namespace glyphmill::engine
