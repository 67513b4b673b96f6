#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace glyphmill::image {

class SharedPictureReader;

// `png` as an 8-bit RGBA PNG of the same picture holding only what the picture needs: IHDR, its
// valid colour chunks (see validColourChunks), the image data and IEND. Text, dates, Exif, private
// chunks and anything after IEND are left behind. The file is first proven to decode, so damage
// anywhere in its data is refused (ImageError naming `file`). Image data that already is 8-bit
// RGBA in one tidy stream is kept byte for byte (in one IDAT chunk, however many it came in); any
// other is encoded afresh from the pixels. Where `proven` holds the file's very image data decoded
// whole, that decode is the proof, waited for instead of made again.
std::vector<std::uint8_t> pixelsOnlyCopy(std::span<const std::uint8_t> png, const std::filesystem::path& file,
                                         const SharedPictureReader* proven = nullptr);

}  // namespace glyphmill::image
