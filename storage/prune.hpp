// Pruning: deletes the shared store's objects (and leftover temporary files)
// that no manifest of the backup folder references. Stops without deleting
// anything if any manifest cannot be read or any folder cannot be listed.
//
// prune_shared_store takes the backup-folder lock; prune_shared_store_locked
// is for callers that already hold it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace ck {

class BackupLock;

void prune_shared_store(const std::filesystem::path& backup_folder);

// Returns the number of files deleted.
std::size_t prune_shared_store_locked(const std::filesystem::path& backup_folder, const BackupLock& held);

}  // namespace ck
