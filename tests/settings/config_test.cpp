#include "settings/config.hpp"

#include <gtest/gtest.h>

#include "platform/known_folders.hpp"
#include "platform/path_text.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

Config config_of(std::vector<fs::path> dirs, std::optional<fs::path> backup_dir, std::optional<BackupMode> mode,
                 bool sound) {
  return Config{std::move(dirs), std::move(backup_dir), mode, sound};
}

TEST(ParseSettings, EveryFormOfTheFile) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<Config> expected;  // nothing: the file is rejected and the defaults stand
  };
  const Config defaults;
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
    EXPECT_EQ(parse_settings(c.text), c.expected) << c.what;
  }
}

// Why a file is refused, in the user's words and with the place of the
// problem; a file's raw bytes never reach the message.
TEST(ParseSettings, RefusalsSayWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\n  \"backup_dir\": \"/b/\xff\"\n}", "settings file is not valid JSON at line 2, column 21: invalid UTF-8"},
      {R"({"game_dirs": ["/g"], "backup_)", "settings file is not valid JSON at line 1, column 31: the file ends inside a string"},
      {"{} // note", "settings file is not valid JSON at line 1, column 4: unexpected character '/'"},
      {"", "settings file is not valid JSON at line 1, column 1: unexpected end of the file"},
      {"{\n  \"sound_enabled\": false\n  \"backup_mode\": null\n}",
       "settings file is not valid JSON at line 3, column 3: expected ',' or '}', found '\"'"},
      {R"({"sound_enabled": false, "sound_enabled": false})", "settings file: duplicate field `sound_enabled`"},
      {R"({"\u0007bell": 1, "\u0007bell": 2})", "settings file: duplicate field `\\x07bell`"},
      {R"({"backup_mode": "weekly"})",
       R"(settings file: invalid value for `backup_mode`: expected "separate", "overwrite" or null)"},
      {R"({"game_dirs": ["/g", 3]})", "settings file: invalid value for `game_dirs`: expected a list of paths"},
      {R"({"sound_enabled": null})", "settings file: invalid value for `sound_enabled`: expected true or false"},
      {R"([[], 7])", "settings file: invalid value for `backup_dir`: expected a path or null"},
      {R"([[], null, null, true, 1])", "settings file: a list of settings holds at most 4 values"},
      {"null", "settings file must hold a JSON object"},
  };
  for (const auto& [text, message] : cases) {
    const auto result = read_settings_document(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message, message) << testing::PrintToString(text);
  }
}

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
  SettingsFile() {
    for (const char* name : {"USERPROFILE", "HOME", "XDG_CONFIG_HOME", "LOCALAPPDATA"}) env.unset(name);
    env.set("APPDATA", dir / "roaming");
  }
  [[nodiscard]] fs::path file() const { return dir / "roaming" / "Quillmoor" / "config.json"; }

  test::TempDir dir;
  test::ScopedEnvironment env;
};

TEST_F(SettingsFile, LivesInQuillmoorUnderAppData) {
  EXPECT_EQ(settings_file_path(), file());
  EXPECT_EQ(settings_folder(), file().parent_path());
}

TEST_F(SettingsFile, WithoutAnyUserFolderLivesInTheTemporaryFolder) {
  env.unset("APPDATA");
  EXPECT_EQ(settings_file_path(), temporary_folder() / "Quillmoor" / "config.json");
}

TEST_F(SettingsFile, MissingOrUnreadableFileLoadsTheDefaults) {
  EXPECT_EQ(load_settings(), Config{});
  fs::create_directories(file());  // a folder where the file should be
  EXPECT_EQ(load_settings(), Config{});
}

TEST_F(SettingsFile, RejectedFileLoadsTheDefaultsAndStaysAsItIs) {
  const std::string broken = "{\"sound_enabled\": false, \"sound_enabled\": true}";
  test::write_file(file(), broken);
  EXPECT_EQ(load_settings(), Config{});
  EXPECT_EQ(test::read_file(file()), broken);
}

TEST_F(SettingsFile, SaveCreatesTheFolderAndLoadReadsItBack) {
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
  EXPECT_EQ(entries, std::vector<fs::path>{file()});
}

TEST_F(SettingsFile, SaveFailsWhereTheFolderCannotBeMade) {
  // The settings folder cannot be created where a file stands.
  env.set("APPDATA", dir / "plain-file");
  test::write_file(dir / "plain-file", "x");
  const auto blocked = save_settings(Config{});
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().message.empty());
}

TEST_F(SettingsFile, BackupFolderInUse) {
  // No USERPROFILE and no home: no default, so the temporary folder serves.
  EXPECT_EQ(default_backup_folder(), std::nullopt);
  EXPECT_EQ(backup_folder_in_use(Config{}), temporary_folder() / "Minecraft World Backups");

  env.set("USERPROFILE", dir / "profile");
  const fs::path expected_default = dir / "profile" / "Documents" / "Minecraft World Backups";
  EXPECT_EQ(default_backup_folder(), expected_default);
  EXPECT_EQ(backup_folder_in_use(Config{}), expected_default);

  // A backup_dir from the file is used as it stands.
  Config config;
  config.backup_dir = fs::path("relative/backups");
  EXPECT_EQ(backup_folder_in_use(config), fs::path("relative/backups"));
}

}  // namespace
}  // namespace ck
