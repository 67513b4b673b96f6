#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "platform/icns/icns_error.hpp"
#include "platform/icns/icns_file.hpp"
#include "platform/icns/iconset.hpp"
#include "platform/icns/packbits.hpp"
#include "platform/icns/pixel_forms.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "tests/support/temp_folder.hpp"

namespace glyphmill::icns {
namespace {

using Bytes = std::vector<std::uint8_t>;

image::Picture sample(std::uint32_t side)
{
    image::Picture p{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4)};
    for (std::size_t i = 0; i < p.rgba.size(); ++i)
        p.rgba[i] = static_cast<std::uint8_t>((i * 29 + side) % 256);
    return p;
}

Bytes pngOf(std::uint32_t side) { return image::encodePng(sample(side)); }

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
    testing::writeFile(folder / "notes.txt", Bytes{'h', 'i'});           // ignored
    testing::writeFile(folder / "icon_64x64.png", pngOf(64));            // not a standard name
    const auto elements = readContainer(packIconset(folder), "App.icns");

    ASSERT_EQ(elements.size(), kIconSlots.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const IconSlot& slot = kIconSlots[i];
        EXPECT_EQ(elements[i].type, slot.type) << i;
        if (slot.argb)
            EXPECT_EQ(unpackArgb(elements[i].payload, slot.pixels, "App.icns"), sample(slot.pixels)) << slot.filename;
        else
            EXPECT_EQ(elements[i].payload, testing::readFile(folder / slot.filename)) << slot.filename;
    }
    const std::vector<std::string> order = {"ic04", "ic05", "ic11", "ic12", "ic07",
                                            "ic13", "ic08", "ic14", "ic09", "ic10"};
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(toString(elements[i].type), order[i]);
}

TEST(PackIconset, PacksWhateverSubsetIsPresent)
{
    testing::TempFolder temp;
    fillIconset(temp.path(), {"icon_512x512.png", "icon_16x16.png"});
    const auto elements = readContainer(packIconset(temp.path()), "x.icns");
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(toString(elements[0].type), "ic04");
    EXPECT_EQ(toString(elements[1].type), "ic09");
}

struct FolderFault {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* file;   // the file the message must name
    const char* fault;  // and part of its reason
};

void PrintTo(const FolderFault& c, std::ostream* out) { *out << c.name; }

