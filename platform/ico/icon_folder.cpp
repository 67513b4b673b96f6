#include "icon_folder.hpp"

#include <optional>
#include <system_error>

#include "dib.hpp"
#include "ico_error.hpp"
#include "ico_file.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::ico {

const std::array<std::uint32_t, 10> kIcoSides = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

namespace {

constexpr std::uint32_t kPngSide = 256;

struct Picked {
    std::uint32_t side;
    std::vector<std::uint8_t> data;
};

// The side's file in `folder`, stored as its entry: a bitmap of its pixels, or at 256 its PNG
// bytes up to IEND once they are proven to decode; nothing where there is no such file.
std::optional<Picked> pickSide(const std::filesystem::path& folder, std::uint32_t side)
{
    const std::filesystem::path file = folder / iconFileName(side);
    std::error_code error;
    if (std::filesystem::symlink_status(file, error).type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    // A link under a picture's name that leads nowhere is a fault to report, not an absent side.
    const auto status = std::filesystem::status(file, error);
    if (error)
        throw IcoError(IcoErrorCode::missingFile, file, error.message());
    if (!std::filesystem::is_regular_file(status))
        throw IcoError(IcoErrorCode::missingFile, file, "not a regular file");

    std::vector<std::uint8_t> bytes = image::readPngFile(file);
    const image::PngHeader header = image::readPngHeader(bytes, file);
    if (header.width != side || header.height != side)
        throw IcoError(IcoErrorCode::wrongSize, file,
                       std::to_string(header.width) + "x" + std::to_string(header.height) + " pixels");
    if (side == kPngSide) {
        image::checkPngDecodes(bytes, file);
        return Picked{side, std::move(bytes)};
    }
    return Picked{side, encodeDib(image::decodePng(bytes, file))};
}

}  // namespace

std::string iconFileName(std::uint32_t side)
{
    const std::string text = std::to_string(side);
    return "icon_" + text + "x" + text + ".png";
}

std::vector<std::uint8_t> packIconFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw IcoError(IcoErrorCode::missingFile, folder, error ? error.message() : "not a folder");
    std::vector<Picked> picked;
    for (const std::uint32_t side : kIcoSides)
        if (std::optional<Picked> one = pickSide(folder, side))
            picked.push_back(std::move(*one));
    if (picked.empty())
        throw IcoError(IcoErrorCode::missingFile, folder, "none of icon_16x16.png … icon_256x256.png is there");

    std::vector<StoredEntry> entries;
    for (const Picked& one : picked)
        entries.push_back({one.side, one.side, 32, one.data});
    return writeIco(entries);
}

}  // namespace glyphmill::ico
