/*
 * Lays icon elements out as one container and splits a container back into elements. Both
 * writeContainer and containerPieces go through piecesOf, which checks the total length first,
 * then makes all headers in one buffer and lists views of them between the callers' payloads;
 * writeContainer alone joins those views into one block. Reading takes two steps:
 * readContainerFile fetches the bytes, bounded by the length in the header, and readContainer
 * checks each length before relying on it, then compares the table of contents with the elements
 * found.
 */
#include "icns_file.hpp"

#include <algorithm>
#include <cstring>

#include "icns_error.hpp"
#include "platform/image/big_endian.hpp"
#include "platform/image/file_bytes.hpp"

namespace glyphmill::icns {
namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr ElementType kTableOfContents = elementType("TOC ");
constexpr std::uint64_t kMaxContainerBytes = 0xffffffffu;

using image::bigEndian32;
using image::putBigEndian32;

// `length` counts these 8 bytes too and is cut to 32 bits, so callers must have checked it against
// kMaxContainerBytes.
void putHeader(std::vector<std::uint8_t>& out, const ElementType& type, std::size_t length)
{
    out.insert(out.end(), type.begin(), type.end());
    putBigEndian32(out, static_cast<std::uint32_t>(length));
}

ElementType typeAt(const std::uint8_t* p)
{
    ElementType type;
    std::memcpy(type.data(), p, 4);
    return type;
}

struct Header {
    ElementType type;
    std::size_t length;  // with the header
};

}  // namespace

std::string toString(const ElementType& type)
{
    return std::string(type.begin(), type.end());
}

namespace {

ContainerPieces piecesOf(std::span<const ElementBytes> elements)
{
    // The table has its own header and one 8-byte entry per element: ten elements give 8 + 80 = 88
    // bytes. The sums are 64-bit so that a total past the 32-bit limit is seen, not wrapped.
    const std::uint64_t tocLength = kHeaderBytes + std::uint64_t{kHeaderBytes} * elements.size();
    std::uint64_t total = kHeaderBytes + tocLength;
    for (const ElementBytes& element : elements)
        total += kHeaderBytes + element.payload.size();
    if (total > kMaxContainerBytes)
        throw IcnsError(IcnsErrorCode::tooLarge, {},
                        "would be " + std::to_string(total) + " bytes long, more than the " +
                            std::to_string(kMaxContainerBytes) + " its length field can give");

    ContainerPieces container;
    std::vector<std::uint8_t>& headers = container.headers;
    // Made whole before any piece points into it.
    headers.reserve(kHeaderBytes + static_cast<std::size_t>(tocLength) + kHeaderBytes * elements.size());
    putHeader(headers, elementType("icns"), static_cast<std::size_t>(total));
    putHeader(headers, kTableOfContents, static_cast<std::size_t>(tocLength));
    // A table entry has the same form as an element's header, type and full length, so the same
    // call writes both.
    for (const ElementBytes& element : elements)
        putHeader(headers, element.type, kHeaderBytes + element.payload.size());
    // The container's header and the whole table go out as one piece; with two elements that is 8
    // + 24 = 32 bytes.
    const std::size_t leadingHeaders = headers.size();
    for (const ElementBytes& element : elements)
        putHeader(headers, element.type, kHeaderBytes + element.payload.size());

    container.pieces.reserve(1 + 2 * elements.size());
    container.pieces.emplace_back(headers.data(), leadingHeaders);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // With two elements the headers lie at bytes 32 and 40 of the buffer.
        container.pieces.emplace_back(headers.data() + leadingHeaders + i * kHeaderBytes, kHeaderBytes);
        container.pieces.push_back(elements[i].payload);
    }
    // Moving the result keeps the buffer of `headers` in place, so the pieces stay valid; a copy's
    // pieces would still point into the first object's headers.
    return container;
}

std::vector<ElementBytes> viewsOf(std::span<const Element> elements)
{
    std::vector<ElementBytes> views;
    views.reserve(elements.size());
    for (const Element& element : elements)
        views.push_back({element.type, element.payload});
    return views;
}

}  // namespace

