// One generation as a program of its own, for tests that kill it:
//   engine_generate_driver SOURCE DESTINATION NAME KEEP(0|1) RESIZER PACKER [all]
// With "all" it makes every format, not the .icns alone.
// With GLYPHMILL_NO_SWAP=1 in the environment it runs as on a file system that cannot swap two
// items in one step.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "engine/icon_generator.hpp"
#include "platform/files/fault_seam.hpp"

int main(int argc, char** argv)
{
    using namespace glyphmill::engine;
    if (argc != 7 && !(argc == 8 && std::string_view(argv[7]) == "all")) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION NAME KEEP RESIZER PACKER [all]\n", argv[0]);
        return 2;
    }
    if (const char* noSwap = std::getenv("GLYPHMILL_NO_SWAP"); noSwap && std::string_view(noSwap) == "1")
        glyphmill::files::setFaultHook([](glyphmill::files::Step step, const std::filesystem::path&) {
            return step == glyphmill::files::Step::swap ? EINVAL : 0;
        });
    try {
        const OutputFormats formats = argc == 8 ? OutputFormats{true, true, true} : OutputFormats{};
        IconGenerator::generate(argv[1], argv[2], argv[3], argv[4][0] == '1', formats, Toolset{argv[5], argv[6]});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", localizedDescription(error).c_str());
        return 1;
    }
    return 0;
}
