// Config: the user's settings, their file, and the backup folder in use.
//
// The file is `config.json` in the settings folder (`Quillmoor` under the
// per-user application-data folder, or under the temporary folder when
// there is none). Loading never fails: anything that cannot be read yields
// the defaults. Saving writes the whole file under a temporary name in the
// same folder, flushes it and renames it over the old one, so a crash never
// leaves a truncated file; a file that could not be used is first kept
// under a name of its own, so that what the user wrote is never lost. Call from the user-interface thread (or from any
// one thread at a time); the functions read the environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "base/retention_policy.hpp"

namespace ck {

enum class BackupMode { Separate, Overwrite };

// A server's remote console given in the settings, for a server whose
// server.properties does not say it (or says it otherwise). Empty host: the
// loopback address; no port: the one of server.properties, else 25575.
struct ServerRcon {
  std::filesystem::path server_folder;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string password;

  friend bool operator==(const ServerRcon&, const ServerRcon&) = default;
};

// Where off-site copies go (offsite/): the target, a folder or an rclone
// remote ("remote:path"); the days a restore point that left the backup
// folder stays at the target; the rclone program, when it is not on PATH.
// Written as "offsite" with only the keys set, and only when one is.
struct OffsiteConfig {
  std::optional<std::string> target;
  std::optional<std::uint32_t> delete_after_days;  // 1 or more; 7 when absent
  std::optional<std::filesystem::path> rclone;

  [[nodiscard]] bool unset() const { return !target && !delete_after_days && !rclone; }
  friend bool operator==(const OffsiteConfig&, const OffsiteConfig&) = default;
};

// The four keys every settings file has, then keys written only when set,
// so that a file without them keeps its exact bytes when saved again:
//   server_backup_minutes  minutes between backups of a running server (1 or more)
//   legacy_idle_seconds    quiet seconds that end a session of a game version
//                          before 1.16 (1 or more)
//   rcon                   [{"server_folder", "host", "port", "password"}];
//                          host and port may be left out
//   offsite                {"target", "delete_after_days", "rclone"} (OffsiteConfig)
struct Config {
  std::vector<std::filesystem::path> game_dirs;
  std::optional<std::filesystem::path> backup_dir;
  std::optional<BackupMode> backup_mode;
  bool sound_enabled = true;
  std::optional<std::uint32_t> server_backup_minutes;
  std::optional<std::uint32_t> legacy_idle_seconds;
  std::vector<ServerRcon> rcon;
  // Written as "retention" after the four fields, with only the keys set,
  // and only when one is: a file without it keeps its exact bytes.
  RetentionPolicy retention;
  OffsiteConfig offsite;

  friend bool operator==(const Config&, const Config&) = default;
};

// "separate" / "overwrite", as written in the file.
[[nodiscard]] std::string_view backup_mode_name(BackupMode mode);
[[nodiscard]] std::optional<BackupMode> parse_backup_mode(std::string_view name);

// The settings folder, which is also the application's data folder.
[[nodiscard]] std::filesystem::path settings_folder();
[[nodiscard]] std::filesystem::path settings_file_path();

// The settings file as loading reads it: the settings (the defaults when
// the file is missing or cannot be used) and, when the file exists but
// cannot be used, why not (for `cairnkeep-cli config` and other warnings).
struct SettingsRead {
  Config config;
  std::optional<std::string> problem;
  // Keys beyond the four original ones whose values could not be used and
  // were ignored alone: "line {}, column {}: {key} must be ...; it is
  // ignored". The commands print them, the monitor logs them, the dashboard
  // shows them.
  std::vector<std::string> warnings;
};
[[nodiscard]] SettingsRead read_settings();

// One of SettingsRead::warnings as the user is told it: "the settings file
// {} has a value that cannot be used, at {warning}".
[[nodiscard]] std::string settings_warning_text(std::string_view warning);

[[nodiscard]] Config load_settings();

// Reads the settings file again, applies `change` to what it holds and
// writes the result: what was changed in the file meanwhile (by hand, with
// `cairnkeep-cli config set`, by another program) stays, keys the file holds
// that these settings do not cover (or whose values were ignored) keep their
// values, and only what `change` changed is new. Returns the settings
// written; fails with `change`'s failure (nothing written) or save_settings'.
// Every save of a single choice (the dashboard's, the command line's) goes
// through here.
[[nodiscard]] Result<Config> update_settings(const std::function<Status(Config&)>& change, LogSink* log = nullptr);

// Writes the settings file. A file there that cannot be used (it did not
// parse, or cannot be read) is first renamed to
// "config.json.unreadable-<YYYY-MM-DD>" (".2", ".3", ... appended when that
// is taken), and "Kept the settings file that could not be read as {}" goes
// to `log`; when it cannot be renamed, nothing is written and the save fails.
[[nodiscard]] Status save_settings(const Config& config, LogSink* log = nullptr);

// The settings held by a file's bytes, or why they are not a valid settings
// document (an object with the four keys and the optional ones, unknown
// keys skipped, no key twice; or an array of up to four values in field
// order; only whitespace after the value): "the file is not valid JSON at
// line {}, column {}: {}" for a syntax error, or "line {}, column {}: {}" at
// the value of the four original keys that does not fit. An optional key
// whose value does not fit is ignored alone (it keeps its default; an
// unreadable retention policy forgets nothing), and said so in `warnings`.
[[nodiscard]] Result<Config> decode_settings(std::string_view bytes, std::vector<std::string>* warnings = nullptr);
// decode_settings without the reason.
[[nodiscard]] std::optional<Config> parse_settings(std::string_view bytes);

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
