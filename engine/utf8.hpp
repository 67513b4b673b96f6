#pragma once

#include <cstddef>
#include <string_view>

namespace glyphmill::engine {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// One step of decoding. An ill-formed sequence yields `valid == false` and length 1, so a walk
// over any byte string always advances.
struct Utf8Step {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step decodeUtf8At(std::string_view bytes, std::size_t offset);

}  // namespace glyphmill::engine
