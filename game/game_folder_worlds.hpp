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
#include <vector>

namespace ck {

enum class GameFolderKind { Launcher, Server, None };

[[nodiscard]] GameFolderKind game_folder_kind(const std::filesystem::path& folder);

// True for either kind.
[[nodiscard]] bool is_game_or_server_folder(const std::filesystem::path& folder);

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
