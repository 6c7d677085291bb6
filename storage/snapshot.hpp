// Snapshot creation: backs one world folder up into the shared store of a
// backup folder and commits a version-3 manifest as the new restore point.
//
// The world folder is checked (it must be a folder), walked and its paths
// judged before anything is made in the backup folder; its restore points go
// to <backup folder>/<game id>/<world name> (storage/world_location.hpp).
// Only regular files are backed up: links are left out, and anything else in
// the world (FIFOs, sockets, devices) is never opened, but left out with the
// log line "Skipped {}: not a regular file or folder". A name the backup
// format cannot hold fails the backup, naming the file.
//
// Holds the backup-folder lock from the snapshot folder's creation to the
// end. Thread-safe; uses a pool of worker threads internally.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "storage/task_pool.hpp"
#include "storage/world_location.hpp"  // game_id, used with snapshots by every caller

namespace ck {

// What one snapshot did. Bytes read are the world's file bytes; bytes added
// are the compressed object files it wrote into the store (repairs
// included), so a backup of an unchanged world adds nothing.
struct SnapshotSummary {
  std::uint64_t files = 0;
  std::uint64_t bytes_read = 0;
  std::uint64_t objects_added = 0;
  std::uint64_t bytes_added = 0;
};

struct SnapshotOptions {
  LogSink* log = nullptr;        // skipped entries, repaired objects, waiting for the lock
  Progress* progress = nullptr;  // bytes read of the world
  unsigned worker_threads = 0;   // 0: one per core
  // Looked at between chunks and while waiting for the backup-folder lock;
  // a stopped backup commits no restore point and fails with
  // kStoppedMessage. What it had written is removed, or left for the next
  // prune.
  const StopFlag* stop = nullptr;
  // Recorded in the manifest as its origin (storage/manifest.hpp); empty for
  // a plain backup.
  std::string_view origin;
  // Filled in when the snapshot is committed, for a caller's summary.
  SnapshotSummary* summary = nullptr;
  // Background: the worker threads read, hash and compress at background
  // CPU and I/O priority, out of the way of a game that is running.
  WorkerPriority worker_priority = WorkerPriority::Normal;
  // Files of the world (relative, '/'-separated, as the manifest names them)
  // that the restore point goes without: the game's lock file of a world it
  // holds (game/session_lock.hpp).
  std::vector<std::string> leave_out;
};

// Returns the path of the committed manifest.
[[nodiscard]] Result<std::filesystem::path> create_snapshot(const std::filesystem::path& world_folder,
                                                            const std::filesystem::path& backup_folder,
                                                            bool replace_previous, bool force_dated,
                                                            const SnapshotOptions& options = {});

}  // namespace ck
