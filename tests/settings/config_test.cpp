/*
 * Checks the settings code from both ends: JSON text turned into a Config or an error message, a
 * Config turned back into exact bytes, and the file those bytes live in on disk. Text cases run
 * from tables, where a refused file, an accepted file with nothing set and a file with one ignored
 * key are told apart. Several writer tests also parse their own output, so reader and writer have
 * to change together. The disk tests share a fixture that points the environment at a temporary
 * folder, and each sets up its state before it calls load, read or save.
 */
#include "settings/config.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "tests/support/recording_log.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Fills the first four members of Config by position, so the parameter order has to follow the
// order in which Config declares them. Members after the fourth keep their defaults, which is why
// cases about retention, off-site or server keys set their fields on a Config directly.
Config config_of(std::vector<fs::path> dirs, std::optional<fs::path> backup_dir, std::optional<BackupMode> mode,
                 bool sound) {
  return Config{std::move(dirs), std::move(backup_dir), mode, sound};
}

// The table draws the line between two kinds of mistake. A bad value for one of the four main
// keys, a duplicate key or broken JSON refuses the whole file, while a bad value under a later key
// costs just that key. In the misspelt retention row, sound_enabled false still takes effect.
TEST(ParseSettings, EveryFormOfTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Config> expected;  // nothing: the file is rejected and the defaults stand
  };
  // Expecting this value means that the file was accepted and set nothing, which differs from
  // nullopt, where it was refused. A caller that loads settings ends up with the same Config in
  // both cases, so the distinction has to be tested here.
  const Config defaults;
  // The array form gives the four values by position: folders, backup folder, mode, sound. A
  // shorter array leaves the rest at their defaults, and a fifth value refuses the file. The
  // retention count 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit number
  // can hold, so it has to be ignored rather than wrap round to 0.
  const std::vector<Case> cases = {
      {"empty object", "{}", defaults},
      {"only sound", R"({"sound_enabled": false})", config_of({}, {}, {}, false)},
      {"all four keys", R"({"game_dirs": ["/g/one", "/g/two"], "backup_dir": "/b", "backup_mode": "overwrite",
          "sound_enabled": true})",
       config_of({"/g/one", "/g/two"}, fs::path("/b"), BackupMode::Overwrite, true)},
      {"unknown keys skipped with their values",
       R"({"theme": {"a": [1, {"b": null}], "a": 2}, "backup_mode": "separate", "x": 1})",
       config_of({}, {}, BackupMode::Separate, true)},
      {"null for absent", R"({"backup_dir": null, "backup_mode": null})", defaults},
      {"whitespace after the value", "{\"sound_enabled\": false} \n\t\r\n", config_of({}, {}, {}, false)},
      {"array of four", R"([["/g"], "/b", "separate", false])",
       config_of({"/g"}, fs::path("/b"), BackupMode::Separate, false)},
      {"array of two", R"([[], null])", defaults},
      {"empty array", "[]", defaults},
      {"non-ASCII path", "{\"backup_dir\": \"/b/Sicherungsk\xc3\xb6pfe\"}",
       config_of({}, path_from_utf8("/b/Sicherungsk\xc3\xb6pfe"), {}, true)},
      {"escaped backslashes", R"({"game_dirs": ["C:\\Games\\mc"]})", config_of({"C:\\Games\\mc"}, {}, {}, true)},

      {"retention with two rules", R"({"retention": {"keep_daily": 7, "keep_last": 2}})",
       [] {
         // The file names keep_daily first, but designated initializers must follow declaration
         // order, so keep_last comes first here. The row thereby also shows that the order of
         // rules in the file does not matter.
         Config config;
         config.retention = RetentionPolicy{.keep_last = 2, .keep_daily = 7};
         return config;
       }()},
      {"empty retention", R"({"retention": {}})", defaults},
      // A key beyond the four with a value that cannot be used is ignored
      // alone: a retention policy that cannot be read forgets nothing.
      {"retention with a misspelt rule", R"({"retention": {"keep_dayly": 7}, "sound_enabled": false})",
       config_of({}, {}, {}, false)},
      {"retention with a negative count", R"({"retention": {"keep_daily": -1}})", defaults},
      {"retention count beyond 32 bits", R"({"retention": {"keep_daily": 4294967296}})", defaults},
      {"retention that is no object", R"({"retention": 7})", defaults},
      {"off-site target and grace period", R"({"offsite": {"target": "drive:Backups", "delete_after_days": 30}})",
       [] {
         Config config;
         config.offsite.target = "drive:Backups";
         config.offsite.delete_after_days = 30;
         return config;
       }()},
      {"off-site with the rclone program", R"({"offsite": {"rclone": "/opt/rclone/rclone"}})",
       [] {
         // Naming the program without a target is accepted, and the other off-site fields stay
         // unset.
         Config config;
         config.offsite.rclone = fs::path("/opt/rclone/rclone");
         return config;
       }()},
      // Ignored alone, as every key beyond the four.
      {"off-site with a misspelt key", R"({"offsite": {"target": "/m", "delete_after_day": 30}})", defaults},
      {"off-site deleting at once", R"({"offsite": {"delete_after_days": 0}})", defaults},
      {"off-site with an empty target", R"({"offsite": {"target": ""}})", defaults},
      {"unknown backup mode", R"({"backup_mode": "weekly"})", std::nullopt},
      {"backup mode in capitals", R"({"backup_mode": "Separate"})", std::nullopt},
      {"duplicate key", R"({"sound_enabled": false, "sound_enabled": false})", std::nullopt},
      {"duplicate unknown key", R"({"extra": 1, "extra": 2})", std::nullopt},
      {"text after the closing brace", R"({"sound_enabled": false} x)", std::nullopt},
      {"second value", R"({} {})", std::nullopt},
      {"array of five", R"([[], null, null, true, 1])", std::nullopt},
      {"array with a wrong type", R"([[], null, null, "yes"])", std::nullopt},
      {"null game_dirs", R"({"game_dirs": null})", std::nullopt},
      {"null sound_enabled", R"({"sound_enabled": null})", std::nullopt},
      {"path that is no string", R"({"game_dirs": ["/g", 3]})", std::nullopt},
      {"number for a path", R"({"backup_dir": 7})", std::nullopt},
      {"top-level string", R"("settings")", std::nullopt},
      {"top-level null", "null", std::nullopt},
      {"empty file", "", std::nullopt},
      {"truncated file", R"({"game_dirs": ["/g"], "backup_)", std::nullopt},
      {"comment", "{} // note", std::nullopt},
      {"invalid UTF-8", "{\"backup_dir\": \"/b/\xff\"}", std::nullopt},
      {"lone surrogate escape", R"({"backup_dir": "\ud800"})", std::nullopt},
  };
  for (const Case& c : cases) {
    // A failed expectation does not end the loop, so one run reports every row that is wrong, each
    // by its description.
    EXPECT_EQ(parse_settings(c.text), c.expected) << c.what;
  }
}

