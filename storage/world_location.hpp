// Where a world folder belongs: its name and the game folder that holds its
// `saves` folder (or the server folder that holds the world itself, beside
// its server.properties), and the game id under which its restore points are kept.
// Every command, the monitor, the safety backup of a restore and the
// catalogue name a game folder through these functions, so that each
// spelling of one folder (relative or absolute, with or without a trailing
// separator, through a link, on Windows with or without the \\?\ prefix)
// gives one game id and the restore points of one world stay together.
//
// Reads the file system (to resolve links); safe from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace ck {

struct WorldLocation {
  std::filesystem::path world_name;   // the last name of the world folder as given
  std::filesystem::path game_folder;  // resolved (platform/canonical_path.hpp)
};

// The world folder's last name (a trailing separator or `.` ignored; none,
// or `..`: "world folder has no name"), and the folder two levels above it
// (one level, when that folder holds a server.properties file),
// taken from the path made absolute and lexically normal ("could not
// resolve world folder" when it has no such folder), in its resolved form.
// A link at the world folder itself is not followed: the world belongs to
// the game folder whose `saves` lists it, as the monitor sees it.
[[nodiscard]] Result<WorldLocation> locate_world(const std::filesystem::path& world_folder);

// <backup folder>/<game id>/<world name>: where the world's restore points are.
[[nodiscard]] std::filesystem::path snapshot_folder_of(const std::filesystem::path& backup_folder,
                                                       const WorldLocation& location);

// The game folder's id, from its resolved form: game_id_of_exact_path of
// resolved_path(game_folder).
[[nodiscard]] std::string game_id(const std::filesystem::path& game_folder);

// "<last name>-<16 hex digits of FNV-1a over the Unicode-lowercased UTF-8
// path>" ("minecraft" for a path without a name that is valid UTF-8), over
// the path exactly as given.
[[nodiscard]] std::string game_id_of_exact_path(const std::filesystem::path& game_folder);

}  // namespace ck
