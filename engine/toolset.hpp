#pragma once

#include <cstddef>
#include <filesystem>

namespace glyphmill::engine {

// The two child programs a generation runs: one resize per icon size, then one packing.
struct Toolset {
    std::filesystem::path resizer;  // accepts: -z H W SOURCE --out DEST
    std::filesystem::path packer;   // accepts: -c icns FOLDER.iconset -o FILE.icns
    // How many resizes may run at once; 0 is one per processor this thread may run on.
    std::size_t concurrentResizes = 0;

    // /usr/bin/sips and /usr/bin/iconutil on macOS; elsewhere our own two tools in
    // libexec/glyphmill beside the running program's bin folder.
    static Toolset platformDefault();
};

}  // namespace glyphmill::engine
