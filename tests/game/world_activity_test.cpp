/*
 * Checks that a backup and a restore of one world shut each other out, in both directions. The
 * test thread holds one claim while a second thread asks for the other; the first log line shows
 * that the second has begun to wait, and releasing the held claim lets it finish. Worlds are
 * matched by the folder they lead to, not by how the path is spelled.
 */
#include "game/world_activity.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using namespace std::chrono_literals;

// Waits up to 10 s for the log's first line.
bool heard(test::RecordingLog& log) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (log.lines().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Looks at the log again instead of reporting a timeout, so a line that arrives right at the
  // deadline still counts.
  return !log.lines().empty();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(path_to_lossy_utf8(entry.path().filename()));
  return names;
}

TEST(WorldActivity, ARestoreWaitsForTheBackupThatIsReadingTheWorld) {
  test::TempDir dir;
  const fs::path world = dir / "saves/World";
  fs::create_directories(world);
  auto backup = WorldActivity::claim_for_backup(world, nullptr, nullptr);
  ASSERT_TRUE(backup) << backup.error().message;

  test::RecordingLog log;
  // The async policy is needed: a deferred call would not start until get(), and nothing would be
  // logged. The log is declared before the future, whose destructor waits for the thread, so the
  // log outlives its use.
  auto restore = std::async(std::launch::async,
                            [&] { return WorldActivity::claim_for_restore(resolved_path(world), 7, &log, nullptr); });
  ASSERT_TRUE(heard(log));
  EXPECT_EQ(log.lines()[0],
            "Waiting for the backup of " + path_to_lossy_utf8(resolved_path(world)) + " to finish before restoring it");
  EXPECT_EQ(restore.wait_for(150ms), std::future_status::timeout) << "it did not wait";
  // Must come before get(), which would otherwise block for good on a claim held by this same
  // thread.
  backup->release();
  auto claimed = restore.get();
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(WorldActivity::restore_running(world));
  claimed->release();
  EXPECT_FALSE(WorldActivity::restore_running(world));
  EXPECT_EQ(names_in(dir / "saves"), std::vector<std::string>{"World"}) << "a lock file was left";
}

// The same world by another spelling: another case of its name, a link.
TEST(WorldActivity, ABackupWaitsForARestoreOfTheSameWorldHoweverItIsNamed) {
  test::TempDir dir;
  const fs::path world = dir / "saves/World";
  fs::create_directories(world);
  std::error_code error;
  // Making a link can be refused, for instance on Windows without the privilege; the loop then
  // tries the plain spelling a second time.
  fs::create_directory_symlink(dir / "saves", dir / "linked saves", error);
  const bool links = !error;
  for (const fs::path& spelling : {world, dir / "saves/WORLD", links ? dir / "linked saves/World" : world}) {
    SCOPED_TRACE(path_to_lossy_utf8(spelling));
    auto restore = WorldActivity::claim_for_restore(resolved_path(world), 9, nullptr, nullptr);
    ASSERT_TRUE(restore) << restore.error().message;
    test::RecordingLog log;
    auto backup =
        std::async(std::launch::async, [&] { return WorldActivity::claim_for_backup(spelling, &log, nullptr); });
    ASSERT_TRUE(heard(log));
    EXPECT_EQ(log.lines()[0],
              "Waiting for the restore of " + path_to_lossy_utf8(spelling) + " to finish before backing it up");
    restore->release();
    // The backup's claim is a temporary that ends with this statement, which the next pass needs
    // in order to claim the restore again.
    EXPECT_TRUE(backup.get());
  }

  // Another world of the same folder does not wait.
  auto restore = WorldActivity::claim_for_restore(resolved_path(world), 10, nullptr, nullptr);
  // This claim stays held to the end of the test, so both checks below run against a restore in
  // progress.
  ASSERT_TRUE(restore);
  fs::create_directories(dir / "saves/Other");
  test::RecordingLog log;
  EXPECT_TRUE(WorldActivity::claim_for_backup(dir / "saves/Other", &log, nullptr));
  EXPECT_TRUE(log.lines().empty());

  // A stop ends the wait.
  StopFlag stop;
  // Requested before the claim, because the call runs on the thread that holds the restore and
  // would otherwise never return.
  stop.request();
  auto stopped = WorldActivity::claim_for_backup(world, nullptr, &stop);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, kStoppedMessage);
}

}  // namespace
}  // namespace ck
