// Drives the engine end to end without a window: generates the icon N times and prints the wall
// time of each run, the processor time of its child processes, and their medians. --sequential
// runs the resizes one after another, as on a single processor; --stages times the steps of one
// generation apart instead.
#include <sys/resource.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/command_runner.hpp"
#include "engine/icon_generator.hpp"
#include "engine/icon_generator_error.hpp"
#include "engine/resizes.hpp"
#include "platform/files/folder_copy.hpp"

namespace {

namespace fs = std::filesystem;
using glyphmill::engine::IconGenerator;
using glyphmill::engine::Toolset;

struct Options {
    fs::path source;
    fs::path destination;
    std::string name = "AppIcon";
    bool keepIconset = true;
    bool sequential = false;
    bool stages = false;
    int runs = 5;
};

constexpr const char* kUsage = "uso: glyphmill-bench ORIGEN CARPETA_DESTINO [--name NOMBRE] [--no-iconset] "
                               "[--runs N] [--sequential] [--stages]\n";

std::optional<int> positiveNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options options;
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--no-iconset") {
            options.keepIconset = false;
        } else if (argument == "--sequential") {
            options.sequential = true;
        } else if (argument == "--stages") {
            options.stages = true;
        } else if (argument == "--name" && i + 1 < argc) {
            options.name = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            const auto runs = positiveNumber(argv[++i]);
            if (!runs)
                return std::nullopt;
            options.runs = *runs;
        } else if (argument.starts_with("--")) {
            return std::nullopt;
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
        return std::nullopt;
    options.source = positional[0];
    options.destination = positional[1];
    return options;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double milliseconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
}

// User and system time of every child ended and waited for so far, and the largest peak
// resident size among them.
struct ChildUsage {
    double cpuMs;
    long peakKb;
};

ChildUsage childUsage()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return {milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime), usage.ru_maxrss};
}

double ownCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

template <typename Step>
double timed(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int generateRepeatedly(const Options& options, const Toolset& tools)
{
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> own;
    for (int run = 1; run <= options.runs; ++run) {
        const ChildUsage before = childUsage();
        const double ownBefore = ownCpuMs();
        std::optional<IconGenerator::Result> result;
        const double wall = timed([&] {
            result = IconGenerator::generate(options.source, options.destination, options.name,
                                             options.keepIconset, tools);
        });
        walls.push_back(wall);
        cpus.push_back(childUsage().cpuMs - before.cpuMs);
        own.push_back(ownCpuMs() - ownBefore);
        std::printf("run %d: %.1f ms, children CPU %.1f ms, own CPU %.1f ms\n", run, wall, cpus.back(), own.back());
        if (run == options.runs)
            std::printf("icns: %s\n", result->icnsURL.c_str());
    }
    std::printf("median: %.1f ms\n", median(walls));
    std::printf("median children CPU: %.1f ms\n", median(cpus));
    std::printf("median own CPU: %.1f ms\n", median(own));
    std::printf("largest child peak: %ld KB\n", childUsage().peakKb);
    return 0;
}

// The steps of a generation timed apart, the resizes both ways, medians of N rounds. The packing
// and the copy run against the work folder as generate would; the commit into place is left out.
int timeStages(const Options& options, const Toolset& tools)
{
    const fs::path work = options.destination / "stages";
    Toolset one = tools;
    one.concurrentResizes = 1;
    const auto none = [] {};
    std::vector<double> validation, sequential, concurrent, packing, copy;
    for (int run = 1; run <= options.runs; ++run) {
        fs::remove_all(work);
        fs::create_directories(work / "one.iconset");
        fs::create_directories(work / "all.iconset");
        validation.push_back(timed([&] { IconGenerator::validateImage(options.source); }));
        sequential.push_back(
            timed([&] { glyphmill::engine::resizeIntoIconset(options.source, work / "one.iconset", one, none); }));
        concurrent.push_back(
            timed([&] { glyphmill::engine::resizeIntoIconset(options.source, work / "all.iconset", tools, none); }));
        packing.push_back(timed([&] {
            glyphmill::engine::runCommand(
                tools.packer.string(), {"-c", "icns", (work / "all.iconset").string(), "-o", (work / "x.icns").string()});
        }));
        copy.push_back(timed([&] { glyphmill::files::copyFolder(work / "all.iconset", work / "kept.iconset"); }));
    }
    fs::remove_all(work);
    std::printf("stages, medians of %d: validation %.1f ms, resizes one after another %.1f ms, resizes at once "
                "%.1f ms, packing %.1f ms, kept-folder copy %.1f ms\n",
                options.runs, median(validation), median(sequential), median(concurrent), median(packing),
                median(copy));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Toolset tools = Toolset::platformDefault();
    if (options->sequential)
        tools.concurrentResizes = 1;
    try {
        return options->stages ? timeStages(*options, tools) : generateRepeatedly(*options, tools);
    } catch (...) {
        std::fprintf(stderr, "%s\n", glyphmill::engine::localizedDescription(std::current_exception()).c_str());
        return 1;
    }
}
