// FileLock on Windows: LockFileEx on the first byte of the lock file. Locks
// of LockFileEx belong to the handle, so two opens in one process exclude
// each other, and the system drops the lock when its holder exits.
#include <windows.h>

#include "platform/file_lock.hpp"
#include "platform/windows/win_text.hpp"

namespace ck {
namespace {

enum class Wait { Block, Try };

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

Result<HANDLE> open_lock_file(const std::filesystem::path& lock_file) {
  const std::wstring name = win::api_path(lock_file);
  const HANDLE handle =
      CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(win::error_text(GetLastError()));
  return handle;
}

// Locks byte 0; returns the error code (0 when locked).
DWORD lock_first_byte(HANDLE handle, Wait wait) {
  OVERLAPPED at{};  // offset 0
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK;
  if (wait == Wait::Try) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return ERROR_SUCCESS;
  return GetLastError();
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file) {
  const HANDLE handle = CK_TRY(open_lock_file(lock_file));
  const DWORD error = lock_first_byte(handle, Wait::Block);
  if (error != ERROR_SUCCESS) {
    CloseHandle(handle);
    return fail(win::error_text(error));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file) {
  const HANDLE handle = CK_TRY(open_lock_file(lock_file));
  const DWORD error = lock_first_byte(handle, Wait::Try);
  if (error == ERROR_SUCCESS) return std::optional<FileLock>(FileLock(reinterpret_cast<std::intptr_t>(handle)));
  CloseHandle(handle);
  if (error == ERROR_LOCK_VIOLATION) return std::optional<FileLock>();
  return fail(win::error_text(error));
}

void FileLock::release() {
  if (handle_ == kNone) return;
  const HANDLE handle = handle_of(handle_);
  OVERLAPPED at{};
  UnlockFileEx(handle, 0, 1, 0, &at);
  CloseHandle(handle);
  handle_ = kNone;
}

}  // namespace ck
