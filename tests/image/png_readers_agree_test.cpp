// The fast reader against libpng: whatever the fast one reads, libpng reads to the same pixels,
// and whatever libpng refuses, decoding refuses.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "platform/image/image_error.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_reader_seam.hpp"
#include "tests/image/decode_verdict.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::image {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Chunks = std::vector<testing::RawChunk>;

// Shape of a non-interlaced picture with 8-bit samples. The raw rows and the IHDR chunk are both
// derived from it, so a sound file needs the same Layout for the two: the length of the stream has
// to match what the header promises.
struct Layout {
    std::uint32_t width;
    std::uint32_t height;
    int channels;  // 3 RGB, 4 RGBA
};

// Rows of filter byte and samples: noise, flat runs, and rows that repeat one from eight rows up,
// so a stream holds both short and long matches. Filter bytes cycle through all five.
Bytes scanlines(const Layout& layout, std::mt19937& random)
{
    // One byte more than the samples, for the filter type that leads each row: 40 RGBA pixels make
    // 161 bytes.
    const std::size_t rowBytes = std::size_t{layout.width} * static_cast<std::size_t>(layout.channels) + 1;
    Bytes raw(rowBytes * layout.height);
    for (std::uint32_t y = 0; y < layout.height; ++y) {
        std::uint8_t* row = raw.data() + y * rowBytes;
        // Copied rows bring their filter byte along: row 9 repeats row 1 and so has filter 1, not
        // 9 % 5 = 4. The match distance is eight whole rows, 8 * 161 = 1288 bytes at 40 RGBA
        // pixels, which the tests on claimed windows depend on.
        if (y >= 8 && y % 3 == 0) {
            std::copy(row - 8 * rowBytes, row - 7 * rowBytes, row);
            continue;
        }
        row[0] = static_cast<std::uint8_t>(y % 5);
        // Starts at 1 to leave the filter byte alone. In every 17 positions up to six hold the
        // value 40 and the other eleven are noise, which hardly compresses.
        for (std::size_t i = 1; i < rowBytes; ++i)
            row[i] = static_cast<std::uint8_t>(i % 17 < 6 ? 40 : random());
    }
    return raw;
}

// Compresses `raw` into one complete zlib stream: two header bytes, deflate data and a four-byte
// Adler-32. A larger `windowBits` lets matches reach further back, up to 32 KiB at 15; level 0
// stores the bytes without compressing them.
Bytes zlibStream(const Bytes& raw, int level, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size for these settings, so a single deflate call with
    // Z_FINISH has room to end the stream; the buffer is trimmed to the real length afterwards.
    Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zlib header claiming a window of 2^(8 + windowCode) bytes, its check bits made to match.
void claimWindow(Bytes& stream, int windowCode)
{
    // The low four bits name the deflate method and the high four the window. Only the claim
    // changes: matches already in the stream keep their distances, which may now exceed it.
    stream[0] = static_cast<std::uint8_t>(windowCode << 4 | 8);
    // Keeps the level bits and the preset-dictionary bit and clears the five check bits, which
    // have to be worked out anew because the first byte changed.
    stream[1] = static_cast<std::uint8_t>(stream[1] & 0xe0);
    // The two bytes, read as one big-endian number, must be a multiple of 31. With 0x78 0xda and
    // window code 0 they are now 0x08 0xc0, or 2240, which leaves 8; adding 23 gives 2263 = 73 *
    // 31, so the second byte becomes 0xd7. The outer remainder adds nothing when the number
    // already divides.
    stream[1] = static_cast<std::uint8_t>(stream[1] + (31 - (stream[0] * 256 + stream[1]) % 31) % 31);
}

// Builds the 13 data bytes of IHDR: width at 0 to 3 and height at 4 to 7, both big-endian, then
// depth at 8, colour type at 9, compression at 10, filter method at 11 and interlacing at 12.
// makeVariant overwrites fields by these offsets. Values are not checked, so impossible headers
// can be made too.
Bytes header(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace = 0)
{
    Bytes data;
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            data.push_back(static_cast<std::uint8_t>(v >> shift));
    data.insert(data.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0,
                             static_cast<std::uint8_t>(interlace)});
    return data;
}

