// FileLock on Windows: LockFileEx on the first byte of the lock file. Locks
// of LockFileEx belong to the handle, so two opens in one process exclude
// each other, and the system drops the lock when its holder exits.
#include <windows.h>

#include <cstdint>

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

// A byte no content reaches, for lock files that others read while held.
constexpr std::uint64_t kRecordLockByte = 0x7FFF'FFFF'0000'0000ULL;

OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFFULL);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Locks one byte; returns the error code (0 when locked).
DWORD lock_byte(HANDLE handle, Wait wait, std::uint64_t offset = 0) {
  OVERLAPPED at = at_offset(offset);
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK;
  if (wait == Wait::Try) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(handle, flags, 0, 1, 0, &at)) return ERROR_SUCCESS;
  return GetLastError();
}

}  // namespace

Result<FileLock> FileLock::acquire(const std::filesystem::path& lock_file) {
  const HANDLE handle = CK_TRY(open_lock_file(lock_file));
  const DWORD error = lock_byte(handle, Wait::Block);
  if (error != ERROR_SUCCESS) {
    CloseHandle(handle);
    return fail(win::error_text(error));
  }
  return FileLock(reinterpret_cast<std::intptr_t>(handle));
}

Result<std::optional<FileLock>> FileLock::try_acquire(const std::filesystem::path& lock_file, FileLockUse use) {
  const HANDLE handle = CK_TRY(open_lock_file(lock_file));
  const std::uint64_t offset = use == FileLockUse::Record ? kRecordLockByte : 0;
  const DWORD error = lock_byte(handle, Wait::Try, offset);
  if (error == ERROR_SUCCESS) {
    return std::optional<FileLock>(FileLock(reinterpret_cast<std::intptr_t>(handle), offset));
  }
  CloseHandle(handle);
  if (error == ERROR_LOCK_VIOLATION) return std::optional<FileLock>();
  return fail(win::error_text(error));
}

void FileLock::release() {
  if (handle_ == kNone) return;
  const HANDLE handle = handle_of(handle_);
  OVERLAPPED at = at_offset(locked_byte_);
  UnlockFileEx(handle, 0, 1, 0, &at);
  CloseHandle(handle);
  handle_ = kNone;
}

}  // namespace ck
