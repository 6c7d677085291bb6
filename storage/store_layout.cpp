/*
 * Builds each path by joining or replacing names alone, without touching the disk;
 * store_for_manifest works the other way, from a manifest up to the store that holds its objects.
 */
#include "storage/store_layout.hpp"

#include "storage/manifest.hpp"

namespace ck {
namespace {

// The folder that holds `path`; nothing for an empty path or a bare root,
// which have no parent.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& path) {
  if (path.empty() || !path.has_relative_path()) return std::nullopt;
  return path.parent_path();
}

}  // namespace

std::filesystem::path shared_store_path(const std::filesystem::path& backup_folder) {
  return backup_folder / kStoreFolderName;
}

std::filesystem::path object_path(const std::filesystem::path& store, std::string_view digest) {
  const std::string_view prefix = digest.substr(0, 2);
  return store / prefix / (std::string(digest) + ".zip");
}

std::filesystem::path temporary_object_path(const std::filesystem::path& object_path) {
  std::filesystem::path temporary = object_path;
  temporary.replace_extension(".zip.partial");
  return temporary;
}

std::filesystem::path temporary_manifest_path(const std::filesystem::path& manifest_path) {
  std::filesystem::path temporary = manifest_path;
  // The temporary name's extension is ".partial" ("day.ckp" gives "day.ckp.partial"), so
  // is_manifest_path does not take an unfinished manifest for a committed one.
  temporary.replace_extension(".ckp.partial");
  return temporary;
}

bool is_manifest_path(const std::filesystem::path& path) {
  return path.extension() == ".ckp";
}

std::optional<std::filesystem::path> store_for_manifest(const std::filesystem::path& manifest_path,
                                                        std::string_view store_scope) {
  std::optional<std::filesystem::path> folder = parent_of(manifest_path);
  // Every scope but local counts as shared: "b/g/w/day.ckp" climbs from "b/g/w" to "b/g" and then
  // "b". From "w/day.ckp" the climb reaches an empty path, which has no parent, and the result is
  // nothing.
  if (store_scope != kScopeLocal) {
    // world snapshot folder -> game id folder -> backup folder
    for (int level = 0; level < 2 && folder; ++level) folder = parent_of(*folder);
  }
  if (!folder) return std::nullopt;
  return *folder / kStoreFolderName;
}

std::filesystem::path backup_lock_path(const std::filesystem::path& backup_folder) {
  return backup_folder / kBackupLockName;
}

}  // namespace ck
