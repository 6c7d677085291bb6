// End to end through cairnkeep-cli: back up, change, restore, list. The
// commands run through the POSIX shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/path_text.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Double quotes keep a path with spaces together as one shell word. The path is inserted as it is,
// so it must hold no character that the shell still interprets between double quotes.
std::string quoted(const fs::path& path) {
  return "\"" + path_to_lossy_utf8(path) + "\"";
}

// Without a newline find gives npos, and the whole text comes back.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(RestoreCli, RestoresTheFirstStateAndKeepsTheChangedOneAsSafetyBackup) {
  test::TempDir dir;
  // The settings folder, and with it the monitor log, of this test alone.
  test::ScopedEnvironment environment;
  // Has to be set before the first command runs, because the child processes inherit it.
  environment.set("APPDATA", dir / "appdata");
  const fs::path game = dir / "game";
  const fs::path world = game / "saves" / "World";
  const fs::path backup = dir / "backup";
  const std::string backup_option = "--backup-dir " + quoted(backup);
  test::copy_fixture("worlds/small", world);
  const auto first_state = test::tree_contents(world);

  const test::CliResult backed_up = test::run_cli_line(backup_option + " backup " + quoted(world));
  ASSERT_EQ(backed_up.exit_code, 0) << backed_up.err;
  // The backup command prints the path of the new restore point on its first line, and the restore
  // below is given exactly that path.
  const fs::path first_point = path_from_utf8(first_line(backed_up.out));
  ASSERT_TRUE(fs::is_regular_file(first_point)) << backed_up.out;

  test::copy_fixture("worlds/small-after-session", world);
  // A file the restore point does not have: the restore must remove it from the world, and the
  // safety backup must keep it.
  test::write_file(world / "added-later.txt", "made after the backup");
  const auto changed_state = test::tree_contents(world);

  const test::CliResult restored =
      test::run_cli_line(backup_option + " restore " + quoted(first_point) + " " + quoted(world));
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  // The fixed restore line, then the safety backup that holds the replaced world.
  const std::string restore_line =
      "Restored " + path_to_lossy_utf8(world) + " from " + path_to_lossy_utf8(first_point) + "\n";
  const std::string safety_intro = restore_line + "Safety backup of the world as it was: ";
  ASSERT_TRUE(restored.out.starts_with(safety_intro) && restored.out.ends_with("\n")) << restored.out;
  // Cuts out what lies between the fixed text and the final newline. The check above makes the
  // subtraction hold: the fixed text ends with a space and the output with a newline, so the
  // output is at least one character longer.
  const fs::path safety =
      path_from_utf8(restored.out.substr(safety_intro.size(), restored.out.size() - safety_intro.size() - 1));
  ASSERT_TRUE(fs::is_regular_file(safety)) << restored.out;
  EXPECT_EQ(test::tree_contents(world), first_state);
  // The search runs from the "] " that ends the log line's prefix to the newline, so the message
  // has to fill the rest of the line.
  const std::string log = test::read_file(dir / "appdata" / "Quillmoor" / "monitor.log");
  EXPECT_NE(log.find("] " + first_line(restored.out) + "\n"), std::string::npos) << log;

  const test::CliResult listed = test::run_cli_line(backup_option + " list --json --game-dir " + quoted(game));
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  // With exceptions turned off, bad JSON gives a discarded value, and the test can fail with the
  // output shown.
  const auto catalogue = nlohmann::json::parse(listed.out, nullptr, false);
  ASSERT_FALSE(catalogue.is_discarded()) << listed.out;
  ASSERT_EQ(catalogue.size(), 1U) << listed.out;
  const auto& entry = catalogue[0];
  EXPECT_EQ(entry["world_name"], "World");
  EXPECT_EQ(entry["game_label"], "game");
  EXPECT_EQ(entry["world_path"], path_to_lossy_utf8(world));
  EXPECT_TRUE(entry["preview"].is_object());
  ASSERT_EQ(entry["restore_points"].size(), 2U);
  std::vector<std::string> points;
  for (const auto& point : entry["restore_points"]) {
    EXPECT_TRUE(point["modified_time"].is_number_integer());
    points.push_back(point["file_path"].get<std::string>());
  }
  ASSERT_NE(std::find(points.begin(), points.end(), path_to_lossy_utf8(first_point)), points.end());
  // Of the two restore points, takes the one that is not the first backup, whatever their order.
  const std::string other = points[0] == path_to_lossy_utf8(first_point) ? points[1] : points[0];
  EXPECT_EQ(other, path_to_lossy_utf8(safety)) << "the restore names the safety backup the catalogue lists";
  // The safety backup was made last, so it has to stand first in the list.
  EXPECT_EQ(entry["restore_points"][0]["kind"], "safety backup");

  const fs::path check = dir / "check";
  // The extraction gets no backup folder option; the path of the restore point is enough to find
  // its data.
  const test::CliResult extracted = test::run_cli_line("extract " + quoted(safety) + " " + quoted(check));
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  EXPECT_EQ(test::tree_contents(check), changed_state);
}

// Neither the backup folder nor the world exists here, yet the message is about the restore point.
// The whole error output is compared, so an additional line would fail the test too.
TEST(RestoreCli, MissingRestorePointFailsWithOneLine) {
  test::TempDir dir;
  test::ScopedEnvironment environment;
  environment.set("APPDATA", dir / "appdata");
  const test::CliResult run = test::run_cli_line("--backup-dir " + quoted(dir / "backup") + " restore " +
                                                 quoted(dir / "none.ckp") + " " + quoted(dir / "game/saves/World"));
  EXPECT_NE(run.exit_code, 0);
  EXPECT_EQ(run.err, "the selected backup file is missing: " + path_to_lossy_utf8(dir / "none.ckp") +
                         "; `cairnkeep-cli list` shows the restore points\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace ck
