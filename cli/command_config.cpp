// config: where the settings file is, the values loaded from it (the
// defaults where it cannot be read), and the backup folder this run uses.
// Warnings (a settings file that cannot be used, folders in the temporary
// folder) go to stderr.
#include <cstdio>
#include <string>

#include "cli/commands.hpp"
#include "settings/config.hpp"

namespace ck::cli {
namespace {

void print_line(const std::string& key, const std::string& value) {
  std::printf("%s: %s\n", key.c_str(), value.c_str());
}

}  // namespace

void register_config(CLI::App& app, CliContext& context) {
  auto* command = app.add_subcommand("config", "Show the settings file, its values and the backup folder in use");
  command->callback([&context] {
    warn_about_settings(context);
    const Config config = load_settings();
    print_line("settings_file", display_path(settings_file_path()));
    std::printf("game_dirs:%s\n", config.game_dirs.empty() ? " []" : "");
    for (const auto& dir : config.game_dirs) std::printf("  %s\n", display_path(dir).c_str());
    print_line("backup_dir", config.backup_dir ? display_path(*config.backup_dir) : "null");
    print_line("backup_mode", config.backup_mode ? std::string(backup_mode_name(*config.backup_mode)) : "null");
    print_line("sound_enabled", config.sound_enabled ? "true" : "false");
    print_line("backup_folder", display_path(context.backup_folder()));
  });
}

}  // namespace ck::cli
