/*
 * Checks that one holder of a backup folder's lock keeps a second one waiting, and that a folder
 * which cannot be created gives an error. The waiting case runs the second acquire on its own
 * thread and uses its log line as the signal that it has begun to wait.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

using namespace std::chrono_literals;

using RecordingLog = test::RecordingLog;

TEST(BackupLock, CreatesTheFolderAndMakesASecondHolderWaitWithALogLine) {
  test::TempDir dir;
  const auto backup = dir / "Minecraft World Backups";
  auto first = BackupLock::acquire(backup);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(std::filesystem::exists(backup_lock_path(backup)));

  RecordingLog log;
  std::atomic<bool> acquired{false};
  std::thread second([&] {
    auto lock = BackupLock::acquire(backup, &log);
    acquired = lock.has_value();
  });
  while (log.lines().empty()) std::this_thread::sleep_for(5ms);
  // The line appears while the first lock is still held, so the second acquire cannot have
  // returned yet. Moving the lock into the inner scope below releases it there.
  EXPECT_FALSE(acquired);
  { auto release = std::move(*first); }
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{"Waiting for another Cairnkeep process to finish with the backup folder " +
                                     path_to_lossy_utf8(backup)});
}

TEST(BackupLock, UncreatableFolderIsReported) {
  test::TempDir dir;
  test::write_file(dir / "file", "x");
  // The parent is a regular file, so no folder can be made beneath it.
  const auto result = BackupLock::acquire(dir / "file" / "backups");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message.starts_with("create backup folder ")) << result.error().message;
}

}  // namespace
}  // namespace ck
