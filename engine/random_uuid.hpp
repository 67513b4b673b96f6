#pragma once

#include <string>

namespace glyphmill::engine {

// A fresh random (version 4) UUID in canonical form with upper-case digits:
// XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX, 36 characters.
std::string randomUuidString();

}  // namespace glyphmill::engine
