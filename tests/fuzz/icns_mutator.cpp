/*
 * Takes an icon container apart into elements, makes one change, and builds the container again
 * with fresh lengths. mutateIcns picks the change at random, works on the copies elementsOf makes,
 * and puts containerOf's result over the input only if it fits. Byte-level mutation instead works
 * on the input itself, and half the time skips the rebuild.
 */
#include "icns_mutator.hpp"

#include <array>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "png_mutator.hpp"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace glyphmill::fuzz {
namespace {

// Each name must be exactly four characters, since mutateIcns copies four bytes from it.
constexpr std::array<std::string_view, 18> kTypes = {"ic04", "ic05", "ic07", "ic08", "ic09", "ic10",
                                                     "ic11", "ic12", "ic13", "ic14", "icp4", "icp5",
                                                     "is32", "il32", "it32", "s8mk", "l8mk", "t8mk"};

struct Element {
    std::array<std::uint8_t, 4> type;
    std::vector<std::uint8_t> payload;
};

std::uint32_t read32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void put32(std::vector<std::uint8_t>& out, std::size_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The elements, leaving out the table of contents, as far as their lengths fit.
std::vector<Element> elementsOf(const std::uint8_t* data, std::size_t size)
{
    std::vector<Element> elements;
    // Starts after the 8-byte file header, whose contents are not looked at. A length counts its
    // own 8-byte header, so one below 8 ends the walk; a zero would hold the offset in place
    // forever.
    for (std::size_t offset = 8; size >= offset + 8;) {
        const std::size_t length = read32(data + offset + 4);
        if (length < 8 || length > size - offset)
            break;
        if (std::memcmp(data + offset, "TOC ", 4) != 0) {
            Element element;
            std::memcpy(element.type.data(), data + offset, 4);
            element.payload.assign(data + offset + 8, data + offset + length);
            elements.push_back(std::move(element));
        }
        offset += length;
    }
    return elements;
}

std::vector<std::uint8_t> containerOf(const std::vector<Element>& elements, bool withToc)
{
    std::vector<std::uint8_t> body;
    if (withToc) {
        body.insert(body.end(), {'T', 'O', 'C', ' '});
        // Payloads of 10 and 20 bytes give a table of 24 bytes, elements of 18 and 28, and a file
        // of 8 + 24 + 18 + 28 = 78.
        put32(body, 8 + 8 * elements.size());
        for (const Element& element : elements) {
            body.insert(body.end(), element.type.begin(), element.type.end());
            put32(body, 8 + element.payload.size());
        }
    }
    for (const Element& element : elements) {
        body.insert(body.end(), element.type.begin(), element.type.end());
        put32(body, 8 + element.payload.size());
        body.insert(body.end(), element.payload.begin(), element.payload.end());
    }
    std::vector<std::uint8_t> out = {'i', 'c', 'n', 's'};
    put32(out, 8 + body.size());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void mutatePayload(Element& element, std::size_t room, unsigned int seed)
{
    std::vector<std::uint8_t>& payload = element.payload;
    // Taken before the resize, so the added room is not mistaken for payload.
    const std::size_t size = payload.size();
    payload.resize(size + room);
    const bool png = size >= 8 && std::memcmp(payload.data(), "\x89PNG", 4) == 0;
    payload.resize(png ? mutatePng(payload.data(), size, payload.size(), seed)
                       : LLVMFuzzerMutate(payload.data(), size, payload.size()));
}

}  // namespace

std::size_t mutateIcns(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    std::vector<Element> elements = elementsOf(data, size);
    const bool hadToc = size >= 12 && std::memcmp(data + 8, "TOC ", 4) == 0;
    // 0 to 3 mutate a payload, 4 drops an element, 5 changes a type, 6 and 7 mutate bytes. With a
    // single element, 4 mutates its payload too, so the list is not emptied.
    const unsigned choice = random() % 8;
    if (elements.empty() || choice >= 6) {
        size = LLVMFuzzerMutate(data, size, maxSize);
        if (random() % 2)
            return size;  // lengths left as the mutation made them
        elements = elementsOf(data, size);
    } else if (choice == 5) {
        auto& type = elements[random() % elements.size()].type;
        const std::string_view name = kTypes[random() % kTypes.size()];
        std::memcpy(type.data(), name.data(), 4);
    } else if (choice == 4 && elements.size() > 1) {
        elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(random() % elements.size()));
    } else {
        // The file header and table header take 16 bytes, and each element 8 in the table and 8
        // for its own header. Counting the table even if none is written means a grown payload
        // still fits maxSize.
        const std::size_t overhead = 16 + 16 * elements.size();
        std::size_t used = overhead;
        for (const Element& element : elements)
            used += element.payload.size();
        if (used < maxSize)
            mutatePayload(elements[random() % elements.size()], (maxSize - used) / 2,
                          static_cast<unsigned>(random()));
    }
    // Seven times in eight an existing table is kept and a missing one added on a coin toss;
    // otherwise its presence is flipped.
    const std::vector<std::uint8_t> out = containerOf(elements, random() % 8 ? hadToc || random() % 2 : !hadToc);
    // The rebuild has not touched data yet, so size still describes what is there.
    if (out.size() > maxSize)
        return size;
    std::memcpy(data, out.data(), out.size());
    return out.size();
}

}  // namespace glyphmill::fuzz
