/*
 * Reads and appends 16-bit and 32-bit numbers one byte at a time, so the host's byte order and the
 * pointer's alignment do not matter. The readers check no length: callers must first make sure
 * that two or four bytes are there.
 */
#pragma once

#include <cstdint>
#include <vector>

// Icon files and their bitmaps store every number little-endian.
namespace glyphmill::ico {

inline std::uint16_t littleEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t littleEndian32(const std::uint8_t* p)
{
    // Each byte is widened before its shift, since a plain int could not hold a top byte of 0x80
    // or more shifted by 24.
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

inline void putLittleEndian16(std::vector<std::uint8_t>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void putLittleEndian32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace glyphmill::ico
