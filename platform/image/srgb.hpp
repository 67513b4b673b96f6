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
    // Inline: it runs three times for every output pixel.
    std::uint8_t fromLinear(float linear) const
    {
        if (!(linear > 0.0f))
            return 0;
        if (linear >= 1.0f)
            return 255;
        // A bucket holds at most one threshold (the constructor makes sure), so one step, without
        // a branch, reaches the code.
        const int code = bucketStart_[static_cast<int>(linear * kBuckets)];
        return static_cast<std::uint8_t>(code + (linear >= thresholds_[code] ? 1 : 0));
    }

private:
    SrgbTables();

    // Buckets narrower than the closest two thresholds, which lie 1 / (255 × 12.92) apart on the
    // straight segment near black.
    static constexpr int kBuckets = 4096;
    std::array<float, 256> toLinear_{};
    // thresholds_[v]: the linear value at which the rounded encoding passes from v to v + 1.
    std::array<float, 256> thresholds_{};
    // bucketStart_[i]: the encoding of linear value i / kBuckets; a search starts there.
    std::array<std::uint8_t, kBuckets + 1> bucketStart_{};
};

}  // namespace glyphmill::image