class PackIconsetRefuses : public ::testing::TestWithParam<FolderFault> {};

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
        const auto named = *GetParam().file ? folder / GetParam().file : folder;
        // The message starts with the path itself, not a path inside it.
        EXPECT_EQ(text.rfind(named.string(), 0), 0u) << text;
        EXPECT_NE(text[named.string().size()], '/') << text;
        EXPECT_NE(text.find(GetParam().fault), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    PackIconset, PackIconsetRefuses,
    ::testing::Values(
        FolderFault{"MissingFolder", [](const auto&) {}, "", "No such file"},
        FolderFault{"NotAFolder", [](const auto& f) { testing::writeFile(f, Bytes{1}); }, "", "not a folder"},
        FolderFault{"EmptyFolder", [](const auto& f) { std::filesystem::create_directory(f); }, "", "none of the icon files"},
        FolderFault{"WrongSize",
                    [](const auto& f) {
                        fillIconset(f);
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
                        png.resize(png.size() - 30);
                        testing::writeFile(f / "icon_256x256.png", png);
                    },
                    "icon_256x256.png", "truncated or damaged"},
        FolderFault{"TruncatedSmallPng",
                    [](const auto& f) {
                        Bytes png = pngOf(16);
                        png.resize(png.size() / 2);
                        std::filesystem::create_directory(f);
                        testing::writeFile(f / "icon_16x16.png", png);
                    },
                    "icon_16x16.png", "truncated or damaged"},
        FolderFault{"FolderInsteadOfFile",
                    [](const auto& f) { std::filesystem::create_directories(f / "icon_16x16.png"); },
                    "icon_16x16.png", "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST(UnpackIconset, ReadsLegacyRgbAndMaskPairs)
{
    const image::Picture small = sample(16);
    const image::Picture large = sample(32);
    auto legacy = [](const image::Picture& p, Bytes* mask) {
        Bytes rgb;
        for (const int channel : {0, 1, 2}) {
            Bytes plane;
            for (std::size_t i = 0; i < std::size_t{p.width} * p.height; ++i)
                plane.push_back(p.rgba[i * 4 + static_cast<std::size_t>(channel)]);
            appendPacked(rgb, plane);
        }
        if (mask)
            for (std::size_t i = 3; i < p.rgba.size(); i += 4)
                mask->push_back(p.rgba[i]);
        return rgb;
    };
    Bytes smallMask;
    const std::vector<Element> elements = {{elementType("is32"), legacy(small, &smallMask)},
                                           {elementType("s8mk"), smallMask},
                                           {elementType("il32"), legacy(large, nullptr)}};
    const auto files = unpackIconset(writeContainer(elements), "old.icns");
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename, "icon_16x16.png");
    EXPECT_EQ(image::decodePng(files[0].png), small);
    EXPECT_EQ(files[1].filename, "icon_32x32.png");
    image::Picture opaque = large;
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4)
        opaque.rgba[i] = 255;
    EXPECT_EQ(image::decodePng(files[1].png), opaque);
}

struct ContainerFault {
    const char* name;
    std::vector<Element> elements;
    const char* fault;
};

void PrintTo(const ContainerFault& c, std::ostream* out) { *out << c.name; }

class UnpackIconsetRefuses : public ::testing::TestWithParam<ContainerFault> {};

TEST_P(UnpackIconsetRefuses, NamingTheFault)
{
    try {
        unpackIconset(writeContainer(GetParam().elements), "bad.icns");
        FAIL() << "unpacked a faulty container";
    } catch (const IcnsError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().fault), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    UnpackIconset, UnpackIconsetRefuses,
    ::testing::Values(
        ContainerFault{"NothingUsable", {{elementType("abcd"), {1, 2}}}, "no icon"},
        ContainerFault{"NotPngData", {{elementType("ic07"), {0xff, 0x4f, 0xff, 0x51}}}, "\"ic07\" does not hold PNG"},
        ContainerFault{"PngOfWrongSize", {{elementType("ic08"), pngOf(128)}}, "128x128 picture instead of 256x256"},
        ContainerFault{"DamagedPngHeader",
                       {{elementType("ic09"), Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0}}},
                       "\"ic09\" has a damaged PNG header"},
        ContainerFault{"TruncatedPng", {{elementType("ic07"), truncated(pngOf(128))}},
                       "\"ic07\" is a truncated or damaged PNG"},
        ContainerFault{"ArgbOverrun", {{elementType("ic04"), Bytes{'A', 'R', 'G', 'B', 0xff, 0}}}, "does not unpack"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every prefix of a valid file, and files with bytes changed at random, are either read or
// refused with an error; none may crash or read past the end (run under a sanitizer to see).
TEST(UnpackIconset, SurvivesTruncationAndCorruption)
{
    testing::TempFolder temp;
    fillIconset(temp.path(), {"icon_16x16.png", "icon_32x32.png", "icon_16x16@2x.png"});
    const Bytes valid = packIconset(temp.path());
    const auto attempt = [](const Bytes& bytes) {
        try {
            return !unpackIconset(bytes, "x.icns").empty();
        } catch (const IcnsError&) {
        } catch (const image::ImageError&) {
        }
        return false;
    };
    for (std::size_t length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(attempt(Bytes(valid.begin(), valid.begin() + static_cast<long>(length)))) << length;

    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes = valid;
        for (int n = 0; n < 1 + round % 4; ++n)
            bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        attempt(bytes);
    }
    EXPECT_TRUE(attempt(valid));
}

}  // namespace
}  // namespace glyphmill::icns
