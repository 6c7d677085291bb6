// Naming a restore point on the command line. Besides a path, a restore
// point may be named as
//   WORLD:latest   the world's newest restore point
//   WORLD:N        its N-th newest (1 is the newest), as `list` numbers them
//   WORLD:PREFIX   the one of its restore points whose file name starts so
//   PREFIX         the one restore point of the backup folder whose file
//                  name starts so
// where WORLD is a world folder (its restore points are those of its game
// folder's backup subfolder) or a world's name when only one game folder's
// backups hold a world of that name. An existing path always wins, so a
// full path works as before. Failures name what was looked for and where,
// and what to give instead.
//
// Reads the backup folder (one walk, storage/backup_tree.hpp); main thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "storage/backup_tree.hpp"

namespace ck::cli {

// The restore points of one world folder of the backup folder, newest first
// (storage/restore_point_order.hpp, as the catalogue orders them).
struct WorldBackups {
  std::filesystem::path folder;  // <backup folder>/<game id>/<world>
  std::string world_name;        // the folder's name, lossy UTF-8
  std::vector<FoundRestorePoint> restore_points;
};

// Groups the walk's restore points by the folder that holds them, in walk
// order of the folders, each newest first.
[[nodiscard]] std::vector<WorldBackups> backups_by_world(const BackupTree& tree);

[[nodiscard]] Result<std::filesystem::path> choose_restore_point(std::string_view text,
                                                                 const std::filesystem::path& backup_folder);

// The same naming among the restore points of `tree` (the off-site ones, at
// the paths they would have in the backup folder); a path given whole, or
// relative to the backup folder, names one of them exactly.
[[nodiscard]] Result<std::filesystem::path> choose_among(std::string_view text,
                                                         const std::filesystem::path& backup_folder,
                                                         const BackupTree& tree);

}  // namespace ck::cli
