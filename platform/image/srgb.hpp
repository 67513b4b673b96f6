#pragma once

#include <array>
#include <cstdint>

namespace glyphmill::image {

// sRGB transfer curve through tables: 8-bit sRGB to linear light, and linear light back to the
// nearest 8-bit sRGB value (rounded once, against the exact curve).
class SrgbTables {
public:
    static const SrgbTables& instance();

    float toLinear(std::uint8_t value) const { return toLinear_[value]; }
    std::uint8_t fromLinear(float linear) const;

private:
    SrgbTables();

    static constexpr int kBuckets = 4096;
    std::array<float, 256> toLinear_{};
    // thresholds_[v]: the linear value at which the rounded encoding passes from v to v + 1.
    std::array<float, 256> thresholds_{};
    // bucketStart_[i]: the encoding of linear value i / kBuckets; a search starts there.
    std::array<std::uint8_t, kBuckets + 1> bucketStart_{};
};

}  // namespace glyphmill::image
