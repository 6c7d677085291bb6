/*
 * Reports the calling process's Win32 id, widened to 64 bits.
 */
#include <windows.h>

#include "platform/process.hpp"

namespace ck {

std::uint64_t current_process_id() {
  return static_cast<std::uint64_t>(GetCurrentProcessId());
}

}  // namespace ck
