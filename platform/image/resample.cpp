#include "resample.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/threads/worker_threads.hpp"
#include "srgb.hpp"

namespace glyphmill::image {
namespace {

// Few enough rows that a small output still spreads over several threads.
constexpr std::uint32_t kBandRows = 4;

struct Tap {
    std::uint32_t index;
    float weight;
};

// For each of `outCount` output cells, the source cells it overlaps and the overlapped share of
// the output cell. Positions are counted in units of 1/outCount source cell (equivalently
// 1/inCount output cell), so every boundary is an integer and the shares of one cell add up to 1.
struct Footprints {
    std::vector<std::uint32_t> first;  // first tap of cell i; first[i + 1] ends it
    std::vector<Tap> taps;
    // Where the output divides the input evenly: how many whole source cells each output cell
    // covers, one after another and all of one weight; 0 otherwise.
    std::uint32_t wholeCells = 0;
};

Footprints footprints(std::uint32_t inCount, std::uint32_t outCount)
{
    Footprints result;
    result.first.reserve(std::size_t{outCount} + 1);
    const double cellLength = inCount;  // an output cell, in these units
    for (std::uint64_t o = 0; o < outCount; ++o) {
        result.first.push_back(static_cast<std::uint32_t>(result.taps.size()));
        const std::uint64_t begin = o * inCount;
        const std::uint64_t end = begin + inCount;
        for (std::uint64_t i = begin / outCount; i * outCount < end; ++i) {
            const std::uint64_t cellBegin = std::max(begin, i * outCount);
            const std::uint64_t cellEnd = std::min(end, (i + 1) * outCount);
            result.taps.push_back(
                {static_cast<std::uint32_t>(i), static_cast<float>((cellEnd - cellBegin) / cellLength)});
        }
    }
    result.first.push_back(static_cast<std::uint32_t>(result.taps.size()));
    if (inCount % outCount == 0)
        result.wholeCells = inCount / outCount;
    return result;
}

// A source pixel's alpha as the sums weigh it: its tap's weight times the alpha as a fraction,
// for each of the 256 alpha values.
using WeightedAlphas = std::array<float, 256>;

WeightedAlphas weightedAlphas(float weight)
{
    WeightedAlphas table{};
    for (int a = 0; a < 256; ++a)
        table[static_cast<std::size_t>(a)] = weight * (static_cast<float>(a) * (1.0f / 255.0f));
    return table;
}

// What becomes of a source row's sums across: kept as they are, or taken into the output row's
// sums down at once, times the row's weight, as the first row of its footprint or a further one.
enum class RowSums { keep, startDown, addDown };

template <RowSums kUse>
void putSum(float* out, float sum, float weight)
{
    if constexpr (kUse == RowSums::keep)
        *out = sum;
    else if constexpr (kUse == RowSums::startDown)
        *out = weight * sum;  // as 0 + weight × sum: the sums are never -0
    else
        *out += weight * sum;
}

// resampleRow where every output cell takes `cells` whole source pixels of one weight: the same
// sums in the same order, without the taps' indices and weights, and the weighted alpha from a
// table. Two cells at a time, so that the additions of one need not wait for the other's.
template <RowSums kUse>
void resampleRowWhole(const std::uint8_t* row, std::size_t count, std::uint32_t cells, const WeightedAlphas& weighted,
                      const SrgbTables& srgb, float* out, float rowWeight = 0.0f)
{
    const auto sumCell = [&](const std::uint8_t* p, float* o) {
        float r = 0, g = 0, b = 0, a = 0;
        for (std::uint32_t k = 0; k < cells; ++k, p += 4) {
            const float weightedAlpha = weighted[p[3]];
            r += weightedAlpha * srgb.toLinear(p[0]);
            g += weightedAlpha * srgb.toLinear(p[1]);
            b += weightedAlpha * srgb.toLinear(p[2]);
            a += weightedAlpha;
        }
        putSum<kUse>(o + 0, r, rowWeight);
        putSum<kUse>(o + 1, g, rowWeight);
        putSum<kUse>(o + 2, b, rowWeight);
        putSum<kUse>(o + 3, a, rowWeight);
    };
    const std::size_t cellBytes = std::size_t{cells} * 4;
    std::size_t x = 0;
    for (; x + 1 < count; x += 2) {
        const std::uint8_t* p = row + x * cellBytes;
        const std::uint8_t* q = p + cellBytes;
        float r0 = 0, g0 = 0, b0 = 0, a0 = 0, r1 = 0, g1 = 0, b1 = 0, a1 = 0;
        for (std::uint32_t k = 0; k < cells; ++k, p += 4, q += 4) {
            const float w0 = weighted[p[3]];
            const float w1 = weighted[q[3]];
            r0 += w0 * srgb.toLinear(p[0]);
            g0 += w0 * srgb.toLinear(p[1]);
            b0 += w0 * srgb.toLinear(p[2]);
            a0 += w0;
            r1 += w1 * srgb.toLinear(q[0]);
            g1 += w1 * srgb.toLinear(q[1]);
            b1 += w1 * srgb.toLinear(q[2]);
            a1 += w1;
        }
        float* o = out + x * 4;
        putSum<kUse>(o + 0, r0, rowWeight);
        putSum<kUse>(o + 1, g0, rowWeight);
        putSum<kUse>(o + 2, b0, rowWeight);
        putSum<kUse>(o + 3, a0, rowWeight);
        putSum<kUse>(o + 4, r1, rowWeight);
        putSum<kUse>(o + 5, g1, rowWeight);
        putSum<kUse>(o + 6, b1, rowWeight);
        putSum<kUse>(o + 7, a1, rowWeight);
    }
    if (x < count)
        sumCell(row + x * cellBytes, out + x * 4);
}

// One source row, premultiplied linear RGBA, averaged across to the output width.
void resampleRow(const std::uint8_t* row, const Footprints& across, const SrgbTables& srgb, float* out)
{
    const std::size_t count = across.first.size() - 1;
    for (std::size_t x = 0; x < count; ++x) {
        float r = 0, g = 0, b = 0, a = 0;
        for (std::uint32_t t = across.first[x]; t < across.first[x + 1]; ++t) {
            const std::uint8_t* p = row + std::size_t{across.taps[t].index} * 4;
            const float alpha = p[3] * (1.0f / 255.0f);
            const float weightedAlpha = across.taps[t].weight * alpha;
            r += weightedAlpha * srgb.toLinear(p[0]);
            g += weightedAlpha * srgb.toLinear(p[1]);
            b += weightedAlpha * srgb.toLinear(p[2]);
            a += weightedAlpha;
        }
        out[x * 4 + 0] = r;
        out[x * 4 + 1] = g;
        out[x * 4 + 2] = b;
        out[x * 4 + 3] = a;
    }
}

// std::lround for values from 0 to 255, without a call into the maths library for every pixel:
// the fraction of such a float is exact, so halves go up exactly as there.
long roundedCode(float value)
{
    const long whole = static_cast<long>(value);
    return value - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole;
}

void storeRow(const float* sums, std::size_t width, const SrgbTables& srgb, std::uint8_t* out)
{
    for (std::size_t x = 0; x < width; ++x) {
        const float alpha = sums[x * 4 + 3];
        const long alphaCode = roundedCode(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
        std::uint8_t* p = out + x * 4;
        p[3] = static_cast<std::uint8_t>(alphaCode);
        if (alphaCode == 0) {
            p[0] = p[1] = p[2] = 0;  // nothing shows; zeros also pack best
            continue;
        }
        const float unpremultiply = 1.0f / alpha;
        p[0] = srgb.fromLinear(sums[x * 4 + 0] * unpremultiply);
        p[1] = srgb.fromLinear(sums[x * 4 + 1] * unpremultiply);
        p[2] = srgb.fromLinear(sums[x * 4 + 2] * unpremultiply);
    }
}

}  // namespace

struct AreaResize::Plan {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t sourceRowBytes;
    Footprints across;
    Footprints down;
    WeightedAlphas weighted;
};

AreaResize::AreaResize(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width,
                       std::uint32_t height)
{
    if (sourceWidth == 0 || sourceHeight == 0 || width == 0 || height == 0)
        throw std::invalid_argument("resizeByArea: empty picture or size");
    Footprints across = footprints(sourceWidth, width);
    const WeightedAlphas weighted = weightedAlphas(across.wholeCells ? across.taps[0].weight : 0.0f);
    plan_ = std::make_unique<const Plan>(Plan{width, height, std::size_t{sourceWidth} * 4, std::move(across),
                                              footprints(sourceHeight, height), weighted});
}

AreaResize::~AreaResize() = default;

std::uint32_t AreaResize::sourceRowsFor(std::uint32_t end) const
{
    const Footprints& down = plan_->down;
    return end == 0 ? 0 : down.taps[down.first[end] - 1].index + 1;
}

std::uint32_t AreaResize::firstSourceRow(std::uint32_t y) const
{
    const Footprints& down = plan_->down;
    return down.taps[down.first[y]].index;
}

void AreaResize::resizeRows(const std::uint8_t* source, std::uint32_t first, std::uint32_t end, std::uint8_t* out,
                            const std::function<void(std::uint32_t)>& awaitSourceRows) const
{
    const SrgbTables& srgb = SrgbTables::instance();
    const Plan& plan = *plan_;
    const Footprints& across = plan.across;
    const Footprints& down = plan.down;
    const std::uint32_t width = plan.width;
    const std::size_t floats = std::size_t{width} * 4;
    const auto sourceRow = [&](std::uint32_t y) { return source + std::size_t{y} * plan.sourceRowBytes; };
    const auto awaitRowsOf = [&](std::uint32_t y) {
        if (awaitSourceRows)
            awaitSourceRows(sourceRowsFor(y + 1));
    };
    std::vector<float> sums(floats);
    // Where both ways divide evenly no source row serves two output rows, so each is taken into
    // the sums down as it is summed across, with no row of its own in between.
    if (across.wholeCells && down.wholeCells) {
        for (std::uint32_t y = first; y < end; ++y, out += floats) {
            awaitRowsOf(y);
            for (std::uint32_t t = down.first[y]; t < down.first[y + 1]; ++t) {
                const Tap tap = down.taps[t];
                if (t == down.first[y])
                    resampleRowWhole<RowSums::startDown>(sourceRow(tap.index), width, across.wholeCells,
                                                         plan.weighted, srgb, sums.data(), tap.weight);
                else
                    resampleRowWhole<RowSums::addDown>(sourceRow(tap.index), width, across.wholeCells, plan.weighted,
                                                       srgb, sums.data(), tap.weight);
            }
            storeRow(sums.data(), width, srgb, out);
        }
        return;
    }
    std::vector<float> row(floats);
    // Footprints of neighbouring output rows may share one source row; keep the last one made.
    std::int64_t rowInBuffer = -1;
    for (std::uint32_t y = first; y < end; ++y, out += floats) {
        awaitRowsOf(y);
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::uint32_t t = down.first[y]; t < down.first[y + 1]; ++t) {
            const Tap tap = down.taps[t];
            if (rowInBuffer != tap.index) {
                if (across.wholeCells)
                    resampleRowWhole<RowSums::keep>(sourceRow(tap.index), width, across.wholeCells, plan.weighted,
                                                    srgb, row.data());
                else
                    resampleRow(sourceRow(tap.index), across, srgb, row.data());
                rowInBuffer = tap.index;
            }
            for (std::size_t i = 0; i < floats; ++i)
                sums[i] += tap.weight * row[i];
        }
        storeRow(sums.data(), width, srgb, out);
    }
}

Picture resizeByArea(const Picture& source, std::uint32_t width, std::uint32_t height, std::size_t threads)
{
    const AreaResize resize(source.width, source.height, width, height);
    Picture result;
    result.width = width;
    result.height = height;
    result.rgba.resize(result.rowBytes() * height);
    // Output rows are independent, so bands of them go to the threads; each band's rows come out
    // exactly as they would in one pass, since every sum is made in the same order.
    const std::size_t bands = (std::size_t{height} + kBandRows - 1) / kBandRows;
    glyphmill::threads::forEachIndex(bands, threads, [&](std::size_t band) {
        const auto first = static_cast<std::uint32_t>(band * kBandRows);
        const std::uint32_t end = std::min<std::uint32_t>(height, first + kBandRows);
        resize.resizeRows(source.rgba.data(), first, end,
                          result.rgba.data() + std::size_t{first} * result.rowBytes());
    });
    return result;
}

}  // namespace glyphmill::image
