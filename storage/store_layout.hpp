// Every path of a backup folder is built and parsed here, and only here:
// the shared and local object stores, object paths and their temporary
// names, temporary manifest names, and the backup-folder lock file.
//
// Layout:  <backup>/.cairnkeep-store/<h[0..2]>/<h>.zip      shared objects
//          <backup>/<game id>/<world>/<name>.ckp             manifests
//          <backup>/<game id>/<world>/.cairnkeep-store/...   version-2 local store
//          <backup>/.cairnkeep.lock                          backup-folder lock
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ck {

inline constexpr std::string_view kStoreFolderName = ".cairnkeep-store";
inline constexpr std::string_view kBackupLockName = ".cairnkeep.lock";

[[nodiscard]] std::filesystem::path shared_store_path(const std::filesystem::path& backup_folder);

// <store>/<first two characters of digest>/<digest>.zip. Callers pass
// validated digest texts (64 ASCII hex digits, lowercase for the names that
// are written).
[[nodiscard]] std::filesystem::path object_path(const std::filesystem::path& store, std::string_view digest);

// The object path with its extension replaced by "zip.partial".
[[nodiscard]] std::filesystem::path temporary_object_path(const std::filesystem::path& object_path);

// The manifest path with its extension replaced by "ckp.partial".
[[nodiscard]] std::filesystem::path temporary_manifest_path(const std::filesystem::path& manifest_path);

// True when the file name's extension is exactly ".ckp" (a committed manifest).
[[nodiscard]] bool is_manifest_path(const std::filesystem::path& path);

// "local": the manifest's folder + .cairnkeep-store; otherwise three levels up
// (manifest -> world folder -> game id folder -> backup folder) + .cairnkeep-store.
// Nothing when a needed parent is missing (an empty path or a bare root has
// no parent; a relative name's parent is the current folder).
[[nodiscard]] std::optional<std::filesystem::path> store_for_manifest(const std::filesystem::path& manifest_path,
                                                                      std::string_view store_scope);

[[nodiscard]] std::filesystem::path backup_lock_path(const std::filesystem::path& backup_folder);

}  // namespace ck
