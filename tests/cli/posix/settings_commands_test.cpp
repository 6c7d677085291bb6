// The discover and config commands, run as the real program in a fake home.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/config.hpp"
#include "tests/support/posix/cli_process.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// The program with shell words for arguments; `errors`, when given,
// receives stderr (as a file).
test::CliResult run_cli(const std::string& arguments, const fs::path& errors = {}) {
  test::CliResult run = test::run_cli_line(arguments);
  // The file is written even when stderr was empty, so a path reused for several runs holds only
  // the last run's text, and a quiet run reads back as "".
  if (!errors.empty()) test::write_file(errors, run.err);
  return run;
}

// The environment is the one thing the test process and the program it starts share.
// save_settings() and load_settings() called here therefore work on the same config.json as the
// commands do, as long as the variables are set before either is used.
class SettingsCommands : public ::testing::Test {
 protected:
  SettingsCommands() {
    // With these gone, HOME alone decides where the folders are: settings land in home/.config, as
    // the tests spell it, and nothing from the account running the tests can add a game folder to
    // the output.
    for (const char* name : {"APPDATA", "LOCALAPPDATA", "USERPROFILE", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      env.unset(name);
    }
    // Printed paths are compared character for character, so home is spelled with symbolic links
    // already resolved. canonical() needs an existing path, which is why "home" is appended
    // afterwards: the folder is not there until a test writes below it.
    home = fs::canonical(dir.path()) / "home";
    env.set("HOME", home);
  }
  test::TempDir dir;
  test::ScopedEnvironment env;
  fs::path home;
};

TEST_F(SettingsCommands, DiscoverPrintsOneGameFolderALineInOrder) {
  fs::create_directories(home / ".minecraft" / "saves");
  fs::create_directories(home / ".local/share/PrismLauncher/instances/A/minecraft/saves");
  fs::create_directories(home / "server" / "saves");
  Config config;
  // The second folder is configured but never created. discover has to leave it out without
  // failing, so only three of the four candidates appear in the output.
  config.game_dirs = {home / "server", home / "not-a-game-folder"};
  ASSERT_TRUE(save_settings(config));

  const test::CliResult run = run_cli("discover");
  EXPECT_EQ(run.exit_code, 0);
  // The whole output is compared, which fixes the order too: the default .minecraft folder, then
  // the launcher's instance, then what the settings file adds.
  EXPECT_EQ(run.out, (home / ".minecraft").string() + "\n" +
                         (home / ".local/share/PrismLauncher/instances/A/minecraft").string() + "\n" +
                         (home / "server").string() + "\n");
}

TEST_F(SettingsCommands, ConfigShowsTheFileItsValuesAndTheBackupFolder) {
  const fs::path file = home / ".config" / "Quillmoor" / "config.json";
  // No settings file exists at this point, so these are the defaults. backup_dir is the stored
  // value and stays null, while backup_folder is the folder that would really be used, here the
  // one under Documents.
  const test::CliResult defaults = run_cli("config");
  EXPECT_EQ(defaults.exit_code, 0);
  EXPECT_EQ(defaults.out, "settings_file: " + file.string() +
                              "\n"
                              "game_dirs: []\n"
                              "backup_dir: null\n"
                              "backup_mode: null\n"
                              "sound_enabled: true\n"
                              "backup_folder: " +
                              (home / "Documents" / "Minecraft World Backups").string() +
                              "\n"
                              "monitor_log: " +
                              (home / ".config" / "Quillmoor" / "monitor.log").string() + "\n");

  test::write_file(file, R"({"game_dirs": ["/g/one", "/g/two"], "backup_dir": "/b", "backup_mode": "overwrite",
                             "sound_enabled": false})");
  const test::CliResult saved = run_cli("config");
  // Two forms change with the content: an empty game_dirs prints as [] on its own line, a filled
  // one as an indented line for each folder. backup_folder now follows backup_dir.
  EXPECT_EQ(saved.out, "settings_file: " + file.string() +
                           "\n"
                           "game_dirs:\n"
                           "  /g/one\n"
                           "  /g/two\n"
                           "backup_dir: /b\n"
                           "backup_mode: overwrite\n"
                           "sound_enabled: false\n"
                           "backup_folder: /b\n"
                           "monitor_log: " +
                           (home / ".config" / "Quillmoor" / "monitor.log").string() + "\n");
  // The option outranks the file, which still says /b, for this one run.
  EXPECT_NE(run_cli("--backup-dir /elsewhere config").out.find("backup_folder: /elsewhere\n"), std::string::npos);
}

