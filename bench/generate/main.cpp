// Drives the engine end to end without a window: generates the icon N times and prints the wall
// time of each run and their median.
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

#include "engine/icon_generator.hpp"
#include "engine/icon_generator_error.hpp"

namespace {

struct Options {
    std::filesystem::path source;
    std::filesystem::path destination;
    std::string name = "AppIcon";
    bool keepIconset = true;
    int runs = 5;
};

constexpr const char* kUsage =
    "uso: glyphmill-bench ORIGEN CARPETA_DESTINO [--name NOMBRE] [--no-iconset] [--runs N]\n";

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

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    std::vector<double> times;
    try {
        for (int run = 1; run <= options->runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const auto result = glyphmill::engine::IconGenerator::generate(options->source, options->destination,
                                                                   options->name, options->keepIconset);
            const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
            times.push_back(elapsed.count());
            std::printf("run %d: %.1f ms\n", run, elapsed.count());
            if (run == options->runs)
                std::printf("icns: %s\n", result.icnsURL.c_str());
        }
    } catch (...) {
        std::fprintf(stderr, "%s\n", glyphmill::engine::localizedDescription(std::current_exception()).c_str());
        return 1;
    }
    std::printf("median: %.1f ms\n", median(times));
    return 0;
}
