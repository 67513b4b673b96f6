/*
 * Carries a FileError between two processes as one line of text. fileErrorLine writes the action's
 * word, the errno value and the escaped path; parseFileErrorLine finds the last line of a longer
 * text, splits it with word and undoes the escapes. Both use the same action table, so the two
 * directions agree. What does not fit the form becomes an empty string or nullopt.
 */
#include "platform/files/file_error_line.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace glyphmill::files {
namespace {

constexpr std::string_view kOpening = "file-error ";

// nameLength has no row, so the lookup in fileErrorLine fails for it and no line is written.
constexpr std::array<std::pair<FileAction, std::string_view>, 5> kActions{{
    {FileAction::read, "read"},
    {FileAction::write, "write"},
    {FileAction::makeFolder, "make-folder"},
    {FileAction::replace, "replace"},
    {FileAction::remove, "remove"},
}};

// Takes an unsigned char because a signed one would make the bytes of UTF-8 letters negative, and
// so less than 0x20.
bool escaped(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '%';
}

std::optional<int> hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%41" passes with 0 + 2 < 3, while "a%4" is refused with 1 +
        // 2 >= 3.
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto high = hexDigit(text[i + 1]);
        const auto low = hexDigit(text[i + 2]);
        if (!high || !low)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*high * 16 + *low));
        i += 2;
    }
    return bytes;
}

// Splits off the text up to the next space.
std::string_view word(std::string_view& rest)
{
    // "write 28 /a b" yields "write" and leaves "28 /a b". The path comes last and is not split,
    // so its spaces need no escape.
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) {
        const std::string_view all = rest;
        rest = {};
        return all;
    }
    const std::string_view first = rest.substr(0, space);
    rest.remove_prefix(space + 1);
    return first;
}

}  // namespace

std::string fileErrorLine(const FileError& error)
{
    const auto named = std::find_if(kActions.begin(), kActions.end(),
                                    [&](const auto& entry) { return entry.first == error.action(); });
    const std::error_code code = error.code();
    const bool system = code.category() == std::generic_category() || code.category() == std::system_category();
    if (named == kActions.end() || !system || error.path().empty())
        return {};
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line = std::string(kOpening) + std::string(named->second) + " " + std::to_string(code.value()) + " ";
    for (const char c : error.path().string()) {
        const auto byte = static_cast<unsigned char>(c);
        if (escaped(byte)) {
            line.push_back('%');
            // A "%" is byte 0x25 and becomes "%25", so it cannot be mistaken for the start of an
            // escape.
            line.push_back(kDigits[byte >> 4]);
            line.push_back(kDigits[byte & 0x0F]);
        } else {
            line.push_back(c);
        }
    }
    return line + "\n";
}

std::optional<FileError> parseFileErrorLine(std::string_view errorText)
{
    // Without the final line break the line may have been cut short, and a shortened path would
    // name another file.
    if (!errorText.ends_with('\n'))
        return std::nullopt;
    errorText.remove_suffix(1);
    const std::size_t lineStart = errorText.rfind('\n');
    std::string_view rest = lineStart == std::string_view::npos ? errorText : errorText.substr(lineStart + 1);
    if (!rest.starts_with(kOpening))
        return std::nullopt;
    rest.remove_prefix(kOpening.size());

    const std::string_view actionName = word(rest);
    const auto action =
        std::find_if(kActions.begin(), kActions.end(), [&](const auto& entry) { return entry.second == actionName; });
    const std::string_view number = word(rest);
    int value = 0;
    // Stopping early is a failure too: "28x" parses as 28, but end then points at the "x". Zero is
    // refused because it means no error.
    const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (action == kActions.end() || failure != std::errc{} || end != number.data() + number.size() || value <= 0 ||
        rest.empty())
        return std::nullopt;
    std::optional<std::string> path = unescaped(rest);
    if (!path)
        return std::nullopt;
    return FileError(action->first, std::move(*path), std::error_code(value, std::generic_category()));
}

}  // namespace glyphmill::files
