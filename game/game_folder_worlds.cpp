#include "game/game_folder_worlds.hpp"

#include <system_error>

#include "game/discovery.hpp"
#include "game/restore_work_folders.hpp"
#include "game/server_properties.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

GameFolderKind game_folder_kind(const fs::path& folder) {
  if (is_game_folder(folder)) return GameFolderKind::Launcher;
  if (is_server_folder(folder)) return GameFolderKind::Server;
  return GameFolderKind::None;
}

bool is_game_or_server_folder(const fs::path& folder) {
  return game_folder_kind(folder) != GameFolderKind::None;
}

fs::path saves_folder_of(const fs::path& game_folder) {
  return game_folder / path_from_utf8(kSavesFolderName);
}

bool holds_level_data(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / path_from_utf8(kLevelDataName), error);
}

fs::path world_path_in(const fs::path& game_folder, const fs::path& name) {
  if (game_folder_kind(game_folder) == GameFolderKind::Server) return game_folder / name;
  return saves_folder_of(game_folder) / name;
}

std::vector<fs::path> world_folders_of(const fs::path& game_folder) {
  if (game_folder_kind(game_folder) == GameFolderKind::Server) {
    const auto properties = read_server_properties(game_folder);
    if (!properties) return {};
    return server_world_folders(game_folder, *properties);
  }
  std::vector<fs::path> worlds;
  std::error_code error;
  fs::directory_iterator entries(saves_folder_of(game_folder), error);
  if (error) return worlds;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    std::error_code entry_error;
    if (!entries->is_directory(entry_error)) continue;
    // A restore's staging or aside folder is no world.
    if (is_restore_work_folder(entries->path().filename())) continue;
    worlds.push_back(entries->path());
  }
  return worlds;
}

}  // namespace ck