// A syntax error is said in our words with its place; a file's raw bytes
// never reach the message. (Values that do not fit are in DecodeSettings
// below.)
TEST(ParseSettings, SyntaxErrorsSayWhatIsWrongAndWhere) {
  // Lines and columns count from 1, and the column is that of the offending character. In the
  // first row the second line has two spaces, the 12 characters of the quoted key, a colon, a
  // space, the opening quote and three path characters, 20 in all, so the bad byte is at column
  // 21. In the last row the key is decoded before it is compared, and its control character
  // appears in the message as the visible text \x07.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\n  \"backup_dir\": \"/b/\xff\"\n}", "the file is not valid JSON at line 2, column 21: invalid UTF-8"},
      {R"({"game_dirs": ["/g"], "backup_)",
       "the file is not valid JSON at line 1, column 31: the file ends inside a string"},
      {"{} // note", "the file is not valid JSON at line 1, column 4: unexpected character '/'"},
      {"", "the file is not valid JSON at line 1, column 1: unexpected end of the file"},
      {"{\n  \"sound_enabled\": false\n  \"backup_mode\": null\n}",
       "the file is not valid JSON at line 3, column 3: expected ',' or '}', found '\"'"},
      {R"({"\u0007bell": 1, "\u0007bell": 2})", "line 1, column 19: the key \"\\x07bell\" appears twice"},
  };
  for (const auto& [text, message] : cases) {
    const auto result = decode_settings(text);
    // The error can be read only when decoding failed, so an accepted text has to stop the test
    // here.
    ASSERT_FALSE(result) << text;
    // PrintToString shows control characters and invalid bytes as escapes, which keeps the failure
    // output readable.
    EXPECT_EQ(result.error().message, message) << testing::PrintToString(text);
  }
}

