/*
 * Decides which hand-drawn sides the chosen formats can use, and turns a drawn PNG into the bytes
 * an icon takes. A generation filters its pictures by side first, so one that no chosen format
 * holds is never opened. Reading then runs from cheap checks to costly ones, all on one in-memory
 * read of the file.
 */
#include "engine/drawn_pictures.hpp"

#include <algorithm>
#include <new>
#include <system_error>

#include "engine/icon_generator_error.hpp"
#include "engine/source_header_check.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/pixels_only_copy.hpp"
#include "platform/image/png_file.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::engine {

bool formatsHoldSide(const OutputFormats& formats, std::uint32_t side)
{
    const auto holds = [side](const auto& sides) {
        return std::find(sides.begin(), sides.end(), side) != sides.end();
    };
    return (formats.icns && holds(kIcnsSides)) || (formats.ico && holds(kIcoSides)) ||
           (formats.hicolor && holds(kHicolorSides));
}

std::vector<std::uint8_t> readDrawnPicture(std::uint32_t side, const std::filesystem::path& at)
{
    const std::string name = at.filename().string();
    // The image layer's failures are all one refusal to the user, as for the source.
    const auto refusingUnreadable = [&](auto step) {
        try {
            return step();
        } catch (const image::ImageError&) {
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        throw IconGeneratorError::drawingInvalid(name, side);
    };
    if (!hasPngExtension(at))
        throw IconGeneratorError::drawingInvalid(name, side);
    const std::vector<std::uint8_t> bytes = refusingUnreadable([&] { return image::readPngFile(at); });
    const image::PngHeader header = refusingUnreadable([&] { return image::readPngHeader(bytes, at); });
    // Kept outside the wrapper so the size refusal reports the real numbers: side 32 with a 32 by
    // 31 header throws before any decoding.
    if (header.width != side || header.height != side)
        throw IconGeneratorError::drawingWrongSize(name, side, header.width, header.height);
    return refusingUnreadable([&] {
        image::checkPngDecodes(bytes, at);
        return image::pixelsOnlyCopy(bytes, at);
    });
}

}  // namespace glyphmill::engine
