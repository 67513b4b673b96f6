/*
 * Decodes UTF-8 one sequence at a time. The lead byte fixes the length, the continuation bytes add
 * six bits apiece, and a final range check rejects what the bit patterns alone let through;
 * validation is a walk of such steps that stops at the first bad one.
 */
#include "engine/utf8.hpp"

namespace glyphmill::engine {

Utf8Step decodeUtf8At(std::string_view bytes, std::size_t offset)
{
    // The offset must lie inside bytes, since the lead is read before any length check.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[offset + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return {lead, 1, true};

    std::size_t length;
    char32_t codePoint;
    char32_t smallest;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1F, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0F, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07, smallest = 0x10000;
    } else {
        return {};  // a continuation byte, an overlong two-byte lead (C0, C1) or F5..FF
    }
    if (bytes.size() - offset < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {};
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // E0 80 AF passes the byte checks but yields 0x2F, below the three-byte minimum 0x800, so it
    // is refused as overlong.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {};
    return {codePoint, length, true};
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t offset = 0; offset < bytes.size();) {
        const Utf8Step decoded = decodeUtf8At(bytes, offset);
        if (!decoded.valid)
            return false;
        offset += decoded.length;
    }
    return true;
}

}  // namespace glyphmill::engine
