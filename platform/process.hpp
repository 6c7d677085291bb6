// The running process as other processes see it. Thread-safe.
#pragma once

#include <cstdint>

namespace ck {

// POSIX getpid(); Windows GetCurrentProcessId().
[[nodiscard]] std::uint64_t current_process_id();

}  // namespace ck
