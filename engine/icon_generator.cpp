/*
 * Passes both calls unchanged to the engine's free functions.
 */
#include "engine/icon_generator.hpp"

#include "engine/command_runner.hpp"
#include "engine/sanitized_filename.hpp"

namespace glyphmill::engine {

std::string IconGenerator::sanitizedFilename(const std::string& name)
{
    // Unqualified, the name would find this member first and call itself without end.
    return engine::sanitizedFilename(name);
}

void IconGenerator::runCommand(const std::string& executable, const std::vector<std::string>& arguments)
{
    engine::runCommand(executable, arguments);
}

}  // namespace glyphmill::engine
