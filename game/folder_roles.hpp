// What a folder is to the game, judged by the names the game itself puts
// there, and a short search for such folders below one:
//   World         it holds a file `level.dat`;
//   GameFolder    it holds a folder `saves` (a launcher's game folder);
//   ServerFolder  it holds a file `server.properties`.
// A folder with `saves` is a game folder and one with `server.properties` a
// server folder whatever else it holds (as game/game_folder_worlds.hpp
// reads them). The restore destination's judgement and the check of where
// backups may live both ask here, so both know a world by the same signs.
//
// Plain queries of the file system; safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace ck {

enum class FolderRole { World, GameFolder, ServerFolder };

// The folder's role; nothing for any other folder (or no folder).
[[nodiscard]] std::optional<FolderRole> folder_role(const std::filesystem::path& folder);

struct FolderFound {
  std::filesystem::path folder;
  FolderRole role = FolderRole::World;
};

struct RoleSearch {
  int depth = 2;                    // folder levels below the start that are looked at (1: its sub-folders)
  std::size_t max_entries = 20000;  // entries read in all; the search ends quietly beyond them
  // Folders (by their own name) that are not entered, such as an object store.
  std::optional<std::filesystem::path> skip_name;
};

// The first folder with a role below `folder` (not `folder` itself), in a
// depth-first walk in listing order; links are not followed.
[[nodiscard]] std::optional<FolderFound> find_role_below(const std::filesystem::path& folder,
                                                         const RoleSearch& search = {});

// The first `session.lock` below `folder` (its own included, down to the
// same depth) that a running game or server holds.
[[nodiscard]] std::optional<std::filesystem::path> find_held_session_lock(const std::filesystem::path& folder,
                                                                          const RoleSearch& search = {});

}  // namespace ck
