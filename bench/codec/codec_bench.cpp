// Micro benchmarks of the resize tool's three costs: decoding the source, resampling, encoding
// the result. Encoders report the bytes they produce as a counter, so speed and size can be
// weighed together. Pass --picture=FILE.png to measure a real picture; without it one is drawn.
#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "bench/codec/libpng_writer.hpp"
#include "bench/codec/other_decoders.hpp"
#include "platform/image/file_bytes.hpp"
#include "platform/image/png_reader.hpp"
#include "platform/image/png_writer.hpp"
#include "platform/image/resample.hpp"

namespace {

using namespace glyphmill;

// Empty means the drawn picture. Must be set before the first call of sourceBytes(), which makes
// its choice once for the whole run.
std::string g_picturePath;

// A disc with a soft edge on a transparent ground: smooth ramps in red and blue, hard jumps
// between 200 and 40 in green, so the filters meet both kinds of content.
image::Picture drawnPicture()
{
    constexpr std::uint32_t kSide = 1024;
    image::Picture p{kSide, kSide, std::vector<std::uint8_t>(std::size_t{kSide} * kSide * 4)};
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            // Signed distance to a circle of radius 400 round the centre, clamped to a ramp one
            // pixel wide. At distance 399.5 edge is 0.5 and alpha 128; within 399 it is 255, from
            // 400 outwards 0.
            const double edge = 400.0 - std::hypot(x - 511.5, y - 511.5);
            std::uint8_t* q = p.rgba.data() + (std::size_t{y} * kSide + x) * 4;
            q[0] = static_cast<std::uint8_t>(x / 4);
            q[1] = static_cast<std::uint8_t>(std::sin(x * y / 5000.0) > 0 ? 200 : 40);
            q[2] = static_cast<std::uint8_t>(y / 4);
            q[3] = static_cast<std::uint8_t>(std::lround(std::clamp(edge, 0.0, 1.0) * 255));
        }
    return p;
}

// Loaded or encoded on the first call and kept until exit, so every decoder gets the same bytes.
const std::vector<std::uint8_t>& sourceBytes()
{
    static const std::vector<std::uint8_t> bytes =
        g_picturePath.empty() ? image::encodePng(drawnPicture()) : image::readFileBytes(g_picturePath);
    return bytes;
}

const image::Picture& source()
{
    static const image::Picture picture = image::decodePng(sourceBytes());
    return picture;
}

// Scales the source to a square, whatever its own proportions, once for each side. Map nodes don't
// move, so a returned reference stays valid when other sizes are added. The cache has no lock:
// call it from the benchmark's own thread only.
const image::Picture& resized(std::uint32_t side)
{
    static std::map<std::uint32_t, image::Picture> cache;
    auto it = cache.find(side);
    if (it == cache.end())
        it = cache.emplace(side, image::resizeByArea(source(), side, side)).first;
    return it->second;
}

void BM_DecodeLibpng(benchmark::State& state)
{
    // DoNotOptimize keeps the compiler from discarding a decoded picture nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::decodeWithLibpng(sourceBytes()));
    state.counters["bytes_in"] = static_cast<double>(sourceBytes().size());
}
BENCHMARK(BM_DecodeLibpng)->Unit(benchmark::kMillisecond);

// Our reader: libdeflate for the common layouts, libpng for the rest.
void BM_DecodeOurs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(image::decodePng(sourceBytes()));
}
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond);

// What the packer pays to prove a file decodes, without the pixels.
void BM_CheckOurs(benchmark::State& state)
{
    for (auto _ : state)
        image::checkPngDecodes(sourceBytes());
}
BENCHMARK(BM_CheckOurs)->Unit(benchmark::kMillisecond);

#ifdef GLYPHMILL_HAVE_SPNG
void BM_DecodeSpng(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::decodeWithSpng(sourceBytes()));
}
BENCHMARK(BM_DecodeSpng)->Unit(benchmark::kMillisecond);
#endif

