// Config: the user's settings, their file, and the backup folder in use.
//
// The file is `config.json` in the settings folder (`Quillmoor` under the
// per-user application-data folder, or under the temporary folder when
// there is none). Loading never fails: anything that cannot be read yields
// the defaults. Saving writes the whole file under a temporary name in the
// same folder, flushes it and renames it over the old one, so a crash never
// leaves a truncated file. Call from the user-interface thread (or from any
// one thread at a time); the functions read the environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

enum class BackupMode { Separate, Overwrite };

struct Config {
  std::vector<std::filesystem::path> game_dirs;
  std::optional<std::filesystem::path> backup_dir;
  std::optional<BackupMode> backup_mode;
  bool sound_enabled = true;

  friend bool operator==(const Config&, const Config&) = default;
};

// "separate" / "overwrite", as written in the file.
[[nodiscard]] std::string_view backup_mode_name(BackupMode mode);
[[nodiscard]] std::optional<BackupMode> parse_backup_mode(std::string_view name);

// The settings folder, which is also the application's data folder.
[[nodiscard]] std::filesystem::path settings_folder();
[[nodiscard]] std::filesystem::path settings_file_path();

// The settings of the settings file, the defaults when it cannot be read.
[[nodiscard]] Config load_settings();

// The same, saying why the file yields the defaults: no file is no problem
// (the defaults); a file that cannot be read or holds no valid settings
// fails with a message that names it and what is wrong, such as
// "settings file {path} is not valid JSON at line 3, column 5: expected ','
// or '}', found '\"'".
[[nodiscard]] Result<Config> read_settings_file();
[[nodiscard]] Status save_settings(const Config& config);

// The settings held by a file's bytes: nothing when the bytes are not valid
// UTF-8 or not a valid settings document (an object with the four keys,
// unknown keys skipped, no key twice; or an array of up to four values in
// field order; only whitespace after the value).
[[nodiscard]] std::optional<Config> parse_settings(std::string_view bytes);

// The same judgement with the reason for a refusal, in the user's words,
// naming `document`: "{document} is not valid JSON at line {}, column {}:
// {what}", "{document}: duplicate field `{}`", "{document}: invalid value for
// `{}`: expected {}", "{document}: a list of settings holds at most 4
// values", "{document} must hold a JSON object".
[[nodiscard]] Result<Config> read_settings_document(std::string_view bytes,
                                                    std::string_view document = "settings file");

// The file's exact bytes for a Config: two-space indented JSON, keys in
// field order, no newline after the closing brace. Fails with "path contains
// invalid UTF-8 characters" when a path is not valid Unicode.
[[nodiscard]] Result<std::string> settings_text(const Config& config);

// USERPROFILE\Documents\Minecraft World Backups (the user's Documents
// folder on other systems), or nothing when there is no such folder.
[[nodiscard]] std::optional<std::filesystem::path> default_backup_folder();

// The settings' backup_dir; else the default backup folder; else
// "Minecraft World Backups" in the temporary folder.
[[nodiscard]] std::filesystem::path backup_folder_in_use(const Config& config);

// A folder the program uses, and whether it is the fallback inside the
// temporary folder (which the system may empty at any boot), so that callers
// can warn the user where files are at risk.
struct FolderInUse {
  std::filesystem::path path;
  bool in_temporary_folder = false;
};

// The settings folder and the backup folder, each with its fallback flag.
[[nodiscard]] FolderInUse settings_folder_in_use();
[[nodiscard]] FolderInUse backup_folder_choice(const Config& config);

}  // namespace ck
