// A backup folder on a disk that has become read-only: every command that
// writes there fails with one line that names the backup folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/faults/posix/tmpfs_mount.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Backs up one small world to a tmpfs disk, makes the disk read-only and then runs four commands,
// each of which must exit with 1 and name the backup folder in its error output. The backup has to
// come before the remount, since World:latest needs a restore point to name.
std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

TEST(ReadOnlyBackupFolder, EveryWritingCommandNamesIt) {
  test::TempDir dir;
  test::ScopedEnvironment environment;
  environment.set("APPDATA", dir / "appdata");
  const fs::path world = dir / "game/saves/World";
  test::write_file(world / "level.dat", "level");
  test::TmpfsMount disk(dir / "backups", "size=4m");
  CK_MOUNT_OR_SKIP(disk);
  const std::string backups = text(disk.folder());
  ASSERT_EQ(test::run_cli({"--backup-dir", backups, "backup", text(world), "--dated"}).exit_code, 0);
  ASSERT_TRUE(disk.make_read_only());

  // With a single restore point, forget --keep-last 1 has nothing to drop, yet it must fail too.
  // The restore writes here as well, because it first keeps a safety backup of the world.
  const std::vector<std::vector<std::string>> commands = {
      {"backup", text(world)},
      {"forget", "--keep-last", "1"},
      {"prune"},
      {"restore", "World:latest", text(world)},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    std::vector<std::string> arguments = {"--backup-dir", backups};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const test::CliResult run = test::run_cli(arguments);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(backups), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace ck