// The text is indented by two spaces and ends at the closing brace without a newline. A backslash
// in a path is doubled once for JSON and once more for the C++ literal, hence four in the expected
// string. Unset fields among the four are written as null rather than left out.
TEST(SettingsText, EightLineExampleHasExactBytes) {
  const Config config = config_of({"C:\\Users\\ana\\Games\\modpack"}, {}, BackupMode::Separate, false);
  const auto text = settings_text(config);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"game_dirs\": [\n"
            "    \"C:\\\\Users\\\\ana\\\\Games\\\\modpack\"\n"
            "  ],\n"
            "  \"backup_dir\": null,\n"
            "  \"backup_mode\": \"separate\",\n"
            "  \"sound_enabled\": false\n"
            "}");
}

// A retention policy is written after the four fields with only its rules
// that are set, in rule order; without one the bytes are those of the four.
TEST(SettingsText, RetentionIsWrittenOnlyWhenSet) {
  Config config;
  config.backup_mode = BackupMode::Separate;
  // This text ends in a newline and a closing brace. Cutting those two characters off below leaves
  // the four fields, to which the expected retention block and a new ending are attached.
  const std::string four = settings_text(config).value();
  EXPECT_EQ(four.find("retention"), std::string::npos);
  config.retention.keep_weekly = 4;
  // Zero is a rule that is set, not an absent one, so it has to be written. It is assigned after
  // keep_weekly yet comes first in the text, because the writer goes by rule order.
  config.retention.keep_last = 0;
  const std::string text = settings_text(config).value();
  EXPECT_EQ(text, four.substr(0, four.size() - 2) +
                      ",\n  \"retention\": {\n    \"keep_last\": 0,\n    \"keep_weekly\": 4\n  }\n}");
  EXPECT_EQ(parse_settings(text), config);
}

// Off-site settings follow the same pattern as retention: the block is joined on after the four
// fields, and an unset rclone path gets no line.
TEST(SettingsText, OffsiteIsWrittenOnlyWhenSet) {
  Config config;
  const std::string four = settings_text(config).value();
  EXPECT_EQ(four.find("offsite"), std::string::npos);
  config.offsite.target = "/media/usb/Backups";
  config.offsite.delete_after_days = 14;
  const std::string text = settings_text(config).value();
  EXPECT_EQ(text,
            four.substr(0, four.size() - 2) +
                ",\n  \"offsite\": {\n    \"target\": \"/media/usb/Backups\",\n    \"delete_after_days\": 14\n  }\n}");
  EXPECT_EQ(parse_settings(text), config);
}

// An empty folder list stays on one line as a pair of brackets, while a filled one puts each path
// on a line of its own.
TEST(SettingsText, DefaultsHaveExactBytes) {
  const auto text = settings_text(Config{});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"game_dirs\": [],\n"
            "  \"backup_dir\": null,\n"
            "  \"backup_mode\": null,\n"
            "  \"sound_enabled\": true\n"
            "}");
}

