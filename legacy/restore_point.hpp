// Restore points of either kind: a snapshot manifest (".ckp") or a legacy ZIP
// backup (any other file). The one entry point for extracting and checking a
// restore point, used by restore, the catalogue and the command line.
// Readers take no lock: objects and manifests appear only by rename.
#pragma once

#include <filesystem>

#include "base/cancel.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"

namespace ck {

// Rebuilds the restore point into `destination`, verifying every byte.
// `progress`, when given, hears the bytes rebuilt; a set `cancel` stops the
// extraction early with kExtractionInterrupted (storage/extract_snapshot.hpp).
[[nodiscard]] Status extract_backup(const std::filesystem::path& backup_path, const std::filesystem::path& destination,
                                    Progress* progress = nullptr, const CancelFlag* cancel = nullptr);

// Reads and checks every object (or, for a ZIP, every entry's CRC-32) of the
// restore point without writing anything.
[[nodiscard]] Status verify_backup(const std::filesystem::path& backup_path, Progress* progress = nullptr);

}  // namespace ck
