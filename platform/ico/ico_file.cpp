/*
 * Assembles icon files from stored pictures and splits them back into decoded ones. Writing checks
 * every size before the first byte goes out, then lays down the header, the directory and the data
 * in one pass each, with offsets worked out in advance. Reading checks the directory's extent,
 * then each entry's range, and hands the bytes to the PNG or bitmap decoder according to how they
 * begin. One bad entry fails the whole read.
 */
#include "ico_file.hpp"

#include <limits>
#include <string>

#include "dib.hpp"
#include "ico_error.hpp"
#include "little_endian.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_format.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::ico {
namespace {

constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kDirectoryEntryBytes = 16;
constexpr std::uint16_t kIconType = 1;
constexpr std::uint32_t kLargestSide = 256;

// The directory stores a side of 256 as 0, in one byte.
std::uint8_t sideByte(std::uint32_t side)
{
    // The cast would cut off larger sides, 257 becoming 1, so writeIco checks the range first.
    return static_cast<std::uint8_t>(side == kLargestSide ? 0 : side);
}

std::uint32_t sideOf(std::uint8_t byte)
{
    return byte == 0 ? kLargestSide : byte;
}

std::string entryName(std::size_t index)
{
    // Messages count entries from 1, while the loops count from 0.
    return "entry " + std::to_string(index + 1);
}

}  // namespace

std::vector<std::uint8_t> writeIco(std::span<const StoredEntry> entries)
{
    if (entries.size() > std::numeric_limits<std::uint16_t>::max())
        throw IcoError(IcoErrorCode::tooLarge, {}, std::to_string(entries.size()) + " entries");
    // Summed in 64 bits so that the limit check below sees the true size. Once it passes, the
    // 32-bit casts of sizes and offsets further down lose nothing.
    std::uint64_t total = kHeaderBytes + kDirectoryEntryBytes * entries.size();
    for (const StoredEntry& entry : entries) {
        const auto fits = [](std::uint32_t side) { return side >= 1 && side <= kLargestSide; };
        if (!fits(entry.width) || !fits(entry.height))
            throw IcoError(IcoErrorCode::tooLarge, {},
                           std::to_string(entry.width) + "x" + std::to_string(entry.height) + " pixels");
        total += entry.data.size();
    }
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw IcoError(IcoErrorCode::tooLarge, {}, std::to_string(total) + " bytes");

    std::vector<std::uint8_t> out;
    out.reserve(total);
    putLittleEndian16(out, 0);  // reserved
    putLittleEndian16(out, kIconType);
    putLittleEndian16(out, static_cast<std::uint16_t>(entries.size()));
    // The first picture follows the whole directory: with two entries it starts at byte 6 + 2 * 16
    // = 38.
    std::uint32_t offset = static_cast<std::uint32_t>(kHeaderBytes + kDirectoryEntryBytes * entries.size());
    for (const StoredEntry& entry : entries) {
        out.push_back(sideByte(entry.width));
        out.push_back(sideByte(entry.height));
        out.push_back(0);           // palette colours: none
        out.push_back(0);           // reserved
        putLittleEndian16(out, 1);  // planes
        putLittleEndian16(out, entry.bitCount);
        putLittleEndian32(out, static_cast<std::uint32_t>(entry.data.size()));
        putLittleEndian32(out, offset);
        offset += static_cast<std::uint32_t>(entry.data.size());
    }
    // The data must go out in the directory's order with nothing between, because the offsets
    // already written assume it.
    for (const StoredEntry& entry : entries)
        out.insert(out.end(), entry.data.begin(), entry.data.end());
    return out;
}

std::vector<Entry> readIco(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    if (bytes.size() < kHeaderBytes || littleEndian16(bytes.data()) != 0 ||
        littleEndian16(bytes.data() + 2) != kIconType)
        throw IcoError(IcoErrorCode::notIcon, file);
    const std::size_t count = littleEndian16(bytes.data() + 4);
    if (count == 0)
        throw IcoError(IcoErrorCode::badDirectory, file, "no entries");
    // Checked once for the whole directory, so the loop can read every field of an entry without
    // further tests. The count comes from 16 bits, so the product stays small.
    if (bytes.size() < kHeaderBytes + count * kDirectoryEntryBytes)
        throw IcoError(IcoErrorCode::badDirectory, file,
                       "ends inside the directory of " + std::to_string(count) + " entries");

    std::vector<Entry> entries;
    entries.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint8_t* field = bytes.data() + kHeaderBytes + index * kDirectoryEntryBytes;
        const std::uint64_t size = littleEndian32(field + 8);
        const std::uint64_t offset = littleEndian32(field + 12);
        // The offset is tested first so that the subtraction cannot wrap. Adding offset and size
        // is avoided, and 64-bit variables hold both fields in full.
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw IcoError(IcoErrorCode::badDirectory, file,
                           entryName(index) + ": " + std::to_string(size) + " bytes at byte " +
                               std::to_string(offset) + " pass the end of the file");
        // A view into the file, not a copy. Nothing requires entries to be in order or apart, so
        // two of them may share the same bytes.
        const std::span<const std::uint8_t> data = bytes.subspan(offset, size);

        Entry entry;
        // The directory's sides and bit count are recorded as found and not compared with the
        // decoded picture; a caller that needs them to agree must check.
        entry.directoryWidth = sideOf(field[0]);
        entry.directoryHeight = sideOf(field[1]);
        entry.bitCount = littleEndian16(field + 6);
        // The form is decided by the data alone, as the directory has no field for it. Data
        // without a PNG signature keeps the default form, dib.
        if (image::pngformat::startsWithSignature(data)) {
            entry.form = EntryForm::png;
            try {
                entry.picture = image::decodePng(data);
            } catch (const image::ImageError& error) {
                // The PNG decoder is given only bytes, so its error is rethrown with the file and
                // entry added. decodeDib receives both and throws IcoError itself.
                throw IcoError(IcoErrorCode::badPng, file, entryName(index) + ": " + image::describe(error.code()));
            }
        } else {
            entry.picture = decodeDib(data, file, entryName(index));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace glyphmill::ico