// The keys for servers and old game versions are written only when set, so a
// file without them keeps its exact bytes, and they read back as written.
TEST(SettingsText, ServerKeysFollowTheFourAndOnlyWhenSet) {
  Config config = config_of({}, {}, BackupMode::Separate, true);
  config.server_backup_minutes = 15;
  config.legacy_idle_seconds = 90;
  // The two entries cover both shapes: the first is written without host and port lines, the
  // second with both.
  config.rcon = {ServerRcon{"/srv/mc", "", std::nullopt, "pw"}, ServerRcon{"/srv/other", "10.0.0.5", 25580, "x"}};
  const auto text = settings_text(config);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"game_dirs\": [],\n"
            "  \"backup_dir\": null,\n"
            "  \"backup_mode\": \"separate\",\n"
            "  \"sound_enabled\": true,\n"
            "  \"server_backup_minutes\": 15,\n"
            "  \"legacy_idle_seconds\": 90,\n"
            "  \"rcon\": [\n"
            "    {\n"
            "      \"server_folder\": \"/srv/mc\",\n"
            "      \"password\": \"pw\"\n"
            "    },\n"
            "    {\n"
            "      \"server_folder\": \"/srv/other\",\n"
            "      \"host\": \"10.0.0.5\",\n"
            "      \"port\": 25580,\n"
            "      \"password\": \"x\"\n"
            "    }\n"
            "  ]\n"
            "}");
  EXPECT_EQ(parse_settings(*text), config);

  // A bad value of one of these keys is ignored alone, and said so.
  for (const char* ignored :
       {R"({"server_backup_minutes": 0})", R"({"server_backup_minutes": "60"})", R"({"legacy_idle_seconds": -5})",
        R"({"legacy_idle_seconds": 1.5})", R"({"rcon": [{"server_folder": "/s"}]})",
        R"({"rcon": [{"server_folder": "/s", "password": "p", "port": 70000}]})", R"({"rcon": {}})"}) {
    // Declared inside the loop so that each text starts with an empty list and the count below
    // belongs to it alone.
    std::vector<std::string> warnings;
    // Equality with a Config also requires that decoding succeeded, so a refusal of the whole file
    // would fail here. Among the inputs, 70000 is above 65535, the highest port number, and an
    // rcon entry without a password discards the list.
    EXPECT_EQ(decode_settings(ignored, &warnings), Config{}) << ignored;
    EXPECT_EQ(warnings.size(), 1u) << ignored;
  }
}

TEST(SettingsText, StringsAreEscapedOnlyWhereJsonRequires) {
  const Config config =
      config_of({path_from_utf8("/g/Wei\xc3\x9f \"quoted\"\ttab\x01")}, fs::path("/b"), BackupMode::Overwrite, true);
  const auto text = settings_text(config);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "{\n"
            "  \"game_dirs\": [\n"
            "    \"/g/Wei\xc3\x9f \\\"quoted\\\"\\ttab\\u0001\"\n"
            "  ],\n"
            "  \"backup_dir\": \"/b\",\n"
            "  \"backup_mode\": \"overwrite\",\n"
            "  \"sound_enabled\": true\n"
            "}");
  EXPECT_EQ(parse_settings(*text), config);
}

// The settings file under a fake application-data folder.
class SettingsFile : public ::testing::Test {
 protected:
  // Clears the other variables that could lead to a real user folder, then points APPDATA into the
  // temporary folder. Without this the tests could read or overwrite the settings of whoever runs
  // them.
  SettingsFile() {
    for (const char* name : {"USERPROFILE", "HOME", "XDG_CONFIG_HOME", "LOCALAPPDATA"}) env.unset(name);
    env.set("APPDATA", dir / "roaming");
  }
  // Builds the expected path by hand instead of asking settings_file_path, so the tests have
  // something independent to compare with. Nothing is created on disk.
  [[nodiscard]] fs::path file() const { return dir / "roaming" / "Quillmoor" / "config.json"; }

  // Declared before env and therefore destroyed after it, so the folder is still there while env
  // is torn down.
  test::TempDir dir;
  test::ScopedEnvironment env;
};

TEST_F(SettingsFile, LivesInQuillmoorUnderAppData) {
  EXPECT_EQ(settings_file_path(), file());
  EXPECT_EQ(settings_folder(), file().parent_path());
}

// Only the path is computed, so the test leaves nothing in the real temporary folder.
TEST_F(SettingsFile, WithoutAnyUserFolderLivesInTheTemporaryFolder) {
  env.unset("APPDATA");
  EXPECT_EQ(settings_file_path(), temporary_folder() / "Quillmoor" / "config.json");
}

