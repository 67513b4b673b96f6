#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace glyphmill::engine {

// Whether the file's name ends in ".png", in any case.
bool hasPngExtension(const std::filesystem::path& file);

// A generation's source, read once: its extension and its header's size checked as
// validateImage checks them (IconGeneratorError invalidImage, invalidSize), and its bytes up to
// the end of its last chunk returned. Everything the generation does with the source, it does
// with these bytes, so a file saved over meanwhile can never mix into the icon.
std::vector<std::uint8_t> readSource(const std::filesystem::path& at);

// The rest of validateImage's verdicts on those bytes, each with its error, without keeping the
// pixels: a generation needs the source proven whole but never looks at it.
void checkSourceDecodes(std::span<const std::uint8_t> bytes, const std::filesystem::path& at);

}  // namespace glyphmill::engine
