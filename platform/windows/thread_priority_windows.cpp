#include <windows.h>

#include "platform/thread_priority.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {

Status enter_background_priority() {
  if (!SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN)) {
    const DWORD error = GetLastError();
    // Already in background mode: that is what was asked for.
    if (error == ERROR_THREAD_MODE_ALREADY_BACKGROUND) return ok();
    return fail("SetThreadPriority: {}", win::error_text(error));
  }
  return ok();
}

}  // namespace ck
