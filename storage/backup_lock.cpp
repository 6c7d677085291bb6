/*
 * Tries the lock file once and returns at once when it is free. Otherwise it logs the wait, then
 * either blocks or, when a stop flag was given, polls until the lock or a stop comes.
 */
#include "storage/backup_lock.hpp"

#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/store_layout.hpp"

namespace ck {

Result<BackupLock> BackupLock::acquire(const std::filesystem::path& backup_folder, LogSink* log, const StopFlag* stop) {
  // The lock file lives inside the folder, so the folder has to exist first.
  if (auto made = create_folders(backup_folder); !made) {
    return fail("create backup folder {}: {}", path_to_lossy_utf8(backup_folder), made.error().message);
  }

  const std::filesystem::path lock_file = backup_lock_path(backup_folder);
  auto attempt = FileLock::try_acquire(lock_file);
  if (!attempt) return fail("lock backup folder: {}", attempt.error().message);
  // An empty inner value means that another holder has the lock, which leads to the wait below and
  // is not an error.
  if (*attempt) return BackupLock(backup_folder, std::move(**attempt));

  if (log != nullptr) {
    log->log(fmt::format("Waiting for another Cairnkeep process to finish with the backup folder {}",
                         path_to_lossy_utf8(backup_folder)));
  }
  if (stop == nullptr) {
    auto held = FileLock::acquire(lock_file);
    if (!held) return fail("lock backup folder: {}", held.error().message);
    return BackupLock(backup_folder, std::move(*held));
  }
  // A blocking wait could not be interrupted: try again every 100 ms.
  while (true) {
    // The pause comes before each new attempt, and a stop ends it without trying again.
    if (stop->wait_for(std::chrono::milliseconds(100))) return fail(std::string(kStoppedMessage));
    auto again = FileLock::try_acquire(lock_file);
    if (!again) return fail("lock backup folder: {}", again.error().message);
    if (*again) return BackupLock(backup_folder, std::move(**again));
  }
}

}  // namespace ck
