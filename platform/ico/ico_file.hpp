#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/image/picture.hpp"

namespace glyphmill::ico {

// How an entry's picture is stored: a bitmap (see dib.hpp) or a whole PNG file.
enum class EntryForm { dib, png };

// One entry as it is to be written: the picture's size and bit count for the directory, and
// its stored bytes (a bitmap made by encodeDib, or a PNG file), kept as they are.
struct StoredEntry {
    std::uint32_t width = 0;  // 1…256
    std::uint32_t height = 0;
    std::uint16_t bitCount = 32;
    std::span<const std::uint8_t> data;
};

// The icon file: a 6-byte header, a 16-byte directory entry per picture in the order given, then
// the pictures' bytes in the same order. Refuses (IcoError tooLarge) more than 65535 entries, a
// side outside 1…256, or a file that would pass 4 GiB.
std::vector<std::uint8_t> writeIco(std::span<const StoredEntry> entries);

// One entry as the file holds it.
struct Entry {
    EntryForm form = EntryForm::dib;
    std::uint32_t directoryWidth = 0;  // as the directory gives it, 0 read as 256
    std::uint32_t directoryHeight = 0;
    std::uint16_t bitCount = 0;  // as the directory gives it
    image::Picture picture;      // decoded to 8-bit RGBA at the size its own header gives
    bool operator==(const Entry&) const = default;
};

// Splits an icon file into its entries, in the directory's order, and decodes every one: PNG
// data with the PNG reader, anything else as a bitmap. Refuses a file that is not an icon (a
// cursor included), an empty directory, an entry outside the file, and an entry that does not
// decode. Throws IcoError naming `file` and, where it is one entry's fault, the entry.
std::vector<Entry> readIco(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

}  // namespace glyphmill::ico
