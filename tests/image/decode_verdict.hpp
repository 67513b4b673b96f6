#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/image/image_error.hpp"
#include "platform/image/png_reader.hpp"

namespace glyphmill::testing {

// How decodePng, or checkPngDecodes, judged some bytes: "read", or the error's code and text.
template <typename Judge>
std::string verdictOf(Judge judge)
{
    try {
        judge();
        return "read";
    } catch (const image::ImageError& error) {
        return "refused (" + std::to_string(static_cast<int>(error.code())) + "): " + error.what();
    }
}

inline std::string decodeVerdict(std::span<const std::uint8_t> bytes)
{
    return verdictOf([&] { image::decodePng(bytes, "judged.png"); });
}

inline std::string checkVerdict(std::span<const std::uint8_t> bytes)
{
    return verdictOf([&] { image::checkPngDecodes(bytes, "judged.png"); });
}

}  // namespace glyphmill::testing
