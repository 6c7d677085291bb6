// Placeholder until the settings file lands: the defaults only.
#include "settings/config.hpp"

namespace ck {

std::filesystem::path settings_file_path() { return std::filesystem::temp_directory_path() / "Quillmoor" / "config.json"; }

Config load_settings() { return Config{}; }

Status save_settings(const Config&) { return fail("saving settings is not available yet"); }

std::optional<std::filesystem::path> default_backup_folder() { return std::nullopt; }

std::filesystem::path backup_folder_in_use(const Config& config) {
  if (config.backup_dir) return *config.backup_dir;
  if (auto folder = default_backup_folder()) return *folder;
  return std::filesystem::temp_directory_path() / "Minecraft World Backups";
}

}  // namespace ck
