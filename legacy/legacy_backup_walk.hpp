// Finding legacy ZIP backups under a backup folder, and where each one's
// conversion goes.
//
// Conversion deletes the ZIP it converted, so only a ZIP that is surely a
// legacy backup is ever taken. A legacy backup is a ZIP restore point of the
// backup-folder walk (storage/backup_tree.hpp)
//   - that is a regular file of the backup folder's own tree: not a link,
//     not reached through a link to a folder (a linked folder's data stays
//     on its own disk), never inside an object store;
//   - that lies where legacy backups live, in a world's backup folder:
//     <backup folder>/<game folder>/<world>/<name>.zip, exactly;
//   - that lies in no world: neither the folders on the way nor the backup
//     folder hold a `level.dat` (a backup folder set to a game folder must
//     not turn a world's datapacks into restore points);
//   - and that holds a world: a file `level.dat` at its top or in its one
//     top folder (legacy/zip_entry_paths.hpp). A ZIP whose directory cannot
//     be read is taken, so that its conversion reports why (it is never
//     deleted unconverted).
// Every other ZIP of the walk is left as it is. Pure file-system reads;
// safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace ck {

struct LegacyBackupScan {
  std::vector<std::filesystem::path> backups;     // to convert, in the walk's order
  std::vector<std::filesystem::path> left_alone;  // ZIP files of the backup folder that are no legacy backup
};

[[nodiscard]] LegacyBackupScan scan_legacy_backups(const std::filesystem::path& backup_folder);

// Every legacy backup, in the walk's order (scan_legacy_backups' backups).
[[nodiscard]] std::vector<std::filesystem::path> find_legacy_backups(const std::filesystem::path& backup_folder);

// "Left {} ZIP file(s) untouched: they are no world backups in a world's
// backup folder (<backup folder>/<game folder>/<world>/); {} ..." naming up
// to three; nothing when none was left.
[[nodiscard]] std::optional<std::string> left_alone_note(const std::vector<std::filesystem::path>& left_alone);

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
