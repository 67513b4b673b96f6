/*
 * Checks packing a folder of icon PNGs into an icns container and unpacking one back into files.
 * Generated pictures go to a temporary folder or straight into elements, pass through packIconset
 * or unpackIconset, and are compared by bytes where data must be carried over unchanged and by
 * pixels where it is coded anew. kIconSlots gives both the expected files and their order. Faults
 * are planted one at a time or in chosen pairs, to pin down which one is reported, and packing is
 * repeated with several thread counts because its result must not depend on them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <random>
#include <span>
#include <stdexcept>
#include <string>

#include "platform/icns/icns_error.hpp"
#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/icns/packbits.hpp"
#include "platform/icns/pixel_forms.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/support/jpeg2000_fixture.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives neighbouring bytes different values, alpha included, so swapped channels or a lost alpha
// show. The side is part of the value: a 16 pixel picture starts 16, 45, 74, 103 and a 32 pixel
// one 32, 61, 90, 119.
image::Picture sample(std::uint32_t side)
{
    image::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
    for (std::size_t i = 0; i < p.rgba.size(); ++i)
        p.rgba[i] = static_cast<std::uint8_t>((i * 29 + side) % 256);
    return p;
}

// Tests compare payloads with a second call of this, so they count on encodePng giving the same
// bytes for the same picture.
Bytes pngOf(std::uint32_t side)
{
    return image::encodePng(sample(side));
}

// Works on its own copy; the caller's bytes stay whole.
Bytes truncated(Bytes bytes)
{
    bytes.resize(bytes.size() / 2);
    return bytes;
}

void fillIconset(const std::filesystem::path& folder, const std::vector<std::string>& names = {})
{
    std::filesystem::create_directories(folder);
    for (const IconSlot& slot : kIconSlots)
        if (names.empty() || std::find(names.begin(), names.end(), slot.filename) != names.end())
            testing::writeFile(folder / slot.filename, pngOf(slot.pixels));
}

TEST(PackIconset, WritesEveryElementInOrder)
{
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    fillIconset(folder);
    testing::writeFile(folder / "notes.txt", Bytes{'h', 'i'});  // ignored
    testing::writeFile(folder / "icon_64x64.png", pngOf(64));   // not a standard name
    const auto elements = readContainer(packIconset(folder), "App.icns");

    // An assertion, since the loop uses the same index for both lists.
    ASSERT_EQ(elements.size(), kIconSlots.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const IconSlot& slot = kIconSlots[i];
        EXPECT_EQ(elements[i].type, slot.type) << i;
        // Slots marked argb hold the pixels in another coding, so they are unpacked and compared
        // as a picture. The others must carry the file's own bytes untouched.
        if (slot.argb)
            EXPECT_EQ(unpackArgb(elements[i].payload, slot.pixels, "App.icns"), sample(slot.pixels)) << slot.filename;
        else
            EXPECT_EQ(elements[i].payload, testing::readFile(folder / slot.filename)) << slot.filename;
    }
    // Spelled out by hand, because the loop above compares with kIconSlots itself and would follow
    // a mistaken change of that table.
    const std::vector<std::string> order = {"ic04", "ic05", "ic11", "ic12", "ic07",
                                            "ic13", "ic08", "ic14", "ic09", "ic10"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(toString(elements[i].type), order[i]);
}

TEST(PackIconset, PacksWhateverSubsetIsPresentLinksIncluded)
{
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    fillIconset(folder, {"icon_512x512.png", "icon_16x16.png"});
    testing::writeFile(temp / "elsewhere.png", pngOf(128));
    // The target lies outside the folder under a name that fits no slot, so the link's own name
    // must choose the slot and the target's bytes must fill it.
    std::filesystem::create_symlink(temp / "elsewhere.png", folder / "icon_128x128.png");
    const auto elements = readContainer(packIconset(folder), "x.icns");
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(toString(elements[0].type), "ic04");
    EXPECT_EQ(toString(elements[1].type), "ic07");
    EXPECT_EQ(elements[1].payload, pngOf(128));
    EXPECT_EQ(toString(elements[2].type), "ic09");
}

// One faulty folder. make gets a path at which nothing exists yet and has to create whatever the
// case needs; an empty file means the message must name the folder itself.
struct FolderFault {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* file;   // the file the message must name
    const char* fault;  // and part of its reason
};

// Shows the case's name in failure messages in place of the struct's bytes.
void PrintTo(const FolderFault& c, std::ostream* out)
{
    *out << c.name;
}

class PackIconsetRefuses : public ::testing::TestWithParam<FolderFault> {};

// Catches std::exception and not only IcnsError, as the faults may come from the file system or
// the PNG reader too. Whatever the type, the message must lead with the path at fault.
TEST_P(PackIconsetRefuses, NamingTheFileAndTheFault)
{
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    GetParam().make(folder);
    try {
        packIconset(folder);
        FAIL() << "packed a faulty folder";
    } catch (const std::exception& error) {
        const std::string text = error.what();
        // An empty name is tested by its first character, which is then the terminator.
        const auto named = *GetParam().file ? folder / GetParam().file : folder;
        // The message starts with the path itself, not a path inside it.
        EXPECT_EQ(text.rfind(named.string(), 0), 0u) << text;
        EXPECT_NE(text[named.string().size()], '/') << text;
        EXPECT_NE(text.find(GetParam().fault), std::string::npos) << text;
    }
}

// Where a case starts from sound files, just one of them is spoilt, so the message can only be
// about that one. The first case creates nothing, which is what makes its folder missing.
INSTANTIATE_TEST_SUITE_P(
    PackIconset, PackIconsetRefuses,
    ::testing::Values(FolderFault{"MissingFolder", [](const auto&) {}, "", "No such file"},
                      FolderFault{"NotAFolder", [](const auto& f) { testing::writeFile(f, Bytes{1}); }, "",
                                  "not a folder"},
                      FolderFault{"EmptyFolder", [](const auto& f) { std::filesystem::create_directory(f); }, "",
                                  "none of the icon files"},
                      FolderFault{"WrongSize",
                                  [](const auto& f) {
                                      fillIconset(f);
                                      // A sound PNG at 32 pixels under a name that calls for 64:
                                      // only the size is wrong.
                                      testing::writeFile(f / "icon_32x32@2x.png", pngOf(32));
                                  },
                                  "icon_32x32@2x.png", "is 32x32 pixels, but its name calls for 64x64"},
                      FolderFault{"NotPng",
                                  [](const auto& f) {
                                      fillIconset(f);
                                      testing::writeFile(f / "icon_128x128.png", Bytes{'G', 'I', 'F', '8', '9', 'a'});
                                  },
                                  "icon_128x128.png", "is not a PNG file"},
                      FolderFault{"TruncatedPng",
                                  [](const auto& f) {
                                      fillIconset(f);
                                      Bytes png = pngOf(256);
                                      // Thirty bytes reach past the closing IEND chunk, which
                                      // takes 12, so the cut also hits what stands before it.
                                      png.resize(png.size() - 30);
                                      testing::writeFile(f / "icon_256x256.png", png);
                                  },
                                  "icon_256x256.png", "truncated or damaged"},
                      FolderFault{"TruncatedSmallPng",
                                  [](const auto& f) {
                                      Bytes png = pngOf(16);
                                      png.resize(png.size() / 2);
                                      // No other file is written here, so the folder has to be
                                      // made by hand before the write.
                                      std::filesystem::create_directory(f);
                                      testing::writeFile(f / "icon_16x16.png", png);
                                  },
                                  "icon_16x16.png", "truncated or damaged"},
                      FolderFault{"LinkLoop",
                                  [](const auto& f) {
                                      fillIconset(f, {"icon_32x32.png"});
                                      // A relative target is resolved from the link's own folder,
                                      // so this link points at itself.
                                      std::filesystem::create_symlink("icon_16x16.png", f / "icon_16x16.png");
                                  },
                                  "icon_16x16.png", "is a link that leads to no file"},
                      FolderFault{"DanglingLink",
                                  [](const auto& f) {
                                      // The sound file beside the link matters: a packer that
                                      // skipped dead links would still find something to pack and
                                      // would succeed.
                                      fillIconset(f, {"icon_32x32.png"});
                                      std::filesystem::create_symlink("gone.png", f / "icon_128x128.png");
                                  },
                                  "icon_128x128.png", "is a link that leads to no file"},
                      FolderFault{"FolderInsteadOfFile",
                                  [](const auto& f) { std::filesystem::create_directories(f / "icon_16x16.png"); },
                                  "icon_16x16.png", "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files are checked on several threads at once, the largest first, yet the fault reported is the
// one the files taken in table order meet first: a damaged file at each slot wins over a wrongly
// sized one at a later slot (the largest, checked first, or the next one), with any thread count.
class PackIconsetEarliestFault : public ::testing::TestWithParam<std::size_t> {};

// Plants two faults in a full folder and requires the message of the earlier slot. One thread
// gives the reference message, which is checked for its content; the other thread counts must then
// give exactly the same text.
TEST_P(PackIconsetEarliestFault, IsReportedWhateverTheThreads)
{
    const std::size_t earlier = GetParam();
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    fillIconset(folder);
    const IconSlot& damaged = kIconSlots[earlier];
    testing::writeFile(folder / damaged.filename, truncated(pngOf(damaged.pixels)));
    // For slot 0 this spoils slots 1 and 9. For slot 8 both values are 9, and for the last slot
    // neither passes the test below, so the damaged file stands alone. The wrong size is half the
    // right one plus one: 513 in place of 1024.
    for (const std::size_t later : {earlier + 1, kIconSlots.size() - 1})
        if (later > earlier && later < kIconSlots.size())
            testing::writeFile(folder / kIconSlots[later].filename, pngOf(kIconSlots[later].pixels / 2 + 1));

    // Gives the error's text, or a sentence that cannot begin with the file's path, so that an
    // unexpected success fails the comparison below.
    const auto faultWith = [&](std::size_t threads) -> std::string {
        try {
            packIconset(folder, threads);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "packed a faulty folder";
    };
    const std::string oneByOne = faultWith(1);
    EXPECT_EQ(oneByOne.rfind((folder / damaged.filename).string() + " is a truncated or damaged", 0), 0u) << oneByOne;
    // Ten threads are as many as there are slots.
    for (const std::size_t threads : {2u, 3u, 10u})
        EXPECT_EQ(faultWith(threads), oneByOne) << threads << " threads";
}

INSTANTIATE_TEST_SUITE_P(PackIconset, PackIconsetEarliestFault, ::testing::Range<std::size_t>(0, kIconSlots.size()),
                         [](const auto& info) {
                             std::string name = kIconSlots[info.param].filename;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

// However many threads check the files, the container is the same, byte for byte.
TEST(PackIconset, ThreadsDoNotChangeTheContainer)
{
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    // Sides of 16, 64, 256 and 1024 pixels make the work per file very uneven, so threads are
    // likely to finish out of order.
    fillIconset(folder, {"icon_16x16.png", "icon_32x32@2x.png", "icon_256x256.png", "icon_512x512@2x.png"});
    const Bytes one = packIconset(folder, 1);
    // Makes sure that the reference holds the four icons; otherwise the comparisons could agree on
    // a wrong container.
    EXPECT_EQ(readContainer(one, "x.icns").size(), 4u);
    for (const std::size_t threads : {2u, 4u, 10u})
        EXPECT_EQ(packIconset(folder, threads), one) << threads;
    // Without a thread count the default is used, which must not show in the bytes either.
    EXPECT_EQ(packIconset(folder), one);
}

// One folder given to packIconset along with a writer. mayWrite is a permission, not a demand:
// false requires that the writer is not called, while true with an error expected accepts a call
// or none.
struct WriterCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool writerThrows;
    const char* reported;  // part of the error packIconset throws; empty: none
    bool mayWrite;         // whether the writer may be called at all
};

// Names the case in failure messages.
void PrintTo(const WriterCase& c, std::ostream* out)
{
    *out << c.name;
}

class PackIconsetWriter : public ::testing::TestWithParam<WriterCase> {};

// The container handed to a writer is the one packIconset returns, the writer's failure comes
// out only where every file is sound, and a file that cannot be read keeps the writer from
// being called at all, with one thread or several.
TEST_P(PackIconsetWriter, GetsTheContainerOrGivesWayToTheFilesFault)
{
    testing::TempFolder temp;
    const auto folder = temp / "App.iconset";
    GetParam().make(folder);
    // The folder is built once and packed three times; the record of calls, bytes and error starts
    // afresh for each thread count.
    for (const std::size_t threads : {1u, 2u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Bytes written;
        int calls = 0;
        std::string fault;
        try {
            packIconset(folder, threads, [&](std::span<const std::span<const std::uint8_t>> pieces) {
                ++calls;
                // The pieces, joined in the order given, have to make up the container.
                for (const auto piece : pieces)
                    written.insert(written.end(), piece.begin(), piece.end());
                // Thrown after the bytes are taken, so a failing writer still counts as called.
                if (GetParam().writerThrows)
                    throw std::runtime_error("disk full");
            });
        } catch (const std::exception& error) {
            fault = error.what();
        }
        // With no error expected the writer must have run exactly once and have received the same
        // bytes that packIconset returns when it has no writer.
        if (*GetParam().reported) {
            EXPECT_NE(fault.find(GetParam().reported), std::string::npos) << fault;
        } else {
            EXPECT_EQ(fault, "");
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(written, packIconset(folder, 1));
        }
        if (!GetParam().mayWrite) {
            EXPECT_EQ(calls, 0);
        }
        // Holds for failing cases too: the writer is not tried a second time.
        EXPECT_LE(calls, 1);
    }
}

// Damaged image data allows the writer to have been called, but a wrong size, a dead link or a
// folder without icons does not. Where a file and the writer both fail, the file's fault is the
// one reported.
INSTANTIATE_TEST_SUITE_P(
    PackIconset, PackIconsetWriter,
    ::testing::Values(WriterCase{"Sound", [](const auto& f) { fillIconset(f); }, false, "", true},
                      WriterCase{"SoundButTheWriterFails", [](const auto& f) { fillIconset(f); }, true, "disk full",
                                 true},
                      WriterCase{"DamagedFileAndTheWriterFails",
                                 [](const auto& f) {
                                     fillIconset(f);
                                     testing::writeFile(f / "icon_512x512@2x.png", truncated(pngOf(1024)));
                                 },
                                 true, "icon_512x512@2x.png is a truncated or damaged", true},
                      WriterCase{"DanglingLinkAfterADamagedFile",
                                 [](const auto& f) {
                                     fillIconset(f);
                                     // This slot comes before that of icon_256x256.png, so its
                                     // damage is the fault to report, although the dead link
                                     // further on is what forbids calling the writer.
                                     testing::writeFile(f / "icon_32x32@2x.png", truncated(pngOf(64)));
                                     // A link cannot be created where a file already stands.
                                     std::filesystem::remove(f / "icon_256x256.png");
                                     std::filesystem::create_symlink("gone.png", f / "icon_256x256.png");
                                 },
                                 false, "icon_32x32@2x.png is a truncated or damaged", false},
                      WriterCase{"WrongSize",
                                 [](const auto& f) {
                                     fillIconset(f);
                                     testing::writeFile(f / "icon_128x128.png", pngOf(64));
                                 },
                                 false, "is 64x64 pixels, but its name calls for 128x128", false},
                      WriterCase{"NoIconFiles", [](const auto& f) { std::filesystem::create_directory(f); }, false,
                                 "none of the icon files", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A full round trip. Pixels are compared and not file bytes, since the slots packed as ARGB have
// to be encoded as PNG again.
TEST(UnpackIconset, GivesBackEveryFile)
{
    testing::TempFolder temp;
    fillIconset(temp.path());
    const auto files = unpackIconset(packIconset(temp.path()), "x.icns");
    ASSERT_EQ(files.size(), kIconSlots.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].filename, kIconSlots[i].filename);
        EXPECT_EQ(image::decodePng(files[i].png), sample(kIconSlots[i].pixels)) << files[i].filename;
    }
}

// Packed red, green and blue planes; the 128 pixel form puts four zero bytes before them.
Bytes legacyRgb(const image::Picture& p)
{
    Bytes rgb;
    if (p.width == 128)
        rgb.assign(4, 0);
    for (const int channel : {0, 1, 2}) {
        Bytes plane;
        for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i)
            plane.push_back(p.rgba[i * 4 + static_cast<std::size_t>(channel)]);
        // Each plane is packed on its own and appended, so no run reaches from one colour into the
        // next.
        appendPacked(rgb, plane);
    }
    return rgb;
}

// The legacy mask is alpha alone, one byte per pixel and not packed: 128 x 128 gives 16384 bytes.
Bytes maskOf(const image::Picture& p)
{
    Bytes mask;
    for (std::size_t i = 3; i < p.rgba.size(); i += 4)
        mask.push_back(p.rgba[i]);
    return mask;
}

// What a legacy picture must look like when its mask is absent: the same colours, with alpha 255
// everywhere.
image::Picture opaque(image::Picture p)
{
    for (std::size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;
    return p;
}

// Ramps with soft alpha, for lossy coding to come close to.
image::Picture smooth(std::uint32_t side)
{
    // Dividing by side - 1 lets the ramps reach their ends: at side 512, x = 511 gives red 255 and
    // blue 0, while alpha runs from 128 in the top row to 255 in the bottom one. The side must be
    // at least 2, or this divides by zero.
    image::Picture p{side, side, {}};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(x * 255 / (side - 1)),
                                         static_cast<std::uint8_t>(y * 255 / (side - 1)),
                                         static_cast<std::uint8_t>(255 - x * 255 / (side - 1)),
                                         static_cast<std::uint8_t>(128 + y * 127 / (side - 1))});
    return p;
}

// Takes the payload alone; type and length are put before it by writeContainer.
Element element(const char* type, Bytes payload)
{
    return {elementType(type), std::move(payload)};
}

// Count must not exceed the size, since erasing past the end is undefined.
Bytes withoutFirst(Bytes bytes, std::size_t count)
{
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<long>(count));
    return bytes;
}

// Lossless by default, so that decoded pixels can be compared exactly; a lossy picture needs a
// tolerance.
Bytes jpeg2000(const image::Picture& p, bool boxed = true, bool lossless = true)
{
    testing::Jpeg2000Layout layout;
    layout.boxed = boxed;
    layout.lossless = lossless;
    return testing::encodeJpeg2000(p, layout);
}

// A legacy colour element, the mask that belongs to it, and the file the two must become.
struct LegacyCase {
    const char* rgb;
    const char* mask;
    std::uint32_t side;
    const char* filename;
};

// Prints the colour element's type, which also names the case.
void PrintTo(const LegacyCase& c, std::ostream* out)
{
    *out << c.rgb;
}

class UnpackLegacy : public ::testing::TestWithParam<LegacyCase> {};

// Unpacks the same colours with and without their mask. The alpha of sample varies, so a mask that
// is ignored, or invented, changes the result.
TEST_P(UnpackLegacy, ReadsRgbWithItsMaskOrOpaqueWithout)
{
    const LegacyCase& c = GetParam();
    const image::Picture picture = sample(c.side);
    for (const bool withMask : {true, false}) {
        std::vector<Element> elements = {element(c.rgb, legacyRgb(picture))};
        if (withMask)
            elements.push_back(element(c.mask, maskOf(picture)));
        const auto files = unpackIconset(writeContainer(elements), "old.icns");
        // One file from two elements: the mask must not count as an icon of its own.
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename, c.filename);
        EXPECT_EQ(image::decodePng(files[0].png), withMask ? picture : opaque(picture)) << withMask;
    }
}

// The pairs of the three legacy sizes that have a slot; the 48 pixel pair has none and is used
// further down.
INSTANTIATE_TEST_SUITE_P(UnpackIconset, UnpackLegacy,
                         ::testing::Values(LegacyCase{"is32", "s8mk", 16, "icon_16x16.png"},
                                           LegacyCase{"il32", "l8mk", 32, "icon_32x32.png"},
                                           LegacyCase{"it32", "t8mk", 128, "icon_128x128.png"}),
                         [](const auto& info) { return std::string(info.param.rgb); });

// A slot filled by a PNG element and by the legacy pair of its size takes the PNG, whichever
// comes first in the file.
TEST(UnpackIconset, TakesThePngOverTheLegacyPair)
{
    struct Pair {
        const char* png;
        const char* rgb;
        const char* mask;
        std::uint32_t side;
    };
    for (const Pair& pair : {Pair{"ic04", "is32", "s8mk", 16}, Pair{"icp4", "is32", "s8mk", 16},
                             Pair{"icp5", "il32", "l8mk", 32}, Pair{"ic07", "it32", "t8mk", 128}}) {
        const Bytes png = pngOf(pair.side);
        // A different picture from the PNG's, so the file returned tells which of the two sources
        // was taken.
        const image::Picture other = smooth(pair.side);
        // The legacy pair stands first here, so a reader that kept the first element it met for a
        // slot would fail.
        const std::vector<Element> elements = {element(pair.rgb, legacyRgb(other)), element(pair.mask, maskOf(other)),
                                               element(pair.png, png)};
        const auto files = unpackIconset(writeContainer(elements), "both.icns");
        ASSERT_EQ(files.size(), 1u) << pair.png;
        // Equal bytes, not just equal pixels: the PNG is passed on as it was stored.
        EXPECT_EQ(files[0].png, png) << pair.png;
    }
}

TEST(UnpackIconset, FillsAllTenSlotsFromEveryKindAndSkipsTheRest)
{
    const auto picture = [](std::uint32_t side, int variant) {
        image::Picture p = sample(side);
        for (auto& v : p.rgba)
            v = static_cast<std::uint8_t>(v + variant * 71);
        return p;
    };
    const image::Picture shadowed = picture(16, 3);
    // Mixes the forms a slot can be filled from: legacy colours with a mask, ARGB, PNG, and JPEG
    // 2000 with and without its boxes. Among them stand elements that fit no slot and must be
    // skipped without an error.
    const std::vector<Element> elements = {
        element("is32", legacyRgb(shadowed)),  // loses to ic04
        element("s8mk", maskOf(shadowed)),
        element("ic04", packArgb(picture(16, 0))),
        element("il32", legacyRgb(picture(32, 0))),
        element("l8mk", maskOf(picture(32, 0))),
        element("ih32", legacyRgb(picture(48, 0))),  // 48 pixels: no slot
        element("h8mk", maskOf(picture(48, 0))),
        element("icp6", pngOf(48)),
        element("ic11", image::encodePng(picture(32, 1))),
        element("ic12", jpeg2000(picture(64, 0), false)),
        element("it32", legacyRgb(picture(128, 0))),
        element("t8mk", maskOf(picture(128, 0))),
        element("ic13", image::encodePng(picture(256, 1))),
        element("ic08", jpeg2000(picture(256, 0))),
        element("ic14", image::encodePng(picture(512, 1))),
        element("ic09", jpeg2000(smooth(512), true, false)),
        element("ic10", image::encodePng(picture(1024, 1))),
        element("icnV", {0x42, 0x80, 0, 0}),
        element("name", {'i', 'c', 'o', 'n'}),
        element("info", {'<', '?', 'x', 'm', 'l'}),
    };
    const auto files = unpackIconset(writeContainer(elements), "mixed.icns");

    // In the order of the slots, which is not the order of the elements above: il32 comes before
    // ic11 in both, but ic13 stands before ic08 only because the table has it so.
    const std::vector<std::pair<std::string, image::Picture>> expected = {
        {"icon_16x16.png", picture(16, 0)},    {"icon_32x32.png", picture(32, 0)},
        {"icon_16x16@2x.png", picture(32, 1)}, {"icon_32x32@2x.png", picture(64, 0)},
        {"icon_128x128.png", picture(128, 0)}, {"icon_128x128@2x.png", picture(256, 1)},
        {"icon_256x256.png", picture(256, 0)}, {"icon_256x256@2x.png", picture(512, 1)},
        {"icon_512x512.png", smooth(512)},     {"icon_512x512@2x.png", picture(1024, 1)},
    };
    ASSERT_EQ(files.size(), expected.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].filename, expected[i].first);
        const image::Picture decoded = image::decodePng(files[i].png);
        // The one icon stored with loss is measured below; the others must match exactly.
        if (expected[i].first != "icon_512x512.png") {
            EXPECT_EQ(decoded, expected[i].second) << expected[i].first;
            continue;
        }
        // Sizes first, as the loop below reads both pictures at the same index.
        ASSERT_EQ(decoded.rgba.size(), expected[i].second.rgba.size());
        int largest = 0;
        for (std::size_t b = 0; b < decoded.rgba.size(); ++b)
            largest = std::max(largest, std::abs(int{decoded.rgba[b]} - int{expected[i].second.rgba[b]}));
        // The limit is on the worst single channel value, so one bad spot cannot hide in a good
        // average.
        EXPECT_LE(largest, 4) << "lossy JPEG 2000 too far from its source";
    }
}

// A container whose structure is sound but whose contents are not. The code defaults to
// badElement, so cases that expect another one say so.
struct ContainerFault {
    const char* name;
    std::vector<Element> elements;
    const char* fault;
    IcnsErrorCode code = IcnsErrorCode::badElement;
};

// Gives failure messages the case's name.
void PrintTo(const ContainerFault& c, std::ostream* out)
{
    *out << c.name;
}

class UnpackIconsetRefuses : public ::testing::TestWithParam<ContainerFault> {};

// The file is written afresh from the elements, so lengths and table agree and the fault lies in
// the elements chosen.
TEST_P(UnpackIconsetRefuses, NamingTheFault)
{
    try {
        unpackIconset(writeContainer(GetParam().elements), "bad.icns");
        FAIL() << "unpacked a faulty container";
    } catch (const IcnsError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
        EXPECT_EQ(error.code(), GetParam().code);
    }
}

// In OnlyElementsOfNoSlot the seven byte t8mk draws no complaint of its own, because no it32 is
// there to use it. RepeatedJpeg2000 stores 16 pixel pictures where 1024 are called for, yet the
// repetition must be reported, so that check has to come before the sizes are judged. The masks of
// RepeatedMask have the right 32 x 32 = 1024 bytes, which leaves the repetition as their only
// fault.
INSTANTIATE_TEST_SUITE_P(
    UnpackIconset, UnpackIconsetRefuses,
    ::testing::Values(
        ContainerFault{"NothingUsable", {{elementType("abcd"), {1, 2}}}, "no icon", IcnsErrorCode::noIcons},
        ContainerFault{"OnlyElementsOfNoSlot",
                       {element("ih32", legacyRgb(sample(48))), element("icp6", pngOf(48)), element("t8mk", Bytes(7)),
                        element("icnV", {0, 0, 0, 1}), element("name", {'x'}), element("info", {'y'})},
                       "holds no icon",
                       IcnsErrorCode::noIcons},
        ContainerFault{"NeitherPngNorJpeg2000",
                       {element("ic07", {'G', 'I', 'F', '8', '9', 'a'})},
                       "\"ic07\" holds neither PNG nor JPEG 2000 data"},
        ContainerFault{"OlderElementOfNeitherForm",
                       {element("icp4", {'G', 'I', 'F', '8', '9', 'a'})},
                       "\"icp4\" holds neither PNG nor JPEG 2000 data"},
        ContainerFault{"BareCodestreamStart",
                       {element("ic07", {0xff, 0x4f, 0xff, 0x51})},
                       "\"ic07\" holds JPEG 2000 data that does not decode"},
        ContainerFault{"TruncatedJpeg2000",
                       {element("ic08", truncated(jpeg2000(sample(256))))},
                       "\"ic08\" holds JPEG 2000 data that does not decode"},
        ContainerFault{"TruncatedJpeg2000InArgbSlot",
                       {element("ic05", truncated(jpeg2000(sample(32), false)))},
                       "\"ic05\" holds JPEG 2000 data that does not decode"},
        ContainerFault{"Jpeg2000OfWrongSize",
                       {element("ic11", jpeg2000(sample(16)))},
                       "\"ic11\" holds a 16x16 picture instead of 32x32"},
        ContainerFault{"PngWithDamagedImageData",
                       {element("ic13", testing::withDamagedImageData(pngOf(256)))},
                       "\"ic13\" is a truncated or damaged PNG"},
        ContainerFault{"LargeRgbWithoutItsZeroBytes",
                       {element("it32", withoutFirst(legacyRgb(sample(128)), 4))},
                       "\"it32\" does not start with four zero bytes"},
        ContainerFault{"LargeRgbShort",
                       {element("it32", truncated(legacyRgb(sample(128))))},
                       "\"it32\" does not unpack to a 128x128 picture"},
        ContainerFault{"LargeMaskShort",
                       {element("it32", legacyRgb(sample(128))), element("t8mk", Bytes(100))},
                       "\"t8mk\" holds 100 bytes instead of 16384"},
        // Decoding every element of a slot: a damaged one is not hidden by a good one.
        ContainerFault{"DamagedLegacyBesideGoodArgb",
                       {element("ic04", packArgb(sample(16))), element("is32", {0x80})},
                       "\"is32\" does not unpack to a 16x16 picture"},
        ContainerFault{"PngOfWrongSize", {{elementType("ic08"), pngOf(128)}}, "128x128 picture instead of 256x256"},
        ContainerFault{"DamagedPngHeader",
                       {{elementType("ic09"), Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}}},
                       "\"ic09\" has a damaged PNG header"},
        ContainerFault{
            "TruncatedPng", {{elementType("ic07"), truncated(pngOf(128))}}, "\"ic07\" is a truncated or damaged PNG"},
        ContainerFault{
            "ArgbOverrun", {{elementType("ic04"), Bytes{'A', 'R', 'G', 'B', 0xff, 0}}}, "\"ic04\" does not unpack"},
        // A repeated element would be decoded once per copy: twenty heavy ones take seconds.
        ContainerFault{"RepeatedJpeg2000", std::vector<Element>(20, element("ic10", jpeg2000(sample(16)))),
                       "\"ic10\" appears more than once", IcnsErrorCode::damaged},
        ContainerFault{
            "RepeatedMask",
            {element("il32", legacyRgb(sample(32))), element("l8mk", Bytes(1024)), element("l8mk", Bytes(1024))},
            "\"l8mk\" appears more than once",
            IcnsErrorCode::damaged}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a valid file, and files with bytes changed at random, are either read or
// refused with an error; none may crash or read past the end (run under a sanitizer to see).
TEST(UnpackIconset, SurvivesTruncationAndCorruption)
{
    testing::TempFolder temp;
    // Only small icons, as the loop below unpacks one prefix for each byte of the file.
    fillIconset(temp.path(), {"icon_16x16.png", "icon_32x32.png", "icon_16x16@2x.png"});
    std::vector<Element> elements = readContainer(packIconset(temp.path()), "x.icns");
    // Adds a JPEG 2000 element, which packing does not produce here, so that changed bytes reach
    // that decoder as well.
    elements.push_back(element("icp4", jpeg2000(sample(16))));
    const Bytes valid = writeContainer(elements);
    // True when at least one icon came out. Only the two expected error types count as a refusal;
    // another exception leaves the lambda and fails the test.
    const auto attempt = [](const Bytes& bytes) {
        try {
            return !unpackIconset(bytes, "x.icns").empty();
        } catch (const IcnsError&) {
        } catch (const image::ImageError&) {
        }
        return false;
    };
    // Stops short of the full length, so each prefix is shorter than the total its header states.
    // Each one is copied into a vector of its own length, which lets a sanitizer notice a read
    // past the end.
    for (std::size_t length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(attempt(Bytes(valid.begin(), valid.begin() + static_cast<long>(length)))) << length;

    // A fixed seed gives the same 3000 files in every run, so a failure can be repeated.
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = valid;
        // One to four changes per round, counted by round % 4. A change may hit the same place
        // twice or write the value already there.
        for (int n = 0; n < 1 + round % 4; ++n)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        // The answer is not checked, because a changed pixel or an unused byte can leave the file
        // readable.
        attempt(bytes);
    }
    // Shows that the refusals above came from the damage and not from a file that could not be
    // read to begin with.
    EXPECT_TRUE(attempt(valid));
}

}  // namespace
}  // namespace glyphmill::icns
