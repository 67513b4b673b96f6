#include "engine/sanitized_filename.hpp"

#include <algorithm>
#include <string_view>

#include "engine/utf8.hpp"

namespace glyphmill::engine {
namespace {

constexpr std::string_view kFallbackName = "AppIcon";

// The ten characters no file name may carry on the target system, plus NUL, which would cut
// the path short and write under another name.
bool isForbidden(char c)
{
    switch (c) {
    case '/': case ':': case '\\': case '?': case '%':
    case '*': case '|': case '"': case '<': case '>': case '\0':
        return true;
    default:
        return false;
    }
}

// Unicode separators (general category Z), tab, U+000A to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

std::string sanitizedFilename(const std::string& name)
{
    // Every forbidden character is ASCII, so replacing bytes never splits a UTF-8 sequence.
    std::string replaced = name;
    for (char& c : replaced)
        if (isForbidden(c))
            c = '-';

    // Trimming comes after the replacement, so hyphens made above are kept. Bytes that are not
    // valid UTF-8 count as ordinary characters.
    std::size_t first = replaced.size();
    std::size_t last = 0;
    for (std::size_t offset = 0; offset < replaced.size();) {
        const Utf8Step decoded = decodeUtf8At(replaced, offset);
        if (!decoded.valid || !isWhiteSpaceOrNewline(decoded.codePoint)) {
            first = std::min(first, offset);
            last = offset + decoded.length;
        }
        offset += decoded.length;
    }
    if (first >= last)
        return std::string(kFallbackName);
    return replaced.substr(first, last - first);
}

}  // namespace glyphmill::engine
