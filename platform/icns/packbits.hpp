#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace glyphmill::icns {

// The icon format's run-length packing. A control byte n below 0x80 copies the next n + 1 bytes;
// one of 0x80 or above repeats the next byte n - 0x80 + 3 times (3…130).
void appendPacked(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> plane);

// Unpacks from `in` starting at `offset` until exactly `out.size()` bytes are produced, and
// advances `offset` past what it consumed. Returns false, leaving `out` partly written, when
// the input ends first or a run would pass the end of `out`.
bool unpack(std::span<const std::uint8_t> in, std::size_t& offset, std::span<std::uint8_t> out);

}  // namespace glyphmill::icns
