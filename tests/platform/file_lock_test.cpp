/*
 * Checks within one process that a lock file admits one holder at a time, that a moved lock stays
 * held, and that a missing folder is an error. The result of try_acquire has two layers: the outer
 * one fails on an error, the inner one is empty when the lock is already held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/file_lock.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using namespace std::chrono_literals;

TEST(FileLock, ExcludesASecondHolderInTheSameProcess) {
  test::TempDir dir;
  const auto lock_file = dir / "folder.lock";
  auto first = FileLock::acquire(lock_file);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(std::filesystem::exists(lock_file));

  auto busy = FileLock::try_acquire(lock_file);
  ASSERT_TRUE(busy) << busy.error().message;
  EXPECT_FALSE(busy->has_value());

  // A waiting holder on another thread gets the lock only once it is released.
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    auto second = FileLock::acquire(lock_file);
    acquired = second.has_value();
  });
  // Gives the waiter time to reach acquire. On a slow machine the next check may pass before the
  // waiter has tried, but it cannot fail wrongly.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(acquired);
  // Must come before the join, or the waiter would never get the lock and the join would never
  // return.
  first->release();
  waiter.join();
  EXPECT_TRUE(acquired);

  // Released by the waiter's destructor: free again, and the file stays.
  auto again = FileLock::try_acquire(lock_file);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->has_value());
  EXPECT_TRUE(std::filesystem::exists(lock_file));
}

TEST(FileLock, MovedLockStaysHeldUntilItsLastOwnerReleases) {
  test::TempDir dir;
  const auto lock_file = dir / "folder.lock";
  FileLock moved;
  {
    auto first = FileLock::acquire(lock_file);
    ASSERT_TRUE(first);
    // The moved-from lock is destroyed at the end of this block and must not release what moved
    // now owns.
    moved = std::move(*first);
  }
  EXPECT_TRUE(moved.is_held());
  EXPECT_FALSE(FileLock::try_acquire(lock_file)->has_value());
  moved.release();
  EXPECT_TRUE(FileLock::try_acquire(lock_file)->has_value());
}

TEST(FileLock, MissingFolderIsAnError) {
  test::TempDir dir;
  const auto result = FileLock::try_acquire(dir / "missing" / "folder.lock");
  ASSERT_FALSE(result);
  EXPECT_FALSE(result.error().message.empty());
}

}  // namespace
}  // namespace ck
