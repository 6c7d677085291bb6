/*
 * Probes a session lock file by trying to lock its first byte, and reports Unknown unless the
 * attempt gives a clear answer.
 */
#include <windows.h>

#include "platform/windows/win_text.hpp"
#include "platform/world_lock.hpp"

namespace ck {

WorldLockState world_lock_state(const std::filesystem::path& session_lock) {
  const std::wstring name = win::api_path(session_lock);
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return WorldLockState::Unknown;

  WorldLockState state = WorldLockState::Unknown;
  // Zeroed offsets make both the lock and the unlock start at byte 0.
  OVERLAPPED at_start{};
  if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at_start)) {
    UnlockFileEx(handle, 0, 1, 0, &at_start);
    state = WorldLockState::Free;
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    // The error is read before CloseHandle, which could overwrite it.
    state = WorldLockState::Held;
  }
  CloseHandle(handle);
  return state;
}

}  // namespace ck
