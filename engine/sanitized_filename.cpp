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
    case '/':
    case ':':
    case '\\':
    case '?':
    case '%':
    case '*':
    case '|':
    case '"':
    case '<':
    case '>':
    case '\0': return true;
    default: return false;
    }
}

// Unicode separators (general category Z), tab, U+000A to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Control characters (C0, DEL, C1): kept inside a name, a line feed would print one made file
// as two lines, and the others would move or hide text wherever the name is shown.
bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isDotsOnly(const std::string& name)
{
    return name.find_first_not_of('.') == std::string::npos;
}

}  // namespace

std::string defaultOutputName(const std::filesystem::path& picture)
{
    // The file's name without its last extension; a name that is all extension (".png") leaves
    // nothing, which the sanitising turns into the fallback name.
    const std::string name = picture.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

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
    // White space and line breaks at the ends go; any control character left inside becomes a
    // hyphen, as a forbidden character does.
    std::string kept;
    kept.reserve(last - first);
    const std::string_view trimmed = std::string_view(replaced).substr(first, last - first);
    for (std::size_t offset = 0; offset < trimmed.size();) {
        const Utf8Step decoded = decodeUtf8At(trimmed, offset);
        if (decoded.valid && isControl(decoded.codePoint))
            kept += '-';
        else
            kept.append(trimmed.substr(offset, decoded.length));
        offset += decoded.length;
    }
    // "." and ".." are no names for a file, and more dots make a hidden one ("...icns"): both
    // fall back as an empty name does.
    return isDotsOnly(kept) ? std::string(kFallbackName) : kept;
}

}  // namespace glyphmill::engine
