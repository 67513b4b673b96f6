#include "srgb.hpp"

#include <cmath>
#include <stdexcept>

namespace glyphmill::image {
namespace {

double decodeCurve(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double encodeCurve(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// The smallest float whose encoding reaches `code` + 0.5 (in codes), so that comparing a float
// against it rounds exactly as the curve does.
float roundingThreshold(int code)
{
    const double boundary = (code + 0.5) / 255.0;
    float t = static_cast<float>(decodeCurve(boundary));
    while (encodeCurve(t) < boundary)
        t = std::nextafter(t, INFINITY);
    while (encodeCurve(std::nextafter(t, -INFINITY)) >= boundary)
        t = std::nextafter(t, -INFINITY);
    return t;
}

}  // namespace

const SrgbTables& SrgbTables::instance()
{
    static const SrgbTables tables;
    return tables;
}

SrgbTables::SrgbTables()
{
    for (int v = 0; v < 256; ++v)
        toLinear_[v] = static_cast<float>(decodeCurve(v / 255.0));
    // The curve is monotonic, so the midpoint between two codes in sRGB maps to the linear value
    // where rounding changes from one code to the next.
    for (int v = 0; v < 255; ++v)
        thresholds_[v] = roundingThreshold(v);
    thresholds_[255] = INFINITY;
    int code = 0;
    for (int i = 0; i <= kBuckets; ++i) {
        const float linear = static_cast<float>(i) / kBuckets;
        while (code < 255 && linear >= thresholds_[code])
            ++code;
        bucketStart_[i] = static_cast<std::uint8_t>(code);
        if (i > 0 && code - bucketStart_[i - 1] > 1)
            throw std::logic_error("SrgbTables: a bucket spans more than one rounding threshold");
    }
}

}  // namespace glyphmill::image