// The smallest whole file: IHDR at index 0, the data at 1, IEND at 2. Callers insert at begin() +
// 1 to land ahead of the data and at begin() + 2 to land right behind it.
Chunks plainFile(const Layout& layout, const Bytes& stream)
{
    return {{"IHDR", header(layout.width, layout.height, 8, layout.channels == 4 ? 6 : 2)},
            {"IDAT", stream},
            {"IEND", {}}};
}

// Returns the number of chunks when there is no IDAT, so callers must compare the result with the
// size before indexing.
std::size_t firstIdat(const Chunks& chunks)
{
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].type == "IDAT")
            return i;
    return chunks.size();
}

// Cuts the (single) IDAT chunk in `pieces` at random points.
void splitData(Chunks& chunks, int pieces, std::mt19937& random)
{
    // After an earlier split or a stray IDAT there may be several; only the first is cut then,
    // even if it is empty.
    const std::size_t at = firstIdat(chunks);
    if (at == chunks.size())
        return;
    const Bytes data = chunks[at].data;
    // Both ends count as cuts, so `pieces` - 1 random ones between them make exactly `pieces`
    // chunks. For 100 bytes in 3 pieces, cuts at 70 and 20 sort to 0, 20, 70, 100 and give chunks
    // of 20, 50 and 30 bytes.
    std::vector<std::size_t> cuts = {0, data.size()};
    for (int i = 1; i < pieces; ++i)
        cuts.push_back(data.empty() ? 0 : random() % data.size());
    // Unsorted cuts would give ranges that end before they begin. Equal cuts are welcome: they
    // make empty IDAT chunks, which a reader has to step over.
    std::sort(cuts.begin(), cuts.end());
    Chunks run;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
        run.push_back({"IDAT", Bytes(data.begin() + static_cast<long>(cuts[i]),
                                     data.begin() + static_cast<long>(cuts[i + 1]))});
    chunks.erase(chunks.begin() + static_cast<long>(at));
    chunks.insert(chunks.begin() + static_cast<long>(at), run.begin(), run.end());
}

// Chunks to drop anywhere after IHDR. They mix ancillary types (first letter in lower case) with
// critical ones, known with unknown, types holding a digit or a space, palettes that are empty or
// not a multiple of three bytes long, and second copies of IHDR, IDAT and IEND.
const std::vector<testing::RawChunk>& strayChunks()
{
    static const std::vector<testing::RawChunk> chunks = {
        {"tEXt", {'k', 0, 'v'}},
        {"zzZz", {9}},
        {"eXIf", {'M', 'M', 0, 42}},
        {"tIME", {7, 230, 1, 1, 0, 0, 0}},
        {"gAMA", {0, 0, 0xb1, 0x8f}},
        {"sRGB", {0}},
        {"iCCP", {'p', 0, 0, 1, 2}},
        {"a1bc", {1}},
        {"tE t", {}},
        {"ABCD", {1}},
        {"PLTE", {1, 2, 3}},
        {"PLTE", {1, 2, 3, 4, 5, 6}},
        {"PLTE", {}},
        {"PLTE", {1, 2, 3, 4}},
        {"tRNS", {0, 1, 0, 2, 0, 3}},
        {"IHDR", header(1, 1, 8, 6)},
        {"IEND", {}},
        {"IDAT", {}},
        {"IDAT", {0x78, 0x9c, 3, 0}},
        {"bKGD", {0, 1, 0, 2, 0, 3}},
        {"sBIT", {8, 8, 8}},
        {"CgBI", {0, 0, 0, 0}},
    };
    return chunks;
}

// One variant of a small file: a describable list of changes to its chunks or bytes.
struct Variant {
    std::string description;
    Bytes bytes;
};

