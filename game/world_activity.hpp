// Keeping a backup of a world and a restore of the same world apart, in
// one process or several (the dashboard, `cairnkeep-cli monitor`, a
// scheduled `cairnkeep-cli backup`): a backup that read a world while a
// restore swapped it would store a world that never existed.
//
// Each announces itself beside the world with a lock file that it holds for
// as long as it runs (game/restore_work_folders.hpp names them):
//   <parent>/.<name>.restore-<count>.lock   a restore, from before its first
//                                           write to the end of its swap;
//   <parent>/.<name>.backup-<count>.lock    a backup, while it reads the world.
// Each takes its own lock first and only then looks for the other kind, so
// of two that start together at least one sees the other:
//   - a backup that finds a restore of its world running lets its own lock
//     go, logs "Waiting for the restore of {} to finish before backing it
//     up" once, waits for it (looking at `stop` every 100 ms) and then
//     starts again, so it backs up the restored world;
//   - a restore that finds a backup of its world running logs "Waiting for
//     the backup of {} to finish before restoring it" once and waits for it.
// The backup gives way, so the two never wait for each other. World names
// are compared without regard to letter case, and the world is known by
// its resolved path (links followed), so every spelling of one world meets
// the same lock files. A lock file that cannot be made (a folder the user
// may read but not write) leaves the backup unannounced: it still waits for
// restores. Lock files are removed when their holder ends; recovery
// (game/restore_recovery.hpp) removes those a killed process left.
//
// A claim belongs to one thread at a time; it may be moved.
#pragma once

#include <filesystem>
#include <optional>

#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "platform/file_lock.hpp"

namespace ck {

// Removes its lock file and lets the lock go when destroyed.
class ActivityClaim {
 public:
  ActivityClaim() = default;
  ActivityClaim(ActivityClaim&& other) noexcept = default;
  ActivityClaim& operator=(ActivityClaim&& other) noexcept;
  ActivityClaim(const ActivityClaim&) = delete;
  ActivityClaim& operator=(const ActivityClaim&) = delete;
  ~ActivityClaim();

  [[nodiscard]] const std::filesystem::path& lock_file() const { return lock_file_; }
  void release();

 private:
  friend class WorldActivity;
  ActivityClaim(std::filesystem::path lock_file, FileLock lock)
      : lock_file_(std::move(lock_file)), lock_(std::move(lock)) {}
  std::filesystem::path lock_file_;
  FileLock lock_;
};

class WorldActivity {
 public:
  // For a backup of `world` (as given; it is resolved here). A stop ends
  // the wait with kStoppedMessage.
  [[nodiscard]] static Result<ActivityClaim> claim_for_backup(const std::filesystem::path& world, LogSink* log,
                                                              const StopFlag* stop);

  // For a restore of the world at `resolved_world` (in resolved form): its
  // lock is <parent>/.<name>.restore-<count>.lock. Fails with the system's
  // text when the lock file cannot be made, or with kStoppedMessage.
  [[nodiscard]] static Result<ActivityClaim> claim_for_restore(const std::filesystem::path& resolved_world,
                                                               std::uint64_t count, LogSink* log, const StopFlag* stop);

  // Whether a restore of the world (as given) runs now, in any process.
  [[nodiscard]] static bool restore_running(const std::filesystem::path& world);
};

}  // namespace ck
