/*
 * Checks the icon writer and reader against each other, against icons made by Pillow and icotool,
 * and against icons broken on purpose. Pictures built in memory go through encodeDib or encodePng
 * into writeIco, and readIco must give the same pixels back. Two tables drive the parameterised
 * tests: one pairs an outside writer with the form and depth its entries must have, the other
 * pairs a damaged icon with the error code it must raise. Many damaged icons start as one
 * hand-built palette bitmap, so its layout fixes the offsets used there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/ico/dib.hpp"
#include "platform/ico/ico_error.hpp"
#include "platform/ico/ico_file.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/ico/ico_pictures.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::ico {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::variedPicture;

// Lowest byte first. The top byte is widened before its shift because a plain int would overflow
// at 0x80 << 24. The caller keeps at + 3 inside the bytes.
std::uint32_t le32(const Bytes& bytes, std::size_t at)
{
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

void putLe32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// 20 pixels make a mask row of 3 bytes padded to 4, 256 is stored as 0 in the directory.
TEST(IcoFile, WritesBitmapsAndPngThatReadBackToTheSamePixels)
{
    const image::Picture small = variedPicture(20);
    const image::Picture large = variedPicture(256);
    const Bytes dib = encodeDib(small);
    const Bytes png = image::encodePng(large);
    const StoredEntry stored[] = {{20, 20, 32, dib}, {256, 256, 32, png}};
    const Bytes icon = writeIco(stored);

    // A 6-byte header, two 16-byte directory entries, then both pictures with no padding between
    // them.
    ASSERT_EQ(icon.size(), 6 + 2 * 16 + dib.size() + png.size());
    EXPECT_EQ(icon[6 + 16], 0) << "256 is stored as 0";
    EXPECT_EQ(le32(icon, 6 + 12), 6u + 32u) << "the first picture follows the directory";
    EXPECT_EQ(le32(dib, 8), 40u) << "the bitmap's height counts its colour and mask rows";
    EXPECT_EQ(dib.size(), 40u + 20 * 20 * 4 + 4 * 20);

    const std::vector<Entry> entries = readIco(icon, "App.ico");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (Entry{EntryForm::dib, 20, 20, 32, small}));
    EXPECT_EQ(entries[1], (Entry{EntryForm::png, 256, 256, 32, large}));

    // The mask is set exactly where the picture is fully transparent, top row last.
    const std::size_t mask = 40 + 20 * 20 * 4;
    // Rows are stored bottom up, so the first mask row belongs to picture row 19, with the
    // leftmost pixel in the highest bit. Pixels 0 to 4 have alpha 0 here, which makes the first
    // mask byte 0xF8; pixel 9 is bit 6 of the second byte.
    for (std::uint32_t x = 0; x < 20; ++x) {
        const bool set = (dib[mask + x / 8] >> (7 - x % 8)) & 1;
        EXPECT_EQ(set, small.rgba[(19 * 20 + x) * 4 + 3] == 0) << "pixel " << x << " of the last row";
    }
}

// A picture of every side (powers of two and not) in both forms.
TEST(IcoFile, BitmapsOfOddSidesKeepEveryPixel)
{
    // The sides exercise the padding of mask rows: 33 pixels need 5 bytes and take 8, while 96
    // need 12 and 255 need 32, which are already multiples of 4.
    for (std::uint32_t side : {1u, 3u, 20u, 33u, 40u, 96u, 255u}) {
        const image::Picture picture = variedPicture(side);
        EXPECT_EQ(decodeDib(encodeDib(picture), "a.ico", "entry 1"), picture) << side;
    }
}

// --- Icons made by other writers -----------------------------------------------------------

struct OthersIcon {
    // Also the test's name suffix, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    // Writes the icon at `out` from the PNG files given.
    std::function<testing::ProgramResult(const std::string& out, const std::vector<std::string>& pngs)> make;
    EntryForm form;
    std::uint16_t bitCount;
    bool exact;  // every byte, colours under transparency included; else what shows
};

void PrintTo(const OthersIcon& icon, std::ostream* out)
{
    *out << icon.name;
}

testing::ProgramResult pillow(const char* form, const std::string& out, const std::vector<std::string>& pngs)
{
    // The script comes first because the interpreter runs its first argument; the rest are the
    // script's own arguments.
    std::vector<std::string> arguments{GLYPHMILL_OTHERS_ICONS, form, out};
    arguments.insert(arguments.end(), pngs.begin(), pngs.end());
    return glyphmill::testing::runProgram(GLYPHMILL_PYTHON, arguments);
}

std::function<testing::ProgramResult(const std::string&, const std::vector<std::string>&)>
icotool(std::vector<std::string> options, bool raw)
{
    // Captured by value, since the closure sits in the parameter table and runs after icotool has
    // returned. With raw set, the --raw= prefix makes the tool store the PNG as it is instead of
    // turning it into a bitmap.
    return [options, raw](const std::string& out, const std::vector<std::string>& pngs) {
        std::vector<std::string> arguments{"-c", "-o", out};
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const std::string& png : pngs)
            arguments.push_back(raw ? "--raw=" + png : png);
        return glyphmill::testing::runProgram(GLYPHMILL_ICOTOOL, arguments);
    };
}

class OthersIcons : public ::testing::TestWithParam<OthersIcon> {};

// Opaque or fully transparent pixels of two colours, so that every bit depth can hold them: a
// writer may count black under the transparent ones as a colour of their own, so one is black.
image::Picture twoColours(std::uint32_t side)
{
    image::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * side + x) * 4;
            // Bands three pixels wide alternate between (0, 40, 220) and black and swap on every
            // row; red stays 0 from the zero fill. The corner where x + y is below half the side
            // is transparent, so at side 16 the top row starts with 8 such pixels.
            const bool blue = (x / 3 + y) % 2 == 0;
            q[1] = blue ? 40 : 0;
            q[2] = blue ? 220 : 0;
            q[3] = x + y < side / 2 ? 0 : 255;
        }
    return p;
}

// Alpha must agree at every pixel, colour only where alpha is not 0. The std::equal range ends
// before the alpha byte, which has been compared already.
bool sameVisiblePixels(const image::Picture& a, const image::Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4)
        if (a.rgba[i + 3] != b.rgba[i + 3] ||
            (a.rgba[i + 3] != 0 && !std::equal(&a.rgba[i], &a.rgba[i + 3], &b.rgba[i])))
            return false;
    return true;
}

TEST_P(OthersIcons, ReadBackEveryEntryToItsPixels)
{
    const OthersIcon& param = GetParam();
    glyphmill::testing::TempFolder temp;
    std::vector<std::string> pngs;
    std::vector<image::Picture> pictures;
    for (std::uint32_t side : {16u, 20u, 48u, 256u}) {
        // Writers that do not keep every byte get a picture that even one bit per pixel plus a
        // mask can hold.
        pictures.push_back(param.exact ? variedPicture(side) : twoColours(side));
        const auto file = temp / ("icon_" + std::to_string(side) + ".png");
        glyphmill::testing::writeFile(file, image::encodePng(pictures.back()));
        pngs.push_back(file.string());
    }
    const std::string out = (temp / "theirs.ico").string();
    const auto run = param.make(out, pngs);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;

    const std::vector<Entry> entries = readIco(glyphmill::testing::readFile(out), out);
    ASSERT_EQ(entries.size(), pictures.size());
    for (const Entry& entry : entries) {
        // Matched by width and not by position, so the order in which a writer puts its entries
        // does not matter. The four widths differ, so at most one picture fits.
        const auto expected = std::find_if(pictures.begin(), pictures.end(),
                                           [&](const image::Picture& p) { return p.width == entry.picture.width; });
        ASSERT_NE(expected, pictures.end()) << entry.picture.width;
        EXPECT_EQ(entry.form, param.form) << entry.picture.width;
        EXPECT_EQ(entry.bitCount, param.bitCount) << entry.picture.width;
        // For the 256 picture the reader has to turn the directory's stored 0 back into 256.
        EXPECT_EQ(entry.directoryWidth, expected->width);
        EXPECT_EQ(entry.directoryHeight, expected->height);
        if (param.exact)
            EXPECT_EQ(entry.picture, *expected) << entry.picture.width;
        else
            EXPECT_TRUE(sameVisiblePixels(entry.picture, *expected)) << entry.picture.width;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writers, OthersIcons,
    ::testing::Values(OthersIcon{"PillowPng", [](auto& out, auto& pngs) { return pillow("png", out, pngs); },
                                 EntryForm::png, 32, true},
                      // Pillow's bitmaps leave the AND mask out.
                      OthersIcon{"PillowBitmap", [](auto& out, auto& pngs) { return pillow("bmp", out, pngs); },
                                 EntryForm::dib, 32, true},
                      OthersIcon{"IcotoolPng", icotool({}, true), EntryForm::png, 32, true},
                      // icotool clears the colours under fully transparent pixels.
                      OthersIcon{"IcotoolBitmap32", icotool({"--bit-depth=32"}, false), EntryForm::dib, 32, false},
                      OthersIcon{"IcotoolBitmap24", icotool({"--bit-depth=24"}, false), EntryForm::dib, 24, false},
                      OthersIcon{"IcotoolBitmap8", icotool({"--bit-depth=8"}, false), EntryForm::dib, 8, false},
                      OthersIcon{"IcotoolBitmap4", icotool({"--bit-depth=4"}, false), EntryForm::dib, 4, false},
                      OthersIcon{"IcotoolBitmap1", icotool({"--bit-depth=1"}, false), EntryForm::dib, 1, false}),
    [](const auto& info) { return info.param.name; });

// --- Damaged files -------------------------------------------------------------------------

// An uncompressed 2 × 2 bitmap of 8 bits with a two-colour palette, red and green, its mask
// making the top left pixel transparent.
Bytes paletteDib()
{
    // Fields not set below stay 0, among them the compression at offset 16, which means
    // uncompressed.
    Bytes dib(40, 0);
    putLe32(dib, 0, 40);
    putLe32(dib, 4, 2);
    // Twice the picture's height: two colour rows and two mask rows.
    putLe32(dib, 8, 4);
    dib[12] = 1;
    dib[14] = 8;
    putLe32(dib, 32, 2);
    // Palette entries are blue, green, red and a spare byte. They fill offsets 40 to 47, the
    // pixels 48 to 55 and the mask 56 to 63; the damage table counts on these places.
    dib.insert(dib.end(), {0, 0, 255, 0, 0, 255, 0, 0});  // red, green
    dib.insert(dib.end(), {1, 1, 0, 0, 0, 1, 0, 0});      // bottom row green, top row red then green
    dib.insert(dib.end(), {0, 0, 0, 0, 0x80, 0, 0, 0});   // mask: top left
    return dib;
}

Bytes iconOf(const Bytes& data, std::uint32_t side = 2)
{
    // The directory says 8 bits whatever the data is, so the 32-bit test below also needs the
    // reader to go by the bitmap's own header. The entry must outlive the call, as the span only
    // points at it.
    const StoredEntry entry{side, side, 8, data};
    return writeIco(std::span(&entry, 1));
}

TEST(IcoFile, ReadsPaletteBitmapsWithTheirMask)
{
    const auto entries = readIco(iconOf(paletteDib()), "a.ico");
    ASSERT_EQ(entries.size(), 1u);
    // The masked pixel keeps its red and loses only its alpha.
    EXPECT_EQ(entries[0].picture.rgba, (Bytes{255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}));
}

// A 32-bit bitmap with no alpha at all, as made before icons had alpha: the mask decides.
TEST(IcoFile, ThirtyTwoBitBitmapWithoutAlphaTakesItsMask)
{
    image::Picture opaque = variedPicture(8);
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4)
        opaque.rgba[i] = 0;
    Bytes dib = encodeDib(opaque);  // every mask bit set: transparent everywhere
    const std::size_t mask = 40 + 8 * 8 * 4;
    // Stored row 0 is picture row 7 and the lowest bit is x = 7, so only pixel 7 * 8 + 7 = 63
    // turns transparent. The other three bytes of each mask row are padding.
    for (std::size_t row = 0; row < 8; ++row)
        dib[mask + row * 4] = row == 0 ? 0x01 : 0x00;  // only the last pixel of the bottom row
    const image::Picture picture = readIco(iconOf(dib, 8), "a.ico")[0].picture;
    for (std::size_t pixel = 0; pixel < 64; ++pixel)
        EXPECT_EQ(picture.rgba[pixel * 4 + 3], pixel == 63 ? 0 : 255) << pixel;
}

struct Damage {
    std::string name;
    std::function<Bytes()> bytes;
    IcoErrorCode code;
};

void PrintTo(const Damage& damage, std::ostream* out)
{
    *out << damage.name;
}

// Works on its own copy and keeps the length, so the values must fit between `at` and the end.
Bytes changed(Bytes bytes, std::size_t at, std::initializer_list<std::uint8_t> values)
{
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    return bytes;
}

// Where the bitmap starts in a one-entry icon.
constexpr std::size_t kDib = 6 + 16;

class DamagedIcons : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedIcons, AreRefusedWithTheirFault)
{
    try {
        readIco(GetParam().bytes(), "broken.ico");
        FAIL() << "read a damaged icon";
    } catch (const IcoError& error) {
        EXPECT_EQ(error.code(), GetParam().code) << error.what();
        EXPECT_EQ(std::string(error.what()).rfind("broken.ico ", 0), 0u) << error.what();
    }
}

// Unchanged, the palette icon is 86 bytes: 22 of header and directory, then the 64-byte bitmap at
// kDib. Rows built with changed alter one field and leave the others valid, so that the reader
// reaches the check in question. The index 5 at kDib + 48, for example, meets a palette of two
// colours.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedIcons,
    ::testing::Values(
        Damage{"Empty", [] { return Bytes{}; }, IcoErrorCode::notIcon},
        Damage{"Cursor", [] { return changed(iconOf(paletteDib()), 2, {2}); }, IcoErrorCode::notIcon},
        Damage{"PngFile", [] { return image::encodePng(variedPicture(4)); }, IcoErrorCode::notIcon},
        Damage{"NoEntries",
               [] {
                   return changed(iconOf(paletteDib()), 4, {0, 0});
               },
               IcoErrorCode::badDirectory},
        Damage{"DirectoryCutShort",
               [] {
                   // Nine entries need 6 + 9 * 16 = 150 bytes, and the icon has 86.
                   return changed(iconOf(paletteDib()), 4, {9, 0});
               },
               IcoErrorCode::badDirectory},
        Damage{"EntryPastTheEnd",
               [] {
                   // A size of 256 bytes from offset 22 would end at 278.
                   return changed(iconOf(paletteDib()), 6 + 8, {0, 1, 0, 0});
               },
               IcoErrorCode::badDirectory},
        Damage{"OffsetPastTheEnd",
               [] {
                   // In 32 bits this offset plus the 64-byte size wraps round to 63, which looks
                   // like a place inside the file, so the bounds check must not wrap.
                   return changed(iconOf(paletteDib()), 6 + 12, {0xff, 0xff, 0xff, 0xff});
               },
               IcoErrorCode::badDirectory},
        Damage{"CoreHeader", [] { return changed(iconOf(paletteDib()), kDib, {12}); }, IcoErrorCode::badBitmap},
        Damage{"HeaderPastEntry", [] { return changed(iconOf(paletteDib()), kDib, {200}); }, IcoErrorCode::badBitmap},
        Damage{"RunLengthCompressed", [] { return changed(iconOf(paletteDib()), kDib + 16, {1}); },
               IcoErrorCode::badBitmap},
        Damage{"SixteenBits", [] { return changed(iconOf(paletteDib()), kDib + 14, {16}); }, IcoErrorCode::badBitmap},
        Damage{"OddHeight", [] { return changed(iconOf(paletteDib()), kDib + 8, {3}); }, IcoErrorCode::badBitmap},
        Damage{"TopDown",
               [] {
                   // Read as a signed height this is -4, the mark of rows stored top first.
                   return changed(iconOf(paletteDib()), kDib + 8, {0xfc, 0xff, 0xff, 0xff});
               },
               IcoErrorCode::badBitmap},
        Damage{"PaletteLargerThanItsBits",
               [] {
                   // The bytes make 512 colours, while 8-bit pixels can index only 256.
                   return changed(iconOf(paletteDib()), kDib + 32, {0, 2});
               },
               IcoErrorCode::badBitmap},
        Damage{"ColourPastThePalette", [] { return changed(iconOf(paletteDib()), kDib + 48, {5}); },
               IcoErrorCode::badBitmap},
        Damage{"PixelsCutShort",
               [] {
                   Bytes dib = paletteDib();
                   // Keeps the header, the palette and one of the two pixel rows. The directory is
                   // written from the shortened data, so the fault lies in the bitmap and not in
                   // the entry's size.
                   dib.resize(40 + 8 + 4);
                   return iconOf(dib);
               },
               IcoErrorCode::badBitmap},
        Damage{"MaskLeftOutBelow32Bits",
               [] {
                   Bytes dib = paletteDib();
                   // Drops the 8 mask bytes. A 32-bit bitmap can do without them because it
                   // carries alpha, which 8-bit pixels do not.
                   dib.resize(dib.size() - 8);
                   return iconOf(dib);
               },
               IcoErrorCode::badBitmap},
        Damage{"DamagedPng",
               [] { return iconOf(glyphmill::testing::withDamagedImageData(image::encodePng(variedPicture(4))), 4); },
               IcoErrorCode::badPng}),
    [](const auto& info) { return info.param.name; });

TEST(IcoFile, WriterRefusesWhatTheDirectoryCannotHold)
{
    const Bytes dib = encodeDib(variedPicture(2));
    // The bitmap itself is sound; only the stated sides are refused. 257 is over the limit, and a
    // stored 0 would read back as 256.
    for (const StoredEntry entry : {StoredEntry{257, 257, 32, dib}, StoredEntry{0, 2, 32, dib}}) {
        try {
            writeIco(std::span(&entry, 1));
            FAIL() << entry.width;
        } catch (const IcoError& error) {
            EXPECT_EQ(error.code(), IcoErrorCode::tooLarge) << error.what();
        }
    }
}

}  // namespace
}  // namespace glyphmill::ico
