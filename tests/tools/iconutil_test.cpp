/*
 * Runs the iconutil program as a child process and judges it by exit status, standard error and
 * the files it leaves. Tests build a small iconset in a fresh temporary folder, pack it with -c
 * icns, in some cases rebuild the icon file through icns::readContainer and icns::writeContainer,
 * and unpack it with -c iconset. Status 2 stands for misuse, 1 for refused input and
 * files::kFileErrorStatus for output that cannot be written. Several tests list the whole folder
 * afterwards, so that a leftover temporary file fails them too. The last two hand the tool a
 * shared picture prepared in this process by image::SharedPictureWriter.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/files/file_error_line.hpp"
#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/icns/packbits.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/shared_picture.hpp"
#include "tests/support/jpeg2000_fixture.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/run_program.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Args = std::vector<std::string>;

// The program's own name is not part of args, so an empty list runs the tool with no arguments at
// all, which the first usage case relies on.
testing::ProgramResult iconutil(const Args& args)
{
    return testing::runProgram(GLYPHMILL_ICONUTIL, args);
}

Bytes pngOf(std::uint32_t side)
{
    return testing::makePng({}, side, side);
}

void makeIconset(const std::filesystem::path& folder, std::initializer_list<const char*> names)
{
    std::filesystem::create_directories(folder);
    for (const icns::IconSlot& slot : icns::kIconSlots)
        if (std::find_if(names.begin(), names.end(),
                         [&](const char* n) { return std::string(n) == slot.filename; }) != names.end())
            testing::writeFile(folder / slot.filename, pngOf(slot.pixels));
}

class IconutilUsage : public ::testing::TestWithParam<Args> {};

TEST_P(IconutilUsage, GetsTheUsageLines)
{
    const auto run = iconutil(GetParam());
    EXPECT_EQ(run.exitCode, 2);
    // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a match,
    // npos otherwise. Text after the two usage lines is allowed.
    EXPECT_EQ(run.errors.rfind("usage: iconutil -c icns <folder.iconset> [-o <file.icns>]\n"
                               "       iconutil -c iconset <file.icns> [-o <folder.iconset>]\n",
                               0),
              0u)
        << run.errors;
}

// The cases are, in order: no arguments, -c without a value, no input, an unknown format, no -c,
// two inputs, -o without a value, -c twice, -o twice and an unknown option. None of the named
// files exists, so a case that got past the argument check would end with another status.
INSTANTIATE_TEST_SUITE_P(Iconutil, IconutilUsage,
                         ::testing::Values(Args{}, Args{"-c"}, Args{"-c", "icns"}, Args{"-c", "png", "a.iconset"},
                                           Args{"a.iconset"}, Args{"-c", "icns", "a.iconset", "b.iconset"},
                                           Args{"-c", "icns", "a.iconset", "-o"},
                                           Args{"-c", "icns", "-c", "iconset", "a.iconset"},
                                           Args{"-c", "icns", "a.iconset", "-o", "x.icns", "-o", "y.icns"},
                                           Args{"-c", "icns", "--verbose", "a.iconset"}));

TEST(Iconutil, OutputDefaultsToTheOtherExtensionBesideTheInput)
{
    testing::TempFolder temp;
    makeIconset(temp / "App.iconset", {"icon_16x16.png", "icon_128x128.png"});
    // The trailing slash leaves the path without a last component, yet the default output must
    // still be App.icns beside the folder, not something inside it.
    auto run = iconutil({"-c", "icns", (temp / "App.iconset").string() + "/"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    ASSERT_TRUE(std::filesystem::is_regular_file(temp / "App.icns"));

    // Moving the source folder away frees its name, so unpacking has to create App.iconset itself
    // and the original stays at hand for the comparison.
    std::filesystem::rename(temp / "App.iconset", temp / "Old.iconset");
    run = iconutil({"-c", "iconset", (temp / "App.icns").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(testing::listFolder(temp / "App.iconset"), (Args{"icon_128x128.png", "icon_16x16.png"}));
    // Bytes are compared, not pixels: a 128 pixel PNG goes into the icon and comes out again
    // unchanged.
    EXPECT_EQ(testing::readFile(temp / "App.iconset" / "icon_128x128.png"),
              testing::readFile(temp / "Old.iconset" / "icon_128x128.png"));
}

TEST(Iconutil, OptionsMayComeInAnyOrder)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_32x32.png"});
    // Besides the order, this covers --convert as the long form of -c.
    const auto run =
        iconutil({"-o", (temp / "out.icns").string(), (temp / "a.iconset").string(), "--convert", "icns"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(icns::readContainer(testing::readFile(temp / "out.icns"), "out.icns").size(), 1u);
}

TEST(Iconutil, UnpackingIntoAnExistingFolderReplacesOnlyItsIcons)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_32x32.png", "icon_512x512.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string()}).exitCode, 0);
    std::filesystem::create_directory(temp / "b.iconset");
    testing::writeFile(temp / "b.iconset" / "mine.txt", Bytes{'x'});
    // These three bytes are no PNG, so the decode further down can succeed only if the file was
    // replaced.
    testing::writeFile(temp / "b.iconset" / "icon_32x32.png", Bytes{'o', 'l', 'd'});
    const auto run = iconutil({"-c", "iconset", (temp / "a.icns").string(), "-o", (temp / "b.iconset").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(testing::listFolder(temp / "b.iconset"), (Args{"icon_32x32.png", "icon_512x512.png", "mine.txt"}));
    // Decoded pixels are compared, so the test does not require the small icon's PNG bytes to
    // survive the round trip.
    EXPECT_EQ(image::decodePng(temp / "b.iconset" / "icon_32x32.png"),
              image::decodePng(temp / "a.iconset" / "icon_32x32.png"));
    // Listing the parent as well shows that no working folder or temporary file was left beside
    // the output.
    EXPECT_EQ(testing::listFolder(temp.path()), (Args{"a.icns", "a.iconset", "b.iconset"}));
}

// The longest names a folder may hold (255 bytes) work for the output in both directions.
TEST(Iconutil, WritesOutputsWithTheLongestNames)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_16x16.png"});
    // 250 + 5 characters and 247 + 8 characters both come to 255. A temporary file named by adding
    // anything to the output's own name would exceed the limit and fail here.
    const auto icns = temp / (std::string(250, 'i') + ".icns");
    const auto iconset = temp / (std::string(247, 's') + ".iconset");

    auto run = iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", icns.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    run = iconutil({"-c", "iconset", icns.string(), "-o", iconset.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(testing::listFolder(iconset), Args{"icon_16x16.png"});
    EXPECT_EQ(testing::listFolder(temp.path()),
              (Args{"a.iconset", icns.filename().string(), iconset.filename().string()}));
}

// One way for packing to fail. make prepares the input below the temporary folder, and named is
// the path, relative to that folder, which the error line must contain.
struct PackFailure {
    const char* name;
    void (*make)(const std::filesystem::path& temp);
    const char* named;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it
// the parameter would be printed as raw bytes.
void PrintTo(const PackFailure& c, std::ostream* out)
{
    *out << c.name;
}

class IconutilPackFailure : public ::testing::TestWithParam<PackFailure> {};

TEST_P(IconutilPackFailure, KeepsTheOldIconAndSaysWhy)
{
    testing::TempFolder temp;
    GetParam().make(temp.path());
    const Bytes old = {'o', 'l', 'd'};
    testing::writeFile(temp / "App.icns", old);
    // Taken after the old icon is in place and before the tool runs, so the comparison at the end
    // notices an added temporary file as well as a removed one.
    const auto before = testing::listFolder(temp.path());
    const auto run = iconutil({"-c", "icns", (temp / "App.iconset").string(), "-o", (temp / "App.icns").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    EXPECT_NE(run.errors.find((temp / GetParam().named).string()), std::string::npos) << run.errors;
    EXPECT_EQ(testing::readFile(temp / "App.icns"), old);
    EXPECT_EQ(testing::listFolder(temp.path()), before);
}

// The lambda at the end turns name into the test's name, so each name must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Iconutil, IconutilPackFailure,
    ::testing::Values(PackFailure{"NoFolder", [](const auto&) {}, "App.iconset"},
                      PackFailure{"NoIcons",
                                  [](const auto& t) { std::filesystem::create_directory(t / "App.iconset"); },
                                  "App.iconset"},
                      PackFailure{"WrongSize",
                                  [](const auto& t) {
                                      // A good picture stands beside the bad one, so the refusal
                                      // cannot come from the folder holding no icons.
                                      makeIconset(t / "App.iconset", {"icon_16x16.png"});
                                      // The file is a sound PNG, but 100 pixels wide under a name
                                      // that calls for 128.
                                      testing::writeFile(t / "App.iconset" / "icon_128x128.png", pngOf(100));
                                  },
                                  "App.iconset/icon_128x128.png"},
                      PackFailure{"DamagedPixelsWithMatchingChecksums",
                                  [](const auto& t) {
                                      makeIconset(t / "App.iconset", {"icon_16x16.png"});
                                      // The checksums are made to agree with the damaged data, so
                                      // checking chunks is not enough: the packer has to decode
                                      // the pixels to notice.
                                      testing::writeFile(t / "App.iconset" / "icon_256x256.png",
                                                         testing::withDamagedImageData(pngOf(256)));
                                  },
                                  "App.iconset/icon_256x256.png"}),
    [](const auto& info) { return std::string(info.param.name); });

// What follows a PNG's IEND stays out of the icon: the element holds the picture's bytes alone.
TEST(Iconutil, PacksAPictureWithoutWhatFollowsIt)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_128x128.png"});
    const Bytes picture = testing::readFile(temp / "a.iconset" / "icon_128x128.png");
    Bytes withTail = picture;
    // The tail comes after a complete PNG, so the picture still decodes. A packer that copied the
    // file whole would store 5000 bytes too many.
    withTail.insert(withTail.end(), 5000, 'x');
    testing::writeFile(temp / "a.iconset" / "icon_128x128.png", withTail);
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string()}).exitCode, 0);
    const auto elements = icns::readContainer(testing::readFile(temp / "a.icns"), "a.icns");
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].payload, picture);
}

// An icon file longer than its header says is refused without reading it all: here a sparse
// tail of 15 TB that could never be read in any time.
TEST(Iconutil, IconFileLongerThanItsHeaderIsRefusedAtOnce)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_16x16.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string()}).exitCode, 0);
    // 15 << 40 is 16,492,674,416,640 bytes, and the shift needs the wide type because it does not
    // fit an int. Growing the file leaves its header as it was, so the length given there no
    // longer matches the file's.
    std::filesystem::resize_file(temp / "a.icns", std::uintmax_t{15} << 40);
    const auto run = iconutil({"-c", "iconset", (temp / "a.icns").string(), "-o", (temp / "b.iconset").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    // The text after the path ties the refusal to the length check rather than to some later
    // failure.
    EXPECT_NE(run.errors.find((temp / "a.icns").string() + ": header gives a length of"), std::string::npos)
        << run.errors;
    EXPECT_FALSE(std::filesystem::exists(temp / "b.iconset"));
}

TEST(Iconutil, MalformedIconFileIsRefusedAndWritesNoFolder)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_16x16.png", "icon_256x256.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "good.icns").string()}).exitCode,
              0);
    Bytes bytes = testing::readFile(temp / "good.icns");
    // The cuts take off the last byte, then 100 bytes, then all but the first four, which leaves
    // less than the eight bytes of an icon file's header.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{100}, bytes.size() - 4}) {
        Bytes broken(bytes.begin(), bytes.end() - static_cast<long>(cut));
        testing::writeFile(temp / "bad.icns", broken);
        // Without -o the output would be bad.iconset beside the input, which is the folder checked
        // for below.
        const auto run = iconutil({"-c", "iconset", (temp / "bad.icns").string()});
        EXPECT_EQ(run.exitCode, 1) << cut;
        EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
        EXPECT_NE(run.errors.find((temp / "bad.icns").string()), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(temp / "bad.iconset"));
    }
    // bad.icns is rewritten on each pass, so one listing after the loop covers the leftovers of
    // all three runs.
    EXPECT_EQ(testing::listFolder(temp.path()), (Args{"a.iconset", "bad.icns", "good.icns"}));
}

// Wraps a payload as a container element. type is the four-character name, such as "ic07", and
// nothing checks that the payload suits it, which lets the tests build damaged or odd elements.
icns::Element element(const char* type, Bytes payload)
{
    return {icns::elementType(type), std::move(payload)};
}

// Makes a picture in which a swapped channel, row or column would show: red rises from left to
// right, green from top to bottom, blue steps by 7 and wraps at 256. For side 64, pixel 65 lies at
// column 1, row 1 and gets red 4, green 4, blue 199 and alpha 190. Alpha runs from 56 to 255, so
// no pixel is fully transparent. side must be at least 2, as the ramps divide by side - 1.
image::Picture pictureOf(std::uint32_t side)
{
    image::Picture p{side, side, {}};
    for (std::uint32_t i = 0; i < side * side; ++i)
        p.rgba.insert(p.rgba.end(), {static_cast<std::uint8_t>(i % side * 255 / (side - 1)),
                                     static_cast<std::uint8_t>(i / side * 255 / (side - 1)),
                                     static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i % 200)});
    return p;
}

// boxed chooses between a whole JPEG 2000 file and the bare codestream; icon elements may hold
// either, so both are tested. Tests compare the unpacked pixels exactly, which needs the encoding
// to be lossless.
Bytes jpeg2000(std::uint32_t side, bool boxed)
{
    testing::Jpeg2000Layout layout;
    layout.boxed = boxed;
    return testing::encodeJpeg2000(pictureOf(side), layout);
}

// The 128 pixel legacy form: four zero bytes, then the packed red, green and blue planes.
Bytes largeLegacyRgb(const image::Picture& p)
{
    Bytes rgb(4, 0);
    for (const int channel : {0, 1, 2}) {
        Bytes plane;
        // Starting at the channel's own offset and stepping by 4 picks one colour out of the RGBA
        // bytes. Alpha is left out here, because this form keeps it in a separate mask element.
        for (std::size_t i = channel; i < p.rgba.size(); i += 4)
            plane.push_back(p.rgba[i]);
        // Each plane is packed on its own, so no run of equal bytes spans two colours.
        icns::appendPacked(rgb, plane);
    }
    return rgb;
}

TEST(Iconutil, UnpacksEveryKindOfElementIntoTheTenFiles)
{
    testing::TempFolder temp;
    // These five names are filled from PNG pictures. The elements added below supply the other
    // five, so that each of the ten files has a source.
    makeIconset(temp / "png.iconset", {"icon_16x16.png", "icon_32x32.png", "icon_16x16@2x.png", "icon_128x128@2x.png",
                                       "icon_512x512@2x.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "png.iconset").string(), "-o", (temp / "png.icns").string()}).exitCode,
              0);
    std::vector<icns::Element> elements = icns::readContainer(testing::readFile(temp / "png.icns"), "png.icns");
    const image::Picture legacy = pictureOf(128);
    // The mask is the alpha channel as it stands, one byte a pixel and not packed: 128 x 128 gives
    // 16384 bytes.
    Bytes mask;
    for (std::size_t i = 3; i < legacy.rgba.size(); i += 4)
        mask.push_back(legacy.rgba[i]);
    for (auto& extra :
         {element("ic12", jpeg2000(64, false)), element("it32", largeLegacyRgb(legacy)), element("t8mk", mask),
          element("ic08", jpeg2000(256, true)), element("ic14", jpeg2000(512, false)),
          element("ic09", jpeg2000(512, true)), element("icp6", pngOf(48)), element("name", {'a'})})
        elements.push_back(extra);
    testing::writeFile(temp / "mixed.icns", icns::writeContainer(elements));

    const auto run = iconutil({"-c", "iconset", (temp / "mixed.icns").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Elements without a file of their own must not cause so much as a warning.
    EXPECT_EQ(run.errors, "");
    std::vector<std::string> all;
    for (const icns::IconSlot& slot : icns::kIconSlots)
        all.push_back(slot.filename);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(testing::listFolder(temp / "mixed.iconset"), all);
    const auto folder = temp / "mixed.iconset";
    // A picture stored as PNG is written out byte for byte, while those stored in other forms can
    // be compared only once decoded.
    EXPECT_EQ(testing::readFile(folder / "icon_16x16@2x.png"),
              testing::readFile(temp / "png.iconset" / "icon_16x16@2x.png"));
    EXPECT_EQ(image::decodePng(folder / "icon_32x32@2x.png"), pictureOf(64));
    // Equality here needs both halves of the legacy pair: the colours from it32 and the alpha from
    // t8mk.
    EXPECT_EQ(image::decodePng(folder / "icon_128x128.png"), pictureOf(128));
    EXPECT_EQ(image::decodePng(folder / "icon_256x256@2x.png"), pictureOf(512));
}

// An element whose type is fine but whose payload cannot be decoded. The test adds it to an
// otherwise good icon.
struct UndecodableElement {
    const char* name;
    icns::Element element;
};

void PrintTo(const UndecodableElement& c, std::ostream* out)
{
    *out << c.name;
}

class IconutilUndecodable : public ::testing::TestWithParam<UndecodableElement> {};

// Every element is decoded before anything is written, so a damaged one costs nothing of what
// stands at the output.
TEST_P(IconutilUndecodable, IsRefusedByNameAndNothingIsWritten)
{
    testing::TempFolder temp;
    // The sizes leave 128 and 256 pixels free, and the damaged elements are of those sizes, so no
    // sound element could stand in for them.
    makeIconset(temp / "a.iconset", {"icon_16x16.png", "icon_32x32.png", "icon_512x512.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "a.icns").string()}).exitCode, 0);
    std::vector<icns::Element> elements = icns::readContainer(testing::readFile(temp / "a.icns"), "a.icns");
    // The damaged element comes last, so a tool that wrote each picture as it went would already
    // have replaced the old icon_16x16.png.
    elements.push_back(GetParam().element);
    testing::writeFile(temp / "bad.icns", icns::writeContainer(elements));
    std::filesystem::create_directory(temp / "out.iconset");
    testing::writeFile(temp / "out.iconset" / "icon_16x16.png", Bytes{'o', 'l', 'd'});

    const auto run = iconutil({"-c", "iconset", (temp / "bad.icns").string(), "-o", (temp / "out.iconset").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(testing::lineCount(run.errors), 1u) << run.errors;
    EXPECT_NE(run.errors.find((temp / "bad.icns").string()), std::string::npos) << run.errors;
    // With several elements in the file, the path alone would not tell the user which one is at
    // fault, so the message must give the four-character type as well.
    EXPECT_NE(run.errors.find("element \"" + icns::toString(GetParam().element.type) + "\""), std::string::npos)
        << run.errors;
    EXPECT_EQ(testing::listFolder(temp / "out.iconset"), Args{"icon_16x16.png"});
    EXPECT_EQ(testing::readFile(temp / "out.iconset" / "icon_16x16.png"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::listFolder(temp.path()), (Args{"a.icns", "a.iconset", "bad.icns", "out.iconset"}));
}

// Takes its argument by value and cuts the copy; an odd length is rounded down.
Bytes firstHalf(Bytes bytes)
{
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// One case for each form of payload: PNG, boxed JPEG 2000, bare codestream and packed legacy
// planes. The halves keep a valid beginning, so looking at the first bytes is not enough to refuse
// them.
INSTANTIATE_TEST_SUITE_P(
    Iconutil, IconutilUndecodable,
    ::testing::Values(
        UndecodableElement{"PngWithDamagedPixels", element("ic07", testing::withDamagedImageData(pngOf(128)))},
        UndecodableElement{"HalfAJpeg2000File", element("ic08", firstHalf(jpeg2000(256, true)))},
        UndecodableElement{"HalfACodestream", element("ic13", firstHalf(jpeg2000(256, false)))},
        UndecodableElement{"LegacyCutShort", element("it32", firstHalf(largeLegacyRgb(pictureOf(128))))}),
    [](const auto& info) { return std::string(info.param.name); });

// A file-size limit makes every write of the unpacking fail; whether the folder is new or already
// there, the one line names the user's folder, never the hidden one the files are made in.
TEST(Iconutil, UnpackingThatCannotWriteNamesTheOutputFolder)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_16x16.png", "icon_256x256.png"});
    ASSERT_EQ(iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "a.icns").string()}).exitCode, 0);
    // Past the limit a write fails with EFBIG instead of the signal ending the tool.
    struct sigaction ignore {};
    struct sigaction previous {};
    // An ignored signal stays ignored across exec, so setting it in this process reaches prlimit
    // and then the tool. The former action is put back after the loop for the tests that follow.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    // The new folder has to come first: the second pass creates out.iconset, and after that the
    // name would no longer be free.
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "existing folder" : "new folder");
        const auto out = temp / "out.iconset";
        if (exists)
            std::filesystem::create_directory(out);
        // prlimit sets the limit of 64 bytes a file and then runs the tool under it. The icon was
        // packed before, without a limit.
        const auto run = testing::runProgram("/usr/bin/prlimit", {"--fsize=64", GLYPHMILL_ICONUTIL, "-c", "iconset",
                                                                  (temp / "a.icns").string(), "-o", out.string()});
        EXPECT_EQ(run.exitCode, files::kFileErrorStatus);
        // One line is for the user; the other is the one parseFileErrorLine reads back.
        EXPECT_EQ(testing::lineCount(run.errors), 2u) << run.errors;
        EXPECT_NE(run.errors.find(out.string() + "/icon_"), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find(".glyphmill-"), std::string::npos) << run.errors;
        const auto told = files::parseFileErrorLine(run.errors);
        ASSERT_TRUE(told.has_value()) << run.errors;
        EXPECT_EQ(told->path().parent_path(), out);
        EXPECT_EQ(told->code().value(), EFBIG);
        // The failed run must remove a folder it made itself but keep one that was there before.
        EXPECT_EQ(testing::listFolder(temp.path()),
                  exists ? (Args{"a.icns", "a.iconset", "out.iconset"}) : (Args{"a.icns", "a.iconset"}));
        if (exists) {
            EXPECT_TRUE(testing::listFolder(out).empty());
        }
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

// Packing into a folder that is gone or full: the second line tells the program running the tool
// which file could not be written and why, in a form it reads back, path and all.
TEST(Iconutil, PackingThatCannotWriteTellsTheCallerWhichFileAndWhy)
{
    testing::TempFolder temp;
    makeIconset(temp / "a.iconset", {"icon_16x16.png"});
    // The folder is never created, hence ENOENT. Its name holds a space, a percent sign followed
    // by digits and a newline: unescaped, the newline would split the line, and an unescaped %41
    // could be read back as the letter A.
    const std::filesystem::path out = temp / "gone %41\nfolder" / "App.icns";
    const auto run = iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", out.string()});
    EXPECT_EQ(run.exitCode, files::kFileErrorStatus);
    const auto told = files::parseFileErrorLine(run.errors);
    ASSERT_TRUE(told.has_value()) << run.errors;
    EXPECT_EQ(told->action(), files::FileAction::write);
    EXPECT_EQ(told->path(), out);
    EXPECT_EQ(told->code().value(), ENOENT);
}

// Handed the source a generation decoded whole, the packer takes it as the proof of an entry
// holding the very same image data, and of nothing else: the icon is the one it packs alone, and
// an entry whose data differs by a byte is refused as it is alone.
TEST(Iconutil, HandedTheSourceTakesItAsTheProofOfItsOwnImageDataOnly)
{
    const Bytes source = testing::makePng({6, 8}, 1024, 1024);
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged largest entry" : "largest entry the source's data");
        testing::TempFolder temp;
        std::filesystem::create_directory(temp / "a.iconset");
        for (const std::uint32_t side : {16u, 32u, 128u, 256u, 512u}) {
            const std::string name = "icon_" + std::to_string(side) + "x" + std::to_string(side) + ".png";
            testing::writeFile(temp / "a.iconset" / name, testing::makePng({6, 8}, side, side));
        }
        // The entry is written from the same buffer the room is made from, so in the sound case
        // the image data agrees to the byte.
        testing::writeFile(temp / "a.iconset" / "icon_512x512@2x.png",
                           damaged ? testing::withDamagedImageData(source) : source);
        // This run without a room sets the status, messages and icon that the handed run must
        // match.
        const auto alone =
            iconutil({"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "alone.icns").string()});

        // The room holds the undamaged source in both passes. In the damaged pass its decode
        // succeeds all the same, and a packer that trusted the room without comparing the data
        // would accept the entry.
        std::optional<image::SharedPictureWriter> room = image::SharedPictureWriter::create(source);
        ASSERT_TRUE(room);
        ASSERT_TRUE(room->decode());
        // The last argument gives the descriptor in this process, the number it gets in the child
        // and the environment entry that tells the child that number.
        const auto handed = testing::runProgram(
            GLYPHMILL_ICONUTIL, {"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "handed.icns").string()},
            {room->descriptor(),
             image::kSharedPictureDescriptor,
             {std::string(image::kSharedPictureVariable) + "=" + std::to_string(image::kSharedPictureDescriptor)}});
        EXPECT_EQ(handed.exitCode, alone.exitCode);
        EXPECT_EQ(handed.errors, alone.errors);
        if (damaged) {
            EXPECT_NE(alone.exitCode, 0);
            EXPECT_FALSE(std::filesystem::exists(temp / "handed.icns"));
        } else {
            ASSERT_EQ(alone.exitCode, 0) << alone.errors;
            EXPECT_EQ(testing::readFile(temp / "handed.icns"), testing::readFile(temp / "alone.icns"));
        }
    }
}

// Started before its folder is whole, a packer handed a room that holds packers back waits:
// released once the folder's last picture is in, it packs what it packs alone; turned away by the
// room's end, it packs nothing, with a reason.
TEST(Iconutil, HeldBackItWaitsForTheFolderAndPacksNothingWhenTurnedAway)
{
    using namespace std::chrono_literals;
    // The room's picture is 1024 pixels wide and the iconsets hold just 16 and 32, so here the
    // room serves for holding the packer back, not as proof of an entry.
    const Bytes source = testing::makePng({6, 8}, 1024, 1024);
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released" : "turned away");
        testing::TempFolder temp;
        makeIconset(temp / "whole.iconset", {"icon_16x16.png", "icon_32x32.png"});
        const auto alone =
            iconutil({"-c", "icns", (temp / "whole.iconset").string(), "-o", (temp / "alone.icns").string()});
        ASSERT_EQ(alone.exitCode, 0) << alone.errors;
        // One of the two pictures is still missing. A packer that did not wait would make an icon
        // without the 32 pixel picture, which the comparison with alone.icns would show.
        makeIconset(temp / "a.iconset", {"icon_16x16.png"});

        std::optional<image::SharedPictureWriter> room = image::SharedPictureWriter::create(source);
        ASSERT_TRUE(room);
        ASSERT_TRUE(room->decode());
        // The hold must be set before the packer starts, or it could run through without waiting.
        room->holdPackers();
        // runProgram returns only when the tool has ended, so what ends the wait has to happen on
        // another thread.
        std::thread maker([&] {
            std::this_thread::sleep_for(300ms);
            if (!released) {
                // Destroying the writer without a release is what the waiting packer takes as the
                // end of the generation.
                room.reset();
                return;
            }
            // The copy must be finished before the release, as the packer may read the folder as
            // soon as it is let go.
            std::filesystem::copy_file(temp / "whole.iconset" / "icon_32x32.png",
                                       temp / "a.iconset" / "icon_32x32.png");
            room->releasePackers();
        });
        const auto handed = testing::runProgram(
            GLYPHMILL_ICONUTIL, {"-c", "icns", (temp / "a.iconset").string(), "-o", (temp / "handed.icns").string()},
            {room->descriptor(),
             image::kSharedPictureDescriptor,
             {std::string(image::kSharedPictureVariable) + "=" + std::to_string(image::kSharedPictureDescriptor)}});
        // Joined before any ASSERT can return from the test: destroying a thread that is still
        // joinable ends the whole process, and the thread uses room and temp by reference.
        maker.join();
        if (released) {
            ASSERT_EQ(handed.exitCode, 0) << handed.errors;
            EXPECT_EQ(testing::readFile(temp / "handed.icns"), testing::readFile(temp / "alone.icns"));
        } else {
            EXPECT_EQ(handed.exitCode, 1);
            EXPECT_EQ(handed.errors,
                      "iconutil: the generation that started this packing ended before its pictures were made\n");
            EXPECT_FALSE(std::filesystem::exists(temp / "handed.icns"));
        }
    }
}

}  // namespace
}  // namespace glyphmill
