#pragma once

#include <cstddef>
#include <cstdint>

namespace glyphmill::fuzz {

// Mutations that keep a PNG file readable far enough to reach the code behind its checks: the
// byte-level mutations of libFuzzer, changes to the inflated image data, recompressed, and
// chunks moved among the others, followed (most of the time) by mending every chunk's CRC.
// Without this nearly every mutation stops at a checksum or at inflating.
std::size_t mutatePng(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

}  // namespace glyphmill::fuzz

// Each PNG target mutates through the above when libFuzzer runs it; replaying needs no mutator.
#ifdef GLYPHMILL_LIBFUZZER
#define GLYPHMILL_FUZZ_PNG_MUTATOR                                                                                   \
    extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,        \
                                                   unsigned int seed)                                                \
    {                                                                                                                \
        return glyphmill::fuzz::mutatePng(data, size, maxSize, seed);                                                \
    }
#else
#define GLYPHMILL_FUZZ_PNG_MUTATOR
#endif
