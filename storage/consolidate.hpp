// Consolidation: moves the objects of version-2 "local" manifests into the
// shared store and rewrites those manifests as version 3 "shared"; a local
// store is removed only when nothing beside it still uses it. Nothing is
// deleted before its replacement is verified and on disk.
//
// Holds the backup-folder lock for its whole duration.
#pragma once

#include <cstddef>
#include <filesystem>

#include "base/log_sink.hpp"

namespace ck {

// Returns the number of world folders that now share the store, after
// logging "Shared verified backup chunks across {} world folder(s).".
[[nodiscard]] std::size_t consolidate_stores(const std::filesystem::path& backup_folder, LogSink& log);

}  // namespace ck
