/*
 * Runs the monitor's default storage operations on a real backup folder and checks what they log
 * and what they leave on disk. Each test first takes the backup lock itself, so that a backup on a
 * second thread has to wait. The first line in the recording log signals that the wait has begun;
 * only then does the test release the lock or request the stop.
 */
#include "monitor/monitor_operations.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "storage/backup_lock.hpp"
#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {

namespace fs = std::filesystem;

using RecordingLog = test::RecordingLog;

// A backup the monitor starts says in the monitor's log that it waits for
// another process and which damaged object it replaced.
TEST(MonitorOperations, ABackupReportsItsWaitAndItsRepairsToTheMonitorLog) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  const fs::path backups = dir / "backups";
  test::write_file(world / "level.dat", "level data");
  const MonitorOperations operations = default_monitor_operations();

  RecordingLog log;
  auto held = BackupLock::acquire(backups);
  ASSERT_TRUE(held) << held.error().message;
  // A placeholder that the thread overwrites; it is read only after the join.
  Result<fs::path> first = fail("not run");
  std::thread backup([&] { first = operations.create_snapshot(world, backups, BackupMode::Separate, log, nullptr); });
  // Released after the waiting line, or after 10 s when it never comes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The deadline lets a missing line end in a failed check below instead of a hang.
  while (log.lines().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  { auto release = std::move(*held); }
  backup.join();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Waiting for another Cairnkeep process to finish with the "
                                                  "backup folder " +
                                                  path_to_lossy_utf8(backups)});

  // The world has a single small file, so its first chunk leads to the stored object: the manifest
  // gives the digest, and the digest gives the path.
  const std::string digest = read_manifest(*first).value().files.at(0).chunks.at(0).sha256;
  const fs::path object = object_path(shared_store_path(backups), digest);
  // The world stays unchanged, so the second backup needs this same object again and has to notice
  // that it was cut to 3 bytes.
  fs::resize_file(object, 3);
  RecordingLog second_log;
  ASSERT_TRUE(operations.create_snapshot(world, backups, BackupMode::Separate, second_log, nullptr));
  EXPECT_EQ(second_log.lines(), std::vector<std::string>{"Replaced a damaged backup object with a verified copy: " +
                                                         path_to_lossy_utf8(object)});
}

// The monitor's stop flag reaches the operations it runs: a backup that
// waits for another process's lock, and the maintenance pass, give up
// without committing anything.
TEST(MonitorOperations, TheMonitorsStopEndsItsBackupAndMaintenance) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  const fs::path backups = dir / "backups";
  test::write_file(world / "level.dat", "level data");
  // Shared with the operations, so a request made later still reaches a backup that is already
  // running.
  auto stop = std::make_shared<StopFlag>();
  const MonitorOperations operations = default_monitor_operations(stop);

  RecordingLog log;
  auto held = BackupLock::acquire(backups);
  ASSERT_TRUE(held) << held.error().message;
  auto backup = std::async(std::launch::async, [&] {
    return operations.create_snapshot(world, backups, BackupMode::Separate, log, nullptr);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (log.lines().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The lock is still held here, so only the stop can end the wait.
  stop->request();
  // Bounded when the stop is not heeded: the lock goes after 20 s.
  const bool ended = backup.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  { auto release = std::move(*held); }
  // Measured before the lock was released but checked after it, so that even a backup that ignored
  // the stop can finish and get() below returns.
  EXPECT_TRUE(ended) << "the stop did not end the wait for the lock";
  const Result<fs::path> made = backup.get();
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, kStoppedMessage);
  // Other files may remain in the folder; only a restore point would mean that something was
  // committed.
  for (const auto& path : test::files_below(backups)) EXPECT_NE(path.extension(), ".ckp") << path;

  // The flag stays set, so both maintenance steps start already stopped. That must not be logged
  // as an error.
  RecordingLog maintenance;
  EXPECT_EQ(operations.convert_legacy(backups, maintenance), 0u);
  (void)operations.consolidate(backups, maintenance);
  for (const auto& line : maintenance.lines()) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

}  // namespace
}  // namespace ck
