// Converting one legacy ZIP backup into a verified snapshot of its backup
// root's store. The caller holds the backup-folder lock.
//
// Order of work, so that a crash at any point leaves either the ZIP or a
// verified restore point: every entry is streamed, hashed, chunked and
// stored under its place in the world folder (legacy/zip_entry_paths.hpp); the version-3 manifest is written to "<name>.ckp.partial" and
// flushed together with the store's folders; it is read back through the
// validating reader and checked against the ZIP (file count, every object,
// every reassembled file, every file against its entry's bytes); only then
// is it renamed into place, its folder flushed, and the ZIP deleted. On any
// failure the partial manifest is removed and the ZIP stays. When a restore
// point that an earlier run committed for the same ZIP is already there (its
// files identical), it is verified against the ZIP and kept instead.
#pragma once

#include <filesystem>

#include "base/result.hpp"

namespace ck {

// Returns the committed manifest's path. The restore point keeps the ZIP's
// modification time.
[[nodiscard]] Result<std::filesystem::path> convert_legacy_backup(const std::filesystem::path& zip_path,
                                                                  const std::filesystem::path& backup_folder);

}  // namespace ck
