// discover: game-folder discovery with the user's folders from the settings;
// prints one game folder a line, in the order discovery returns them, or on
// stderr how to name one when there is none and what is wrong with any
// launcher profile file that had to be left out. --json prints an array of
// {path, has_saves, from_settings} instead.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/commands.hpp"
#include "game/discovery.hpp"
#include "game/game_folder_worlds.hpp"
#include "settings/config.hpp"

namespace ck::cli {

void register_discover(CLI::App& app, CliContext& /*context*/) {
  auto json = std::make_shared<bool>(false);
  auto* command = app.add_subcommand("discover", "List the game folders found on this computer");
  command->add_flag("--json", *json, "Print the game folders as one JSON array");
  command->callback([json] {
    const Config config = load_settings();
    for (const auto& profiles : launcher_locations(os_family()).profile_folders) {
      for (const auto& file : launcher_profile_files(profiles)) {
        const auto read = read_launcher_profiles(file);
        if (!read) std::fprintf(stderr, "%s; its game folders are left out\n", read.error().message.c_str());
      }
    }
    const auto folders = discover_game_folders(config.game_dirs);
    if (*json) {
      nlohmann::ordered_json out = nlohmann::ordered_json::array();
      for (const auto& folder : folders) {
        std::error_code error;
        const bool from_settings =
            std::find(config.game_dirs.begin(), config.game_dirs.end(), folder) != config.game_dirs.end();
        out.push_back({{"path", display_path(folder)},
                       {"has_saves", std::filesystem::is_directory(saves_folder_of(folder), error)},
                       {"from_settings", from_settings}});
      }
      std::printf("%s\n", out.dump(2).c_str());
    } else {
      for (const auto& folder : folders) std::printf("%s\n", display_path(folder).c_str());
    }
    if (folders.empty()) report_no_game_folder();
  });
}

}  // namespace ck::cli
