// A backup of a world that starts while another process restores the same
// world waits for the restore and then backs up the restored world, never
// a mix of the old and the new one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

bool has_staging_folder(const fs::path& saves) {
  std::error_code error;
  for (fs::directory_iterator it(saves, error), end; !error && it != end; it.increment(error)) {
    const std::string name = text(it->path().filename());
    if (name.starts_with(".World.restore-") && !name.ends_with(".lock")) return true;
  }
  return false;
}

TEST(BackupDuringRestore, WaitsForTheRestoreAndBacksUpTheRestoredWorld) {
  test::TempDir dir;
  test::ScopedEnvironment environment;
  environment.set("APPDATA", dir / "appdata");
  const fs::path saves = dir / "game/saves";
  const fs::path world = saves / "World";
  const std::string backups = text(dir / "backups");
  for (int i = 0; i < 4; ++i) {
    test::write_file(world / ("region/r." + std::to_string(i) + ".mca"),
                     test::random_text(256u << 10, static_cast<std::uint32_t>(i)));
  }
  test::write_file(world / "level.dat", "the old state");
  const test::CliResult first = test::run_cli({"--backup-dir", backups, "backup", text(world)});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string point = first.out.substr(0, first.out.find('\n'));
  const auto restored_state = test::tree_contents(world);
  // The next session rewrote every region file.
  for (int i = 0; i < 4; ++i) {
    test::write_file(world / ("region/r." + std::to_string(i) + ".mca"),
                     test::random_text(256u << 10, static_cast<std::uint32_t>(100 + i)));
  }
  test::write_file(world / "level.dat", "the new state");

  test::TempDir capture;
  const pid_t restore =
      test::start_cli({"--backup-dir", backups, "restore", point, text(world)}, capture / "out", capture / "err");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!has_staging_folder(saves) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The restore is held right there, in the middle of its work, until the
  // backup has said that it waits (or for 10 s, when it never says so).
  ::kill(restore, SIGSTOP);
  ASSERT_TRUE(has_staging_folder(saves)) << test::read_file(capture / "err");
  test::TempDir backup_capture;
  const pid_t backup = test::start_cli({"--backup-dir", backups, "backup", text(world), "--dated"},
                                       backup_capture / "out", backup_capture / "err");
  const std::string waiting = "Waiting for the restore of " + text(world) + " to finish before backing it up\n";
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!test::read_file(backup_capture / "err").starts_with(waiting) && std::chrono::steady_clock::now() < patience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(restore, SIGCONT);
  ASSERT_EQ(test::wait_exit_code(restore), 0) << test::read_file(capture / "err");
  ASSERT_EQ(test::wait_exit_code(backup), 0) << test::read_file(backup_capture / "err");
  EXPECT_TRUE(test::read_file(backup_capture / "err").starts_with(waiting)) << test::read_file(backup_capture / "err");

  const fs::path check = dir / "check";
  const std::string made_out = test::read_file(backup_capture / "out");
  const std::string made = made_out.substr(0, made_out.find('\n'));
  ASSERT_EQ(test::run_cli({"extract", made, text(check)}).exit_code, 0);
  EXPECT_TRUE(test::tree_contents(check) == restored_state) << "the backup is not the restored world";
}

}  // namespace
}  // namespace ck
