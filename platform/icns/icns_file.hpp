#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace glyphmill::icns {

// A four-letter element type such as "ic07".
using ElementType = std::array<char, 4>;

// `name` has four characters.
constexpr ElementType elementType(std::string_view name)
{
    return {name[0], name[1], name[2], name[3]};
}

std::string toString(const ElementType& type);

struct Element {
    ElementType type{};
    std::vector<std::uint8_t> payload;
    bool operator==(const Element&) const = default;
};

// An element whose payload lives elsewhere.
struct ElementBytes {
    ElementType type{};
    std::span<const std::uint8_t> payload;
};

// The container: "icns", the total length, a table of contents listing every element, then
// the elements in the order given. Lengths are big-endian and count their own 8-byte headers,
// so a container holds at most 4 GiB - 1 bytes; one that would be longer is refused (IcnsError)
// before any of it is made.
std::vector<std::uint8_t> writeContainer(std::span<const ElementBytes> elements);
std::vector<std::uint8_t> writeContainer(std::span<const Element> elements);

// The same container as pieces to be written one after another: the headers, made here, and
// the payloads where they lie, so a large icon is never copied whole before it is written.
// `pieces` point into `headers` and into the elements given, which must outlive them.
struct ContainerPieces {
    std::vector<std::uint8_t> headers;
    std::vector<std::span<const std::uint8_t>> pieces;
};
ContainerPieces containerPieces(std::span<const ElementBytes> elements);
ContainerPieces containerPieces(std::span<const Element> elements);

// The bytes of an icon file, read no further than its header's length and one byte past it:
// a file longer than its header says is refused (IcnsError naming `file`) without reading the
// rest. Throws image::ImageError when the file cannot be read.
std::vector<std::uint8_t> readContainerFile(const std::filesystem::path& file);

// Splits a container into its elements (without the table of contents), refusing anything that
// does not add up: a wrong magic or total length, an element running past the end, or a table
// of contents that disagrees with the elements. Throws IcnsError naming `file`.
std::vector<Element> readContainer(std::span<const std::uint8_t> bytes, const std::filesystem::path& file);

}  // namespace glyphmill::icns
