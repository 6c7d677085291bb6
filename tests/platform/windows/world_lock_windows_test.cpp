// The world-in-use test against LockFileEx locks held through another handle
// of this process (Windows locks belong to the handle, as the game's do).
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/path_text.hpp"
#include "platform/world_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

// Asks twice under each lock, since a query that removed the holder's lock would answer Free the
// second time.
TEST(WorldLockWindows, SeesALockOfAnotherHandleAndLeavesItInPlace) {
  const struct {
    const char* name;
    // Without the exclusive flag LockFileEx takes a shared lock, so 0 stands for shared.
    DWORD flags;
    DWORD offset;
    WorldLockState expected;
  } cases[] = {
      {"exclusive lock on byte 0", LOCKFILE_EXCLUSIVE_LOCK, 0, WorldLockState::Held},
      {"shared lock on byte 0", 0, 0, WorldLockState::Held},
      {"exclusive lock past byte 0", LOCKFILE_EXCLUSIVE_LOCK, 1, WorldLockState::Free},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto lock_file = dir / "session.lock";
    test::write_file(lock_file, "\xE2\x98\x83");
    // Every kind of sharing is allowed, so opening the file elsewhere is not refused and Held has
    // to come from the byte lock.
    const HANDLE holder = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    // LockFileEx takes the start of the range from this structure; with offset 1 and length 1 only
    // the second byte is locked.
    at.Offset = c.offset;
    ASSERT_TRUE(LockFileEx(holder, c.flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    EXPECT_EQ(world_lock_state(lock_file), c.expected);
    EXPECT_EQ(world_lock_state(lock_file), c.expected);
    // Unlocking needs the same range as locking. Doing it explicitly avoids relying on when the
    // system drops the locks of a closed handle.
    UnlockFileEx(holder, 0, 1, 0, &at);
    CloseHandle(holder);
    EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Free);
  }
}

}  // namespace
}  // namespace ck
