// Finding legacy ZIP backups under a backup folder, and where each one's
// conversion goes.
//
// A legacy backup is a ZIP restore point of the backup-folder walk
// (storage/backup_tree.hpp) that is a regular file of the backup folder's
// own tree: not a link, not reached through a link to a folder (conversion
// deletes the ZIP, and a linked folder's data stays on its own disk), never
// inside an object store. Pure file-system reads; safe from any thread.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"

namespace ck {

// Every legacy backup, in the walk's order.
[[nodiscard]] std::vector<std::filesystem::path> find_legacy_backups(const std::filesystem::path& backup_folder);

struct ConversionTarget {
  std::filesystem::path manifest;            // "<stem>.ckp", or "<stem> (converted N).ckp" from N = 2
  std::filesystem::path store;               // the backup root's .cairnkeep-store
  std::vector<std::filesystem::path> taken;  // the names tried before `manifest`, which exist
};

// The name and store of a legacy backup's conversion. The backup root lies
// two folders above the ZIP's folder and must be the backup folder or inside
// it, else the ZIP is not converted (it would create a store outside).
// Messages: "legacy backup has no parent", "could not resolve backup root",
// "legacy backup has no file name", or the system's error text.
[[nodiscard]] Result<ConversionTarget> conversion_target(const std::filesystem::path& zip_path,
                                                         const std::filesystem::path& backup_folder);

}  // namespace ck
