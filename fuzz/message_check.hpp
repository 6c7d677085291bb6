// The promise every reader's error message keeps, whatever the bytes: one
// line of valid UTF-8 without control characters, so that nothing of a
// damaged or hostile file can act on the terminal it is shown on.
// Fuzz targets only; single-threaded.
#pragma once

#include <string_view>

#include "base/utf8.hpp"
#include "fuzz/fuzz_check.hpp"

inline void check_message(std::string_view message) {
  CK_FUZZ_CHECK(!message.empty());
  CK_FUZZ_CHECK(ck::printable_text(message) == message);
}
