#include "monitor/catch_up.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <system_error>

#include "game/session_lock.hpp"
#include "platform/path_text.hpp"
#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"
#include "storage/restore_point_order.hpp"
#include "storage/store_layout.hpp"
#include "storage/world_location.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

struct NewestPoint {
  std::filesystem::path path;
  bool manifest = false;
  fs::file_time_type made;
};

// The world's newest restore point, in the one order of restore points
// (storage/restore_point_order.hpp); one whose time is unknown counts for
// none.
std::optional<NewestPoint> newest_restore_point(const fs::path& snapshot_folder) {
  std::error_code error;
  if (!fs::is_directory(snapshot_folder, error)) return std::nullopt;
  BackupTree tree = walk_backup_tree(snapshot_folder);
  sort_newest_first(tree.restore_points);
  if (tree.restore_points.empty() || !tree.restore_points.front().made) return std::nullopt;
  const FoundRestorePoint& newest = tree.restore_points.front();
  return NewestPoint{newest.path, newest.kind == RestorePointKind::Manifest, *newest.made};
}

// A path below the world as a manifest names it: '/'-separated UTF-8.
std::optional<std::string> manifest_path_of(const fs::path& relative) {
  std::string text;
  for (const fs::path& part : relative) {
    const auto name = path_to_utf8(part);
    if (!name) return std::nullopt;
    if (!text.empty()) text.push_back('/');
    text += *name;
  }
  return text;
}

// The world's regular files (links not followed) as manifest paths with
// their sizes, and whether any was modified after `since`.
struct WorldFiles {
  std::map<std::string, std::uint64_t> sizes;
  bool modified_after = false;
};

WorldFiles world_files(const fs::path& world, fs::file_time_type since) {
  WorldFiles files;
  std::error_code error;
  fs::recursive_directory_iterator it(world, fs::directory_options::none, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code entry_error;
    if (!fs::is_regular_file(it->symlink_status(entry_error))) continue;
    const auto relative = manifest_path_of(it->path().lexically_relative(world));
    if (!relative || *relative == kSessionLockName) continue;
    const auto size = it->file_size(entry_error);
    files.sizes[*relative] = entry_error ? 0 : size;
    const auto modified = it->last_write_time(entry_error);
    if (!entry_error && modified > since) files.modified_after = true;
  }
  return files;
}

}  // namespace

std::optional<std::string> catch_up_reason(const fs::path& world_folder, const fs::path& backup_folder) {
  const auto location = locate_world(world_folder);
  if (!location) return std::nullopt;  // no backup could be made either
  const auto newest = newest_restore_point(snapshot_folder_of(backup_folder, *location));
  if (!newest) return std::string("it has no restore point yet");
  const std::string name = path_to_lossy_utf8(newest->path.filename());
  const std::string changed = fmt::format("it changed since its newest restore point {}", name);

  const WorldFiles files = world_files(world_folder, newest->made);
  if (files.modified_after) return changed;
  if (!newest->manifest) return std::nullopt;  // a legacy ZIP: the times tell

  const auto manifest = read_manifest(newest->path);
  if (!manifest) return fmt::format("its newest restore point {} cannot be read: {}", name, manifest.error().message);
  std::map<std::string, std::uint64_t> stored;
  for (const SnapshotFile& file : manifest->files) {
    if (file.path != kSessionLockName) stored[file.path] = file.length;
  }
  if (stored != files.sizes) return changed;
  return std::nullopt;
}

}  // namespace ck
