// Config: the user's settings, their file, and the backup folder in use.
//
// Loading never fails: anything that cannot be read yields the defaults.
// Saving publishes the file durably (temporary name, flush, rename). Call from
// the user-interface thread (or any one thread at a time).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.hpp"

namespace ck {

enum class BackupMode { Separate, Overwrite };

struct Config {
  std::vector<std::filesystem::path> game_dirs;
  std::optional<std::filesystem::path> backup_dir;
  std::optional<BackupMode> backup_mode;
  bool sound_enabled = true;
};

[[nodiscard]] std::filesystem::path settings_file_path();
[[nodiscard]] Config load_settings();
[[nodiscard]] Status save_settings(const Config& config);
[[nodiscard]] std::optional<std::filesystem::path> default_backup_folder();

// The settings' backup_dir; else the default backup folder; else
// "Minecraft World Backups" in the temporary folder.
[[nodiscard]] std::filesystem::path backup_folder_in_use(const Config& config);

}  // namespace ck
