// Pruning: deletes the shared store's objects (and leftover temporary files)
// that no manifest of the backup folder references. The manifests are those
// of the backup-folder walk (storage/backup_tree.hpp), which follows links to
// folders as the catalogue and extraction do, so an object that any listed
// restore point uses is kept. Stops without deleting anything if any manifest
// it finds cannot be read (a link that leads nowhere included) or any folder
// cannot be listed.
//
// Referenced are the chunks of every "shared" manifest, and those of a
// "local" manifest whose own store happens to be the shared store folder (a
// manifest lying directly in the backup folder). Only files inside
// <backup folder>/.cairnkeep-store are ever deleted; folders are kept, and
// the lock file lies outside the store.
//
// prune_shared_store takes the backup-folder lock; the `_locked` forms are
// for callers that already hold it (creation, consolidation, conversion).
// Safe from any thread; concurrent prunes serialise on the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"

namespace ck {

class BackupLock;

void prune_shared_store(const std::filesystem::path& backup_folder);

// Returns the number of files deleted (0 when it stopped).
std::size_t prune_shared_store_locked(const std::filesystem::path& backup_folder, const BackupLock& held);

// The same, but says why it stopped: the manifest's path and its reading
// error ("{}: {}"), or the listing error ("list {}: {}").
// What a prune deleted (or, as a dry run, would delete): files and their bytes.
struct PruneResult {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};
[[nodiscard]] Result<PruneResult> prune_shared_store_report_locked(const std::filesystem::path& backup_folder,
                                                                   const BackupLock& held, bool dry_run);

[[nodiscard]] Result<std::size_t> try_prune_shared_store_locked(const std::filesystem::path& backup_folder,
                                                                const BackupLock& held);

}  // namespace ck
