#include <new>
#include <system_error>
#include <vector>

#include "engine/icon_generator.hpp"
#include "engine/source_header_check.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::engine {
namespace {

constexpr std::uint32_t kRequiredSide = 1024;

// The text after the last dot of the last path component; empty when there is none.
std::string pathExtension(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// The image layer's failures are all one refusal to the user.
template <typename Step>
auto refusingUnreadable(Step step)
{
    try {
        return step();
    } catch (const image::ImageError&) {
        throw IconGeneratorError::invalidImage();
    } catch (const std::system_error&) {
        throw IconGeneratorError::invalidImage();
    } catch (const std::bad_alloc&) {
        throw IconGeneratorError::invalidImage();
    }
}

}  // namespace

// "png" has no non-ASCII letter whose lower-case form is ASCII, so ASCII folding decides it.
bool hasPngExtension(const std::filesystem::path& file)
{
    std::string extension = pathExtension(file);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "png";
}

// The size the picture must have; it is the same in the header and decoded.
void requireSide(std::uint32_t width, std::uint32_t height)
{
    if (width != kRequiredSide || height != kRequiredSide)
        throw IconGeneratorError::invalidSize(width, height);
}

std::vector<std::uint8_t> readSource(const std::filesystem::path& at)
{
    if (!hasPngExtension(at))
        throw IconGeneratorError::invalidImage();
    // The file is read a chunk at a time after its header, so a picture claiming a huge size
    // is refused before its data is read.
    std::vector<std::uint8_t> bytes = refusingUnreadable([&] { return image::readPngFile(at); });
    const image::PngHeader header = refusingUnreadable([&] { return image::readPngHeader(bytes, at); });
    requireSide(header.width, header.height);
    return bytes;
}

void checkSourceDecodes(std::span<const std::uint8_t> bytes, const std::filesystem::path& at)
{
    refusingUnreadable([&] { image::checkPngDecodes(bytes, at); });
}

std::shared_ptr<const image::Picture> IconGenerator::validateImage(const std::filesystem::path& at)
{
    if (!hasPngExtension(at))
        throw IconGeneratorError::invalidImage();
    // The header alone decides the size, so a picture claiming a huge size costs nothing.
    const image::PngHeader header = refusingUnreadable([&] { return image::readPngHeader(at); });
    requireSide(header.width, header.height);
    auto picture = refusingUnreadable([&] { return std::make_shared<image::Picture>(image::decodePng(at)); });
    requireSide(picture->width, picture->height);
    return picture;
}

}  // namespace glyphmill::engine
