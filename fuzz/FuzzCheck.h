#pragma once
// What every fuzz target checks besides the sanitizers: a property that must hold
// for any input. A broken one aborts, so libFuzzer keeps the input as a crasher.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Text.h"

#define FUZZ_CHECK(condition)                                                             \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF): the text
// that the program's own replacement of invalid bytes leaves as it is.
inline bool IsValidUtf8(std::string_view s) { return ReplaceInvalidUtf8(s) == s; }
