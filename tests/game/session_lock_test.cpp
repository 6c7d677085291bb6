#include "game/session_lock.hpp"

#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// The game's kind of lock (held by a second process) is what makes the world
// in use; the lock file is left out of a backup only while it is held.
TEST(SessionLock, AHeldWorldIsInUseAndItsLockFileIsLeftOutOfBackups) {
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const fs::path world = dir / "World";
  test::write_file(world / "level.dat", "level");
  EXPECT_EQ(session_lock_of(world), world / "session.lock");
  EXPECT_TRUE(session_lock_is_gone(world));
  EXPECT_EQ(world_use_state(world), WorldLockState::Unknown);
  EXPECT_TRUE(files_left_out_of_backup(world).empty());
  {
    auto holder = test::LockHolder::start(session_lock_of(world));
    ASSERT_TRUE(holder);
    EXPECT_EQ(world_use_state(world), WorldLockState::Held);
    EXPECT_EQ(files_left_out_of_backup(world), std::vector<std::string>{"session.lock"});
    EXPECT_FALSE(session_lock_is_gone(world));
  }
  EXPECT_EQ(world_use_state(world), WorldLockState::Free);
  EXPECT_TRUE(files_left_out_of_backup(world).empty());
}

}  // namespace
}  // namespace ck
