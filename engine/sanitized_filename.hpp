#pragma once

#include <filesystem>
#include <string>

namespace glyphmill::engine {

// The base name for the output files: each character no file name may carry becomes '-',
// surrounding white space goes, any control character left inside becomes '-', and nothing
// left, or only dots, gives "AppIcon".
std::string sanitizedFilename(const std::string& name);

// The name an icon takes from its picture when none is given, in the window and on the command
// line alike: the file's name without its last extension (empty for ".png").
std::string defaultOutputName(const std::filesystem::path& picture);

}  // namespace glyphmill::engine
