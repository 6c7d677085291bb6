// The monitor's own backups report what they leave out in the monitor log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "monitor/monitor_operations.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using CollectingLog = test::RecordingLog;

TEST(MonitorOperations, ABackupLogsTheFifoItSkips) {
  test::TempDir dir;
  const fs::path world = dir / "game" / "saves" / "World";
  test::write_file(world / "level.dat", "level");
  // A FIFO stands in for anything that is neither a regular file nor a folder. Opening one for
  // reading normally blocks until a writer appears, so a backup that tried to copy it could hang.
  const fs::path fifo = world / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  CollectingLog log;
  const auto created =
      default_monitor_operations().create_snapshot(world, dir / "backups", BackupMode::Separate, log, nullptr);
  ASSERT_TRUE(created) << created.error().message;
  // The whole log is compared, so a line about level.dat or a second one about the pipe would fail
  // too.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Skipped " + fifo.string() + ": not a regular file or folder"});
}

}  // namespace
}  // namespace ck
