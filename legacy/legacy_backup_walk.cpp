/*
 * Sorts the ZIP files of a backup folder into legacy backups to convert and files to leave alone,
 * and works out where a conversion's result goes. The scan takes the restore points of the tree
 * walk, drops what is not a readable file of the folder's own tree, then tests first the place and
 * then the content. conversion_target works on paths and existence checks alone and creates
 * nothing, so its answer holds only as long as nobody else adds files there.
 */
#include "legacy/legacy_backup_walk.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <system_error>

#include "legacy/zip_entry_paths.hpp"
#include "legacy/zip_restore_point.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_tree.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {

namespace {

constexpr const char* kLevelFileName = "level.dat";

bool holds_level_file(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / kLevelFileName, error);
}

// <backup folder>/<game folder>/<world>/<name>.zip, with no world on the way.
bool lies_where_legacy_backups_live(const fs::path& zip, const fs::path& backup_folder) {
  const fs::path relative = zip.lexically_relative(backup_folder);
  std::size_t depth = 0;
  for (const auto& component : relative) {
    if (component.empty() || component == "." || component == "..") return false;
    ++depth;
  }
  // The file name counts too: game/world/a.zip has depth 3, while game/a.zip has 2 and is refused.
  // A path with no relation to the backup folder comes out empty, with depth 0.
  if (depth != 3) return false;
  const fs::path world_folder = zip.parent_path();
  // With a backup folder that is really a saves folder, World/datapacks/x.zip also has depth 3;
  // the level.dat in World, the ZIP's second folder up, rules it out.
  return !holds_level_file(world_folder) && !holds_level_file(world_folder.parent_path()) &&
         !holds_level_file(backup_folder);
}

// A `level.dat` at the top of the ZIP or in its one top folder; a ZIP whose
// directory cannot be read counts, so that its conversion says why.
bool holds_a_world(const fs::path& zip_path) {
  const auto zip = ZipReader::open(zip_path);
  if (!zip) return true;
  const auto paths = zip_entry_paths(*zip);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Paths and entries run in parallel, so index i means the same entry in both; a folder named
    // level.dat does not count.
    if (paths[i].path == kLevelFileName && !is_folder_entry(zip->entries()[i])) return true;
  }
  return false;
}

}  // namespace

LegacyBackupScan scan_legacy_backups(const fs::path& backup_folder) {
  LegacyBackupScan scan;
  for (const FoundRestorePoint& point : walk_backup_tree(backup_folder).restore_points) {
    // Links and unreadable files land in neither list, so the note on files left alone does not
    // count them.
    const bool own_file = !point.is_link && !point.through_link && !point.unreadable;
    if (point.kind != RestorePointKind::LegacyZip || !own_file) continue;
    // The place is tested first, so a ZIP lying elsewhere is never opened.
    if (lies_where_legacy_backups_live(point.path, backup_folder) && holds_a_world(point.path)) {
      scan.backups.push_back(point.path);
    } else {
      scan.left_alone.push_back(point.path);
    }
  }
  return scan;
}

std::vector<fs::path> find_legacy_backups(const fs::path& backup_folder) {
  return scan_legacy_backups(backup_folder).backups;
}

std::optional<std::string> left_alone_note(const std::vector<fs::path>& left_alone) {
  if (left_alone.empty()) return std::nullopt;
  std::string names;
  // Five files give three names followed by ", ...", while the count in the message stays 5.
  for (std::size_t i = 0; i < left_alone.size() && i < 3; ++i) {
    if (!names.empty()) names += ", ";
    names += path_to_lossy_utf8(left_alone[i]);
  }
  if (left_alone.size() > 3) names += ", ...";
  return fmt::format(
      "Left {} ZIP file(s) untouched: they are no world backups in a world's backup folder (<backup "
      "folder>/<game folder>/<world>/): {}",
      left_alone.size(), names);
}

namespace {

// Whether `path` names something, telling a missing file from an error.
Result<bool> path_exists(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // Tested before the error, because a missing file may set the error code as well and is an
  // ordinary answer here.
  if (status.type() == fs::file_type::not_found) return false;
  if (error) return fail(error.message());
  return true;
}

}  // namespace

Result<ConversionTarget> conversion_target(const fs::path& zip_path, const fs::path& backup_folder) {
  if (!zip_path.has_parent_path()) return fail("legacy backup has no parent");
  const fs::path zip_folder = zip_path.parent_path();
  if (!zip_folder.has_parent_path()) return fail("could not resolve backup root");
  const fs::path above = zip_folder.parent_path();
  if (!above.has_parent_path()) return fail("could not resolve backup root");
  // For B/game/world/a.zip the ZIP's folder is B/game/world and the root is B. One level deeper,
  // B/x/game/world/a.zip has the root B/x, still inside B.
  const fs::path backup_root = above.parent_path();
  const auto stem = path_to_utf8(zip_path.stem());
  if (!stem || stem->empty()) return fail("legacy backup has no file name");

  // The ZIP must lie at least two folders below the backup folder, so that
  // its backup root is the backup folder or a folder inside it.
  std::size_t depth = 0;
  const fs::path relative = zip_path.lexically_relative(backup_folder);
  for (const auto& component : relative) {
    if (component == "..") {
      // A path that climbs out of the backup folder is refused whatever its length, since its
      // store would lie outside.
      depth = 0;
      break;
    }
    ++depth;
  }
  if (relative.empty() || depth < 3) {
    return fail(
        "could not resolve backup root: the legacy backup lies less than two folders below the backup folder; move "
        "it into its world's folder, <backup folder>/<game folder>/<world>/, to have it converted");
  }

  ConversionTarget target;
  target.store = backup_root / path_from_utf8(kStoreFolderName);
  target.manifest = zip_folder / path_from_utf8(*stem + ".ckp");
  // With a.ckp and "a (converted 2).ckp" present, both go into taken and the manifest becomes "a
  // (converted 3).ckp". An existing manifest is thus never chosen as the target.
  for (unsigned number = 2; CK_TRY(path_exists(target.manifest)); ++number) {
    target.taken.push_back(target.manifest);
    target.manifest = zip_folder / path_from_utf8(fmt::format("{} (converted {}).ckp", *stem, number));
  }
  return target;
}

}  // namespace ck
