/*
 * Packs byte planes into runs and literals, and unpacks them again. The packer scans a plane once,
 * leaving short repeats in a pending literal that it writes out before the next long run and at
 * the end. The unpacker stops once its output is full, not at the end of the input, so several
 * planes can follow one another in one stream, with the caller's offset carried from call to call.
 */
#include "packbits.hpp"

#include <algorithm>
#include <cstring>

namespace glyphmill::icns {
namespace {

constexpr std::size_t kMinRun = 3;
constexpr std::size_t kMaxRun = 130;
constexpr std::size_t kMaxLiteral = 128;

void appendLiteral(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t length)
{
    while (length > 0) {
        const std::size_t part = std::min(length, kMaxLiteral);
        out.push_back(static_cast<std::uint8_t>(part - 1));
        out.insert(out.end(), data, data + part);
        data += part;
        length -= part;
    }
}

}  // namespace

void appendPacked(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> plane)
{
    const std::uint8_t* data = plane.data();
    const std::size_t size = plane.size();
    std::size_t literalStart = 0;
    std::size_t i = 0;
    while (i < size) {
        std::size_t run = 1;
        while (i + run < size && run < kMaxRun && data[i + run] == data[i])
            ++run;
        // One or two equal bytes stay in the pending literal, as a run would take two bytes itself
        // and its control byte cannot express fewer than three.
        if (run < kMinRun) {
            i += run;
            continue;
        }
        appendLiteral(out, data + literalStart, i - literalStart);
        // A run of 3 gives 0x80 and one of 130 gives 0xff, so kMaxRun is the longest that fits the
        // byte.
        out.push_back(static_cast<std::uint8_t>(0x80 + run - kMinRun));
        out.push_back(data[i]);
        i += run;
        literalStart = i;
    }
    appendLiteral(out, data + literalStart, size - literalStart);
}

bool unpack(std::span<const std::uint8_t> in, std::size_t& offset, std::span<std::uint8_t> out)
{
    std::size_t produced = 0;
    while (produced < out.size()) {
        if (offset >= in.size())
            return false;
        const std::uint8_t control = in[offset++];
        if (control < 0x80) {
            const std::size_t length = std::size_t{control} + 1;
            // Here offset is at most in.size() and produced at most out.size(), so neither
            // subtraction can wrap.
            if (length > in.size() - offset || length > out.size() - produced)
                return false;
            std::memcpy(out.data() + produced, in.data() + offset, length);
            offset += length;
            produced += length;
        } else {
            const std::size_t length = std::size_t{control} - 0x80 + kMinRun;
            if (offset >= in.size() || length > out.size() - produced)
                return false;
            std::memset(out.data() + produced, in[offset++], length);
            produced += length;
        }
    }
    return true;
}

}  // namespace glyphmill::icns
