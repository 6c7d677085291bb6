// FileLock against a second Windows process.
#include <gtest/gtest.h>

#include "platform/file_lock.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/windows/lock_holder_process.hpp"

namespace ck {
namespace {

// The helper's result is compared with exactly 1, a refusal because of the lock, so a helper that
// failed for another reason does not pass as refused.
TEST(FileLockProcessWindows, AnotherProcessIsRefusedWhileHeld) {
  test::TempDir dir;
  const auto lock_file = dir / ".cairnkeep.lock";
  auto held = FileLock::acquire(lock_file);
  ASSERT_TRUE(held) << held.error().message;
  EXPECT_EQ(test::LockHolderProcess::try_lock(lock_file), 1u);
  held->release();
  EXPECT_EQ(test::LockHolderProcess::try_lock(lock_file), 0u);
}

TEST(FileLockProcessWindows, HolderThatExitsOrIsKilledReleasesTheLock) {
  test::TempDir dir;
  const auto lock_file = dir / ".cairnkeep.lock";
  // Both rounds use the same file, so the second also needs the first to have left no lock behind.
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "exits");
    test::LockHolderProcess holder;
    ASSERT_TRUE(holder.hold(lock_file));
    auto busy = FileLock::try_acquire(lock_file);
    // A busy lock is not an error: the call succeeds and the optional inside is empty.
    ASSERT_TRUE(busy) << busy.error().message;
    EXPECT_FALSE(busy->has_value());
    if (killed) {
      holder.kill();
    } else {
      holder.release();
    }
    auto free_now = FileLock::try_acquire(lock_file);
    ASSERT_TRUE(free_now) << free_now.error().message;
    EXPECT_TRUE(free_now->has_value());
  }
}

}  // namespace
}  // namespace ck
