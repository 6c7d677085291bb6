// BackupLock: exclusive ownership of one backup folder, held through the
// advisory lock file <backup folder>/.cairnkeep.lock.
//
// Snapshot creation, consolidation, legacy conversion and pruning hold it
// for their whole duration, so that no process prunes objects another one is
// about to reference. Readers (extraction, the catalogue) take no lock.
// The lock is not re-entrant: code that already holds it calls the `_locked`
// forms of the operations it needs and passes its BackupLock along as proof.
//
// A BackupLock belongs to one thread at a time; it may be moved.
#pragma once

#include <filesystem>

#include "base/log_sink.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "platform/file_lock.hpp"

namespace ck {

class BackupLock {
 public:
  // Creates the backup folder when missing ("create backup folder: {}"), then
  // takes the lock. When another holder has it, logs "Waiting for another
  // Cairnkeep process to finish with the backup folder {}" to `log` (when
  // given) and waits, looking at `stop` (when given) every 100 ms: a stop
  // ends the wait with kStoppedMessage. Lock failures: "lock backup folder {}: {}".
  [[nodiscard]] static Result<BackupLock> acquire(const std::filesystem::path& backup_folder, LogSink* log = nullptr,
                                                  const StopFlag* stop = nullptr);

  BackupLock(BackupLock&&) noexcept = default;
  BackupLock& operator=(BackupLock&&) noexcept = default;

  [[nodiscard]] const std::filesystem::path& backup_folder() const { return backup_folder_; }

 private:
  BackupLock(std::filesystem::path backup_folder, FileLock lock)
      : backup_folder_(std::move(backup_folder)), lock_(std::move(lock)) {}

  std::filesystem::path backup_folder_;
  FileLock lock_;
};

}  // namespace ck
