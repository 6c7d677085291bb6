// Snapshot creation: backs one world folder up into the shared store of a
// backup folder and commits a version-3 manifest as the new restore point.
//
// Holds the backup-folder lock for its whole duration. Thread-safe; uses a
// pool of worker threads internally.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "storage/task_pool.hpp"

namespace ck {

struct SnapshotOptions {
  LogSink* log = nullptr;           // repaired objects are reported here
  Progress* progress = nullptr;     // bytes read of the world
  unsigned worker_threads = 0;      // 0: one per core
  // Background: the worker threads read, hash and compress at background
  // CPU and I/O priority, out of the way of a game that is running.
  WorkerPriority worker_priority = WorkerPriority::Normal;
};

// Returns the path of the committed manifest.
[[nodiscard]] Result<std::filesystem::path> create_snapshot(const std::filesystem::path& world_folder,
                                                            const std::filesystem::path& backup_folder,
                                                            bool replace_previous, bool force_dated,
                                                            const SnapshotOptions& options = {});

// The game folder a world belongs to: the server folder that holds it (a
// folder with server.properties), else the folder above its `saves` folder.
// Nothing when the path has too few names.
[[nodiscard]] std::optional<std::filesystem::path> game_folder_of_world(const std::filesystem::path& world_folder);

// "<game folder name>-<16 hex digits of FNV-1a over the lowercased path>".
[[nodiscard]] std::string game_id(const std::filesystem::path& game_folder);

}  // namespace ck