std::vector<std::uint8_t> writeContainer(std::span<const ElementBytes> elements)
{
    const ContainerPieces container = piecesOf(elements);
    std::size_t total = 0;
    for (const auto& piece : container.pieces)
        total += piece.size();
    std::vector<std::uint8_t> out;
    out.reserve(total);
    for (const auto& piece : container.pieces)
        out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

std::vector<std::uint8_t> writeContainer(std::span<const Element> elements)
{
    return writeContainer(viewsOf(elements));
}

ContainerPieces containerPieces(std::span<const ElementBytes> elements)
{
    return piecesOf(elements);
}

ContainerPieces containerPieces(std::span<const Element> elements)
{
    // The temporary views may go after this call: the pieces hold their own spans, which point
    // straight at the payloads in `elements`.
    return piecesOf(viewsOf(elements));
}

std::vector<std::uint8_t> readContainerFile(const std::filesystem::path& file)
{
    image::InputFile input(file);
    std::vector<std::uint8_t> bytes;
    input.readInto(bytes, kHeaderBytes);
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "icns", 4) != 0)
        return bytes;  // readContainer names the fault
    const std::uint32_t declared = bigEndian32(bytes.data() + 4);
    // Asks for what is missing and one byte more: a declared 100 with 8 in hand asks for 93, so
    // 101 bytes in hand prove the file longer. A file that ends early passes here and is refused
    // by readContainer.
    if (declared > kHeaderBytes)
        input.readInto(bytes, std::size_t{declared} + 1 - bytes.size());
    if (bytes.size() > declared)
        throw IcnsError(IcnsErrorCode::damaged, file,
                        "header gives a length of " + std::to_string(declared) + " bytes, but the file is longer");
    return bytes;
}

std::vector<Element> readContainer(std::span<const std::uint8_t> bytes, const std::filesystem::path& file)
{
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "icns", 4) != 0)
        throw IcnsError(IcnsErrorCode::notIcns, file, "not an icon file (no \"icns\" header)");
    const std::uint32_t declared = bigEndian32(bytes.data() + 4);
    // Once the two agree, bytes.size() is the only bound the walk below needs.
    if (declared != bytes.size())
        throw IcnsError(IcnsErrorCode::damaged, file,
                        "header gives a length of " + std::to_string(declared) + " bytes, but the file has " +
                            std::to_string(bytes.size()));

    std::vector<Header> headers;
    std::vector<Element> elements;
    bool hasToc = false;
    std::vector<Header> toc;
    for (std::size_t offset = kHeaderBytes; offset < bytes.size();) {
        if (bytes.size() - offset < kHeaderBytes)
            throw IcnsError(IcnsErrorCode::damaged, file,
                            "file ends inside an element header at byte " + std::to_string(offset));
        const ElementType type = typeAt(bytes.data() + offset);
        const std::size_t length = bigEndian32(bytes.data() + offset + 4);
        // Compared with what remains, so no sum can overflow: at byte 32 of 100 the most allowed
        // is 68. The lower bound keeps payloadLength from wrapping and makes the offset advance on
        // each pass.
        if (length < kHeaderBytes || length > bytes.size() - offset)
            throw IcnsError(IcnsErrorCode::damaged, file,
                            "element \"" + toString(type) + "\" at byte " + std::to_string(offset) +
                                " gives a length of " + std::to_string(length) +
                                " bytes, which does not fit the file");
        const std::uint8_t* payload = bytes.data() + offset + kHeaderBytes;
        const std::size_t payloadLength = length - kHeaderBytes;
        if (type == kTableOfContents) {
            // This also refuses a second table, which could only start further on.
            if (offset != kHeaderBytes)
                throw IcnsError(IcnsErrorCode::damaged, file, "table of contents is not the first element");
            if (payloadLength % kHeaderBytes != 0)
                throw IcnsError(IcnsErrorCode::damaged, file,
                                "table of contents has a length that is not a whole number of entries");
            hasToc = true;
            for (std::size_t i = 0; i < payloadLength; i += kHeaderBytes)
                toc.push_back({typeAt(payload + i), bigEndian32(payload + i + 4)});
        } else {
            // The table itself stays out of both lists, as it has no entry for itself.
            headers.push_back({type, length});
            elements.push_back({type, std::vector<std::uint8_t>(payload, payload + payloadLength)});
        }
        offset += length;
    }

    // A container without a table is accepted. Where there is one, even an empty one, its entries
    // must match the elements in number, order, type and length.
    if (hasToc) {
        const bool agrees = toc.size() == headers.size() &&
                            std::equal(toc.begin(), toc.end(), headers.begin(), [](const Header& a, const Header& b) {
                                return a.type == b.type && a.length == b.length;
                            });
        if (!agrees)
            throw IcnsError(IcnsErrorCode::damaged, file,
                            "table of contents disagrees with the elements that follow it");
    }
    return elements;
}

}  // namespace glyphmill::icns
