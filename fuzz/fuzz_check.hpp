// What a fuzz target does when a reader breaks one of its own promises
// without crashing: print the broken promise and abort, so that libFuzzer
// keeps the input as a reproducer just as it does for a sanitizer finding.
// Fuzz targets only; single-threaded.
#pragma once

#include <cstdio>
#include <cstdlib>

#define CK_FUZZ_CHECK(condition)                                                           \
  do {                                                                                     \
    if (!(condition)) {                                                                    \
      std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (false)
