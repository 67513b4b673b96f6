#pragma once

#include <string>

namespace glyphmill::engine {

// The base name for the output files: each character no file name may carry becomes '-',
// surrounding white space goes, and nothing left gives "AppIcon".
std::string sanitizedFilename(const std::string& name);

}  // namespace glyphmill::engine
