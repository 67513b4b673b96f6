#pragma once

#include <filesystem>

namespace glyphmill::engine {

// The part of validateImage that needs only the file's name and header: its extension and its
// size. Throws IconGeneratorError (invalidImage, invalidSize) as validateImage does, but does
// not decode the picture, so it costs next to nothing.
void checkSourceHeader(const std::filesystem::path& at);

// All of validateImage's verdicts, each with its error, without keeping the pixels: for a
// generation, which needs the source proven whole but never looks at it.
void checkSourceDecodes(const std::filesystem::path& at);

}  // namespace glyphmill::engine
