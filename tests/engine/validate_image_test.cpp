/*
 * Tests which files the image validator accepts, what pixels it returns and which error it gives
 * for the rest. The tests write a picture or a broken file into a temporary folder, pass its path
 * to the validator, and compare the result or the caught error. Accepted layouts, wrong sizes and
 * invalid files are tables of parameters. The last test runs the validator in child processes with
 * little address space, to show that huge files do not make it read or allocate in proportion.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "engine/icon_generator.hpp"
#include "tests/support/png_fixture.hpp"
#include "tests/support/sanitizers.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::engine {
namespace {

namespace fs = std::filesystem;
using testing::PngLayout;

// Turns the expected exception into a value that can be compared with EXPECT_EQ. Any other
// exception type passes through and fails the calling test.
IconGeneratorError refusal(const fs::path& file)
{
    try {
        IconGenerator::validateImage(file);
    } catch (const IconGeneratorError& error) {
        return error;
    }
    // ADD_FAILURE is used because FAIL returns without a value and cannot stand in this function.
    // The error returned next is one that no caller here expects.
    ADD_FAILURE() << file << " was accepted";
    return IconGeneratorError::outputNotCreated();
}

// The label becomes part of the test's name, where googletest allows only letters, digits and
// underscores and needs it to be unique within the suite. The file name is separate, so it can
// hold spaces, accents and a mixed-case extension.
struct AcceptedCase {
    const char* what;
    const char* filename;
    PngLayout layout;
};

void PrintTo(const AcceptedCase& c, std::ostream* out)
{
    *out << c.filename << ", " << c.layout.name();
}

class AcceptedPicture : public ::testing::TestWithParam<AcceptedCase> {
protected:
    // googletest builds a new fixture object for each case, so no case sees another's files.
    testing::TempFolder folder;
};

TEST_P(AcceptedPicture, IsDecodedToFullSizeRgba)
{
    const fs::path file = folder.path() / GetParam().filename;
    testing::writePng(file, 1024, 1024, GetParam().layout);

    const auto picture = IconGenerator::validateImage(file);
    // Fatal on null, since the lines below read through the pointer.
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width, 1024u);
    EXPECT_EQ(picture->height, 1024u);
    // Four bytes per pixel whatever the file held, so 4,194,304 bytes even for 1-bit grey or
    // 16-bit RGBA.
    EXPECT_EQ(picture->rgba.size(), std::size_t{1024} * 1024 * 4);
}

// The cases vary the spelling of the extension, the colour type, the bit depth, transparency and
// interlacing. Fields left out of the braces keep the layout's defaults.
INSTANTIATE_TEST_SUITE_P(
    EveryLayout, AcceptedPicture,
    ::testing::Values(AcceptedCase{"rgba", "logo.png", {}}, AcceptedCase{"upper_case_extension", "LOGO.PNG", {}},
                      AcceptedCase{"mixed_case_extension", "logo.PnG", {}},
                      AcceptedCase{"name_with_spaces_and_accents", "mi logo \u00F1.png", {}},
                      AcceptedCase{"rgb", "rgb.png", {.colorType = 2}},
                      AcceptedCase{"rgb_with_key_colour", "rgbt.png", {.colorType = 2, .transparencyChunk = true}},
                      AcceptedCase{"palette", "palette.png", {.colorType = 3}},
                      AcceptedCase{"palette_4_bit_with_alpha",
                                   "p4.png",
                                   {.colorType = 3, .bitDepth = 4, .transparencyChunk = true}},
                      AcceptedCase{"grey_1_bit", "grey1.png", {.colorType = 0, .bitDepth = 1}},
                      AcceptedCase{"grey_16_bit", "grey16.png", {.colorType = 0, .bitDepth = 16}},
                      AcceptedCase{"grey_alpha", "greya.png", {.colorType = 4}},
                      AcceptedCase{"rgba_16_bit", "rgba16.png", {.bitDepth = 16}},
                      AcceptedCase{"interlaced", "interlaced.png", {.interlaced = true}},
                      AcceptedCase{"interlaced_palette", "ipal.png", {.colorType = 3, .interlaced = true}}),
    [](const auto& info) { return std::string(info.param.what); });

// The tests above check only dimensions. This one checks channel order, row order and values by
// comparing three pixels with a known gradient.
TEST(ValidateImage, HandsBackThePixelsOfTheFile)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "pattern.png";
    std::vector<std::uint8_t> gradient;  // (x, y, x ^ y, 255), each modulo 256
    for (std::uint32_t y = 0; y < 1024; ++y)
        for (std::uint32_t x = 0; x < 1024; ++x)
            gradient.insert(gradient.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                             static_cast<std::uint8_t>(x ^ y), 255});
    testing::writeFile(file, testing::makeRgbaPng(1024, 1024, gradient));

    const auto picture = IconGenerator::validateImage(file);
    const auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        // Rows are packed from the top with no padding. Pixel (300, 7) starts at (7 * 1024 + 300)
        // * 4 = 29872. Widening y first keeps the arithmetic in size_t.
        const std::size_t at = (std::size_t{y} * picture->width + x) * 4;
        return std::vector<int>(picture->rgba.begin() + static_cast<std::ptrdiff_t>(at),
                                picture->rgba.begin() + static_cast<std::ptrdiff_t>(at + 4));
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0, 0, 0, 255}));
    // Works out to 44, 7, 43, 255: 300 wraps to 44, and 300 ^ 7 is 299, which wraps to 43. The
    // three colour channels differ, so a swap would show.
    EXPECT_EQ(pixel(300, 7), (std::vector<int>{300 % 256, 7, (300 ^ 7) % 256, 255}));
    EXPECT_EQ(pixel(1023, 1023), (std::vector<int>{255, 255, 0, 255}));
}

struct SizeCase {
    const char* what;
    std::uint32_t width;
    std::uint32_t height;
};

void PrintTo(const SizeCase& c, std::ostream* out)
{
    *out << c.width << "x" << c.height;
}

class WrongSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(WrongSize, IsRefusedWithBothMeasures)
{
    testing::TempFolder folder;
    const fs::path file = folder.path() / "wrong.png";
    testing::writePng(file, GetParam().width, GetParam().height);

    // Width and height go in this order, so the two non-square cases also catch an error that
    // reports them swapped.
    EXPECT_EQ(refusal(file), IconGeneratorError::invalidSize(GetParam().width, GetParam().height));
}

// The short and narrow cases have one correct side each, so a check of only one measure would let
// one of them through.
INSTANTIATE_TEST_SUITE_P(Sizes, WrongSize,
                         ::testing::Values(SizeCase{"smaller", 512, 512}, SizeCase{"short", 1024, 768},
                                           SizeCase{"narrow", 768, 1024}, SizeCase{"larger", 2048, 2048},
                                           SizeCase{"one_pixel_off", 1025, 1024}),
                         [](const auto& info) { return std::string(info.param.what); });

// At four bytes a pixel the claimed picture would need 40 GB, so the size has to be judged before
// any pixel buffer is made.
TEST(ValidateImage, JudgesAHugeClaimByTheHeaderAlone)
{
    // The file stops after the header: decoding anything would fail as invalidImage.
    testing::TempFolder folder;
    const fs::path file = folder.path() / "huge.png";
    testing::writeFile(file, testing::pngHeaderOnly(100000, 100000));

    EXPECT_EQ(refusal(file), IconGeneratorError::invalidSize(100000, 100000));
}

struct InvalidCase {
    const char* what;
    // A function rather than a path, because the parameters are created before the test has its
    // temporary folder. It makes the file in the folder it is given and returns the path to
    // validate.
    std::function<fs::path(const fs::path& folder)> make;
};

void PrintTo(const InvalidCase& c, std::ostream* out)
{
    *out << c.what;
}

class InvalidFile : public ::testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidFile, IsNotAPngPicture)
{
    testing::TempFolder folder;
    EXPECT_EQ(refusal(GetParam().make(folder.path())), IconGeneratorError::invalidImage());
}

fs::path goodPictureNamed(const fs::path& folder, const char* name)
{
    testing::writePng(folder / name, 1024, 1024);
    return folder / name;
}

// Takes a std::string so that the content may include zero bytes.
fs::path fileWith(const fs::path& folder, const char* name, const std::string& bytes)
{
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
}

// Half the file still holds the signature and the header with an accepted size, so the failure has
// to come from the image data.
fs::path truncatedPicture(const fs::path& folder)
{
    const fs::path file = goodPictureNamed(folder, "cut.png");
    fs::resize_file(file, fs::file_size(file) / 2);
    return file;
}

fs::path damagedBody(const fs::path& folder)
{
    const fs::path file = goodPictureNamed(folder, "damaged.png");
    // Opening for both reading and writing keeps the existing content; output alone would empty
    // the file first.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    // Eight bytes in the middle are overwritten in place. The length and the header stay as they
    // were, so only decoding or checksums can tell.
    stream.seekp(static_cast<std::streamoff>(fs::file_size(file) / 2));
    stream.write("\xde\xad\xbe\xef\xde\xad\xbe\xef", 8);
    return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, InvalidFile,
    ::testing::Values(
        // The name decides before the content is looked at: these hold a valid 1024 picture.
        InvalidCase{"no_extension", [](const fs::path& f) { return goodPictureNamed(f, "logo"); }},
        InvalidCase{"backup_suffix", [](const fs::path& f) { return goodPictureNamed(f, "logo.png.bak"); }},
        InvalidCase{"other_extension", [](const fs::path& f) { return goodPictureNamed(f, "logo.jpg"); }},
        InvalidCase{"trailing_dot", [](const fs::path& f) { return goodPictureNamed(f, "logo.png."); }},
        InvalidCase{"text_content", [](const fs::path& f) { return fileWith(f, "notes.png", "just some text\n"); }},
        InvalidCase{"empty_file", [](const fs::path& f) { return fileWith(f, "empty.png", ""); }},
        InvalidCase{"damaged_header",
                    [](const fs::path& f) {
                        // The explicit length keeps the zero bytes that would otherwise end the
                        // literal. The 16 bytes are the signature, a length of 13 and the type
                        // IHDR, with none of the 13 data bytes following.
                        return fileWith(f, "header.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
                    }},
        InvalidCase{"truncated_body", truncatedPicture}, InvalidCase{"damaged_body", damagedBody},
        InvalidCase{"missing_file", [](const fs::path& f) { return f / "absent.png"; }},
        InvalidCase{"folder",
                    [](const fs::path& f) {
                        // A directory passes the check on the name, so this case reaches the
                        // attempt to read it.
                        fs::create_directory(f / "folder.png");
                        return f / "folder.png";
                    }}),
    [](const auto& info) { return std::string(info.param.what); });

// Exits 0 when validating `file` under a 512 MiB address-space limit ends as `accepted` says.
[[noreturn]] void validateWithLittleMemory(const fs::path& file, bool accepted)
{
    // Sets the soft and hard limits alike. They cannot be raised again without privilege, so this
    // must run in a process that ends afterwards, as the child of EXPECT_EXIT does.
    const rlimit limit{std::size_t{512} << 20, std::size_t{512} << 20};
    ::setrlimit(RLIMIT_AS, &limit);
    try {
        IconGenerator::validateImage(file);
        // The exit codes tell failures apart: 2 for an unwanted acceptance, 3 for an unwanted
        // refusal or the wrong error, 4 for any other exception, such as a failed allocation.
        std::_Exit(accepted ? 0 : 2);
    } catch (const IconGeneratorError& error) {
        std::_Exit(!accepted && error == IconGeneratorError::invalidImage() ? 0 : 3);
    } catch (...) {
        std::_Exit(4);
    }
}

// Only what the picture needs is read: a 2 GiB tail after it is never touched, and a file whose
// image data claims to run 2 GiB into a 15 TB sparse file is refused as not a valid picture.
TEST(ValidateImage, ReadsOnlyWhatThePictureNeeds)
{
    if (testing::kAddressSanitizer)
        GTEST_SKIP() << "needs an address-space limit, which AddressSanitizer does not allow";
    testing::TempFolder folder;
    const fs::path tail = testing::writePng(folder / "tail.png", 1024, 1024);
    // The added 2 GiB is four times the address-space limit, so loading or mapping the whole file
    // would fail.
    fs::resize_file(tail, fs::file_size(tail) + (std::uintmax_t{2} << 30));

    auto chunks = testing::splitPngChunks(testing::makePng({}, 1024, 1024));
    // Keeps only the first chunk, which in a PNG is IHDR, so the size is still acceptable and the
    // validator goes on to the image data.
    chunks.resize(1);
    std::vector<std::uint8_t> claim = testing::joinPngChunks(chunks);
    // The length 0x7fffffff is 2,147,483,647, the largest a PNG chunk may have.
    claim.insert(claim.end(), {0x7f, 0xff, 0xff, 0xff, 'I', 'D', 'A', 'T'});
    testing::writeFile(folder / "claim.png", claim);
    // The file is extended far past the claimed chunk, so comparing the claimed length with the
    // file size would not expose it. A buffer of that length would not fit under the limit.
    fs::resize_file(folder / "claim.png", std::uintmax_t{15} << 40);

    EXPECT_EXIT(validateWithLittleMemory(tail, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(validateWithLittleMemory(folder / "claim.png", false), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace glyphmill::engine
