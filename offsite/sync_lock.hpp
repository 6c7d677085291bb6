// SyncLock: one off-site operation at a time on a backup folder (a sync,
// a pull, a verification, a listing), through the lock file
// <backup folder>/.cairnkeep-offsite/sync.lock. A download for a restore
// takes it too, so that it never races a sync's record of the target.
// Belongs to one thread at a time; it may be moved.
#pragma once

#include <filesystem>

#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "platform/file_lock.hpp"

namespace ck::offsite {

class SyncLock {
 public:
  // Makes the off-site folder when missing and takes the lock without
  // waiting: "another off-site sync of {backup folder} is running" when
  // another holder has it.
  [[nodiscard]] static Result<SyncLock> take(const std::filesystem::path& backup_folder);
  // The same, waiting for the other holder (looking at `stop` every 100 ms).
  [[nodiscard]] static Result<SyncLock> wait_for(const std::filesystem::path& backup_folder, const StopFlag* stop);

 private:
  explicit SyncLock(FileLock lock) : lock_(std::move(lock)) {}
  FileLock lock_;
};

}  // namespace ck::offsite
