#include "engine/toolset.hpp"

#include <system_error>

#if defined(__APPLE__)

namespace glyphmill::engine {

Toolset Toolset::platformDefault()
{
    return {"/usr/bin/sips", "/usr/bin/iconutil"};
}

}  // namespace glyphmill::engine

#else

namespace glyphmill::engine {

// The tools live in the same tree as the running program, in the build folder and after
// installation alike, so nothing needs to be configured to find them.
Toolset Toolset::platformDefault()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path tools = (program.parent_path() / GLYPHMILL_TOOLS_FROM_BIN).lexically_normal();
    Toolset own{tools / "sips", tools / "iconutil"};
    own.packerWaitsWhenHeld = true;
    return own;
}

}  // namespace glyphmill::engine

#endif
