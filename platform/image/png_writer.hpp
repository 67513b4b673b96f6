#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "picture.hpp"
#include "png_chunks.hpp"

namespace glyphmill::image {

// How each row is predicted before compression.
enum class PngFilter {
    none,
    sub,
    up,
    average,
    paeth,
    adaptive,  // per row, the filter whose output has the smallest sum of absolute values
};

struct PngWriteOptions {
    PngFilter filter = PngFilter::up;
    int level = 4;            // zlib compression level, 0…9
    std::size_t threads = 1;  // threads that may share the compression; the bytes do not change
};

// Encodes `picture` as an 8-bit RGBA PNG; `extraChunks` (colour-space chunks) go before the
// image data. Throws ImageError(tooLarge) if memory runs out.
std::vector<std::uint8_t> encodePng(const Picture& picture, std::span<const PngChunk> extraChunks = {},
                                    const PngWriteOptions& options = {});

// The same PNG made piece by piece: its image data is compressed in pieces of whole rows that
// depend only on the picture's size, each filtered and compressed on its own, on any thread and
// in any order. encodePng is made so; work that makes the rows can hand each piece on as soon as
// its rows are there.
class PngPieces {
public:
    PngPieces(std::uint32_t width, std::uint32_t height, const PngWriteOptions& options);
    PngPieces(const PngPieces&) = delete;
    PngPieces& operator=(const PngPieces&) = delete;
    ~PngPieces();

    std::size_t count() const { return count_; }
    // Where piece `piece` begins; firstRow(count()) is the height.
    std::uint32_t firstRow(std::size_t piece) const;
    // Filters and compresses one piece: its rows at `rows`, one after another, and `above`, the
    // row just before them (null for the first piece). Safe on several threads at once, each on
    // a piece of its own. Throws ImageError(tooLarge) if memory runs out.
    void make(std::size_t piece, const std::uint8_t* above, const std::uint8_t* rows);
    // The same with the rows made on the spot: fill(room, first, end) writes rows [first, end),
    // one after another, into room of the calling thread's own; `first` is the row before the
    // piece's (the piece's own first row for the first piece), so that no piece waits for
    // another's rows.
    using RowFill = std::function<void(std::uint8_t* room, std::uint32_t first, std::uint32_t end)>;
    void make(std::size_t piece, const RowFill& fill);
    // At most `most` threads compress at once from now on (0: as many as make pieces); the others
    // wait their turn after their rows are made. Each compressing thread has a compressor and its
    // room, about 0.7 MB at 512 a side, so this bounds what the pieces take beside other room.
    void limitCompressing(std::size_t most);
    // About the room one compressing thread holds: its compressor and what it compresses from and
    // into.
    std::size_t compressingRoom() const;
    // The whole file, once every piece is made, with `extraChunks` before the image data.
    std::vector<std::uint8_t> png(std::span<const PngChunk> extraChunks);

private:
    struct Scratch;
    std::unique_ptr<Scratch> takeScratch();
    void giveBack(std::unique_ptr<Scratch> scratch);
    void makeWith(Scratch& scratch, std::size_t piece, const std::uint8_t* above, const std::uint8_t* rows);

    std::uint32_t width_;
    std::uint32_t height_;
    PngWriteOptions options_;
    std::size_t count_ = 0;
    std::size_t mostRows_ = 0;
    std::vector<std::vector<std::uint8_t>> pieces_;
    std::vector<unsigned long> checksums_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::size_t compressing_ = 0;
    std::size_t mostCompressing_ = 0;
    std::vector<std::unique_ptr<Scratch>> idle_;
    std::vector<std::unique_ptr<std::uint8_t[]>> idleRows_;
};

}  // namespace glyphmill::image
