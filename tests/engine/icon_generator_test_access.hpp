#pragma once

#include <string>
#include <vector>

#include "engine/icon_generator.hpp"

namespace glyphmill {

// The tests' door to the generator's private operations.
struct IconGeneratorTestAccess {
    static std::string sanitizedFilename(const std::string& name) { return IconGenerator::sanitizedFilename(name); }
    static void runCommand(const std::string& executable, const std::vector<std::string>& arguments)
    {
        IconGenerator::runCommand(executable, arguments);
    }
};

}  // namespace glyphmill
