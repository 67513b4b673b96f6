#pragma once

#include <cstddef>
#include <cstdint>

namespace glyphmill::fuzz {

// Mutations that keep an icon file's container whole far enough to reach the elements: one
// element's payload mutated (a PNG payload through the PNG mutations), an element's type
// changed, or libFuzzer's byte-level mutations; then, most of the time, every length and the
// table of contents made to agree again. Without this nearly every mutation stops at a length.
std::size_t mutateIcns(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

}  // namespace glyphmill::fuzz

// Each icon file target mutates through the above when libFuzzer runs it.
#ifdef GLYPHMILL_LIBFUZZER
#define GLYPHMILL_FUZZ_ICNS_MUTATOR                                                                                  \
    extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,        \
                                                   unsigned int seed)                                                \
    {                                                                                                                \
        return glyphmill::fuzz::mutateIcns(data, size, maxSize, seed);                                               \
    }
#else
#define GLYPHMILL_FUZZ_ICNS_MUTATOR
#endif