// Each change goes through the dashboard's writer; a setting never set is
// never written, so undoing every change gives back the file's exact bytes.
TEST_F(SettingsCommands, ConfigSetAndUnsetChangeOnlyWhatTheyName) {
  const fs::path file = home / ".config" / "Quillmoor" / "config.json";
  // This text has to match the settings writer's own layout, down to the missing final newline,
  // because it is compared byte for byte once the changes are undone. It holds no retention key,
  // so that key must vanish again and not stay behind as an empty object.
  const std::string original =
      "{\n  \"game_dirs\": [],\n  \"backup_dir\": null,\n  \"backup_mode\": \"separate\",\n"
      "  \"sound_enabled\": false\n}";
  test::write_file(file, original);
  fs::create_directories(home / "server" / "saves");

  // An empty out means that nothing may be printed on stdout. Exit code 1 stands for a key or
  // value that is refused, 2 for a command line that is incomplete.
  struct Step {
    std::string arguments;
    int exit_code;
    std::string out;  // the line printed (without " in <file>")
  };
  // The steps run in order on one file. The same folder is added twice and reported as added both
  // times, and the refused steps come after the accepted ones, so the settings loaded afterwards
  // also show that a refusal changed nothing.
  const Step steps[] = {
      {"config set retention.keep_daily 7", 0, "Set retention.keep_daily to 7"},
      {"config set retention.keep_last 3", 0, "Set retention.keep_last to 3"},
      {"config set backup_mode overwrite", 0, "Set backup_mode to overwrite"},
      {"config add-game-dir " + (home / "server").string(), 0, "Added " + (home / "server").string() + " to game_dirs"},
      {"config add-game-dir " + (home / "server").string(), 0, "Added " + (home / "server").string() + " to game_dirs"},
      {"config set backup_mode weekly", 1, ""},
      {"config set retention.keep_daily seven", 1, ""},
      {"config set retention.keep_dayly 7", 1, ""},
      {"config set game_dirs /x", 1, ""},
      {"config set", 2, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.arguments);
    const test::CliResult run = run_cli(step.arguments);
    EXPECT_EQ(run.exit_code, step.exit_code);
    EXPECT_EQ(run.out, step.out.empty() ? "" : step.out + " in " + file.string() + "\n");
  }
  const Config changed = load_settings();
  // Fields not named here keep their defaults, so the comparison also fails if the misspelt
  // keep_dayly had been stored under some other rule.
  EXPECT_EQ(changed.retention, (RetentionPolicy{.keep_last = 3, .keep_daily = 7}));
  EXPECT_EQ(changed.backup_mode, BackupMode::Overwrite);
  EXPECT_EQ(changed.game_dirs, std::vector<fs::path>{home / "server"}) << "added once";
  EXPECT_FALSE(changed.sound_enabled) << "untouched";
  // The rules are shown in a fixed order, keep_last first, although keep_daily was set first.
  EXPECT_NE(run_cli("config").out.find("retention.keep_last: 3\nretention.keep_daily: 7\n"), std::string::npos);

  // Unsetting "retention" drops both of its rules at once. backup_mode is set back and not unset,
  // because the original file names "separate" and an unset would not bring that text back.
  for (const std::string& undo : std::vector<std::string>{"config unset retention", "config set backup_mode separate",
                                                          "config remove-game-dir " + (home / "server").string()}) {
    EXPECT_EQ(run_cli(undo).exit_code, 0) << undo;
  }
  EXPECT_EQ(test::read_file(file), original);
  EXPECT_EQ(run_cli("config remove-game-dir /not/listed").exit_code, 1);
}

TEST_F(SettingsCommands, DamagedFilesAreDescribedWithoutTheirRawBytes) {
  const fs::path settings = home / ".config" / "Quillmoor" / "config.json";
  test::write_file(settings, "{\n  \"backup_dir\": \"/b/\x1b]0;owned\x07\xff\"\n}");
  fs::create_directories(home / ".minecraft" / "saves");
  // The stray byte is the 20th character of the line, hence column 20. The saves folder beside
  // this file keeps .minecraft itself a game folder, so only the folders the profiles would have
  // named are lost.
  test::write_file(home / ".minecraft" / "launcher_profiles.json", "{\"profiles\": {\"a\": \xfe}}");

  const fs::path errors = dir / "stderr.txt";
  const test::CliResult config = run_cli("config", errors);
  EXPECT_EQ(config.exit_code, 0);
  EXPECT_NE(config.out.find("backup_dir: null\n"), std::string::npos) << config.out;
  EXPECT_EQ(test::read_file(errors), "warning: the settings file " + settings.string() +
                                         " cannot be used (the file is not valid JSON at line 2, column 21: control "
                                         "character '\\x1B' in a string must be escaped); the defaults stand in for "
                                         "it, and the next saved setting keeps it as config.json.unreadable-<date>\n");

  // The errors file is overwritten by this run and compared whole: discover speaks of the launcher
  // profiles and does not repeat the warning about the settings file.
  const test::CliResult discover = run_cli("discover", errors);
  EXPECT_EQ(discover.exit_code, 0);
  EXPECT_EQ(discover.out, (home / ".minecraft").string() + "\n");
  EXPECT_EQ(test::read_file(errors), "launcher profiles " + (home / ".minecraft/launcher_profiles.json").string() +
                                         " is not valid JSON at line 1, column 20: invalid UTF-8; its game folders "
                                         "are left out\n");
}

