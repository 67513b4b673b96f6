#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace glyphmill::engine {

// What a failing tool is told as in IconGeneratorError::commandFailed, whatever stands in for
// it: the two programs' paths on the system the tool was made for, which the user's messages
// name the same on every system.
inline constexpr std::string_view kResizerName = "/usr/bin/sips";
inline constexpr std::string_view kPackerName = "/usr/bin/iconutil";

// The two child programs a generation runs: one resize per icon size, then one packing.
struct Toolset {
    std::filesystem::path resizer;  // accepts: -z H W SOURCE --out DEST
    std::filesystem::path packer;   // accepts: -c icns FOLDER.iconset -o FILE.icns
    // How many resizes may run at once; 0 is one per processor this thread may run on.
    std::size_t concurrentResizes = 0;
    // Whether the packer, handed the source a generation decodes once, waits while the generation
    // holds it back (our own does; the platform's knows nothing of it): it is then started while
    // the resizes run, and its start is off the generation's path.
    bool packerWaitsWhenHeld = false;

    // /usr/bin/sips and /usr/bin/iconutil on macOS; elsewhere our own two tools in
    // libexec/glyphmill beside the running program's bin folder.
    static Toolset platformDefault();
};

}  // namespace glyphmill::engine
