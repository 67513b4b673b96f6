// Files whose image data libpng reads with no more than a warning, or that would keep a reader
// busy for seconds, built here: each must be refused by the decoder and by the check that
// builds no pixels, whichever reader the layout goes to.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/image/png_reader.hpp"
#include "tests/image/decode_verdict.hpp"
#include "tests/support/png_fixture.hpp"

namespace glyphmill::image {
namespace {

using testing::PngLayout;
using testing::RawChunk;
using Bytes = std::vector<std::uint8_t>;

// A side this small keeps the inflated rows to a few kilobytes: RGBA at 8 bits gives 48 rows of 1
// filter byte and 192 colour bytes, 9264 bytes in all.
constexpr std::uint32_t kSide = 48;

// The rows of a picture as they are compressed: its image data inflated.
Bytes inflatedRows(const std::vector<RawChunk>& chunks)
{
    // The image data is one zlib stream that may be spread over several IDAT chunks, so they are
    // joined in file order before inflating.
    Bytes compressed;
    for (const RawChunk& chunk : chunks)
        if (chunk.type == "IDAT")
            compressed.insert(compressed.end(), chunk.data.begin(), chunk.data.end());
    // 4 MiB is only an upper bound. A larger picture would make uncompress fail for want of room,
    // and the check below would report it.
    Bytes rows(std::size_t{1} << 22);
    // Goes in as the room available and comes out as the number of bytes inflated, which is what
    // rows is then cut to.
    uLongf length = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &length, compressed.data(), compressed.size()), Z_OK);
    rows.resize(length);
    return rows;
}