// Args: side, threads.
void BM_Resize(benchmark::State& state)
{
    const auto side = static_cast<std::uint32_t>(state.range(0));
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(image::resizeByArea(source(), side, side, threads));
}
// Nine cases. Real time is used because the default CPU time covers the main thread only and would
// miss work done on others.
BENCHMARK(BM_Resize)->ArgsProduct({{16, 128, 512}, {1, 4, 8}})->UseRealTime()->Unit(benchmark::kMillisecond);

// Gives the report a readable label. The filter comes from casting a benchmark argument, so a
// number outside the enumerators ends at "?".
const char* filterName(image::PngFilter filter)
{
    switch (filter) {
    case image::PngFilter::none: return "none";
    case image::PngFilter::sub: return "sub";
    case image::PngFilter::up: return "up";
    case image::PngFilter::average: return "average";
    case image::PngFilter::paeth: return "paeth";
    case image::PngFilter::adaptive: return "adaptive";
    }
    return "?";
}

// Args: side, filter, zlib level.
void BM_EncodeOurs(benchmark::State& state)
{
    // Fetched before the loop, so decoding and resampling stay out of the encoder's time.
    const image::Picture& picture = resized(static_cast<std::uint32_t>(state.range(0)));
    const image::PngWriteOptions options{static_cast<image::PngFilter>(state.range(1)),
                                         static_cast<int>(state.range(2))};
    std::size_t size = 0;
    for (auto _ : state)
        size = image::encodePng(picture, {}, options).size();
    state.counters["bytes_out"] = static_cast<double>(size);
    state.SetLabel(filterName(options.filter));
}

void BM_EncodeLibpng(benchmark::State& state)
{
    const image::Picture& picture = resized(static_cast<std::uint32_t>(state.range(0)));
    // Here the second argument is a switch, not a PngFilter number as in BM_EncodeOurs: 0 lets
    // libpng choose among all filters for each row, anything else forces Paeth.
    const int filters = state.range(1) == 0 ? PNG_ALL_FILTERS : PNG_FILTER_PAETH;
    std::size_t size = 0;
    for (auto _ : state)
        size = bench::encodeWithLibpng(picture, filters, static_cast<int>(state.range(2))).size();
    state.counters["bytes_out"] = static_cast<double>(size);
    state.SetLabel(state.range(1) == 0 ? "all filters" : "paeth");
}

// Three sides, three filters and seven levels make 63 cases. The filter numbers are cast to
// PngFilter, so renumbering that enum changes what is measured here.
void encoderCases(benchmark::internal::Benchmark* b)
{
    for (const int side : {512, 256, 64})
        for (const int filter : {2, 4, 5})
            for (const int level : {1, 2, 3, 4, 5, 6, 9})
                b->Args({side, filter, level});
}
BENCHMARK(BM_EncodeOurs)->Apply(encoderCases)->Unit(benchmark::kMillisecond);

// Args: side, threads; the resize tool's filter and level. Wall time is what the threads buy.
void BM_EncodeOnThreads(benchmark::State& state)
{
    const image::Picture& picture = resized(static_cast<std::uint32_t>(state.range(0)));
    // Only the thread count is set; filter and level stay at the writer's defaults, so this
    // benchmark follows any change to them.
    image::PngWriteOptions options;
    options.threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state)
        benchmark::DoNotOptimize(image::encodePng(picture, {}, options));
}
BENCHMARK(BM_EncodeOnThreads)->ArgsProduct({{512, 256}, {1, 2, 4, 8}})->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibpng)->ArgsProduct({{512, 256, 64}, {0, 1}, {1, 6, 9}})->Unit(benchmark::kMillisecond);

}  // namespace

// Takes out --picture= and leaves the other arguments, program name included, to the benchmark
// library. If the flag is repeated the last one wins; with nothing after the equals sign the
// picture is drawn.
int main(int argc, char** argv)
{
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        constexpr std::string_view kFlag = "--picture=";
        if (std::string_view(argv[i]).starts_with(kFlag))
            g_picturePath = argv[i] + kFlag.size();
        else
            rest.push_back(argv[i]);
    }
    int count = static_cast<int>(rest.size());
    // Initialize removes the flags it knows and lowers count. Whatever is left is reported as
    // unrecognised and ends the run with 1, which is why --picture= had to be filtered out first.
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
