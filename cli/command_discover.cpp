// discover: game-folder discovery with the user's folders from the settings;
// prints one game folder a line, in the order discovery returns them, or on
// stderr how to name one when there is none and what is wrong with any
// launcher profile file that had to be left out.
#include <cstdio>

#include "cli/commands.hpp"
#include "settings/config.hpp"
#include "settings/discovery.hpp"

namespace ck::cli {

void register_discover(CLI::App& app, CliContext& /*context*/) {
  auto* command = app.add_subcommand("discover", "List the game folders found on this computer");
  command->callback([] {
    const Config config = load_settings();
    for (const auto& profiles : launcher_locations(os_family()).profile_folders) {
      for (const auto& file : launcher_profile_files(profiles)) {
        const auto read = read_launcher_profiles(file);
        if (!read) std::fprintf(stderr, "%s; its game folders are left out\n", read.error().message.c_str());
      }
    }
    const auto folders = discover_game_folders(config.game_dirs);
    for (const auto& folder : folders) std::printf("%s\n", display_path(folder).c_str());
    if (folders.empty()) report_no_game_folder();
  });
}

}  // namespace ck::cli
