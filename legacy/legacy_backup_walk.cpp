#include "legacy/legacy_backup_walk.hpp"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <system_error>

#include "platform/path_text.hpp"
#include "storage/backup_tree.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck {

std::vector<fs::path> find_legacy_backups(const fs::path& backup_folder) {
  std::vector<fs::path> found;
  for (const FoundRestorePoint& point : walk_backup_tree(backup_folder).restore_points) {
    const bool own_file = !point.is_link && !point.through_link && !point.unreadable;
    if (point.kind == RestorePointKind::LegacyZip && own_file) found.push_back(point.path);
  }
  return found;
}

namespace {

// Whether `path` names something, telling a missing file from an error.
Result<bool> path_exists(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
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
  const fs::path backup_root = above.parent_path();
  const auto stem = path_to_utf8(zip_path.stem());
  if (!stem || stem->empty()) return fail("legacy backup has no file name");

  // The ZIP must lie at least two folders below the backup folder, so that
  // its backup root is the backup folder or a folder inside it.
  std::size_t depth = 0;
  const fs::path relative = zip_path.lexically_relative(backup_folder);
  for (const auto& component : relative) {
    if (component == "..") {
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
  for (unsigned number = 2; CK_TRY(path_exists(target.manifest)); ++number) {
    target.taken.push_back(target.manifest);
    target.manifest = zip_folder / path_from_utf8(fmt::format("{} (converted {}).ckp", *stem, number));
  }
  return target;
}

}  // namespace ck
