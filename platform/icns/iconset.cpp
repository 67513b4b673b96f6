#include "iconset.hpp"

#include <algorithm>
#include <optional>

#include "icns_error.hpp"
#include "pixel_forms.hpp"
#include "platform/image/file_bytes.hpp"
#include "platform/image/image_error.hpp"
#include "platform/image/png_chunks.hpp"
#include "platform/image/png_format.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"

namespace glyphmill::icns {

const std::array<IconSlot, 10> kIconSlots = {{
    {"icon_16x16.png", 16, elementType("ic04"), true},
    {"icon_32x32.png", 32, elementType("ic05"), true},
    {"icon_16x16@2x.png", 32, elementType("ic11"), false},
    {"icon_32x32@2x.png", 64, elementType("ic12"), false},
    {"icon_128x128.png", 128, elementType("ic07"), false},
    {"icon_128x128@2x.png", 256, elementType("ic13"), false},
    {"icon_256x256.png", 256, elementType("ic08"), false},
    {"icon_256x256@2x.png", 512, elementType("ic14"), false},
    {"icon_512x512.png", 512, elementType("ic09"), false},
    {"icon_512x512@2x.png", 1024, elementType("ic10"), false},
}};

namespace {

bool isPng(std::span<const std::uint8_t> bytes) { return image::pngformat::startsWithSignature(bytes); }

std::string sizeText(std::uint32_t width, std::uint32_t height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

Element packSlot(const IconSlot& slot, const std::filesystem::path& file)
{
    std::vector<std::uint8_t> bytes = image::readFileBytes(file);
    const image::PngHeader header = image::readPngHeader(bytes, file);
    if (header.width != slot.pixels || header.height != slot.pixels)
        throw IcnsError(file, "is " + sizeText(header.width, header.height) + " pixels, but its name calls for " +
                                  sizeText(slot.pixels, slot.pixels));
    if (slot.argb)
        return {slot.type, packArgb(image::decodePng(bytes, file))};
    image::checkPngChunks(bytes, file);
    return {slot.type, std::move(bytes)};
}

const Element* find(const std::vector<Element>& elements, const ElementType& type)
{
    const auto it = std::find_if(elements.begin(), elements.end(), [&](const Element& e) { return e.type == type; });
    return it == elements.end() ? nullptr : &*it;
}

std::vector<std::uint8_t> checkedPng(const Element& element, std::uint32_t side, const std::filesystem::path& file)
{
    if (!isPng(element.payload))
        throw IcnsError(file, "element \"" + toString(element.type) + "\" does not hold PNG data");
    // The bytes become a file of the iconset as they are, so they must be a whole PNG.
    const image::PngHeader header = [&] {
        try {
            const image::PngHeader read = image::readPngHeader(element.payload);
            image::checkPngChunks(element.payload, {});
            return read;
        } catch (const image::ImageError& error) {
            throw IcnsError(file, "element \"" + toString(element.type) + "\" " + describe(error.code()));
        }
    }();
    if (header.width != side || header.height != side)
        throw IcnsError(file, "element \"" + toString(element.type) + "\" holds a " +
                                  sizeText(header.width, header.height) + " picture instead of " +
                                  sizeText(side, side));
    return element.payload;
}

// The 16 and 32 pixel slots also accept older forms, best first.
std::optional<std::vector<std::uint8_t>> smallIcon(const std::vector<Element>& elements, const IconSlot& slot,
                                                   const std::filesystem::path& file)
{
    const bool small = slot.pixels == 16;
    if (const Element* argb = find(elements, elementType(small ? "ic04" : "ic05"))) {
        // Some writers put PNG bytes in these elements; take them as they are.
        if (isPng(argb->payload))
            return checkedPng(*argb, slot.pixels, file);
        return image::encodePng(unpackArgb(argb->payload, slot.pixels, file));
    }
    if (const Element* png = find(elements, elementType(small ? "icp4" : "icp5")); png && isPng(png->payload))
        return checkedPng(*png, slot.pixels, file);
    if (const Element* rgb = find(elements, elementType(small ? "is32" : "il32"))) {
        std::optional<std::span<const std::uint8_t>> mask;
        if (const Element* m = find(elements, elementType(small ? "s8mk" : "l8mk")))
            mask = m->payload;
        return image::encodePng(unpackLegacy(rgb->payload, mask, slot.pixels, file));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> packIconset(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        throw IcnsError(folder, error ? error.message() : "is not a folder");
    std::vector<Element> elements;
    for (const IconSlot& slot : kIconSlots) {
        const std::filesystem::path file = folder / slot.filename;
        const auto status = std::filesystem::status(file, error);
        if (!std::filesystem::exists(status))
            continue;
        if (!std::filesystem::is_regular_file(status))
            throw IcnsError(file, "is not a regular file");
        elements.push_back(packSlot(slot, file));
    }
    if (elements.empty())
        throw IcnsError(folder, "holds none of the icon files (icon_16x16.png ... icon_512x512@2x.png)");
    return writeContainer(elements);
}

std::vector<IconFile> unpackIconset(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    const std::vector<Element> elements = readContainer(bytes, file);
    std::vector<IconFile> files;
    for (const IconSlot& slot : kIconSlots) {
        std::optional<std::vector<std::uint8_t>> png;
        if (slot.argb) {
            png = smallIcon(elements, slot, file);
        } else if (const Element* element = find(elements, slot.type)) {
            png = checkedPng(*element, slot.pixels, file);
        }
        if (png)
            files.push_back({slot.filename, std::move(*png)});
    }
    if (files.empty())
        throw IcnsError(file, "holds no icon that can be written as an iconset");
    return files;
}

}  // namespace glyphmill::icns
