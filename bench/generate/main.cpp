// Drives the engine end to end without a window: generates the icon N times and prints the wall
// time of each run, the processor time of its child processes, and their medians. --sequential
// runs the resizes one after another, as on a single processor; --stages times the steps of one
// generation apart instead; --clock prints when each run began and ended on the monotonic clock,
// to line it up with a system-wide trace.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/positive_number.hpp"
#include "engine/command_runner.hpp"
#include "engine/icon_generator.hpp"
#include "engine/icon_generator_error.hpp"
#include "engine/resizes.hpp"
#include "platform/files/folder_removal.hpp"
#include "platform/files/replacement.hpp"
#include "platform/files/stale_items.hpp"
#include "platform/files/temporary_names.hpp"
#include "platform/threads/step_run.hpp"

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
    bool clock = false;
    int runs = 5;
};

constexpr const char* kUsage = "uso: glyphmill-bench ORIGEN CARPETA_DESTINO [--name NOMBRE] [--no-iconset] "
                               "[--runs N] [--sequential] [--stages] [--clock]\n";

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
        } else if (argument == "--clock") {
            options.clock = true;
        } else if (argument == "--name" && i + 1 < argc) {
            options.name = argv[++i];
        } else if (argument == "--runs" && i + 1 < argc) {
            const auto runs = glyphmill::bench::positiveNumber(argv[++i]);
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

// For lining a run up with a system-wide trace taken on the same clock (perf record -k monotonic).
double monotonicSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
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
        const double began = monotonicSeconds();
        const double wall = timed([&] {
            result = IconGenerator::generate(options.source, options.destination, options.name, options.keepIconset,
                                             tools);
        });
        if (options.clock)
            std::printf("run %d on the monotonic clock: %.6f to %.6f s\n", run, began, monotonicSeconds());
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

fs::path temporaryDirectory()
{
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? fs::path(configured) : fs::path("/tmp");
}

// The steps of a generation timed apart, the resizes both ways, medians of N rounds, each step
// on the same folders as generate uses: the set-up before the first resize (the sweeps of the
// temporary and destination folders, the work folder), the packing, the kept folder staged
// beside its target, and the clean-up after the packer (the commit into place, then the removal
// of the older outputs it swapped out and of the work folder). Generate runs the copy beside the
// packing, so the copy costs wall time only where it outlasts the packing.
int timeStages(const Options& options, const Toolset& tools)
{
    namespace files = glyphmill::files;
    const fs::path scratch = options.destination / "stages";
    const fs::path into = scratch / "out";
    Toolset one = tools;
    one.concurrentResizes = 1;
    const auto none = [] {};
    std::vector<double> setUp, validation, sequential, concurrent, packing, copy, cleanUp;
    fs::remove_all(scratch);
    fs::create_directories(into);
    for (int run = 1; run <= options.runs; ++run) {
        fs::remove_all(scratch / "one.iconset");
        fs::create_directories(scratch / "one.iconset");
        std::optional<files::ClaimedItem> work;
        setUp.push_back(timed([&] {
            files::removeStaleItems(temporaryDirectory(), "Glyphmill-");
            files::removeStaleItems(into, files::kHiddenPrefix);
            work.emplace(files::createClaimedFolder(temporaryDirectory(), "Glyphmill-", 0700));
            fs::create_directory(work->path / "Bench.iconset");
        }));
        const fs::path iconset = work->path / "Bench.iconset";
        validation.push_back(timed([&] { IconGenerator::validateImage(options.source); }));
        sequential.push_back(
            timed([&] { glyphmill::engine::resizeIntoIconset(options.source, scratch / "one.iconset", one, none); }));
        concurrent.push_back(
            timed([&] { glyphmill::engine::resizeIntoIconset(options.source, iconset, tools, none); }));
        std::optional<files::Replacement> replacement(std::in_place, into);
        packing.push_back(timed([&] {
            glyphmill::engine::runCommand(tools.packer.string(), {"-c", "icns", iconset.string(), "-o",
                                                                  replacement->stagedPath("Bench.icns").string()});
        }));
        copy.push_back(timed([&] { replacement->stageCopyOf(iconset, "Bench.iconset"); }));
        // From the second round on, the outputs of the round before are the older ones.
        cleanUp.push_back(timed([&] {
            const fs::path names[] = {"Bench.icns", "Bench.iconset"};
            replacement->commit(names);
            glyphmill::threads::StepRun removals;
            removals.add({.rank = {0}, .place = glyphmill::threads::Place::beside, .work = [&](std::size_t) {
                              files::removeFolder(work->path);
                          }});
            removals.add({.rank = {1}, .work = [&](std::size_t) { replacement.reset(); }});
            removals.run();
            work.reset();
        }));
    }
    fs::remove_all(scratch);
    std::printf("stages, medians of %d: set-up %.1f ms, validation %.1f ms, resizes one after another %.1f ms, "
                "resizes at once %.1f ms, packing %.1f ms, kept-folder copy %.1f ms, commit and clean-up %.1f ms\n",
                options.runs, median(setUp), median(validation), median(sequential), median(concurrent),
                median(packing), median(copy), median(cleanUp));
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
