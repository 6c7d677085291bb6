// The world-in-use test: does the game hold a world's `session.lock`?
//
// The game takes an exclusive operating-system lock on `session.lock` while a
// world is open and releases it when the world is closed. This test asks
// whether that lock is held, without ever disturbing it:
//
//   Free     nobody holds a lock that conflicts with an exclusive lock on byte 0;
//   Held     someone does (the game, normally);
//   Unknown  the file could not be opened or is not a regular file, or the
//            question could not be asked.
//
// On POSIX the answer comes from a lock query (fcntl F_OFD_GETLK, or F_GETLK
// where the kernel has no open-file-description locks) for a write lock over
// byte 0, length 1, on a descriptor opened O_RDONLY | O_CLOEXEC | O_NONBLOCK.
// No lock is ever taken, not even for an instant: a game that starts during
// the test must never find the world "already locked". The query sees record
// locks of other processes and of this one (POSIX and open-file-description
// locks alike); flock() locks are not seen, and the game does not use them.
// Caution: closing any descriptor of a file drops the POSIX record locks this
// process holds on it, so code that holds a POSIX lock on a `session.lock`
// must not run this test on the same file (open-file-description locks are
// not affected).
//
// On Windows: CreateFileW with GENERIC_READ and sharing FILE_SHARE_READ |
// FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING (failure: Unknown);
// then LockFileEx(LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY) on
// byte 0, length 1. Granted: UnlockFileEx at once, Free. Refused with
// ERROR_LOCK_VIOLATION: Held. Any other error: Unknown. The handle is always
// closed.
//
// Pure query of the file system; safe from any thread.
#pragma once

#include <filesystem>

namespace ck {

enum class WorldLockState { Free, Held, Unknown };

// Tests the lock on one `session.lock` file (the file's own path, not the
// world folder's).
[[nodiscard]] WorldLockState world_lock_state(const std::filesystem::path& session_lock);

}  // namespace ck