TEST_F(SettingsFile, MissingOrUnreadableFileLoadsTheDefaults) {
  EXPECT_EQ(load_settings(), Config{});
  fs::create_directories(file());  // a folder where the file should be
  // A path that exists but cannot be read as a file gives the same result as a missing one.
  EXPECT_EQ(load_settings(), Config{});
}

// Loading leaves a refused file untouched. Setting it aside is left to the next save, which a
// later test covers.
TEST_F(SettingsFile, RejectedFileLoadsTheDefaultsAndStaysAsItIs) {
  const std::string broken = "{\"sound_enabled\": false, \"sound_enabled\": true}";
  test::write_file(file(), broken);
  EXPECT_EQ(load_settings(), Config{});
  EXPECT_EQ(test::read_file(file()), broken);
}

// The reason a file is refused points at the line to fix: where the
// parser stopped, or the value that does not fit its key.
TEST(DecodeSettings, SaysWhatIsWrongAndWhere) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"trailing comma", "{\n  \"game_dirs\": [],\n  \"sound_enabled\": false,\n}",
       "the file is not valid JSON at line 4, column 1: expected a field name in quotes, found '}'"},
      {"backup mode in capitals", "{\n  \"game_dirs\": [],\n  \"backup_mode\": \"Overwrite\"\n}",
       "line 3, column 3: backup_mode must be \"separate\", \"overwrite\" or null"},
      {"duplicate key", "{\"sound_enabled\": false,\n \"sound_enabled\": true}",
       "line 2, column 2: the key \"sound_enabled\" appears twice"},
      {"escaped duplicate key", "{\"a\": 1, \"\\u0061\": 2}", "line 1, column 10: the key \"a\" appears twice"},
      {"wrong type", R"({"x": {"game_dirs": 1}, "game_dirs": ["/g", 3]})",
       "line 1, column 25: game_dirs must be a list of folder paths"},
      {"array item of a wrong type", "[[], null,\n  null, \"yes\"]",
       "line 2, column 9: sound_enabled must be true or false"},
      {"array of five", "[[], null, null, true, 1]",
       "line 1, column 24: the settings list holds more than four values"},
      {"text after the value", "{}\nx", "the file is not valid JSON at line 2, column 1: unexpected character 'x'"},
      {"top-level string", "  \"settings\"", "line 1, column 3: the settings must be a JSON object"},
      {"empty file", "", "the file is not valid JSON at line 1, column 1: unexpected end of the file"},
      {"not UTF-8", "{\"backup_dir\": \"\xff\"}", "the file is not valid JSON at line 1, column 17: invalid UTF-8"},
  };
  for (const Case& c : cases) {
    // Puts the row's description into each failure below, including the assertion that ends the
    // test.
    SCOPED_TRACE(c.what);
    const auto decoded = decode_settings(c.text);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().message, c.message);
  }
}

using KeptLines = test::RecordingLog;

