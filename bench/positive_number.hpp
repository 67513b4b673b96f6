#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace glyphmill::bench {

// A count given on a bench program's command line: digits only, at least 1.
inline std::optional<int> positiveNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

}  // namespace glyphmill::bench
