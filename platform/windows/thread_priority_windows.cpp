#include <windows.h>

#include "platform/thread_priority.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

// winerror.h of some SDKs (MinGW's among them) leaves it out.
constexpr DWORD kAlreadyBackground = 400;  // ERROR_THREAD_MODE_ALREADY_BACKGROUND

}  // namespace

Status enter_background_priority() {
  if (!SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN)) {
    const DWORD error = GetLastError();
    // Already in background mode: that is what was asked for.
    if (error == kAlreadyBackground) return ok();
    return fail("SetThreadPriority: {}", win::error_text(error));
  }
  return ok();
}

}  // namespace ck