// A file that did not load is what the user wrote, a typo away from valid:
// the first save keeps it under a name of its own before writing the new
// settings, and says where.
TEST_F(SettingsFile, SavingOverAFileThatDidNotLoadKeepsItAside) {
  // The comma before the closing brace is the one mistake in this text. It holds a real backup
  // folder and game folder, which a plain overwrite would lose.
  const std::string broken = "{\"backup_dir\": \"/srv/backups\", \"game_dirs\": [\"/srv/mc\"],}";
  test::write_file(file(), broken);
  const SettingsRead read = read_settings();
  // The two good values before the mistake are not taken over: a refused file gives the defaults
  // as a whole, together with the problem.
  EXPECT_EQ(read.config, Config{});
  ASSERT_TRUE(read.problem);
  EXPECT_NE(read.problem->find("line 1, column "), std::string::npos) << *read.problem;

  Config chosen;
  chosen.backup_mode = BackupMode::Overwrite;
  KeptLines log;
  ASSERT_TRUE(save_settings(chosen, &log));
  EXPECT_EQ(test::read_file(file()), *settings_text(chosen));
  // Collects whatever lies beside the settings file. Exactly one entry means that the old file was
  // kept and that no temporary file from the save stayed behind.
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    if (entry.path() != file()) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1U);
  const std::string kept_name = path_to_lossy_utf8(kept[0].filename());
  // The name ends in a date, so just its beginning and its length are checked, and the test does
  // not depend on the day it runs.
  EXPECT_TRUE(kept_name.starts_with("config.json.unreadable-20")) << kept_name;
  EXPECT_EQ(kept_name.size(), std::string("config.json.unreadable-YYYY-MM-DD").size()) << kept_name;
  EXPECT_EQ(test::read_file(kept[0]), broken);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Kept the settings file that could not be read as " +
                                                  path_to_lossy_utf8(kept[0])});

  // A valid file is simply replaced; a second broken one the same day gets
  // a name of its own, and the first kept file stays as it was.
  ASSERT_TRUE(save_settings(Config{}, &log));
  // The count is still one because the file being replaced was the valid one written by the first
  // save.
  EXPECT_EQ(log.lines().size(), 1U);
  // This text is valid JSON, but the capital letter makes the mode unacceptable. A refused value
  // therefore has to be kept aside just like a syntax error.
  test::write_file(file(), "{\"backup_mode\": \"Separate\"}");
  ASSERT_TRUE(save_settings(Config{}, &log));
  ASSERT_EQ(log.lines().size(), 2U);
  fs::path second = kept[0];
  // Appends to the file name itself. The / operator would make ".2" an entry inside a folder of
  // that name.
  second += ".2";
  EXPECT_EQ(log.lines()[1], "Kept the settings file that could not be read as " + path_to_lossy_utf8(second));
  EXPECT_EQ(test::read_file(second), "{\"backup_mode\": \"Separate\"}");
  EXPECT_EQ(test::read_file(kept[0]), broken);
}

TEST_F(SettingsFile, SaveCreatesTheFolderAndLoadReadsItBack) {
  // The game and backup folders are not created here, so saving and loading must work with paths
  // that do not exist.
  const Config config =
      config_of({dir / "games" / "one", dir / "games" / "two"}, dir / "backups", BackupMode::Overwrite, false);
  ASSERT_TRUE(save_settings(config));
  EXPECT_EQ(test::read_file(file()), *settings_text(config));
  EXPECT_EQ(load_settings(), config);

  // Saving again replaces the file whole and leaves nothing else behind.
  ASSERT_TRUE(save_settings(Config{}));
  EXPECT_EQ(test::read_file(file()), *settings_text(Config{}));
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) entries.push_back(entry.path());
  // Since the file being replaced was valid, no copy is kept, and the folder holds the settings
  // file alone.
  EXPECT_EQ(entries, std::vector<fs::path>{file()});
}

TEST_F(SettingsFile, SaveFailsWhereTheFolderCannotBeMade) {
  // The settings folder cannot be created where a file stands.
  env.set("APPDATA", dir / "plain-file");
  // With a plain file in the place of the application-data folder, no folder can be made below it,
  // so the save has to return an error with a message.
  test::write_file(dir / "plain-file", "x");
  const auto blocked = save_settings(Config{});
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().message.empty());
}

TEST_F(SettingsFile, BackupFolderInUse) {
  // No USERPROFILE and no home: no default, so the temporary folder serves.
  EXPECT_EQ(default_backup_folder(), std::nullopt);
  EXPECT_EQ(backup_folder_in_use(Config{}), temporary_folder() / "Minecraft World Backups");

  // The variable is set after the first calls, so the functions have to read the environment each
  // time instead of remembering an earlier answer. The profile folder is not created, so the
  // default is a path that need not exist yet.
  env.set("USERPROFILE", dir / "profile");
  const fs::path expected_default = dir / "profile" / "Documents" / "Minecraft World Backups";
  EXPECT_EQ(default_backup_folder(), expected_default);
  EXPECT_EQ(backup_folder_in_use(Config{}), expected_default);

  // A backup_dir from the file is used as it stands.
  Config config;
  // A default is available by now, yet the configured folder wins, and the relative path is not
  // turned into an absolute one.
  config.backup_dir = fs::path("relative/backups");
  EXPECT_EQ(backup_folder_in_use(config), fs::path("relative/backups"));
}

}  // namespace
}  // namespace ck