// Packs the rows, followed by `zerosAfter` zero bytes, into a single zlib stream. Its checksum
// covers the zeros too, so the stream itself is sound however much longer than the picture it is.
Bytes compressed(const Bytes& rows, std::size_t zerosAfter)
{
    z_stream stream{};
    deflateInit(&stream, 1);
    Bytes out;
    std::vector<std::uint8_t> buffer(1 << 16);
    const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        // A full output buffer may mean that deflate has more to give, so it is called again until
        // it leaves some room unused. Stopping earlier would lose compressed bytes, as next_in is
        // reset at the next feed.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    feed(rows.data(), rows.size(), Z_NO_FLUSH);
    // The zeros are fed from one block of 1 MiB, so 64 MiB of them take 64 rounds and are never
    // held in memory at once. With `zerosAfter` 0 the loop does not run.
    const Bytes zeros(std::size_t{1} << 20);
    for (std::size_t left = zerosAfter; left > 0; left -= std::min(left, zeros.size()))
        feed(zeros.data(), std::min(left, zeros.size()), Z_NO_FLUSH);
    // Z_FINISH writes out what deflate still holds and then the four-byte Adler-32 checksum, which
    // some of the damages below cut or change.
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// The chunks of `png` with its image data replaced by `data`, in one chunk.
std::vector<RawChunk> withImageData(const std::vector<RawChunk>& chunks, const Bytes& data)
{
    // The new data takes the place of the first IDAT chunk, and those directly after it are
    // dropped. Some other chunk must come first, as IHDR does in a PNG, since out.back() needs an
    // element. Empty `data` still leaves one empty IDAT, which callers use to find the place.
    std::vector<RawChunk> out;
    for (const RawChunk& chunk : chunks) {
        if (chunk.type == "IDAT") {
            if (out.back().type != "IDAT")
                out.push_back({"IDAT", data});
            continue;
        }
        out.push_back(chunk);
    }
    return out;
}

struct Damage {
    const char* name;
    std::function<std::vector<RawChunk>(const std::vector<RawChunk>&)> apply;
};

// Each entry starts from the chunks of a sound file and recompresses the rows where it needs a
// stream of known shape, so that the one fault named is what sets the file apart.
const Damage kDamages[] = {
    {"data split by an ancillary chunk",
     [](const std::vector<RawChunk>& chunks) {
         const Bytes data = compressed(inflatedRows(chunks), 0);
         std::vector<RawChunk> out = withImageData(chunks, {});
         const auto at = std::find_if(out.begin(), out.end(), [](const RawChunk& c) { return c.type == "IDAT"; });
         const std::size_t half = data.size() / 2;
         // The first half is stored before the insertion below, which may move the vector's
         // elements and leave `at` dangling. The result is IDAT, prIV, IDAT, while PNG wants its
         // IDAT chunks consecutive.
         at->data.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(half));
         out.insert(at + 1, {RawChunk{"prIV", {'x'}},
                             RawChunk{"IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(half), data.end())}});
         return out;
     }},
    {"stream running on with 64 MiB of zeros after the last row",
     [](const std::vector<RawChunk>& chunks) {
         return withImageData(chunks, compressed(inflatedRows(chunks), std::size_t{64} << 20));
     }},
    {"one byte more than the rows",
     [](const std::vector<RawChunk>& chunks) {
         Bytes rows = inflatedRows(chunks);
         // The stream stays valid, checksum included; only its inflated length is wrong, such as
         // 9265 bytes where the picture needs 9264.
         rows.push_back(0);
         return withImageData(chunks, compressed(rows, 0));
     }},
    {"stream cut before its checksum",
     [](const std::vector<RawChunk>& chunks) {
         Bytes data = compressed(inflatedRows(chunks), 0);
         // The last four bytes are the Adler-32 checksum, so every row can still be inflated in
         // full.
         data.resize(data.size() - 4);
         return withImageData(chunks, data);
     }},
    {"stream whose checksum fails",
     [](const std::vector<RawChunk>& chunks) {
         Bytes data = compressed(inflatedRows(chunks), 0);
         // This flips the lowest bit of the stored checksum and leaves the compressed rows as they
         // were.
         data.back() ^= 0x01;
         return withImageData(chunks, data);
     }},
    {"bytes after the end of the stream",
     [](const std::vector<RawChunk>& chunks) {
         Bytes data = compressed(inflatedRows(chunks), 0);
         // These bytes lie inside the IDAT chunk but past the checksum, where a reader that stops
         // at the end of the stream would not notice them.
         data.insert(data.end(), {0, 0, 0, 0});
         return withImageData(chunks, data);
     }},
    {"200000 empty image data chunks after the data",
     [](const std::vector<RawChunk>& chunks) {
         std::vector<RawChunk> out = withImageData(chunks, compressed(inflatedRows(chunks), 0));
         // Inserted before the last chunk, IEND, so they directly follow the real data. At 12
         // bytes a chunk they add 2.4 MB to the file and nothing to the stream. A few empty chunks
         // are accepted, as the last test shows, so it is their number that counts here.
         out.insert(out.end() - 1, 200000, RawChunk{"IDAT", {}});
         return out;
     }},
    {"300000 ancillary chunks",
     [](const std::vector<RawChunk>& chunks) {
         std::vector<RawChunk> out = chunks;
         // Placed right after IHDR, so a reader meets all of them before any image data.
         out.insert(out.begin() + 1, 300000, RawChunk{"prIV", {}});
         return out;
     }},
};

struct Case {
    PngLayout layout;
    Damage damage;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case with it, instead of
// dumping the object's bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.layout.name() << ", " << c.damage.name;
}

class DamagedImageData : public ::testing::TestWithParam<Case> {};

TEST_P(DamagedImageData, IsRefusedByEveryReader)
{
    const Case& c = GetParam();
    const Bytes png =
        testing::joinPngChunks(c.damage.apply(testing::splitPngChunks(testing::makePng(c.layout, kSide, kSide))));
    // rfind with position 0 can match only at the start, so this tests a prefix. The 3 is the
    // error code cast to int by verdictOf, and the message after it is left open.
    EXPECT_EQ(testing::decodeVerdict(png).rfind("refused (3)", 0), 0u) << testing::decodeVerdict(png);
    EXPECT_EQ(testing::checkVerdict(png).rfind("refused (3)", 0), 0u) << testing::checkVerdict(png);
    // Also in a room lent again, which still holds the undamaged file's rows from the proof before.
    image::ScratchRooms rooms(1, std::size_t{1} << 20);
    const auto checkIn = [&rooms](const Bytes& bytes) {
        return testing::verdictOf([&] { image::checkPngDecodes(bytes, "judged.png", nullptr, &rooms); });
    };
    // This must come first and succeed: it is what puts sound rows into the room that the damaged
    // file is then checked in.
    ASSERT_EQ(checkIn(testing::makePng(c.layout, kSide, kSide)), "read");
    const std::string lentAgain = checkIn(png);
    EXPECT_EQ(lentAgain.rfind("refused (3)", 0), 0u) << lentAgain;
}

std::vector<Case> allCases()
{
    // The fast reader's layout, and two that only libpng reads.
    const PngLayout layouts[] = {{6, 8, false, false}, {3, 4, false, false}, {2, 16, true, false}};
    // Every layout meets every damage: 3 layouts and 8 damages make 24 cases.
    std::vector<Case> cases;
    for (const PngLayout& layout : layouts)
        for (const Damage& damage : kDamages)
            cases.push_back({layout, damage});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, DamagedImageData, ::testing::ValuesIn(allCases()));

// tRNS sets the alpha, so a transparency libpng only warns about is refused too: here a grey
// level above what eight bits hold, which one decoder ignores and another cuts to its low byte.
TEST(DamagedImageData, ATransparencySampleOutOfThePicturesRangeIsRefused)
{
    std::vector<RawChunk> chunks = testing::splitPngChunks(testing::makePng({0, 8, false, true}, kSide, kSide));
    const auto transparency =
        std::find_if(chunks.begin(), chunks.end(), [](const RawChunk& c) { return c.type == "tRNS"; });
    ASSERT_NE(transparency, chunks.end());
    // A grey tRNS sample is two bytes, high byte first, so this is 0x2500, or 9472, where 8-bit
    // grey ends at 255. Cut to its low byte it would be 0 and make black transparent.
    transparency->data = {0x25, 0x00};
    const Bytes png = testing::joinPngChunks(chunks);
    EXPECT_EQ(testing::decodeVerdict(png).rfind("refused (3)", 0), 0u) << testing::decodeVerdict(png);
    EXPECT_EQ(testing::checkVerdict(png).rfind("refused (3)", 0), 0u) << testing::checkVerdict(png);
}

// The undamaged files these are made from read as ever, also with a few empty chunks and their
// data in many small chunks.
TEST(DamagedImageData, TheSameFilesUndamagedAreRead)
{
    for (const PngLayout& layout : {PngLayout{6, 8, false, false}, PngLayout{3, 4, false, false}}) {
        const Bytes original = testing::makePng(layout, kSide, kSide);
        std::vector<RawChunk> chunks = testing::splitPngChunks(original);
        const Bytes data = compressed(inflatedRows(chunks), 0);
        chunks = withImageData(chunks, {});
        auto at = std::find_if(chunks.begin(), chunks.end(), [](const RawChunk& c) { return c.type == "IDAT"; });
        // The empty IDAT only marked the place. erase returns the position of the chunk after it,
        // where the pieces are inserted once they are built.
        at = chunks.erase(at);
        std::vector<RawChunk> pieces(4, RawChunk{"IDAT", {}});
        // Pieces of 100 bytes, the last one shorter where needed: 250 bytes would give 100, 100
        // and 50.
        for (std::size_t i = 0; i < data.size(); i += 100)
            pieces.push_back(
                {"IDAT", Bytes(data.begin() + static_cast<std::ptrdiff_t>(i),
                               data.begin() + static_cast<std::ptrdiff_t>(std::min(i + 100, data.size())))});
        chunks.insert(at, pieces.begin(), pieces.end());
        const Bytes png = testing::joinPngChunks(chunks);
        EXPECT_EQ(testing::decodeVerdict(png), "read") << layout.name();
        EXPECT_EQ(testing::checkVerdict(png), "read") << layout.name();
        // A verdict of "read" says nothing about the pixels, so they are compared with those of
        // the file before it was cut up.
        EXPECT_TRUE(decodePng(png) == decodePng(original)) << layout.name();
    }
}

}  // namespace
}  // namespace glyphmill::image
