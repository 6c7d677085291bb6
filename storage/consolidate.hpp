// Consolidation: moves the objects of version-2 "local" manifests into the
// shared store and rewrites those manifests as version 3 "shared"; a local
// store is removed only when nothing still uses it. Nothing is deleted
// before its replacement is verified and on disk.
//
// For each version-2 "local" manifest <backup>/<game id>/<world>/<name>.ckp
// (one elsewhere in the tree would resolve a shared store outside this
// backup folder and is left as it is):
//  1. every object it names is made present and verified in the shared
//     store: an existing shared object is verified; a missing or damaged one
//     is replaced by a copy of the local object, whose content is checked
//     first. Failure: "ERROR: could not consolidate snapshot {}; local data kept".
//  2. the manifest is written as version 3 "shared" under its temporary
//     name, read back, every object it names is verified in the store it
//     resolves to, and it is renamed into place. Failure (the temporary is
//     removed, the old manifest stays): "ERROR: could not update snapshot {};
//     local data kept".
// Each error line is followed by a line with the cause.
// A local store whose manifests were all rewritten is then removed, unless
// any manifest of the backup folder still resolves to it, an unreadable
// manifest might, or some folder could not be listed.
//
// The count returned and logged ("Shared verified backup chunks across {}
// world folder(s).") is the number of world snapshot folders (the folders
// holding manifests) that hold at least one valid manifest whose objects are
// in the backup folder's shared store, after this pass.
//
// consolidate_stores holds the backup-folder lock for its whole duration and
// prunes the shared store at the end; the `_locked` form does the same for a
// caller that already holds the lock. Safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/log_sink.hpp"
#include "base/stop_flag.hpp"

namespace ck {

class BackupLock;

// A stop (looked at between objects) leaves every manifest not yet
// rewritten, and its local store, as they were. `failures`, when given,
// receives the number of ERROR lines logged.
[[nodiscard]] std::size_t consolidate_stores(const std::filesystem::path& backup_folder, LogSink& log,
                                             const StopFlag* stop = nullptr, std::size_t* failures = nullptr);

[[nodiscard]] std::size_t consolidate_stores_locked(const std::filesystem::path& backup_folder, const BackupLock& held,
                                                    LogSink& log, const StopFlag* stop = nullptr,
                                                    std::size_t* failures = nullptr);

}  // namespace ck
