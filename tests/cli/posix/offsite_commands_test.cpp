// The off-site commands run as the real program in a fake home: config set
// offsite.target (checked with a write), sync with its texts and JSON, list
// --offsite, verify --offsite, and after the local backup folder is lost,
// restore --offsite and pull.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "settings/config.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Runs the program's off-site commands against an ordinary folder that plays the distant disk. The
// fixture makes a fake home with one two-file world, and cli() puts the test's own backup folder
// in front of each command line. The runs are separate processes, so what links them is on disk:
// the settings, the backup folder and the target. A target therefore has to be set before a sync
// can send anything, and load_settings() in the test process reads what an earlier run saved.
class OffsiteCommands : public ::testing::Test {
 protected:
  OffsiteCommands() {
    // Any of these left over from the real session could lead the program to the user's own
    // folders; with them unset, HOME decides where the settings and data go.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      env.unset(name);
    }
    env.set("HOME", home);
    test::write_file(world / "level.dat", "level");
    test::write_file(world / "region" / "r.0.0.mca", test::random_text(200000, 4));
    // The target must exist beforehand, because config set refuses a folder that is not there, as
    // the first test shows.
    fs::create_directories(offsite);
  }
  test::CliResult cli(std::vector<std::string> arguments) {
    // The global option goes before the command, so {"sync", "--json"} runs as --backup-dir
    // BACKUPS sync --json.
    arguments.insert(arguments.begin(), {"--backup-dir", backups.string()});
    return test::run_cli(arguments);
  }
  // With -q the output is the restore point's path and a newline, and cutting the last character
  // leaves the path. A failed backup is recorded but does not stop the test; if it printed
  // nothing, size() - 1 wraps to the largest value and substr gives an empty path.
  fs::path backup_world() {
    const auto made = cli({"backup", world.string(), "-q"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
    return made.out.substr(0, made.out.size() - 1);
  }

  // Declared first because the paths below are built from it, and members are initialised in the
  // order of declaration.
  test::TempDir dir;
  test::ScopedEnvironment env;
  fs::path home = dir / "home";
  fs::path world = home / ".minecraft" / "saves" / "World";
  fs::path backups = dir / "backups";
  fs::path offsite = dir / "offsite";
};

TEST_F(OffsiteCommands, ATargetIsCheckedWithAWriteBeforeItIsSet) {
  const auto missing = cli({"config", "set", "offsite.target", (dir / "unplugged").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("the folder " + (dir / "unplugged").string() + " is not there; is its disk connected?"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("offsite.target was not changed"), std::string::npos) << missing.err;
  // The refusal must come before anything is saved: the settings read back here still have no
  // target.
  EXPECT_FALSE(load_settings().offsite.target);

  const auto set = cli({"config", "set", "offsite.target", offsite.string()});
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(load_settings().offsite.target, offsite.string());
  EXPECT_TRUE(fs::is_empty(offsite));  // the write test leaves nothing
  EXPECT_EQ(cli({"config", "set", "offsite.delete_after_days", "30"}).exit_code, 0);
  EXPECT_EQ(load_settings().offsite.delete_after_days, 30u);
  // Zero days is refused, and the 30 set before it stays, as the listing below still shows.
  EXPECT_EQ(cli({"config", "set", "offsite.delete_after_days", "0"}).exit_code, 1);
  const auto shown = cli({"config"});
  EXPECT_NE(shown.out.find("offsite.target: " + offsite.string() + "\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("offsite.delete_after_days: 30\n"), std::string::npos) << shown.out;
  // Unsetting the group's name, not a single key, clears the target and the day count together.
  EXPECT_EQ(cli({"config", "unset", "offsite"}).exit_code, 0);
  EXPECT_TRUE(load_settings().offsite.unset());
}

TEST_F(OffsiteCommands, SyncSaysWhatTravelledAndTheStatus) {
  backup_world();
  // A restore point already exists here, so the missing target is all that keeps the sync waiting.
  const auto off = cli({"sync"});
  EXPECT_EQ(off.exit_code, 1);
  EXPECT_NE(off.err.find("Waiting to sync: no off-site target is set; set one with `cairnkeep-cli config set "
                         "offsite.target FOLDER`"),
            std::string::npos)
      << off.err;

  ASSERT_EQ(cli({"config", "set", "offsite.target", offsite.string()}).exit_code, 0);
  // The dry run counts what a real sync would send, one manifest for the one backup and at least
  // one object, yet the target must still be empty afterwards.
  const auto planned = cli({"sync", "--dry-run", "--json"});
  ASSERT_EQ(planned.exit_code, 0) << planned.err;
  const auto plan = nlohmann::json::parse(planned.out);
  EXPECT_EQ(plan["dry_run"], true);
  EXPECT_EQ(plan["manifests_sent"], 1);
  EXPECT_GT(plan["objects_sent"].get<int>(), 0);
  EXPECT_TRUE(fs::is_empty(offsite));

  const auto first = cli({"sync"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_NE(first.out.find(" restore point(s), "), std::string::npos) << first.out;
  EXPECT_TRUE(first.out.ends_with("Uploaded 1 backup file(s)\n")) << first.out;
  // Nothing changed since the first sync, so this one has no objects to send and reports the
  // target as up to date.
  const auto second = cli({"sync", "--json"});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  const auto report = nlohmann::json::parse(second.out);
  // Scripts read these keys, so renaming or dropping one fails here; an added key does not.
  for (const char* key :
       {"target", "dry_run", "objects_sent", "bytes_sent", "manifests_sent", "manifests_replaced", "manifests_removed",
        "objects_removed", "manifests_waiting", "manifests_kept", "listed", "seconds", "status", "problem"}) {
    EXPECT_TRUE(report.contains(key)) << key;
  }
  EXPECT_EQ(report["objects_sent"], 0);
  EXPECT_EQ(report["status"], offsite.string() + " is up to date");
  EXPECT_TRUE(report["problem"].is_null());

  const auto listed = cli({"list", "--offsite"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("\talso in the backup folder\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(offsite.string() + " holds 1 restore point(s) and "), std::string::npos) << listed.out;
  const auto verified = cli({"verify", "--offsite", "--read-data"});
  EXPECT_EQ(verified.exit_code, 0) << verified.out << verified.err;
  // A subset of 0% counts as a usage error and exits with 2, not with the 1 of a command that ran
  // and failed.
  EXPECT_EQ(cli({"verify", "--offsite", "--read-data-subset", "0%"}).exit_code, 2);
}

TEST_F(OffsiteCommands, AfterTheBackupFolderIsLostRestoreOffsiteThenPull) {
  // Two restore points of last week (named as then), so that the safety
  // backup made now has a name of its own.
  const auto last_week = [](const fs::path& point, int day) {
    // Day 1 becomes "World 01-01-2026 1200 hrs.ckp" with a file time 8 days back, day 2 the same
    // for the 2nd with 7 days back, so day 2 is the newer. The fixed "0" in the name allows
    // one-digit days only.
    const fs::path named = point.parent_path() / ("World 0" + std::to_string(day) + "-01-2026 1200 hrs.ckp");
    fs::rename(point, named);
    fs::last_write_time(named, fs::file_time_type::clock::now() - std::chrono::hours(24 * (9 - day)));
  };
  const std::string first_state = test::read_file(world / "region" / "r.0.0.mca");
  last_week(backup_world(), 1);
  // Only level.dat differs between the two points, so reading "later" after the restore proves
  // that the newest was taken.
  test::write_file(world / "level.dat", "later");
  last_week(backup_world(), 2);
  ASSERT_EQ(cli({"config", "set", "offsite.target", offsite.string()}).exit_code, 0);
  ASSERT_EQ(cli({"sync", "-q"}).exit_code, 0);
  // From here the off-site copy is the only source. The target setting survives because it is kept
  // under the home folder, not in the backup folder.
  fs::remove_all(backups);
  test::write_file(world / "region" / "r.0.0.mca", "ruined");

  // The newest restore point, from the off-site copy, over the world; the
  // world as it was is kept as a safety backup, as every restore does.
  const auto restored = cli({"restore", "--offsite", "World:latest", world.string()});
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  EXPECT_NE(restored.out.find("Downloaded and verified "), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find("Restored "), std::string::npos) << restored.out;
  EXPECT_NE(restored.out.find("Safety backup of the world as it was: "), std::string::npos) << restored.out;
  EXPECT_EQ(test::read_file(world / "region" / "r.0.0.mca"), first_state);
  EXPECT_EQ(test::read_file(world / "level.dat"), "later");

  const auto pulled = cli({"pull", "--json"});
  ASSERT_EQ(pulled.exit_code, 0) << pulled.err;
  const auto report = nlohmann::json::parse(pulled.out);
  EXPECT_EQ(report["manifests"].size(), 1u);  // the older one; the newest came with the restore
  // This is the newest point, which the restore already brought back into the backup folder, so
  // pull counts it as present and does not fetch it again.
  EXPECT_EQ(report["manifests_present"], 1);
  EXPECT_TRUE(report["problems"].empty());
  const auto all = cli({"verify", "--all"});
  EXPECT_EQ(all.exit_code, 0) << all.out << all.err;
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 3) << all.out;  // two pulled, one safety backup
}

TEST_F(OffsiteCommands, ARemoteWithoutRcloneWaitsAndSaysWhere) {
  backup_world();
  Config config = load_settings();
  config.offsite.target = "remote:backups";
  // A path under the test's own folder that is never created, so the result is the same whether or
  // not the machine has rclone installed.
  config.offsite.rclone = dir / "nowhere" / "rclone";
  // Saved from the test process because config set would first try a write to the remote, which
  // cannot work without rclone.
  ASSERT_TRUE(save_settings(config));
  const auto sync = cli({"sync"});
  EXPECT_EQ(sync.exit_code, 1);
  EXPECT_NE(sync.err.find("Waiting to sync: rclone is missing: " + (dir / "nowhere" / "rclone").string() +
                          " does not exist; install rclone there or change offsite.rclone"),
            std::string::npos)
      << sync.err;
}

}  // namespace
}  // namespace ck
