#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::icns {

// The ARGB form of small icons: "ARGB", then the alpha, red, green and blue planes, each packed
// on its own, then one 0x00 byte. Readers on macOS 12 and later drop the last run of a packed
// stream that ends at the element's end; the pad byte keeps that run inside the stream.
std::vector<std::uint8_t> packArgb(const image::Picture& picture);

// Reverses packArgb for a `side` × `side` icon (16 in "ic04", 32 in "ic05"). Accepts the stream
// with or without the pad byte; throws IcnsError naming `file` and the element when the planes
// over- or under-run it.
image::Picture unpackArgb(std::span<const std::uint8_t> payload, std::uint32_t side,
                          const std::filesystem::path& file);

// The legacy pair ("is32"/"s8mk" for 16, "il32"/"l8mk" for 32, "it32"/"t8mk" for 128 pixels):
// packed red, green and blue planes, after four zero bytes in the 128 pixel form, and an
// optional unpacked 8-bit mask of side × side bytes (opaque when absent). Throws IcnsError
// naming `file` and the element that does not fit.
image::Picture unpackLegacy(std::span<const std::uint8_t> rgbPayload,
                            std::optional<std::span<const std::uint8_t>> maskPayload, std::uint32_t side,
                            const std::filesystem::path& file);

}  // namespace glyphmill::icns
