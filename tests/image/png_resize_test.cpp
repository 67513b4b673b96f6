#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "platform/image/decoded_rows.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_fast_decode.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_resize.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"
#include "platform/threads/worker_threads.hpp"
#include "tests/support/png_fixture.hpp"

namespace glyphmill::image {
namespace {

// The sources each reader path sees: both layouts of the fast reader, and two only libpng reads.
struct Source {
    const char* name;
    std::vector<std::uint8_t> png;
    bool fast;
};

std::vector<Source> sources()
{
    return {
        {"RGBA", testing::makePng({6, 8}, 300, 203), true},
        {"RGB", testing::makePng({2, 8}, 257, 190), true},
        {"palette", testing::makePng({3, 8}, 120, 97), false},
        {"16-bit RGBA", testing::makePng({6, 16}, 131, 140), false},
    };
}

// What the tool made before the resize and the decode overlapped, and what it must still make.
std::vector<std::uint8_t> resizedOneAfterAnother(std::span<const std::uint8_t> png, std::uint32_t width,
                                                 std::uint32_t height, std::span<const PngChunk> colour)
{
    return encodePng(resizeByArea(decodePng(png), width, height), colour);
}

// Sizes that divide the source evenly and that do not, one row and one column, more rows than
// a band holds and a last band cut short, enlargements, and sizes of one compressed piece and of
// several.
TEST(DecodeAndResizeToPng, IsTheResizedPictureEncodedWhateverTheThreads)
{
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = {{1, 1},  {16, 16},  {150, 101}, {33, 7},
                                                                        {7, 33}, {100, 95}, {301, 204}, {640, 480}};
    const std::vector<PngChunk> colour = validColourChunks(testing::makePng({6, 8}, 4, 4));
    for (const Source& source : sources()) {
        ASSERT_EQ(decodeCommonPng(source.png).has_value(), source.fast) << source.name;
        for (const auto& [width, height] : sizes) {
            const auto expected = resizedOneAfterAnother(source.png, width, height, colour);
            for (const std::size_t threads : {1u, 2u, 6u}) {
                threads::WorkerPool pool(threads);
                PngWriteOptions options;
                options.threads = threads;
                EXPECT_EQ(decodeAndResizeToPng(source.png, "in.png", width, height, colour, options, pool), expected)
                    << source.name << " to " << width << "x" << height << " on " << threads << " threads";
            }
        }
    }
}

// A source large enough to lie on 2 MiB pages, whose rows are given back as the pieces that read
// them are made: every piece still reads the rows it needs, however the threads take them.
TEST(DecodeAndResizeToPng, ReadsEveryRowItNeedsOfASourceItGivesBackAsItGoes)
{
    const std::vector<std::uint8_t> png = testing::makePng({6, 8}, 1024, 1024);
    for (const auto& [width, height] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{512, 512}, {300, 77}}) {
        const auto expected = resizedOneAfterAnother(png, width, height, {});
        for (const std::size_t threads : {2u, 8u}) {
            threads::WorkerPool pool(threads);
            PngWriteOptions options;
            options.threads = threads;
            EXPECT_EQ(decodeAndResizeToPng(png, "in.png", width, height, {}, options, pool), expected)
                << width << "x" << height << " on " << threads << " threads";
        }
    }
}

// A PNG whose data inflates whole but has a row of a filter type there is not: the fast reader
// finds that only as it unfilters, after the rows above it could have been told.
std::vector<std::uint8_t> withUnknownFilter(const Picture& picture, std::uint32_t badRow)
{
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        raw.push_back(y == badRow ? 7 : 0);
        const auto row = picture.rgba.begin() + static_cast<long>(y * picture.rowBytes());
        raw.insert(raw.end(), row, row + static_cast<long>(picture.rowBytes()));
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> data(size);
    if (compress2(data.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        throw std::runtime_error("cannot compress");
    data.resize(size);
    std::vector<testing::RawChunk> chunks = testing::splitPngChunks(encodePng(picture));
    std::erase_if(chunks, [](const testing::RawChunk& c) { return c.type == "IDAT"; });
    chunks.insert(chunks.end() - 1, {"IDAT", data});
    return testing::joinPngChunks(chunks);
}

// A source that cannot be read is refused with the decode's own words, whichever reader found
// the fault and however many threads were waiting for its rows.
TEST(DecodeAndResizeToPng, RefusesWhatTheDecodeRefuses)
{
    const std::vector<std::uint8_t> good = testing::makePng({6, 8}, 64, 300);
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 40);
    const std::vector<std::vector<std::uint8_t>> bad = {testing::withDamagedImageData(good), cut,
                                                        testing::pngHeaderOnly(64, 300),
                                                        withUnknownFilter(decodePng(good), 250)};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        std::string expected;
        try {
            decodePng(bad[i], "in.png");
            FAIL() << "case " << i << " decodes";
        } catch (const ImageError& error) {
            expected = error.what();
        }
        for (const std::size_t threads : {1u, 4u}) {
            threads::WorkerPool pool(threads);
            try {
                decodeAndResizeToPng(bad[i], "in.png", 32, 150, {}, {}, pool);
                ADD_FAILURE() << "case " << i << " is resized";
            } catch (const ImageError& error) {
                EXPECT_EQ(error.what(), expected) << "case " << i << " on " << threads << " threads";
            }
        }
    }
}

// Rows told are final: a watcher that reads each row the moment it is told sees the decoded
// picture's row, down to a last row that is not on a telling step. Where the decode fails, the
// watcher is told so instead of waiting for ever.
TEST(DecodedRows, EveryRowToldIsFinalAndTheLastIsTold)
{
    for (const Source& source : sources()) {
        const Picture expected = decodePng(source.png);
        ASSERT_NE(expected.height % 8, 0u) << source.name;
        DecodedRows rows;
        std::vector<std::uint8_t> seen(expected.rgba.size());
        const std::uint8_t* told = nullptr;
        std::thread watcher([&] {
            const std::size_t rowBytes = expected.rowBytes();
            for (std::uint32_t y = 0; y < expected.height; ++y) {
                told = rows.waitFor(y + 1);
                if (!told)
                    return;
                std::copy(told + y * rowBytes, told + (y + 1) * rowBytes, seen.begin() + y * rowBytes);
            }
        });
        std::vector<std::uint8_t> bytes = source.png;
        const DecodedPicture decoded = decodePng(std::move(bytes), "in.png", rows);
        watcher.join();
        EXPECT_EQ(decoded.width(), expected.width) << source.name;
        EXPECT_EQ(decoded.height(), expected.height) << source.name;
        EXPECT_TRUE(std::equal(expected.rgba.begin(), expected.rgba.end(), decoded.rgba())) << source.name;
        EXPECT_EQ(seen, expected.rgba) << source.name;
        EXPECT_EQ(told, decoded.rgba()) << source.name;
        EXPECT_TRUE(bytes.empty()) << source.name;
    }

    DecodedRows rows;
    std::thread watcher([&] { EXPECT_EQ(rows.waitFor(1), nullptr); });
    EXPECT_THROW(decodePng(testing::withDamagedImageData(testing::makePng({6, 8}, 40, 40)), "in.png", rows),
                 ImageError);
    watcher.join();
}

}  // namespace
}  // namespace glyphmill::image
