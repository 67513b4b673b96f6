// One generation as a program of its own, for tests that kill it:
//   engine_generate_driver SOURCE DESTINATION NAME KEEP(0|1) RESIZER PACKER
#include <cstdio>
#include <exception>

#include "engine/icon_generator.hpp"

int main(int argc, char** argv)
{
    using namespace glyphmill::engine;
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s SOURCE DESTINATION NAME KEEP RESIZER PACKER\n", argv[0]);
        return 2;
    }
    try {
        IconGenerator::generate(argv[1], argv[2], argv[3], argv[4][0] == '1', Toolset{argv[5], argv[6]});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", localizedDescription(error).c_str());
        return 1;
    }
    return 0;
}