// Damages or rearranges a small file at three levels in turn: the zlib stream, the chunks, the
// finished bytes. Each draw comes from the caller's engine, so adding a case or a draw changes all
// the variants that follow it.
Variant makeVariant(std::mt19937& random)
{
    // Only the 24-row and 20-row pictures are tall enough for a repeated row, the first of which
    // is row 9; the others hold none.
    static const std::vector<Layout> layouts = {{1, 1, 4},   {7, 5, 3},  {9, 6, 4}, {64, 24, 4},
                                                {33, 20, 3}, {11, 7, 4}, {6, 9, 4}};
    const Layout layout = layouts[random() % layouts.size()];
    const Bytes raw = scanlines(layout, random);
    std::string description = std::to_string(layout.width) + "x" + std::to_string(layout.height) +
                              (layout.channels == 4 ? " RGBA" : " RGB");

    // The stream itself.
    Bytes stream = zlibStream(raw, 6, 15);
    // Ten of the 24 outcomes alter the stream; the rest leave it sound, so that many variants
    // still get as far as producing pixels.
    switch (random() % 24) {
    case 0:
        stream = zlibStream(raw, 0, 15);
        description += ", stored";
        break;
    case 1: {
        const int bits = 8 + static_cast<int>(random() % 7);
        stream = zlibStream(raw, 9, bits);
        description += ", window 2^" + std::to_string(bits);
        break;
    }
    // Claims 256 to 16384 bytes for a stream compressed with 32 KiB. Repeated rows lie 8 * 257 =
    // 2056 bytes apart at 64 x 24 RGBA, beyond any claim up to 2048, and 800 apart at 33 x 20 RGB;
    // in the low pictures the claim may well do no harm.
    case 2:
        claimWindow(stream, static_cast<int>(random() % 7));
        description += ", claims a small window";
        break;
    case 3:
        stream.insert(stream.end(), {1, 2, 3});
        description += ", bytes after the stream";
        break;
    case 4:
        // Takes off one to six bytes: up to four shorten only the Adler-32 at the end, five or six
        // reach into the compressed data.
        stream.resize(stream.size() - 1 - random() % 6);
        description += ", stream cut short";
        break;
    case 5:
        stream.back() ^= 1;
        description += ", bad adler";
        break;
    case 6: {
        Bytes more = raw;
        // raw.size() / height is the length of one row with its filter byte. The copied first row
        // has filter 0, so the surplus itself is the only thing wrong.
        more.insert(more.end(), raw.begin(), raw.begin() + static_cast<long>(raw.size() / layout.height));
        stream = zlibStream(more, 6, 15);
        description += ", a row too many";
        break;
    }
    case 7: {
        // Drops one to four bytes from the last row. Even the 1 x 1 picture, five raw bytes in
        // all, keeps one.
        const Bytes fewer(raw.begin(), raw.end() - static_cast<long>(1 + random() % 4));
        stream = zlibStream(fewer, 6, 15);
        description += ", rows short";
        break;
    }
    case 8: {
        Bytes bad = raw;
        // 5, the first type beyond the five there are, or any other
        const auto filter = random() % 2 ? 5 : 5 + random() % 251;
        // Row number times row length lands on a filter byte, never on a sample.
        bad[(random() % layout.height) * (raw.size() / layout.height)] = static_cast<std::uint8_t>(filter);
        stream = zlibStream(bad, 6, 15);
        description += ", unknown filter";
        break;
    }
    case 9:
        // The dictionary bit goes in first because claimWindow keeps it and then makes the check
        // bits match. Code 7 is the 32 KiB the stream was made with, so nothing but the dictionary
        // request differs.
        stream[1] = static_cast<std::uint8_t>(stream[1] | 0x20);
        claimWindow(stream, 7);
        description += ", preset dictionary";
        break;
    default: break;
    }
    Chunks chunks = plainFile(layout, stream);

    // Its chunks.
    const int changes = static_cast<int>(random() % 3);
    for (int c = 0; c < changes; ++c) {
        switch (random() % 5) {
        case 0: {
            const int pieces = 2 + static_cast<int>(random() % 4);
            splitData(chunks, pieces, random);
            description += ", data in " + std::to_string(pieces) + " chunks";
            break;
        }
        case 1:
        case 2: {
            const testing::RawChunk& stray = strayChunks()[random() % strayChunks().size()];
            // Runs from 1 to the number of chunks; the highest value appends the stray after the
            // last chunk, usually IEND. Index 0 therefore stays the IHDR that the header case
            // writes to.
            const std::size_t at = 1 + random() % (chunks.size());  // never before IHDR
            chunks.insert(chunks.begin() + static_cast<long>(at), stray);
            description +=
                ", " + stray.type + " (" + std::to_string(stray.data.size()) + " bytes) at " + std::to_string(at);
            break;
        }
        case 3: {
            // Pairs of an offset in the IHDR data and its new value. Offsets 3 and 7 are the low
            // bytes of width and height; as the layouts all stay below 256, zeroing one makes that
            // dimension zero. The pixel stream is left as it was, so it may no longer fit the
            // header.
            static const std::vector<std::pair<std::size_t, std::uint8_t>> fields = {
                {8, 16}, {8, 4}, {9, 0}, {9, 3}, {9, 4}, {10, 1}, {11, 1}, {12, 1}, {12, 2}, {3, 0}, {7, 0}};
            const auto [at, value] = fields[random() % fields.size()];
            chunks[0].data[at] = value;
            description += ", header byte " + std::to_string(at) + " = " + std::to_string(value);
            break;
        }
        default: {
            const std::size_t at = random() % chunks.size();
            if (!chunks[at].data.empty()) {
                // XOR with 1 to 255 always changes the byte; a zero would leave it as it was while
                // the description said otherwise. Empty chunks such as IEND have no byte to change
                // and are passed over.
                chunks[at].data[random() % chunks[at].data.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
                description += ", a byte of " + chunks[at].type + " changed";
            }
            break;
        }
        }
    }
    // Checksums are computed here, so the changes above sit in chunks whose checksums match and
    // must be judged by content. Changes below are made to finished bytes and can break a
    // checksum, a length or a type.
    Bytes bytes = testing::joinPngChunks(chunks);

    // Its bytes.
    switch (random() % 16) {
    case 0: {
        // Skips the eight signature bytes, so the file still starts like a PNG.
        const std::size_t at = 8 + random() % (bytes.size() - 8);
        bytes[at] ^= 0x10;
        description += ", byte " + std::to_string(at) + " flipped";
        break;
    }
    case 1:
        // The new length can be anything from 0 to one byte short of the whole, so the cut may
        // fall inside the signature or leave an empty file.
        bytes.resize(random() % bytes.size());
        description += ", cut to " + std::to_string(bytes.size());
        break;
    case 2:
        bytes.insert(bytes.end(), {0, 0, 0, 7, 'j', 'u', 'n', 'k'});
        description += ", bytes after IEND";
        break;
    case 3:
        // An empty IEND takes 12 bytes: length, type and checksum, four each. If a stray chunk
        // follows IEND, the cut falls on that chunk instead.
        bytes.resize(bytes.size() - 12);
        description += ", no IEND";
        break;
    default: break;
    }
    return {description, bytes};
}

// Thousands of small variants, each read by both readers. The counts make sure the variants
// reach both the fast reader and libpng's refusals, so agreement is not reached by never meeting.
TEST(PngReadersAgree, OnGeneratedVariants)
{
    // A fixed seed gives the same 6000 variants in each run, so a failure can be repeated; the
    // description in its message tells which changes led to it.
    std::mt19937 random(20261218);
    int fastReads = 0, refusals = 0;
    for (int i = 0; i < 6000; ++i) {
        const Variant variant = makeVariant(random);
        const ReaderVerdicts verdicts = decodeWithEachReader(variant.bytes);
        ASSERT_EQ(readersDisagree(verdicts), "") << variant.description;
        fastReads += verdicts.fast.has_value();
        // Files turned away before either reader saw them are left out, so this counts real
        // refusals by libpng.
        refusals += verdicts.admitted && !verdicts.libpng;
        // decodePng gives libpng's verdict, whichever reader it used.
        try {
            const Picture picture = decodePng(variant.bytes);
            // Has to come before the comparison, which dereferences the optional; a failed ASSERT
            // returns from the test, so an empty one is never read.
            ASSERT_TRUE(verdicts.libpng) << variant.description << ": decoded what libpng refuses";
            ASSERT_EQ(picture, *verdicts.libpng) << variant.description;
        } catch (const ImageError&) {
            // Also covers files that were not admitted: decodePng refuses them, so they must come
            // without a libpng picture.
            ASSERT_FALSE(verdicts.libpng) << variant.description << ": refused what libpng reads";
        }
        ASSERT_EQ(testing::checkVerdict(variant.bytes), testing::decodeVerdict(variant.bytes)) << variant.description;
    }
    // These limits rest on the odds in makeVariant: making damage much more or much less frequent
    // there can push one count below its limit although the readers still agree.
    EXPECT_GT(fastReads, 1000);
    EXPECT_GT(refusals, 1000);
}

// Full-size pictures laid out as many writers lay them, their data in 64 KiB chunks with an
// empty one among them: the fast reader joins the pieces and reads what libpng reads, on room made
// of 2 MiB pages where the rows end just past one (1024 x 1024), well into one (1024 x 1100) and
// in RGB, whose rows are widened into a picture of their own. Damage to one piece is refused
// by both readers alike.
TEST(PngReadersAgree, OnFullSizePicturesInManyChunks)
{
    // An RGBA row of 1024 pixels takes 4097 bytes, so 1024 rows come to 4 MiB and 1024 bytes, just
    // over a page boundary, and 1100 rows end about 305 KiB past it.
    for (const Layout layout : {Layout{1024, 1024, 4}, Layout{1024, 1100, 4}, Layout{1000, 800, 3}}) {
        const std::string name = std::to_string(layout.width) + "x" + std::to_string(layout.height);
        std::mt19937 random(layout.height);
        // At 1024 RGBA pixels eight rows span 32776 bytes, more than deflate's 32 KiB window, so
        // repeated rows cannot be matched there; in the RGB picture they are 24008 bytes apart and
        // can be.
        const Bytes stream = zlibStream(scanlines(layout, random), 1, 15);
        Chunks chunks = {{"IHDR", header(layout.width, layout.height, 8, layout.channels == 4 ? 6 : 2)}};
        constexpr std::size_t kPiece = 65536;
        for (std::size_t at = 0; at < stream.size(); at += kPiece) {
            chunks.push_back(
                {"IDAT", Bytes(stream.begin() + static_cast<long>(at),
                               stream.begin() + static_cast<long>(std::min(at + kPiece, stream.size())))});
            // True once, after IHDR and three pieces; the empty chunk becomes the fifth, and the
            // next piece takes the count to six.
            if (chunks.size() == 4)
                chunks.push_back({"IDAT", {}});
        }
        chunks.push_back({"IEND", {}});
        // The damage below relies on this: with 13 chunks or more the middle index is at least 6,
        // past the empty chunk at 4 and well before the last, possibly short piece, so that chunk
        // has a byte 100.
        ASSERT_GT(chunks.size(), 12u);
        const Bytes bytes = testing::joinPngChunks(chunks);
        const ReaderVerdicts verdicts = decodeWithEachReader(bytes);
        ASSERT_TRUE(verdicts.fast) << name;
        ASSERT_TRUE(verdicts.libpng) << name << ": " << verdicts.libpngError;
        EXPECT_EQ(readersDisagree(verdicts), "") << name;
        EXPECT_EQ(decodePng(bytes), *verdicts.libpng) << name;
        EXPECT_NO_THROW(checkPngDecodes(bytes)) << name;

        const std::size_t middle = chunks.size() / 2;
        // Finds where the middle chunk's data begins in the file: 8 signature bytes, 12 bytes of
        // length, type and checksum plus the data for each chunk before it, then 8 for its own
        // length and type.
        std::size_t middleData = 8;
        for (std::size_t i = 0; i < middle; ++i)
            middleData += 12 + chunks[i].data.size();
        middleData += 8;
        Bytes badChecksum = bytes;
        // Changed in the finished file, so the stored checksum no longer fits the data.
        badChecksum[middleData + 100] ^= 0x40;
        Chunks damagedData = chunks;
        // The same change made before joining: the checksum matches the damaged data, and only
        // decompression or the Adler-32 can tell.
        damagedData[middle].data[100] ^= 0x40;
        Chunks lastPieceMissing = chunks;
        // The last element is IEND, so this removes the final IDAT; the file stays well formed as
        // chunks, but its stream has no end.
        lastPieceMissing.erase(lastPieceMissing.end() - 2);
        for (const auto& [what, damaged] :
             {std::pair{"a checksum that does not match", badChecksum},
              std::pair{"damaged data", testing::joinPngChunks(damagedData)},
              std::pair{"the last piece missing", testing::joinPngChunks(lastPieceMissing)}}) {
            const ReaderVerdicts refused = decodeWithEachReader(damaged);
            EXPECT_FALSE(refused.fast) << name << ", " << what;
            EXPECT_FALSE(refused.libpng) << name << ", " << what;
            EXPECT_THROW(decodePng(damaged), ImageError) << name << ", " << what;
            EXPECT_EQ(testing::checkVerdict(damaged), testing::decodeVerdict(damaged)) << name << ", " << what;
        }
    }
}

struct Refused {
    const char* name;
    // Called inside the test, so registering the cases at program start compresses nothing.
    std::function<Chunks()> make;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name; it must stay in the
// namespace of the type.
void PrintTo(const Refused& c, std::ostream* out)
{
    *out << c.name;
}

// Starts a new engine on each call, so equal layouts give equal rows and no case depends on which
// ones ran earlier.
Bytes rawOf(const Layout& layout)
{
    std::mt19937 random(1);
    return scanlines(layout, random);
}

class FileLibpngRefuses : public ::testing::TestWithParam<Refused> {};

// Files the fast reader once took although libpng refuses them (or, for image data split by
// another chunk, reads only with a warning: such a file is now refused before either reader).
TEST_P(FileLibpngRefuses, IsRefused)
{
    const Bytes bytes = testing::joinPngChunks(GetParam().make());
    const ReaderVerdicts verdicts = decodeWithEachReader(bytes);
    // A file stopped before both readers is accepted here for one reason only, data split by
    // another chunk; any other message fails the test. The remaining checks need verdicts from the
    // readers themselves.
    if (!verdicts.admitted) {
        EXPECT_NE(verdicts.libpngError.find("image data split by another chunk"), std::string::npos)
            << verdicts.libpngError;
        EXPECT_THROW(decodePng(bytes), ImageError);
        return;
    }
    EXPECT_FALSE(verdicts.libpng) << "libpng reads it after all";
    EXPECT_FALSE(verdicts.fast);
    EXPECT_THROW(decodePng(bytes), ImageError);
    EXPECT_EQ(testing::checkVerdict(bytes), testing::decodeVerdict(bytes));
}

// With 30 rows it is tall enough to hold repeated rows, which the case with the small claimed
// window needs.
const Layout kSmall{40, 30, 4};

INSTANTIATE_TEST_SUITE_P(
    PngReadersAgree, FileLibpngRefuses,
    ::testing::Values(Refused{"ChunkTypeWithADigit",
                              [] {
                                  Chunks c = plainFile(kSmall, zlibStream(rawOf(kSmall), 6, 15));
                                  c.insert(c.begin() + 1, {"a1bc", {1}});
                                  return c;
                              }},
                      Refused{"ChunkTypeWithASpaceAfterTheData",
                              [] {
                                  Chunks c = plainFile(kSmall, zlibStream(rawOf(kSmall), 6, 15));
                                  c.insert(c.begin() + 2, {"tE t", {}});
                                  return c;
                              }},
                      Refused{"DataSplitByATextChunk",
                              [] {
                                  const Bytes stream = zlibStream(rawOf(kSmall), 6, 15);
                                  const long half = static_cast<long>(stream.size() / 2);
                                  // Both halves are intact and in order, so joined they would make
                                  // the whole stream; the text chunk between them is the only
                                  // irregularity.
                                  return Chunks{{"IHDR", header(kSmall.width, kSmall.height, 8, 6)},
                                                {"IDAT", Bytes(stream.begin(), stream.begin() + half)},
                                                {"tEXt", {'a', 0, 'b'}},
                                                {"IDAT", Bytes(stream.begin() + half, stream.end())},
                                                {"IEND", {}}};
                              }},
                      Refused{"SecondPalette",
                              [] {
                                  Chunks c = plainFile({40, 30, 3}, zlibStream(rawOf({40, 30, 3}), 6, 15));
                                  // An RGB file may carry one suggested palette, and each of these
                                  // has a valid length, so the repetition alone is at issue.
                                  c.insert(c.begin() + 1, {{"PLTE", {1, 2, 3}}, {"PLTE", {4, 5, 6}}});
                                  return c;
                              }},
                      Refused{"UnknownCriticalChunkAfterTheData",
                              [] {
                                  Chunks c = plainFile(kSmall, zlibStream(rawOf(kSmall), 6, 15));
                                  // The capital first letter marks the chunk as critical: a reader
                                  // that does not know it may not skip it, even once all pixel
                                  // data has been read.
                                  c.insert(c.begin() + 2, {"PLTF", Bytes(12, 1)});
                                  return c;
                              }},
                      Refused{"MatchesReachingPastTheClaimedWindow",
                              [] {
                                  Bytes stream = zlibStream(rawOf(kSmall), 9, 15);
                                  claimWindow(stream, 0);  // 256 bytes, while rows repeat from 1288 bytes back
                                  return plainFile(kSmall, stream);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// Chunks to put between the signature and IHDR, with the verdict expected of libpng.
struct LeadingChunks {
    const char* name;
    Chunks before;      // ahead of IHDR
    bool readByLibpng;  // as libpng judges the file
    // Spoils the checksum of the first chunk in `before`, which must then not be empty.
    bool badChecksum = false;
};

void PrintTo(const LeadingChunks& c, std::ostream* out)
{
    *out << c.name;
}

class ChunksBeforeTheHeader : public ::testing::TestWithParam<LeadingChunks> {};

// libpng steps over unknown ancillary chunks ahead of IHDR, whatever their checksum, and refuses
// any other chunk there; the header, the file reading and the decoder all follow it.
TEST_P(ChunksBeforeTheHeader, AreJudgedAsLibpngJudgesThem)
{
    const Chunks plain = plainFile(kSmall, zlibStream(rawOf(kSmall), 6, 15));
    Chunks chunks = GetParam().before;
    chunks.insert(chunks.end(), plain.begin(), plain.end());
    Bytes bytes = testing::joinPngChunks(chunks);
    // The checksum of the first leading chunk starts after the 8-byte signature, 8 bytes of length
    // and type, and its data: offset 17 for the one-byte chunk used here.
    if (GetParam().badChecksum)
        bytes[8 + 8 + GetParam().before.front().data.size()] ^= 1;
    testing::TempFolder folder;
    const auto file = folder / "leading.png";
    testing::writeFile(file, bytes);

    if (GetParam().readByLibpng) {
        // The same file without leading chunks sets the pixels to expect, so the chunks may be
        // skipped but must not alter the picture.
        const Picture expected = decodePng(testing::joinPngChunks(plain));
        EXPECT_EQ(decodePng(bytes), expected);
        EXPECT_EQ(decodePng(file), expected);
        EXPECT_EQ(readPngHeader(file).width, kSmall.width);
        // The leading chunks are kept in what is read back, byte for byte, a spoiled checksum
        // included.
        EXPECT_EQ(readPngFile(file), bytes);
        EXPECT_NO_THROW(checkPngDecodes(bytes));
    } else {
        EXPECT_EQ(testing::checkVerdict(bytes), testing::decodeVerdict(bytes));
        EXPECT_THROW(decodePng(bytes), ImageError);
        EXPECT_THROW(decodePng(file), ImageError);
    }
}

// The case of the first letter decides between tRNC, abCd and xyZw, which may be skipped, and
// AbCd, which is critical. a1cd also starts in lower case, but its digit makes it no valid type;
// gAMA and tEXt are known to libpng and have to follow IHDR.
INSTANTIATE_TEST_SUITE_P(
    PngReadersAgree, ChunksBeforeTheHeader,
    ::testing::Values(LeadingChunks{"UnknownAncillary", {{"tRNC", {0, 0x25}}}, true},
                      LeadingChunks{"TwoUnknownAncillary", {{"abCd", {}}, {"xyZw", {1, 2, 3}}}, true},
                      LeadingChunks{"UnknownAncillaryWithABadChecksum", {{"tRNC", {7}}}, true, true},
                      LeadingChunks{"KnownAncillary", {{"gAMA", {0, 0, 0xb1, 0x8f}}}, false},
                      LeadingChunks{"Text", {{"tEXt", {'k', 0, 'v'}}}, false},
                      LeadingChunks{"UnknownCritical", {{"AbCd", {}}}, false},
                      LeadingChunks{"TypeWithADigit", {{"a1cd", {}}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace glyphmill::image
