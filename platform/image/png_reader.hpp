#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "decoded_rows.hpp"
#include "picture.hpp"
#include "png_fast_decode.hpp"
#include "scratch_pages.hpp"
#include "shared_picture.hpp"

namespace glyphmill::image {

// What the IHDR chunk says, read without touching the pixel data.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colorType = 0;
    bool interlaced = false;
};

// Reads only the first 33 bytes of the file. Throws ImageError.
PngHeader readPngHeader(const std::filesystem::path& file);
PngHeader readPngHeader(std::span<const std::uint8_t> bytes);
// The same from bytes already read, with `file` named in messages.
PngHeader readPngHeader(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

// Refuses, before any buffer is made for the pixels, a picture that would take more than 1 GiB
// decoded (ImageError tooLarge) or that a file of `fileBytes` is far too short to fill (corrupt).
// Every decode makes these checks first.
void checkDecodableSize(const PngHeader& header, std::size_t fileBytes, const std::filesystem::path& file);

// What every decode checks before either reader runs: the header, checkDecodableSize, and the
// chunks themselves (none cut short, one unbroken run of image data, at most 2^18 chunks and
// 16 empty image data chunks). Returns the header. Throws ImageError.
PngHeader admitPng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file = {});

// Decodes any valid PNG (every colour type and bit depth, interlaced or not, tRNS) to 8-bit RGBA.
// Throws ImageError; `file` only names the source in messages when decoding from memory. From a
// file, only what readPngFile reads is read.
Picture decodePng(const std::filesystem::path& file);
Picture decodePng(std::span<const std::uint8_t> bytes, const std::filesystem::path& file = {});
// A decoded picture's RGBA rows: in a mapping of their own where the fast reader read the file,
// in a Picture where libpng did.
class DecodedPicture {
public:
    explicit DecodedPicture(MappedPicture mapped)
        : width_(mapped.width), height_(mapped.height), mapped_(std::move(mapped.rgba))
    {
    }
    explicit DecodedPicture(Picture picture)
        : width_(picture.width), height_(picture.height), held_(std::move(picture.rgba))
    {
    }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::uint8_t* rgba() const { return mapped_ ? mapped_->data() : held_.data(); }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::optional<ScratchPages> mapped_;
    std::vector<std::uint8_t> held_;
};

// The same, telling `rows` of the picture's rows as they become final (all at once where libpng
// reads the file), or giving it up where the decode throws. The rows stay where they are told to
// be in the picture returned. The bytes are emptied as soon as the decode no longer needs them
// (on the fast reader's path, once inflated), so that their room and the work's overlap less.
DecodedPicture decodePng(std::vector<std::uint8_t>&& bytes, const std::filesystem::path& file, DecodedRows& rows);

// Proves that decodePng would read the file: returns exactly when decodePng returns, and
// throws the same ImageError when it throws. The pixels are not built where the fast reader can
// vouch for the file without them (its layouts), which saves most of the work and memory.
// Where `proven` holds the file's very image data decoded whole, that decode stands for this one;
// the fast reader's proof inflates into a room lent by `rooms`, where given.
void checkPngDecodes(std::span<const std::uint8_t> bytes, const std::filesystem::path& file = {},
                     const SharedPictureReader* proven = nullptr, ScratchRooms* rooms = nullptr);

}  // namespace glyphmill::image
