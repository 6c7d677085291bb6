/*
 * Checks the answer on whether a world is in use, first for lock files nobody holds and then
 * against a separate lock holder. The second test follows one file through held, released and held
 * again. Along the way it checks that asking changes neither the lock, the content nor the
 * modification time.
 */
#include "platform/world_lock.hpp"

#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

TEST(WorldLock, AnswersWithoutAHolder) {
  test::TempDir dir;
  test::write_file(dir / "free" / "session.lock", "\xE2\x98\x83");
  test::write_file(dir / "empty" / "session.lock", "");
  // A folder takes the place of the lock file here, while "missing" is never created at all.
  // Neither can be tested for a lock, so both give Unknown rather than Free.
  fs::create_directories(dir / "folder" / "session.lock");
  const struct {
    const char* world;
    WorldLockState expected;
  } cases[] = {
      {"free", WorldLockState::Free},
      {"empty", WorldLockState::Free},
      {"missing", WorldLockState::Unknown},
      {"folder", WorldLockState::Unknown},  // not a regular file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(world_lock_state(dir / c.world / "session.lock"), c.expected) << c.world;
  }
}

TEST(WorldLock, SeesTheGamesLockAndNeverDisturbsIt) {
  // Where the holder cannot run, the test is skipped with the reason, so its absence does not
  // count as a failure.
  if (const auto reason = test::LockHolder::unavailable_reason(); !reason.empty()) GTEST_SKIP() << reason;
  test::TempDir dir;
  const auto lock_file = dir / "world" / "session.lock";
  fs::create_directories(lock_file.parent_path());
  auto holder = test::LockHolder::start(lock_file);
  ASSERT_TRUE(holder);

  // Taken after the holder has started, so the holder's own writing is not mistaken for a change
  // made by the queries.
  const auto written = fs::last_write_time(lock_file);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(world_lock_state(lock_file), WorldLockState::Held) << "query " << i;
  // The holder's file is neither rewritten nor truncated by the queries.
  EXPECT_EQ(test::read_file(lock_file), "\xE2\x98\x83");
  EXPECT_EQ(fs::last_write_time(lock_file), written);

  holder->release();
  EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Free);
  // A new holder can take the lock again, so the queries left nothing behind.
  auto second = test::LockHolder::start(lock_file);
  ASSERT_TRUE(second);
  EXPECT_EQ(world_lock_state(lock_file), WorldLockState::Held);
}

}  // namespace
}  // namespace ck
