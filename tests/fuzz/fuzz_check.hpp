#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property ends the run, so libFuzzer keeps the input that broke it. Unlike assert(),
// it holds in every build type.
#define FUZZ_CHECK(condition, what)                                                                                  \
    do {                                                                                                             \
        if (!(condition)) {                                                                                          \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition);                          \
            std::abort();                                                                                            \
        }                                                                                                            \
    } while (false)