// The keys of servers, set and shown like the others; a console's password
// comes from stdin when it is "-", and is never printed.
TEST_F(SettingsCommands, ConfigSetsAndShowsTheServerKeysWithThePasswordHidden) {
  const fs::path file = home / ".config" / "Quillmoor" / "config.json";
  // The folder's own name contains a dot. In rcon.<folder>.port the field is therefore what
  // follows the last dot, and everything between it and "rcon." is the path.
  const std::string server = (home / "srv" / "mc.server").string();
  struct Step {
    std::string arguments;
    int exit_code;
    std::string out;  // the line printed (without " in <file>")
  };
  // Order matters for the console: its port is refused while there is no entry, setting the
  // password creates the entry, and the same port command then succeeds.
  const Step steps[] = {
      {"config set server_backup_minutes 30", 0, "Set server_backup_minutes to 30"},
      {"config set legacy_idle_seconds 90", 0, "Set legacy_idle_seconds to 90"},
      {"config set legacy_idle_seconds 0", 1, ""},
      {"config set server_backup_minutes soon", 1, ""},
      {"config set rcon." + server + ".port 25576", 1, ""},  // no console yet
      {"config set rcon." + server + ".password - < '" + (dir / "password").string() + "'", 0,
       "Set rcon." + server + ".password (hidden)"},
      {"config set rcon." + server + ".port 25576", 0, "Set rcon." + server + ".port to 25576"},
      {"config set rcon." + server + ".port 70000", 1, ""},
      {"config set rcon." + server + ".colour blue", 1, ""},
  };
  // The file must exist before the loop, since one step redirects stdin from it. Its final newline
  // does not become part of the password, as the loaded value below shows.
  test::write_file(dir / "password", "a long random password\n");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.arguments);
    const test::CliResult run = run_cli(step.arguments);
    EXPECT_EQ(run.exit_code, step.exit_code);
    EXPECT_EQ(run.out, step.out.empty() ? "" : step.out + " in " + file.string() + "\n");
  }
  const Config changed = load_settings();
  EXPECT_EQ(changed.server_backup_minutes, 30u);
  EXPECT_EQ(changed.legacy_idle_seconds, 90u);
  ASSERT_EQ(changed.rcon.size(), 1u);
  // The second field is empty because no step set it. Port 25576 also shows that the refused 70000
  // did not replace the earlier value.
  EXPECT_EQ(changed.rcon[0], (ServerRcon{home / "srv" / "mc.server", "", 25576, "a long random password"}));

  const test::CliResult shown = run_cli("config");
  EXPECT_NE(shown.out.find("server_backup_minutes: 30\nlegacy_idle_seconds: 90\nrcon." + server +
                           ".port: 25576\nrcon." + server + ".password: (hidden)\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("a long random password"), std::string::npos);

  // Unsetting one field keeps the console's entry, so rcon[0] is still there to look at. Unsetting
  // the bare folder key removes the entry, and doing that again fails because nothing is left to
  // remove.
  EXPECT_EQ(run_cli("config unset rcon." + server + ".port").exit_code, 0);
  EXPECT_FALSE(load_settings().rcon[0].port.has_value());
  EXPECT_EQ(run_cli("config unset rcon." + server).exit_code, 0);
  EXPECT_EQ(run_cli("config unset rcon." + server).exit_code, 1);
  EXPECT_EQ(run_cli("config unset server_backup_minutes").exit_code, 0);
  EXPECT_EQ(run_cli("config unset legacy_idle_seconds").exit_code, 0);
  // With each key unset, the loaded settings equal a default Config, so no empty console or
  // leftover number remains.
  EXPECT_EQ(load_settings(), Config{});
}

// A server folder holds worlds as a launcher's game folder does: adding one
// says nothing; a folder with neither is warned about.
TEST_F(SettingsCommands, AddGameDirWarnsOnlyAboutFoldersWithoutWorlds) {
  // Either sign is enough on its own: "server" has server.properties and no saves folder,
  // "launcher" the reverse.
  test::write_file(home / "server" / "server.properties", "level-name=world\n");
  fs::create_directories(home / "launcher" / "saves");
  fs::create_directories(home / "nothing");
  const fs::path errors = dir / "stderr.txt";
  for (const char* folder : {"server", "launcher"}) {
    EXPECT_EQ(run_cli("config add-game-dir " + (home / folder).string(), errors).exit_code, 0);
    EXPECT_EQ(test::read_file(errors), "") << folder;
  }
  // The folder draws a warning and not a refusal: the exit code stays 0.
  EXPECT_EQ(run_cli("config add-game-dir " + (home / "nothing").string(), errors).exit_code, 0);
  EXPECT_EQ(test::read_file(errors), "warning: " + (home / "nothing").string() +
                                         " has neither a saves folder nor server.properties yet, so it holds no "
                                         "worlds\n");
}

}  // namespace
}  // namespace ck
