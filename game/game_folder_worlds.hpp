// The two kinds of game folder and where each keeps its worlds.
//
//   a launcher's game folder  holds `saves`; every directory in it is a world;
//   a server folder           holds `server.properties`; its worlds sit at
//                             the top of the folder (level-name and its
//                             `_nether` and `_the_end`, server_properties.hpp).
//
// Everything that lists or names the worlds of a game folder (the monitor,
// the catalogue, the command line) asks here, so both kinds are treated
// alike everywhere. A folder with both `saves` and `server.properties` is a
// launcher's game folder.
//
// Plain queries of the file system; safe from any thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace ck {

// The folder of a launcher's game folder that holds its worlds.
inline constexpr std::string_view kSavesFolderName = "saves";
// The file every world holds: its name, seed, game rules and player.
inline constexpr std::string_view kLevelDataName = "level.dat";
// The world's picture in the game's world list (64 x 64 PNG), where it has one.
inline constexpr std::string_view kWorldIconName = "icon.png";

enum class GameFolderKind { Launcher, Server, None };

[[nodiscard]] GameFolderKind game_folder_kind(const std::filesystem::path& folder);

// True for either kind.
[[nodiscard]] bool is_game_or_server_folder(const std::filesystem::path& folder);

// <folder>/saves.
[[nodiscard]] std::filesystem::path saves_folder_of(const std::filesystem::path& game_folder);

// True when `folder / "level.dat"` is a regular file (links followed).
[[nodiscard]] bool holds_level_data(const std::filesystem::path& folder);

// The folder in which a world of this game folder called `name` lives (or
// would be restored to): `<folder>/saves/<name>`, or `<folder>/<name>` for a
// server folder.
[[nodiscard]] std::filesystem::path world_path_in(const std::filesystem::path& game_folder,
                                                  const std::filesystem::path& name);

// The world folders of a game folder, links followed, unreadable folders and
// entries skipped, a restore's staging and aside folders left out, in the folder's own order (a server's: level,
// nether, end). A server folder whose server.properties cannot be read has none.
[[nodiscard]] std::vector<std::filesystem::path> world_folders_of(const std::filesystem::path& game_folder);

}  // namespace ck
