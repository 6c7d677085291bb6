// What the commands say on stderr about the settings they run with: a
// settings file that cannot be used, folders that fall back to the
// temporary folder, and how to name a game folder when none was found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A user without a home folder (a service unit): no variable that names a
// per-user folder, and a temporary folder of the test's own.
class SettingsWarnings : public ::testing::Test {
 protected:
  SettingsWarnings() {
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      env.unset(name);
    }
    env.set("TMPDIR", temporary);
    fs::create_directories(temporary);
    test::write_file(world / "level.dat", "level");
  }
  test::TempDir dir;
  test::ScopedEnvironment env;
  fs::path temporary = fs::canonical(dir.path()) / "tmp";
  fs::path world = dir / "World";
  std::string settings_folder = (temporary / "Quillmoor").string();
  std::string backup_folder = (temporary / "Minecraft World Backups").string();
};

TEST_F(SettingsWarnings, FoldersInTheTemporaryFolderAreNamedWithTheWayOut) {
  const std::string elsewhere = (dir / "backups").string();
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases = {
      {"config", {"config"}},
      {"backup", {"backup", world.string()}},
      // No game folder is found here, so the monitor ends right after its warnings.
      {"monitor", {"monitor"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::CliResult fallback = test::run_cli(c.arguments);
    EXPECT_TRUE(
        contains(fallback.err, "warning: no home folder is set, so the settings and the monitor log are kept in " +
                                   settings_folder + " inside the temporary folder"))
        << fallback.err;
    EXPECT_TRUE(contains(fallback.err, "warning: no home folder is set, so backups go to " + backup_folder +
                                           " inside the temporary folder, which the system may empty at any restart; "
                                           "give --backup-dir to choose a lasting backup folder"))
        << fallback.err;

    // A backup folder of the user's choice is no fallback.
    std::vector<std::string> chosen = {"--backup-dir", elsewhere};
    chosen.insert(chosen.end(), c.arguments.begin(), c.arguments.end());
    const test::CliResult given = test::run_cli(chosen);
    EXPECT_TRUE(contains(given.err, "kept in " + settings_folder)) << given.err;
    EXPECT_FALSE(contains(given.err, "backups go to")) << given.err;

    // With a home folder, nothing is at risk and nothing is said.
    test::ScopedEnvironment home;
    home.set("HOME", dir / "home");
    const test::CliResult at_home = test::run_cli(c.arguments);
    EXPECT_FALSE(contains(at_home.err, "warning:")) << at_home.err;
  }
}

TEST_F(SettingsWarnings, ConfigSaysWhereTheSettingsFileStopsParsing) {
  test::write_file(temporary / "Quillmoor" / "config.json",
                   "{\n  \"game_dirs\": [\"/srv/mc\"],\n  \"backup_dir\": \"/srv/backups\",\n}");
  const test::CliResult run = test::run_cli({"--backup-dir", (dir / "backups").string(), "config"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(contains(run.err, "warning: the settings file " + settings_folder +
                                    "/config.json cannot be used (the file is not valid JSON at line 4, column 1: "
                                    "expected a field name in quotes, found '}'); the defaults stand in for it"))
      << run.err;
  EXPECT_TRUE(contains(run.out, "game_dirs: []\n")) << run.out;
}

TEST_F(SettingsWarnings, NoGameFolderFoundSaysHowToNameOne) {
  const std::string hint =
      "Name a game folder with --game-dir, or add it to \"game_dirs\" in " + settings_folder + "/config.json\n";
  const test::CliResult discovered = test::run_cli({"discover"});
  EXPECT_EQ(discovered.exit_code, 0);
  EXPECT_EQ(discovered.out, "");
  EXPECT_EQ(discovered.err, "No Minecraft game folder was found. " + hint);

  const test::CliResult monitored = test::run_cli({"--backup-dir", (dir / "backups").string(), "monitor"});
  EXPECT_EQ(monitored.exit_code, 1);
  EXPECT_TRUE(contains(monitored.err, "ERROR: no Minecraft game folders found.\n" + hint)) << monitored.err;

  const test::CliResult listed = test::run_cli({"--backup-dir", (dir / "backups").string(), "list"});
  EXPECT_TRUE(contains(listed.err, "No Minecraft game folder was found. " + hint)) << listed.err;
}

}  // namespace
}  // namespace ck
