#pragma once

#include <cstdio>

// A property that must hold for every input. A violation stops the fuzzer
// with a crash, so that libFuzzer keeps the input that caused it.
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: property violated: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                                   \
        }                                                                                       \
    } while (false)
