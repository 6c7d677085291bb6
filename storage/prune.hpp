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
// Manifests unchanged since the last prune are not read again: their
// references come from the prune cache (storage/prune_cache.hpp), trusted
// only for a manifest whose stamp it matches, so the result is the same as
// without it. A stop (looked at between manifests) ends the planning with
// kStoppedMessage and nothing deleted, or the deleting part-way (the rest
// is left for the next prune).
//
// Every form needs the backup-folder lock held, and takes it as proof: its
// callers hold it for their whole work (creation, consolidation,
// conversion, retention, the prune command).
// Safe from any thread; concurrent prunes serialise on the lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "base/stop_flag.hpp"

namespace ck {

class BackupLock;

struct PruneOptions {
  const StopFlag* stop = nullptr;
  bool use_cache = true;
  // How long before the cache was written a manifest must have last changed
  // for its entry to be trusted (the file system's clock ticks coarsely).
  std::chrono::nanoseconds cache_settle = std::chrono::seconds(2);
};

// Returns the number of files deleted (0 when it stopped).
std::size_t prune_shared_store_locked(const std::filesystem::path& backup_folder, const BackupLock& held,
                                      const StopFlag* stop = nullptr);

// What a prune deleted (or, as a dry run, would delete): files and their bytes.
struct PruneResult {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
};
// Says why it stopped: the manifest's path and its reading error ("{}: {}"),
// or the listing error ("list {}: {}").
[[nodiscard]] Result<PruneResult> prune_shared_store_report_locked(const std::filesystem::path& backup_folder,
                                                                   const BackupLock& held, bool dry_run,
                                                                   const PruneOptions& options = {});

// The same, as the number of files deleted.
[[nodiscard]] Result<std::size_t> try_prune_shared_store_locked(const std::filesystem::path& backup_folder,
                                                                const BackupLock& held,
                                                                const PruneOptions& options = {});

}  // namespace ck
