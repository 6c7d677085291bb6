// Restore points are ordered by when they were made, which a copy of the
// backup folder does not change: retention keeps one of each day and
// WORLD:latest is the newest, whatever the files' times say.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/made_time.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

std::string text(const fs::path& path) {
  return path_to_lossy_utf8(path);
}

TEST(RestorePointTime, ACopiedBackupFolderKeepsItsOrderAndItsDays) {
  test::TempDir dir;
  const fs::path world = dir / "game/saves/World";
  const fs::path backups = dir / "backups";
  const auto now = std::chrono::system_clock::now();
  std::vector<fs::path> points;  // oldest first, a day apart
  for (int i = 0; i < 5; ++i) {
    test::write_file(world / "level.dat", "state " + std::to_string(i));
    const test::CliResult made = test::run_cli({"--backup-dir", text(backups), "backup", text(world), "--dated"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    points.push_back(made.out.substr(0, made.out.find('\n')));
    test::set_made_time(points.back(), now - std::chrono::hours(24 * (4 - i) + 1));
  }
  // `cp -r` gives every file the time of the copy; the same time for all.
  const fs::path copy = dir / "copy";
  ASSERT_EQ(std::system(("cp -r '" + text(backups) + "' '" + text(copy) + "'").c_str()), 0);
  const auto copied_at = fs::file_time_type::clock::now();
  std::vector<fs::path> copied;
  for (const auto& point : points) {
    copied.push_back(copy / point.lexically_relative(backups));
    fs::last_write_time(copied.back(), copied_at);
  }

  const test::CliResult kept = test::run_cli({"--backup-dir", text(copy), "forget", "--keep-daily", "7", "--dry-run"});
  ASSERT_EQ(kept.exit_code, 0) << kept.err;
  std::string expected;
  for (auto it = copied.rbegin(); it != copied.rend(); ++it) expected += "keep " + text(*it) + "\n";
  expected += "Would forget 0 restore point(s) of 1 world(s); would free 0 object file(s), 0 B\n";
  EXPECT_EQ(kept.out, expected);

  for (const auto& [name, index] : std::vector<std::pair<std::string, std::size_t>>{
           {"World:latest", 4}, {"World:1", 4}, {"World:2", 3}, {"World:5", 0}}) {
    SCOPED_TRACE(name);
    const test::CliResult verified = test::run_cli({"--backup-dir", text(copy), "verify", name});
    EXPECT_EQ(verified.out, "ok " + text(copied[index]) + "\n");
  }
}

}  // namespace
}  // namespace ck
