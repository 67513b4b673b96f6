#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "engine/icon_generator.hpp"
#include "engine/random_uuid.hpp"
#include "engine/safe_replace.hpp"
#include "engine/scope_exit.hpp"

namespace glyphmill::engine {
namespace fs = std::filesystem;
namespace {

struct IconSize {
    std::string_view filename;
    std::int64_t pixels;
};

// Processed in this order; equal sizes are separate files, each resized from the full source.
constexpr std::array<IconSize, 10> kIconSizes{{
    {"icon_16x16.png", 16},
    {"icon_16x16@2x.png", 32},
    {"icon_32x32.png", 32},
    {"icon_32x32@2x.png", 64},
    {"icon_128x128.png", 128},
    {"icon_128x128@2x.png", 256},
    {"icon_256x256.png", 256},
    {"icon_256x256@2x.png", 512},
    {"icon_512x512.png", 512},
    {"icon_512x512@2x.png", 1024},
}};

fs::path temporaryDirectory()
{
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? fs::path(configured) : fs::path("/tmp");
}

}  // namespace

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset)
{
    return generate(from, outputDirectory, outputName, keepIconset, Toolset::platformDefault());
}

IconGenerator::Result IconGenerator::generate(const fs::path& from, const fs::path& outputDirectory,
                                              const std::string& outputName, bool keepIconset,
                                              const Toolset& tools)
{
    validateImage(from);  // the file may have changed since it was accepted

    const std::string baseName = sanitizedFilename(outputName);
    const fs::path workFolder = temporaryDirectory() / ("Glyphmill-" + randomUuidString());
    const fs::path workIconset = workFolder / (baseName + ".iconset");
    const fs::path icnsFile = outputDirectory / (baseName + ".icns");
    const fs::path keptIconset = outputDirectory / (baseName + ".iconset");

    fs::create_directories(workFolder);
    // The folder's name is fresh, so everything in it is this generation's own.
    ScopeExit removeWorkFolder([&] {
        std::error_code ignored;
        fs::remove_all(workFolder, ignored);
    });
    fs::create_directory(workIconset);

    for (const IconSize& size : kIconSizes) {
        const std::string pixels = std::to_string(size.pixels);
        runCommand(tools.resizer.string(),
                   {"-z", pixels, pixels, from.string(), "--out", (workIconset / size.filename).string()});
    }

    // An older icon leaves only once the new one exists, so a failed packing loses nothing.
    MovedAside olderIcns(icnsFile);
    runCommand(tools.packer.string(), {"-c", "icns", workIconset.string(), "-o", icnsFile.string()});
    if (!fs::exists(icnsFile))
        throw IconGeneratorError::outputNotCreated();
    olderIcns.discard();

    Result result{icnsFile, std::nullopt};
    if (keepIconset) {
        replaceWithCopy(workIconset, keptIconset);
        result.iconsetURL = keptIconset;
    }
    return result;
}

}  // namespace glyphmill::engine
