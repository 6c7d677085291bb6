/*
 * Sets the file lengths that readable manifests name against the sizes of the files in the stores
 * those manifests point to. The stores are gathered in a set first and measured afterwards, so
 * that one shared by many manifests counts once.
 */
#include "storage/store_stats.hpp"

#include <set>
#include <system_error>

#include "storage/backup_tree.hpp"
#include "storage/manifest.hpp"
#include "storage/store_layout.hpp"

namespace ck {
namespace fs = std::filesystem;

double StoreStats::dedup_ratio() const {
  return stored_bytes == 0 ? 0.0 : static_cast<double>(logical_bytes) / static_cast<double>(stored_bytes);
}

namespace {

// Bytes of every regular file below an object-store folder (links not followed).
std::uint64_t store_bytes(const fs::path& store) {
  std::uint64_t total = 0;
  std::error_code error;
  fs::recursive_directory_iterator it(store, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
      const auto size = it->file_size(ignored);
      // A file that vanished since it was listed sets the error, and the size returned is then the
      // largest integer, which must not reach the total.
      if (!ignored) total += size;
    }
  }
  return total;
}

}  // namespace

StoreStats store_stats(const fs::path& backup_folder) {
  StoreStats stats;
  std::set<fs::path> worlds;
  std::set<fs::path> stores;
  for (const FoundRestorePoint& found : walk_backup_tree(backup_folder).restore_points) {
    if (found.kind != RestorePointKind::Manifest) continue;
    const fs::path& manifest_path = found.path;
    const auto manifest = read_found_manifest(found);
    if (!manifest) {
      ++stats.unreadable_manifests;
      continue;
    }
    ++stats.restore_points;
    worlds.insert(manifest_path.parent_path());
    for (const auto& file : manifest->files) stats.logical_bytes += file.length;
    if (auto store = store_for_manifest(manifest_path, manifest->store_scope)) stores.insert(*store);
  }
  stats.worlds = worlds.size();
  // Added even when no readable manifest leads to it, so that objects no manifest accounts for
  // still count as stored; the set drops the duplicate otherwise.
  stores.insert(shared_store_path(backup_folder));
  for (const auto& store : stores) stats.stored_bytes += store_bytes(store);
  return stats;
}

}  // namespace ck
