// FileLock: an exclusive advisory lock on a lock file, held for as long as
// the object lives.
//
// The lock excludes every other holder: other processes, and other threads
// of this process that open the file themselves. It is not re-entrant: a
// thread that already holds the lock and acquires it again through a second
// FileLock waits for itself forever. The lock file is created when missing
// and never deleted (deleting a lock file lets two holders in at once).
// The lock disappears when its holder exits or is killed.
//
// A FileLock belongs to one thread at a time; it may be moved between threads.
//
// What each system does:
//  - POSIX: open (create) the file read-write with O_CLOEXEC, then an
//    open-file-description lock (fcntl F_OFD_SETLK / F_OFD_SETLKW, write lock
//    over the whole file) where the system has it, else flock(LOCK_EX). Both
//    belong to the open file, not to the process, so two opens in one
//    process exclude each other.
//  - Windows: CreateFileW (GENERIC_READ | GENERIC_WRITE, share read, write
//    and delete, OPEN_ALWAYS), then LockFileEx with LOCKFILE_EXCLUSIVE_LOCK
//    over the first byte (adding LOCKFILE_FAIL_IMMEDIATELY for try_acquire,
//    where ERROR_LOCK_VIOLATION means busy); release with UnlockFileEx and
//    CloseHandle. The waiting form blocks in LockFileEx.
//
// A lock file that also says who holds it (FileLockUse::Record) is taken so
// that other processes can read what the holder writes into it: on Windows
// the locked byte lies far past any content (a locked range blocks reads of
// it there); on POSIX a record lock never blocks reads. Such a file is made
// readable and writable by every user (POSIX: 0666 whatever the umask, set
// by its owner), so that a process of another user can take it in turn; a
// user who may only read it learns from a lock query whether it is held
// (busy), and fails with the system's text when it is free.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace ck {

enum class FileLockUse { Plain, Record };

class FileLock {
 public:
  // Waits until the lock is free and takes it. Errors: the system's text.
  [[nodiscard]] static Result<FileLock> acquire(const std::filesystem::path& lock_file);

  // Takes the lock if it is free; nothing when another holder has it.
  [[nodiscard]] static Result<std::optional<FileLock>> try_acquire(const std::filesystem::path& lock_file,
                                                                   FileLockUse use = FileLockUse::Plain);

  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  [[nodiscard]] bool is_held() const { return handle_ != kNone; }

  // Releases the lock (also done by the destructor).
  void release();

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle, std::uint64_t locked_byte = 0) : handle_(handle), locked_byte_(locked_byte) {}
  std::intptr_t handle_ = kNone;
  std::uint64_t locked_byte_ = 0;  // Windows: the byte LockFileEx locked
};

}  // namespace ck
