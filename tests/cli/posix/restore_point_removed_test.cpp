// A restore point that another process forgets (and prunes) while a restore
// reads it: the restore says so and leaves the world as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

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

TEST(RestorePointRemoved, DuringARestoreIsSaidSoAndTheWorldStays) {
  test::TempDir dir;
  test::ScopedEnvironment environment;
  environment.set("APPDATA", dir / "appdata");
  const fs::path saves = dir / "game/saves";
  const fs::path world = saves / "World";
  const std::string backups = text(dir / "backups");
  test::write_file(world / "level.dat", "old");
  test::write_file(world / "region/r.0.0.mca", test::random_text(2u << 20, 1));
  const test::CliResult old_point = test::run_cli({"--backup-dir", backups, "backup", text(world), "--dated"});
  ASSERT_EQ(old_point.exit_code, 0) << old_point.err;
  const std::string point = old_point.out.substr(0, old_point.out.find('\n'));
  test::write_file(world / "level.dat", "new");
  test::write_file(world / "region/r.0.0.mca", test::random_text(2u << 20, 2));
  ASSERT_EQ(test::run_cli({"--backup-dir", backups, "backup", text(world), "--dated"}).exit_code, 0);
  const auto before = test::tree_contents(world);

  // The restore of the older point is held in the middle of its work while
  // another process forgets that point and prunes its objects.
  test::TempDir capture;
  const pid_t restore =
      test::start_cli({"--backup-dir", backups, "restore", point, text(world)}, capture / "out", capture / "err");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!has_staging_folder(saves) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(restore, SIGSTOP);
  ASSERT_TRUE(has_staging_folder(saves)) << test::read_file(capture / "err");
  const test::CliResult forgot =
      test::run_cli({"--backup-dir", backups, "forget", "--keep-last", "2", "--world", "World", "--prune"});
  // Two restore points and the safety backup: the oldest goes.
  ASSERT_EQ(forgot.exit_code, 0) << forgot.err;
  ASSERT_FALSE(fs::exists(point));
  ::kill(restore, SIGCONT);

  EXPECT_EQ(test::wait_exit_code(restore), 1);
  EXPECT_EQ(test::read_file(capture / "err"),
            "the restore point " + point +
                " was removed while it was being restored (another Cairnkeep process forgot it); the world was left "
                "as it was\n");
  EXPECT_TRUE(test::tree_contents(world) == before);
}

}  // namespace
}  // namespace ck
