// Snapshot creation: backs one world folder up into the shared store of a
// backup folder and commits a version-3 manifest as the new restore point.
//
// Holds the backup-folder lock for its whole duration. Thread-safe; uses a
// pool of worker threads internally.
#pragma once

#include <filesystem>
#include <string>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"

namespace ck {

struct SnapshotOptions {
  LogSink* log = nullptr;           // repaired objects are reported here
  Progress* progress = nullptr;     // bytes read of the world
  unsigned worker_threads = 0;      // 0: one per core
  // Looked at between chunks and while waiting for the backup-folder lock;
  // a stopped backup commits no restore point and fails with
  // kStoppedMessage. What it had written is removed, or left for the next
  // prune.
  const StopFlag* stop = nullptr;
};

// Returns the path of the committed manifest.
[[nodiscard]] Result<std::filesystem::path> create_snapshot(const std::filesystem::path& world_folder,
                                                            const std::filesystem::path& backup_folder,
                                                            bool replace_previous, bool force_dated,
                                                            const SnapshotOptions& options = {});

// "<game folder name>-<16 hex digits of FNV-1a over the lowercased path>".
[[nodiscard]] std::string game_id(const std::filesystem::path& game_folder);

}  // namespace ck
