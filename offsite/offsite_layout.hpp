// What a target holds and where the off-site work keeps its own files, in
// one place.
//
// A target mirrors the backup folder's layout (storage/store_layout.hpp):
//   .cairnkeep-store/<h[0..2]>/<h>.zip           objects
//   <game id>/<world>/<name>.ckp                  manifests (restore points)
//   <game id>/<world>/.cairnkeep-store/...        a version-2 manifest's local store
//   .cairnkeep-incoming/<game id>/...             manifests on their way (rclone targets)
// so a folder target is itself a backup folder that every command can read.
// Files on a target are named by their path relative to the target, as
// text: UTF-8, components separated by "/". A path taken from a listing is
// used only when it is a safe relative path (storage/safe_path.hpp).
//
// The off-site work of a backup folder keeps its files in
// <backup folder>/.cairnkeep-offsite/: the record of what the target holds
// (offsite_state.hpp), the lock that lets one sync run at a time, and
// staging folders for downloads. The staging folders lie below a folder
// named ".cairnkeep-store", which the backup-folder walk never enters, so a
// manifest or object on its way in is never taken for a restore point or a
// legacy ZIP.
//
// Pure functions; safe from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.hpp"

namespace ck::offsite {

inline constexpr std::string_view kIncomingFolderName = ".cairnkeep-incoming";
inline constexpr std::string_view kStateFolderName = ".cairnkeep-offsite";
inline constexpr std::string_view kWriteTestName = ".cairnkeep-write-test";

enum class TargetFileKind {
  Object,    // <...>/.cairnkeep-store/<2 digits>/<64 digits>.zip
  Manifest,  // a ".ckp" file outside every store and the incoming folder
  Leftover,  // a ".partial" file, anything in the incoming folder, a write test
  Other,     // anything else (a cloud client's own files): left alone
};

// What a file of a target is, from its relative path. An unsafe path is Other.
[[nodiscard]] TargetFileKind classify_target_file(std::string_view relative);

// The digest an object's path names (its file name without ".zip").
[[nodiscard]] std::string_view object_digest(std::string_view object_relative);

// `path` relative to `root` as target text ("/"-separated UTF-8); nothing
// when it does not lie below root or is not valid Unicode.
[[nodiscard]] std::optional<std::string> relative_text(const std::filesystem::path& path,
                                                       const std::filesystem::path& root);

// `root` joined with a relative path's components (callers pass paths that
// classify_target_file accepted, or relative_text made).
[[nodiscard]] std::filesystem::path below(const std::filesystem::path& root, std::string_view relative);

// The object path of `digest` in the store `store_relative` (a store's
// relative path, "" for none): "<store>/<h[0..2]>/<h>.zip".
[[nodiscard]] std::string object_relative(std::string_view store_relative, std::string_view digest);

// The relative store of a manifest at `manifest_relative` with `store_scope`,
// as store_for_manifest finds it; nothing when it would lie above the root.
[[nodiscard]] std::optional<std::string> store_relative_for(std::string_view manifest_relative,
                                                            std::string_view store_scope);

// The name a replaced manifest keeps on the target while it waits for its
// deletion: "<folder>/<stem> (replaced DD-MM-YYYY HHMM).ckp", with " 2", " 3",
// ... before ")" when `taken` says a name is in use.
[[nodiscard]] std::string retired_manifest_name(std::string_view manifest_relative, const LocalTime& when,
                                                const std::function<bool(const std::string&)>& taken);

// The first component of a relative path and the rest after its "/"; the
// rest is empty for a single name.
[[nodiscard]] std::pair<std::string_view, std::string_view> split_first(std::string_view relative);

[[nodiscard]] std::filesystem::path state_folder(const std::filesystem::path& backup_folder);
[[nodiscard]] std::filesystem::path state_file(const std::filesystem::path& backup_folder);
[[nodiscard]] std::filesystem::path sync_lock_file(const std::filesystem::path& backup_folder);
// A fresh staging folder for one download or comparison (the caller removes it).
[[nodiscard]] std::filesystem::path new_staging_folder(const std::filesystem::path& backup_folder,
                                                       std::string_view purpose);

}  // namespace ck::offsite
