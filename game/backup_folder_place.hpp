// Where a backup folder may lie. Restores and extractions never touch a
// backup folder (game/restore_destination.hpp), and conversion only reads
// ZIPs where backups live, but a backup folder that shares its place with
// the game's own folders still invites the game, a launcher or a person to
// delete it along with a world, and makes every restore there impossible.
// So `backup`, `monitor` and the dashboard's monitor refuse a backup folder
//   - that lies inside a world (a folder above it holds `level.dat`):
//     "the backup folder {} lies inside the world {}";
//   - that is a game folder, a server folder or a world, or a `saves` folder
//     of a game folder: "the backup folder {} is the game folder {}" (or
//     "server folder", "world", "saves folder of the game folder");
//   - that holds one of these, two folder levels down (its object store not
//     entered): "the backup folder {} holds the game folder {}" (or
//     "server folder", "world"),
// each with the advice to choose another, with ErrorKind::Refused. The
// folder need not exist yet. Reads the file system; safe from any thread.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace ck {

[[nodiscard]] Status check_backup_folder_place(const std::filesystem::path& backup_folder);

}  // namespace ck
