// Naming restore points, forgetting old ones, extracting over a folder, the
// JSON outputs and the program's help, run as the real program on real
// restore points.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/made_time.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/temp_dir.hpp"

namespace ck {
namespace {
namespace fs = std::filesystem;

// Runs the program on restore points it has just made and checks exit codes, texts, JSON and the
// files left on disk. Paths printed by a backup lose their newline here and are kept in points,
// which make_four() must fill before a test indexes it. That list runs from oldest to newest while
// WORLD:N counts from the newest, so among the four points World:1 is points[3] and World:4 is
// points[0].
std::string without_newline(const std::string& out) {
  return out.ends_with('\n') ? out.substr(0, out.size() - 1) : out;
}

class RestorePointCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path world = dir / "game" / "saves" / "World";
  fs::path backups = dir / "backups";
  std::vector<fs::path> points;  // oldest first

  test::CliResult cli(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--backup-dir", backups.string()});
    return test::run_cli(arguments);
  }

  // Four dated restore points of four states, a day apart (the newest a
  // day old), so that their order and their days are known.
  void make_four() {
    const auto now = std::chrono::system_clock::now();
    for (int i = 0; i < 4; ++i) {
      // Each state is a different text of 7 bytes, so a file read back later tells which restore
      // point it came from.
      test::write_file(world / "level.dat", "state " + std::to_string(i));
      const auto made = cli({"backup", world.string(), "--dated"});
      ASSERT_EQ(made.exit_code, 0) << made.err;
      points.push_back(without_newline(made.out));
      // The first point is set 96 hours back and the last 24. Without this all four would carry
      // nearly the same time, and neither their order nor the daily rule could be tested.
      test::set_made_time(points.back(), now - std::chrono::hours(24 * (4 - i)));
    }
  }
};

TEST_F(RestorePointCommands, EveryWayOfNamingARestorePoint) {
  make_four();
  // File names differ only by " (N)" after the first: "World DD-MM-YYYY HHMM hrs.ckp".
  const std::string first_name = points[0].filename().string();
  struct Case {
    std::string name;
    int exit_code;
    std::string chosen;  // the restore point verify reports, or the start of the error
  };
  // World:2 means the second newest, points[2]. Cutting the 4 characters of ".ckp" and adding "
  // (3)" gives the start of the third point's name, also points[2]. World:5 is past the end,
  // World:0 is taken as the start of a name that no point has, and World:World fits all four and
  // so chooses none.
  const std::vector<Case> cases = {
      {"World:latest", 0, points[3].string()},
      {"World:1", 0, points[3].string()},
      {"World:4", 0, points[0].string()},
      {world.string() + ":2", 0, points[2].string()},
      {points[1].string(), 0, points[1].string()},
      {"World:" + first_name, 0, points[0].string()},
      {first_name.substr(0, first_name.size() - 4) + " (3)", 0, points[2].string()},
      {"World:5", 1, "world \"World\" has 4 restore point(s), so it has no number 5"},
      {"World:0", 1, "no restore point of world \"World\" has a name that starts with \"0\""},
      {"World:World", 1, "\"World\" names 4 restore points of world \"World\""},
      {"Nether:latest", 1, "no world named \"Nether\" has restore points in " + backups.string()},
      {(dir / "gone.ckp").string(), 1, "the selected backup file is missing: " + (dir / "gone.ckp").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // verify suits this check because its line of output gives the full path of the point that the
    // short form led to.
    const auto verified = cli({"verify", c.name});
    EXPECT_EQ(verified.exit_code, c.exit_code) << verified.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(verified.out, "ok " + c.chosen + "\n");
    } else {
      // A point that fails is reported on standard output under the name as it was typed, so the
      // check reads out and not err.
      EXPECT_TRUE(verified.out.starts_with("FAILED " + c.name + ": " + c.chosen)) << verified.out;
    }
  }

  // extract and restore take the same forms.
  const auto extracted = cli({"extract", "World:4", (dir / "out").string()});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  EXPECT_EQ(test::read_file(dir / "out" / "level.dat"), "state 0");
  // World:3 is points[1], made from "state 1". The world still holds "state 3" at this moment, and
  // that is what the safety backup keeps.
  const auto restored = cli({"restore", "World:3", world.string()});
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_EQ(test::read_file(world / "level.dat"), "state 1");
  EXPECT_TRUE(restored.out.starts_with("Restored " + world.string() + " from " + points[1].string() +
                                       "\nSafety backup of the world as it was: "))
      << restored.out;

  // The list numbers them as WORLD:N counts, and says what each is.
  const auto listed = cli({"list", "--game-dir", (dir / "game").string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("  #1\t"), std::string::npos);
  // Both lines say 7 B because each point holds only level.dat: "state 3" in the safety backup and
  // "state 0" in the oldest one.
  EXPECT_NE(listed.out.find("\tsafety backup\t1 files, 7 B\t"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\tbackup\t1 files, 7 B\t" + points[0].string() + "\n"), std::string::npos) << listed.out;
}

// Extracting over a world is a restore: it needs --overwrite, and the world
// as it was is kept as a safety backup first.
TEST_F(RestorePointCommands, ExtractingOverAWorldNeedsOverwriteAndKeepsItAsASafetyBackup) {
  make_four();
  const fs::path out = dir / "out";
  // The level.dat is what makes this folder count as a world, which the refusal below mentions.
  test::write_file(out / "level.dat", "mine");
  // This file shows that the folder is replaced and not merged: it must be gone after the
  // extraction and turn up again in the safety backup.
  test::write_file(out / "stray.txt", "not in the restore point");

  const auto refused = cli({"extract", "World:latest", out.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, out.string() +
                             " is not empty: it holds a world; name a new or empty folder, or give --overwrite to "
                             "replace the world with the restore point (after a safety backup of it)\n");
  EXPECT_EQ(test::read_file(out / "level.dat"), "mine");

  const auto replaced = cli({"extract", "World:latest", out.string(), "--overwrite"});
  ASSERT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(test::read_file(out / "level.dat"), "state 3");
  EXPECT_FALSE(fs::exists(out / "stray.txt"));
  const std::string intro = "Safety backup of the world as it was: ";
  const auto at = replaced.out.find(intro);
  ASSERT_NE(at, std::string::npos) << replaced.out;
  // The path runs from the end of the intro to just before the final newline, which works only
  // while the safety backup line is the last one printed.
  const fs::path safety = replaced.out.substr(at + intro.size(), replaced.out.size() - at - intro.size() - 1);
  const fs::path check = dir / "check";
  ASSERT_EQ(cli({"extract", safety.string(), check.string()}).exit_code, 0);
  EXPECT_EQ(test::read_file(check / "stray.txt"), "not in the restore point");
  // Removed before the count below, where its files would be found under the test folder but in
  // none of the three parts.
  fs::remove_all(check);
  // The files of the game, the backups and the extracted world must add up to all files in the
  // test folder; a leftover staging file would raise only the left side.
  EXPECT_EQ(test::files_below(dir.path()).size(),
            test::files_below(dir / "game").size() + test::files_below(backups).size() + test::files_below(out).size())
      << "no staging or replaced folder left beside it";
}

TEST_F(RestorePointCommands, ForgetKeepsWhatTheRulesNameAndADryRunChangesNothing) {
  make_four();
  // The rules add up: keep-last 1 keeps points[3], and keep-daily 2 keeps the newest point of each
  // of two days, points[3] and points[2]. Two points are kept, not three, and the older two would
  // go.
  const auto dry = cli({"forget", "--keep-last", "1", "--keep-daily", "2", "--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_EQ(dry.out, "keep " + points[3].string() + "\nkeep " + points[2].string() + "\nwould forget " +
                         points[1].string() + "\nwould forget " + points[0].string() +
                         "\nWould forget 2 restore point(s) of 1 world(s); would free 0 object file(s), 0 B\n");
  for (const auto& point : points) EXPECT_TRUE(fs::exists(point));

  // keep-last 2 keeps the same two points as the dry run did, so points[1] and points[0] are now
  // really deleted, and --prune also removes the objects that only they used.
  const auto done = cli({"forget", "--keep-last", "2", "--world", "World", "--prune", "--json"});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  const auto report = nlohmann::json::parse(done.out);
  EXPECT_EQ(report["dry_run"], false);
  EXPECT_EQ(report["forgotten"], 2);
  EXPECT_EQ(report["pruned_objects"], 2) << "the objects of the two forgotten states";
  // The forgotten points are listed from newest to oldest, so points[1] comes before points[0].
  EXPECT_EQ(report["worlds"][0]["forgotten"][0], points[1].string());
  EXPECT_FALSE(fs::exists(points[0]));
  EXPECT_FALSE(fs::exists(points[1]));
  EXPECT_EQ(cli({"verify", "--all"}).exit_code, 0) << "what is kept is whole";

  // Without a rule forget refuses to run; it does not take the missing rule to mean that nothing
  // need be kept.
  const auto no_rule = cli({"forget"});
  EXPECT_EQ(no_rule.exit_code, 1);
  EXPECT_TRUE(no_rule.err.starts_with("no retention rule given")) << no_rule.err;
}

TEST_F(RestorePointCommands, JsonForScripts) {
  test::write_file(world / "level.dat", "level");
  test::write_file(world / "region" / "r.0.0.mca", std::string(5000, 'r'));
  const auto first = cli({"backup", world.string(), "--json"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.err, "");
  const auto made = nlohmann::json::parse(first.out);
  EXPECT_EQ(made["files"], 2);
  EXPECT_EQ(made["files_new"], 2);
  // 5 bytes of "level" and 5000 of the region file.
  EXPECT_EQ(made["bytes_read"], 5005);
  EXPECT_GT(made["bytes_added"].get<std::uint64_t>(), 0u);

  test::write_file(world / "level.dat", "level 2");
  const auto second = nlohmann::json::parse(cli({"backup", world.string(), "--json"}).out);
  EXPECT_EQ(second["files_changed"], 1);
  EXPECT_EQ(second["files_unchanged"], 1);
  EXPECT_EQ(second["objects_added"], 1) << "only the changed file's chunk is new";

  const auto verified = nlohmann::json::parse(cli({"verify", "--all", "--json"}).out);
  ASSERT_EQ(verified.size(), 2u);
  EXPECT_EQ(verified[0]["ok"], true);
  EXPECT_TRUE(verified[0]["error"].is_null());

  const auto stats = nlohmann::json::parse(cli({"stats", "--json"}).out);
  EXPECT_EQ(stats["restore_points"], 2);
  // Logical size counts each point in full, although the unchanged region file is stored once: 5 +
  // 5000 for the first point and 7 + 5000 for the second, 10012 in all.
  EXPECT_EQ(stats["logical_bytes"], 5005 + 5007);
  const auto human = cli({"stats"});
  // 10012 / 1024 is 9.78, shown with one decimal as 9.8 KiB; --bytes gives the exact number
  // instead.
  EXPECT_NE(human.out.find("logical bytes: 9.8 KiB\n"), std::string::npos) << human.out;
  EXPECT_NE(cli({"stats", "--bytes"}).out.find("logical bytes: 10012\n"), std::string::npos);
}

TEST(CliUsage, HelpVersionAndUnknownCommands) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string in_out;
    std::string in_err;
  };
  // Exit status 2 stands for a command line that cannot be understood, 0 for help or version text
  // that was asked for. The second case shows that the command is still found behind a global
  // option and its value.
  const std::vector<Case> cases = {
      {{"frobnicate"}, 2, "", "unknown command \"frobnicate\"; the commands are:\n  config "},
      {{"--backup-dir", "/x", "frobnicate"}, 2, "", "unknown command \"frobnicate\""},
      {{}, 2, "", "no command given; the commands are:"},
      {{"--version"}, 0, "writes: Cairnkeep snapshot version 3", ""},
      {{"help"}, 0, "Exit status:\n  0  success", ""},
      {{"help", "forget"}, 0, "--keep-daily N", ""},
      {{"help", "nope"}, 2, "", "unknown command \"nope\""},
      {{"forget", "--help"}, 0, "Global options (before or after the command):\n  --backup-dir DIR", ""},
      {{"restore", "--help"}, 0, "Exit status:\n", ""},
      {{"config", "set", "--help"}, 0, "Exit status:\n", ""},
      {{"list", "--no-such-option"}, 2, "", "--no-such-option"},
  };
  for (const Case& c : cases) {
    // The cases have no names of their own, so the joined arguments tell which one failed.
    std::string joined;
    for (const auto& a : c.arguments) joined += a + " ";
    SCOPED_TRACE(joined);
    const auto run = test::run_cli(c.arguments);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.out.find(c.in_out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.in_err), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace ck
