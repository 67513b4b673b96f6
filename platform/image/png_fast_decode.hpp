#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "decoded_rows.hpp"
#include "picture.hpp"
#include "scratch_pages.hpp"
#include "scratch_rooms.hpp"

namespace glyphmill::image {

// The common layouts (8-bit RGBA or RGB, not interlaced, no tRNS) decoded with libdeflate,
// which inflates about twice as fast as zlib. Returns nothing for any other layout and for
// anything unexpected in the file, leaving the general decoder to handle or report it.
// Where `rows` is given, the picture's rows are told to it as they are unfiltered; that happens
// only once the decode can no longer fail, so a decode that returns nothing has told none. Where
// `inflated` is given, it is called once the decode can no longer fail and no longer reads `png`.
std::optional<Picture> decodeCommonPng(std::span<const std::uint8_t> png, DecodedRows* rows = nullptr,
                                       const std::function<void()>& inflated = {});

// A decoded picture whose RGBA rows lie at the start of a mapping of their own, where large on
// 2 MiB pages, for a program that decodes one picture and wants it at hand at once.
struct MappedPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ScratchPages rgba;
};

// decodeCommonPng with the rows in a mapping of their own: the same rows, told the same way.
std::optional<MappedPicture> decodeCommonPngMapped(std::span<const std::uint8_t> png, DecodedRows* rows = nullptr,
                                                   const std::function<void()>& inflated = {});

// What a file of a common layout decodes to, found from its chunks alone: its size and the bytes
// of its RGBA rows; nothing for any other layout.
struct CommonShape {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t room = 0;
    std::uint32_t pixelBytes = 0;  // in the file: 3 or 4
    std::size_t streamBytes = 0;   // of its compressed image data
};
std::optional<CommonShape> commonPngShape(std::span<const std::uint8_t> png);

// A file of a common layout's compressed image data, as the pieces its IDAT chunks hold, in
// order; nothing for any other layout.
struct CommonStream {
    CommonShape shape;
    std::vector<std::span<const std::uint8_t>> pieces;
};
std::optional<CommonStream> commonPngStream(std::span<const std::uint8_t> png);

// The same, the rows told to `told` with where they lie.
std::optional<MappedPicture>
decodeCommonPngTellingRows(std::span<const std::uint8_t> png,
                           const std::function<void(const std::uint8_t* rgba, std::uint32_t rows)>& told);

// True exactly when decodeCommonPng would return a picture, found without building it: the
// data is inflated with every check the decoder makes, and each row's filter type is looked at.
// The data is inflated into a room lent by `rooms`, where given.
bool commonPngDecodes(std::span<const std::uint8_t> png, ScratchRooms* rooms = nullptr);

}  // namespace glyphmill::image
